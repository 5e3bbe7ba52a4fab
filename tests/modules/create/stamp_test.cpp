/*
 * Checks that the tool made by createStamp places library glyphs at even steps along a stroke,
 * beginning at its first point. Each test creates the library first and hands the tool a pointer
 * to it; glyph set, size, spacing, jitter and alignment then come from the harness's config. Two
 * limits end a stroke early, one on positions and one on path points. Glyphs already placed must
 * not change as the stroke grows, and a missing set or library must not break drawing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "library/glyph_bound.h"
#include "library/shape_library.h"
#include "modules/create/create_modules.h"
#include "support/library_fixture.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::ModuleHarness;

using Library = testing::LibraryFixture;

// Gives steps + 1 evenly spaced samples, both ends included. steps must be at least 1, as 0 would
// divide zero by zero; equal ends give identical samples, which stand for a tap.
std::vector<InputSample> straight(Point from, Point to, int steps) {
    std::vector<InputSample> out;
    for (int i = 0; i <= steps; ++i) {
        InputSample s;
        s.x = from.x + (to.x - from.x) * i / steps;
        s.y = from.y + (to.y - from.y) * i / steps;
        out.push_back(s);
    }
    return out;
}

// The middle of the bounding box, not the mean of the points: this is the spot of a glyph that
// must land on its stroke position.
Point centre(const Shape& s) {
    const Bounds b = bbox(s.path);
    return {(b.minX + b.maxX) / 2, (b.minY + b.maxY) / 2};
}

TEST(Stamp, GlyphsSitEverySpacingAlongTheStrokeFromItsStart) {
    Library lib;
    auto stamp = createStamp(&lib.library);
    struct Case {
        const char* name;
        std::vector<InputSample> stroke;
        // Over 100 px at spacing 40, offsets 0, 40 and 80 fit and 120 does not. A tap has no
        // length but still gets the glyph at offset 0.
        std::vector<Point> centres;
    } cases[] = {
        {"a 100 px stroke with spacing 40",
         straight({100, 300}, {200, 300}, 50),
         {{100, 300}, {140, 300}, {180, 300}}},
        {"a tap", straight({50, 60}, {50, 60}, 1), {{50, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is configured here, so the defaults apply: spacing 40 and size 38.
        ModuleHarness h(stamp->manifest);
        const Shapes shapes = h.drawStroke(*stamp, c.stroke);
        ASSERT_EQ(shapes.size(), c.centres.size());
        for (size_t i = 0; i < shapes.size(); ++i) {
            EXPECT_NEAR(centre(shapes[i]).x, c.centres[i].x, 1e-9);
            EXPECT_NEAR(centre(shapes[i]).y, c.centres[i].y, 1e-9);
            const Bounds b = bbox(shapes[i].path);
            EXPECT_NEAR(std::max(b.maxX - b.minX, b.maxY - b.minY), 38, 1e-9)
                << "the size is the longest side";
            EXPECT_EQ(shapes[i].style.mode, ShapeMode::Fill) << "the built-in glyphs are filled";
            EXPECT_EQ(shapes[i].style.fillRule, FillRule::NonZero);
        }
        // The same tool goes on to the next case, so the commit has to leave it without a live
        // stroke.
        h.commit(*stamp);
        EXPECT_TRUE(h.live(*stamp).empty());
    }
}

TEST(Stamp, AStrokeBeyondFiveHundredPositionsPlacesOnlyTheFirst500) {
    Library lib;
    auto stamp = createStamp(&lib.library);
    ModuleHarness h(stamp->manifest);
    h.config["spacing"] = 4.0;
    // 4000 px at spacing 4 offers 1001 positions; the cap keeps indexes 0 to 499, so the last
    // glyph sits at x 1996.
    const Shapes shapes = h.drawStroke(*stamp, straight({0, 100}, {4000, 100}, 2000));
    ASSERT_EQ(shapes.size(), MAX_STAMPS);
    EXPECT_NEAR(centre(shapes.back()).x, 499 * 4, 1e-9);
}

TEST(Stamp, AStrokePlacesGlyphsWhileTheirPointsFitItsShare) {
    // The largest glyph a set holds: MAX_GLYPH_SEGMENTS segments, cubic curves between its start and close.
    Library lib;
    Shape heavy;
    heavy.path.segments.push_back(PathSegment::M({0, 0}));
    // Runs up to MAX_GLYPH_SEGMENTS - 2, so that with the M before and the Z after, the path holds
    // exactly MAX_GLYPH_SEGMENTS segments.
    for (size_t i = 1; i + 1 < MAX_GLYPH_SEGMENTS; ++i) {
        const double x = static_cast<double>(i);
        heavy.path.segments.push_back(PathSegment::C({x - 0.7, 5}, {x - 0.3, -5}, {x, (i % 2) * 3.0}));
    }
    heavy.path.segments.push_back(PathSegment::Z());
    heavy.style.mode = ShapeMode::Fill;
    const std::string id = *lib.library.captureFromShapes(std::vector<Shape>{heavy});
    const size_t points = lib.library.get(id)->items.front().path.segments.points().size();
    // A curve carries three points, two controls and an end, and the M adds one more. A smaller
    // count would mean the capture had simplified the glyph and the budget below was tested with a
    // lighter one.
    ASSERT_GT(points, 3 * (MAX_GLYPH_SEGMENTS - 2));

    auto stamp = createStamp(&lib.library);
    ModuleHarness h(stamp->manifest);
    h.config["set"] = id;
    h.config["spacing"] = 10.0;
    const Shapes shapes = h.drawStroke(*stamp, straight({0, 100}, {400, 100}, 100));
    // Only whole glyphs are placed, hence the integer division. The quotient must not exceed 41,
    // or the stroke would run out of positions before it ran out of points and this check would
    // fail.
    ASSERT_EQ(shapes.size(), MAX_STAMP_POINTS / points) << "of 41 positions, the first that fit";
    EXPECT_NEAR(centre(shapes.back()).x, 10.0 * static_cast<double>(shapes.size() - 1), 1e-6);
    size_t placed = 0;
    for (const Shape& s : shapes) placed += s.path.segments.points().size();
    EXPECT_LE(placed, MAX_STAMP_POINTS);
}

TEST(Stamp, StrokeGlyphsAreStrokedAndAlignTurnsThemAlongTheStroke) {
    Library lib;
    const std::string line = lib.captureLine();
    auto stamp = createStamp(&lib.library);
    struct Case {
        double size;
        bool align;
        // The widths fit 0.04 * size with a floor of 0.75: 38 gives 1.52, while 10 gives 0.4 and
        // is raised to 0.75.
        double width;
        Point firstEnd;  // where the glyph's first point lands, for the first position (100, 100)
    } cases[] = {
        {38, false, 1.52, {81, 100}},
        {10, false, 0.75, {95, 100}},
        {38, true, 1.52, {100, 81}},  // drawn straight down: a quarter turn clockwise on screen
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "size " << c.size << (c.align ? ", aligned" : ""));
        ModuleHarness h(stamp->manifest);
        h.config["set"] = line;
        h.config["size"] = c.size;
        h.config["align"] = c.align;
        const Shapes shapes = h.drawStroke(*stamp, straight({100, 100}, {100, 200}, 20));
        ASSERT_FALSE(shapes.empty());
        EXPECT_EQ(shapes[0].style.mode, ShapeMode::Stroke);
        EXPECT_NEAR(shapes[0].style.lineWidth, c.width, 1e-12);
        // The glyph is centred on (100, 100), so its first point lies half a size away: 19 px to
        // the left gives x 81, 5 px gives 95. Aligned with the downward stroke, that left end
        // turns to the top, at y 81.
        EXPECT_NEAR(shapes[0].path.segments[0].p.x, c.firstEnd.x, 1e-9);
        EXPECT_NEAR(shapes[0].path.segments[0].p.y, c.firstEnd.y, 1e-9);
    }
}

// The draws come in a fixed order from a source restarted each frame: while the stroke grows, every
// position keeps the glyph, size and spin it was first given.
TEST(Stamp, AGrowingStrokeKeepsWhatItPlacedAndAnUnknownSetFallsBackToTheFirst) {
    Library lib;
    auto stamp = createStamp(&lib.library);
    ModuleHarness h(stamp->manifest, 7);
    // With both jitters on, a glyph that received different random numbers would get a different
    // path.
    h.config["scaleJitter"] = 0.5;
    h.config["rotJitter"] = 0.8;
    h.config["set"] = std::string("no-such-set");
    const Shapes shorter = h.drawStroke(*stamp, straight({100, 100}, {300, 180}, 30));
    // Extends the first stroke along the same line with the same step: 200 * i / 30 equals 400 * i
    // / 60. The shared samples are therefore identical and the paths can be compared exactly.
    const Shapes longer = h.drawStroke(*stamp, straight({100, 100}, {500, 260}, 60));
    ASSERT_GT(shorter.size(), 3u);
    ASSERT_GT(longer.size(), shorter.size());
    for (size_t i = 0; i < shorter.size(); ++i) EXPECT_EQ(shorter[i].path, longer[i].path) << i;
}

TEST(Stamp, TheSetChoiceFollowsTheLibrary) {
    Library lib;
    auto stamp = createStamp(&lib.library);
    // A reference into the manifest, read again after the sync below. syncStampSetOptions must
    // therefore update this entry in place, since rebuilding the params vector would leave the
    // reference dangling.
    const ParamSpec& set = stamp->manifest.params.front();
    ASSERT_EQ(set.key, "set");
    EXPECT_EQ(set.defaultValue.value, JSONValue(std::string(BUILTIN_SET_ID)).value);
    ASSERT_EQ(set.options.size(), 1u);
    const std::string line = lib.captureLine();
    syncStampSetOptions(stamp->manifest, lib.library);
    ASSERT_EQ(set.options.size(), 2u);
    EXPECT_EQ(set.options[1].value, line);
    EXPECT_EQ(set.options[1].label, "My shapes \u00b7 1");
    EXPECT_EQ(set.defaultValue.value, JSONValue(std::string(BUILTIN_SET_ID)).value) << "the default stays";
    // Without a library the tool draws nothing.
    auto bare = createStamp(nullptr);
    ModuleHarness h(bare->manifest);
    EXPECT_TRUE(h.drawStroke(*bare, straight({0, 0}, {100, 0}, 10)).empty());
}

}  // namespace
}  // namespace korvel
