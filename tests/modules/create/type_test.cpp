#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "geometry/stroke_font.h"
#include "modules/create/create_modules.h"
#include "support/geometry_expect.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::expectPathNear;
using testing::ModuleHarness;
using testing::sampleAt;

// Type with the given text and size over a straight stroke from (x0, y) to (x1, y).
struct TypeRun {
    std::unique_ptr<CreateModule> m = createType();
    ModuleHarness h{m->manifest};

    TypeRun(const std::string& text, double size) {
        h.config["text"] = JSONValue(text);
        h.config["size"] = JSONValue(size);
    }
    Shapes line(double x0, double x1, double y = 100) {
        return h.drawStroke(*m, {sampleAt(x0, y), sampleAt(x1, y)});
    }
};

std::vector<size_t> segmentCounts(const Shapes& shapes) {
    std::vector<size_t> out;
    for (const Shape& s : shapes) out.push_back(s.path.segments.size());
    return out;
}

TEST(TypePen, NothingToDraw) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* why;
        std::string text;
        double size;
    } cases[] = {
        {"empty text", "", 36},
        {"no glyphs", "###", 36},
        {"signs and ideographs only", "#\xE4\xBD\xA0\xE5\xA5\xBD", 36},
        {"bad bytes only", "\xFF\xFE\xC3", 36},
        {"combining accents only", "\xCC\x81\xCC\x88", 36},
        // Sizes the slider never gives would otherwise stack thousands of glyphs on the first point.
        {"zero size", "korvel", 0},
        {"negative size", "korvel", -20},
        {"NaN size", "korvel", nan},
        {"infinite size", "korvel", inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TypeRun run(c.text, c.size);
        EXPECT_TRUE(run.line(0, 2000).empty());
    }
    // A click without movement.
    TypeRun click("korvel", 36);
    EXPECT_TRUE(click.h.drawStroke(*click.m, {sampleAt(5, 5)}).empty());
}

TEST(TypePen, FirstGlyphWaitsForRoomForItsFullWidth) {
    const double sc = 36.0 / 14;
    TypeRun run("korvel", 36);
    EXPECT_TRUE(run.line(0, 33.4).empty());  // sc + 12 sc = 33.43
    const Shapes k = run.line(0, 33.5);
    ASSERT_EQ(k.size(), 1u);
    // K, centred 7 sc = 18 px along the stroke and half the cap height (18 px) either side of it.
    const auto& s = k[0].path.segments;
    ASSERT_EQ(s.size(), 6u);
    EXPECT_EQ(s[0].t, SegmentType::M);
    EXPECT_EQ(s[1].t, SegmentType::L);
    EXPECT_POINT_NEAR(s[0].p, sc, 82, 1e-9);
    EXPECT_POINT_NEAR(s[1].p, sc, 118, 1e-9);
    EXPECT_POINT_NEAR(s[2].p, 11 * sc, 82, 1e-9);
    EXPECT_POINT_NEAR(s[3].p, sc, 100 + sc, 1e-9);
    EXPECT_POINT_NEAR(s[4].p, 4 * sc, 100 - sc, 1e-9);
    EXPECT_POINT_NEAR(s[5].p, 11 * sc, 118, 1e-9);

    EXPECT_EQ(k[0].style.mode, ShapeMode::Stroke);
    EXPECT_DOUBLE_EQ(k[0].style.lineWidth, 1.8);
    EXPECT_EQ(k[0].style.cap, LineCap::Round);
    EXPECT_EQ(k[0].style.join, LineJoin::Round);
}

TEST(TypePen, LettersAreUprightLeftToRightAndUpsideDownRightToLeft) {
    TypeRun run("t", 14);  // one pixel per grid unit
    Shapes ltr = run.line(0, 13);
    ASSERT_EQ(ltr.size(), 1u);
    // T: the bar first, 7 px above the stroke, then the stem down to 7 px below it.
    const auto& a = ltr[0].path.segments;
    EXPECT_POINT_NEAR(a[0].p, 1, 93, 1e-9);
    EXPECT_POINT_NEAR(a[1].p, 11, 93, 1e-9);
    EXPECT_POINT_NEAR(a[2].p, 6, 93, 1e-9);
    EXPECT_POINT_NEAR(a[3].p, 6, 107, 1e-9);

    Shapes rtl = run.line(13, 0);
    ASSERT_EQ(rtl.size(), 1u);
    const auto& b = rtl[0].path.segments;
    EXPECT_POINT_NEAR(b[0].p, 12, 107, 1e-9);
    EXPECT_POINT_NEAR(b[1].p, 2, 107, 1e-9);
    EXPECT_POINT_NEAR(b[3].p, 7, 93, 1e-9);
}

TEST(TypePen, LineWidthAndInk) {
    const std::pair<double, double> cases[] = {{36, 1.8}, {6, 0.75}, {10, 0.75}, {20, 1}, {120, 6}};
    for (auto [size, width] : cases) {
        SCOPED_TRACE(size);
        TypeRun run("H", size);
        run.h.ink = {9, 8, 7, 0.5};
        const Shapes out = run.line(0, 1000);
        ASSERT_FALSE(out.empty());
        EXPECT_DOUBLE_EQ(out[0].style.lineWidth, width);
        EXPECT_EQ(out[0].style.color, (RGBA{9, 8, 7, 0.5}));
    }
}

TEST(TypePen, TextRepeatsWordsApartAndSpacesTakeRoom) {
    // At size 14 a glyph of width w occupies w + 4 px, after a 1 px margin; K O R V E L are all 12 wide,
    // the space 8. Segment counts tell the letters apart: K 6, O 13, R 11, V 3, E 8, L 3, A 5, I 6.
    struct Case {
        std::string text;
        double length;
        std::vector<size_t> glyphs;
        double lastStemX;  // x of the first point of the last glyph drawn
    } cases[] = {
        // A space between repeats: the second K starts at 1 + 96 + 12, the second L ends at 189 + 12.
        {"korvel", 201, {6, 13, 11, 3, 8, 3, 6, 13, 11, 3, 8, 3}, 189},
        {"korvel", 200.9, {6, 13, 11, 3, 8, 3, 6, 13, 11, 3, 8}, 173},
        {"korvel", 140, {6, 13, 11, 3, 8, 3, 6, 13}, 125 + 5},
        // A text that ends or begins with a space keeps just its own between repeats.
        {"korvel ", 140, {6, 13, 11, 3, 8, 3, 6, 13}, 125 + 5},
        {" korvel", 152, {6, 13, 11, 3, 8, 3, 6, 13}, 137 + 5},
        {"A A", 41, {5, 5}, 29},
        {"A A", 97, {5, 5, 5, 5}, 85},
        {"KOrVeL", 201, {6, 13, 11, 3, 8, 3, 6, 13, 11, 3, 8, 3}, 189},
        {"I", 51, {6, 6, 6}, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " over " + ::testing::PrintToString(c.length));
        TypeRun run(c.text, 14);
        const Shapes out = run.line(0, c.length);
        EXPECT_EQ(segmentCounts(out), c.glyphs);
        ASSERT_FALSE(out.empty());
        EXPECT_NEAR(out.back().path.segments[0].p.x, c.lastStemX, 1e-9);
    }
}

TEST(TypePen, TextIsReadAsUnicodeCodePoints) {
    struct Case {
        const char* why;
        std::string text;
        std::vector<size_t> firstGlyphs;
    } cases[] = {
        {"dotless i is an I", "\xC4\xB1", {6, 6}},
        {"long s is an S", "\xC5\xBF", {13, 13}},
        {"an accented letter is its base letter", "\xC3\x89\x61", {8, 5}},
        {"a decomposed accent belongs to its letter", "e\xCC\x81\x61", {8, 5}},
        {"a character beyond 16 bits is one character", "a\xF0\x9F\x98\x80\x62", {5, 16}},
        {"stray bytes leave gaps, the rest stays", "a\xFF\x80\x62\xE2\x80", {5, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TypeRun run(c.text, 14);
        Shapes out = run.line(0, 400);
        ASSERT_GE(out.size(), 2u);
        out.resize(2);
        EXPECT_EQ(segmentCounts(out), c.firstGlyphs);
    }
}

// Typed with accents, typographic marks and characters the font lacks, a text draws exactly as its
// folded form typed in ASCII capitals, gaps where the characters it cannot draw stand.
TEST(TypePen, AccentedTextDrawsAsItsFoldedForm) {
    std::vector<InputSample> samples;
    for (int i = 0; i < 200; ++i) samples.push_back(sampleAt(20 + i * 8, 300 + 60 * std::sin(i * 0.05)));
    auto draw = [&](const std::string& text) {
        TypeRun run(text, 30);
        return run.h.drawStroke(*run.m, samples);
    };
    const Shapes typed = draw(
        "\xC3\x89\xC3\xA9 \xC3\xA0\xC3\xBC \xC3\xB1 \xC3\x9F \xC3\xB8\xC3\xA5 \xC3\xA7 \xE2\x80\x94 "
        "\xE2\x80\x9Cquotes\xE2\x80\x9D \xE4\xBD\xA0\xE5\xA5\xBD");
    const Shapes folded = draw("EE AU N SS OA C - \"QUOTES\"   ");
    ASSERT_GT(typed.size(), 30u);  // more than once round the text
    ASSERT_EQ(typed.size(), folded.size());
    for (size_t i = 0; i < typed.size(); ++i) EXPECT_EQ(typed[i].path, folded[i].path) << "glyph " << i;
}

TEST(TypePen, AtMostFourThousandPlacementsCountingSpaces) {
    // At size 7 an I takes 5 px and a space 6: "IIII" repeats every 26 px, so a 25,000 px stroke could
    // hold some 3,850 of them, the spaces between repeats as many placements again.
    TypeRun run("IIII", 7);
    EXPECT_EQ(run.line(0, 25000).size(), 3200u);
    TypeRun spaced("I ", 7);
    EXPECT_EQ(spaced.line(0, 25000).size(), 2000u);
    TypeRun shorter("IIII", 7);
    EXPECT_EQ(shorter.line(0, 1000.5).size(), 154u);
}

TEST(TypePen, GlyphsFollowTheDirectionOfTheBentStroke) {
    // A bent stroke with pieces of many lengths and directions, laid out independently with pointAtLength.
    std::vector<InputSample> samples;
    std::vector<Point> pts;
    for (int i = 0; i < 120; ++i) {
        const double t = i * 0.11;
        const Point p{200 + 150 * std::cos(t) + i * (i % 3), 300 + 120 * std::sin(1.7 * t)};
        if (!pts.empty() && distance(pts.back(), p) < 2) continue;
        pts.push_back(p);
        samples.push_back(sampleAt(p.x, p.y));
    }
    const std::string text = "Type, pen! 0-9";
    const double size = 22;
    auto m = createType();
    ModuleHarness h(m->manifest);
    h.config["text"] = JSONValue(text);
    h.config["size"] = JSONValue(size);
    const Shapes out = h.drawStroke(*m, samples);

    const double sc = size / FONT_CAP;
    double total = 0;
    for (size_t i = 1; i < pts.size(); ++i) total += distance(pts[i - 1], pts[i]);
    std::vector<PathData> expected;
    double pen = sc;
    for (size_t g = 0; g < 4000; ++g) {
        const std::string repeated = text + " ";  // a space between repeats
        const Glyph& glyph = *glyphFor(static_cast<char32_t>(repeated[g % repeated.size()]));
        const double w = glyph.width * sc;
        const LengthSample at = *pointAtLength(pts, pen + w / 2);
        pen += w + FONT_GAP * sc;
        if (pen - FONT_GAP * sc > total) break;
        PathData path;
        for (const GlyphStroke& s : glyph.strokes())
            for (size_t k = 0; k < s.points().size(); ++k) {
                const double lx = (s.points()[k].x - glyph.width / 2.0) * sc;
                const double ly = (s.points()[k].y - 7.0) * sc;
                const Point q{at.p.x + lx * std::cos(at.angle) - ly * std::sin(at.angle),
                              at.p.y + lx * std::sin(at.angle) + ly * std::cos(at.angle)};
                path.segments.push_back(k == 0 ? PathSegment::M(q) : PathSegment::L(q));
            }
        if (path.segments.size() >= 2) expected.push_back(path);
    }
    ASSERT_GT(expected.size(), 20u);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE("glyph " + std::to_string(i));
        expectPathNear(out[i].path, expected[i], 1e-9);
    }
}

TEST(TypePen, GlyphsAlreadyShownStayPutAsTheStrokeGrows) {
    auto m = createType();
    ModuleHarness h(m->manifest);
    std::vector<InputSample> samples;
    for (int i = 0; i < 60; ++i) samples.push_back(sampleAt(10 + i * 5, 200 + 30 * std::sin(i * 0.2)));
    const Shapes shorter = h.drawStroke(*m, samples);
    for (int i = 60; i < 90; ++i) samples.push_back(sampleAt(10 + i * 5, 200 + 30 * std::sin(i * 0.2)));
    const Shapes longer = h.drawStroke(*m, samples);
    ASSERT_GT(longer.size(), shorter.size());
    for (size_t i = 0; i < shorter.size(); ++i) EXPECT_EQ(longer[i].path, shorter[i].path) << i;

    // The commit empties the stroke.
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
}

TEST(TypePen, SamplesCloserThanTwoPixelsAreDropped) {
    // "ttt" at size 14 fits one glyph per 16 px after a 1 px margin: 2 glyphs in 44 px, 3 in 45.
    TypeRun run("ttt", 14);
    EXPECT_EQ(run.h.drawStroke(*run.m, {sampleAt(0, 100), sampleAt(44, 100), sampleAt(45.9, 100)}).size(),
              2u);
    EXPECT_EQ(run.h.drawStroke(*run.m, {sampleAt(0, 100), sampleAt(44, 100), sampleAt(46, 100)}).size(), 3u);
    // Moves outside a stroke add nothing.
    auto ctx = run.h.ctx();
    run.m->onCommit(ctx);
    run.m->onPointerMove(sampleAt(300, 100), ctx);
    EXPECT_TRUE(run.m->getLiveShapes(ctx).empty());
}

}  // namespace
}  // namespace korvel
