#include "geometry/stroke_outline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "geometry/geometry.h"
#include "support/geometry_expect.h"
#include "support/outline_geometry.h"

using namespace korvel;

namespace {

// Same commands and the same bits in every point (NaN included), as a fresh outline would have them.
::testing::AssertionResult sameBits(const PathData& a, const PathData& b) {
    const auto ta = a.segments.tags(), tb = b.segments.tags();
    if (!std::equal(ta.begin(), ta.end(), tb.begin(), tb.end()))
        return ::testing::AssertionFailure() << "commands differ";
    const auto pa = a.segments.points(), pb = b.segments.points();
    if (pa.size() != pb.size() || (!pa.empty() && std::memcmp(pa.data(), pb.data(), pa.size_bytes()) != 0)) {
        return ::testing::AssertionFailure() << "points differ";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

// A live stroke as the pens make it, frame after frame: points added one or several at a time, the last
// point moved, every width changed at once (a slider moved mid-stroke), a width that is NaN or missing,
// a new stroke begun on the old one's first points, and strokes of no or one point. Every call gives
// exactly the outline made from scratch.
TEST(StrokeOutliner, EveryFrameOfARandomLiveStrokeIsTheFreshOutline) {
    std::mt19937_64 gen(11);
    std::uniform_real_distribution<double> step(-4, 4), w(0, 30);
    std::uniform_int_distribution<int> pick(0, 19);
    StrokeOutliner outliner;
    std::vector<Point> spine;
    std::vector<double> width;
    double scale = 1;
    for (int frame = 0; frame < 3000; ++frame) {
        const int what = pick(gen);
        if (what == 0) {
            // A new stroke: sometimes it starts where the previous one did.
            const std::size_t keep = spine.empty() ? 0 : static_cast<std::size_t>(pick(gen)) % 3;
            spine.resize(std::min(keep, spine.size()));
            width.resize(spine.size());
        } else if (what == 1) {
            scale = 0.5 + w(gen) / 30;
            for (double& v : width) v *= scale;
        } else if (what == 2 && !spine.empty()) {
            spine.back() = {spine.back().x + step(gen), spine.back().y + step(gen)};
        } else if (what == 3 && !width.empty()) {
            width.back() = std::numeric_limits<double>::quiet_NaN();
        } else if (what == 4 && !width.empty()) {
            width.pop_back();  // fewer widths than points: the rest count as 1
        } else {
            const int add = what == 5 ? 7 : 1;
            for (int k = 0; k < add; ++k) {
                const Point last = spine.empty() ? Point{100, 100} : spine.back();
                // Now and then the pen rests: a point on the previous one.
                spine.push_back(pick(gen) == 0 ? last : Point{last.x + step(gen), last.y + step(gen)});
                width.resize(spine.size() - 1, 1.0);
                width.push_back(w(gen) * scale);
            }
        }
        SCOPED_TRACE(::testing::Message() << "frame " << frame << ", " << spine.size() << " points");
        ASSERT_TRUE(sameBits(outliner.outline(spine, width), strokeOutline(spine, width)));
    }
}

// One long stroke of real size: each new point still gives the fresh outline, and an unchanged call
// gives the same outline again.
TEST(StrokeOutliner, ALongStrokeStaysExactPointAfterPoint) {
    StrokeOutliner outliner;
    std::vector<Point> spine;
    std::vector<double> width;
    for (int i = 0; i < 5000; ++i) {
        spine.push_back({400 + 300 * std::cos(i * 0.01), 400 + 300 * std::sin(i * 0.013)});
        width.push_back(1 + 20 * std::fabs(std::sin(i * 0.05)));
        const PathData out = outliner.outline(spine, width);
        if (i % 250 == 0 || i == 4999) {
            SCOPED_TRACE(::testing::Message() << (i + 1) << " points");
            ASSERT_TRUE(sameBits(out, strokeOutline(spine, width)));
            ASSERT_TRUE(sameBits(outliner.outline(spine, width), out));
        }
    }
}

namespace {

using korvel::testing::CapMeasure;
using korvel::testing::firstCrossing;
using korvel::testing::flattenOutline;
using korvel::testing::forEachSample;
using korvel::testing::kinds;
using korvel::testing::measureCaps;

TEST(StrokeOutline, NoPointsGiveAnEmptyPath) {
    EXPECT_TRUE(strokeOutline({}, {}).segments.empty());
}

TEST(StrokeOutline, SinglePointIsACircleOfAtLeastHalfAPixel) {
    struct Case {
        std::vector<double> width;
        double radius;
    };
    const Case cases[] = {{{0.4}, 0.5}, {{10}, 5}, {{}, 0.5}, {{-2}, 0.5}, {{1.5, 99}, 0.75}};
    const Point p{7, 8};
    for (const Case& c : cases) {
        EXPECT_EQ(strokeOutline({p}, c.width), circlePath(p, c.radius)) << "radius " << c.radius;
    }
}

TEST(StrokeOutline, StraightStrokeHasEdgesAndRoundCapsOutsideTheSpine) {
    const PathData out = strokeOutline({{0, 0}, {10, 0}}, {4, 4});
    ASSERT_EQ(kinds(out), "MLCCLCCZ");  // each cap is a half turn in two quarter pieces
    const auto& s = out.segments;
    EXPECT_POINT_NEAR(s[0].p, 0, 2, 1e-12);
    EXPECT_POINT_NEAR(s[1].p, 10, 2, 1e-12);
    // End cap: round the front of the stroke, through the point ahead of the end.
    EXPECT_POINT_NEAR(s[2].p, 12, 0, 1e-12);
    EXPECT_POINT_NEAR(s[3].p, 10, -2, 1e-12);
    EXPECT_POINT_NEAR(s[4].p, 0, -2, 1e-12);
    // Start cap: round the back of the stroke, returning to the left edge.
    EXPECT_POINT_NEAR(s[5].p, -2, 0, 1e-12);
    EXPECT_POINT_NEAR(s[6].p, 0, 2, 1e-12);
    forEachSample(s[1].p, std::vector<PathSegment>{s[2], s[3]}, [](Point p) {
        EXPECT_NEAR(distance(p, {10, 0}), 2, 1e-3);
    });
    forEachSample(s[4].p, std::vector<PathSegment>{s[5], s[6]}, [](Point p) {
        EXPECT_NEAR(distance(p, {0, 0}), 2, 1e-3);
    });
}

TEST(StrokeOutline, CornerOffsetsBisectAndWidthsVaryPerPoint) {
    const PathData out = strokeOutline({{0, 0}, {10, 0}, {10, 10}}, {2, 4, 6});
    // The stroke widens towards its end: the end cap is more than a half turn, the start cap less.
    ASSERT_EQ(kinds(out), "MLLCCCLLCCZ");
    const auto& s = out.segments;
    const double d = std::sqrt(2.0);  // the corner's offset is half width 2 along the diagonal
    EXPECT_POINT_NEAR(s[1].p, 10 - d, d, 1e-12);
    EXPECT_POINT_NEAR(s[6].p, 10 + d, -d, 1e-12);
    // The caps are the circles of the half widths at the ends: radius 1 about the start, 3 about the end.
    EXPECT_NEAR(distance(s[0].p, {0, 0}), 1, 1e-12);
    EXPECT_NEAR(distance(s[2].p, {10, 10}), 3, 1e-12);
    EXPECT_NEAR(distance(s[5].p, {10, 10}), 3, 1e-12);
    EXPECT_NEAR(distance(s[7].p, {0, 0}), 1, 1e-12);
    EXPECT_POINT_NEAR(s[9].p, s[0].p.x, s[0].p.y, 1e-12);
}

TEST(StrokeOutline, EndsThinnerThanHalfAPixelAreCutSquare) {
    struct Case {
        double startWidth, endWidth;
        const char* kinds;
    } const cases[] = {
        // Ends of width 4 beside a middle of width 2 bulge: more than a half turn each.
        {4, 4, "MLLCCCLLCCCZ"},   {0.4, 4, "MLLCCCLLLZ"},
        {4, 0.4, "MLLLLLCCCZ"},   {0.5, 0.5, "MLLCCLLCCZ"},  // radius exactly 0.25 still gets a cap
        {0.49, 0.49, "MLLLLLLZ"}, {-3, -3, "MLLLLLLZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "widths " << c.startWidth << " / " << c.endWidth);
        const PathData out = strokeOutline({{0, 0}, {5, 0}, {10, 0}}, {c.startWidth, 2, c.endWidth});
        ASSERT_EQ(kinds(out), c.kinds);
        const double hs = std::max(0.0, c.startWidth / 2), he = std::max(0.0, c.endWidth / 2);
        const auto& s = out.segments;
        size_t endLen = 1;  // a line, or the run of curves
        while (s[3 + endLen - 1].t == SegmentType::C && s[3 + endLen].t == SegmentType::C) ++endLen;
        EXPECT_EQ(s[1].p, (Point{5, 1}));
        EXPECT_EQ(s[3 + endLen].p, (Point{5, -1}));
        // A round end's edge points are on its circle; square ends join the two edge points directly.
        if (he < 0.25) {
            EXPECT_EQ(s[2].p, (Point{10, he}));
            EXPECT_EQ(s[3].p, (Point{10, -he}));
        } else {
            EXPECT_NEAR(distance(s[2].p, {10, 0}), he, 1e-12);
        }
        if (hs < 0.25) {
            EXPECT_EQ(s[0].p, (Point{0, hs}));
            EXPECT_EQ(s[4 + endLen].p, (Point{0, -hs}));
            EXPECT_EQ(s[s.size() - 2].p, (Point{0, hs}));
        } else {
            EXPECT_NEAR(distance(s[0].p, {0, 0}), hs, 1e-12);
        }
    }
}

TEST(StrokeOutline, MissingWidthsCountAsOne) {
    const PathData out = strokeOutline({{0, 0}, {10, 0}, {20, 0}}, {4});
    ASSERT_EQ(kinds(out), "MLLCCLLCCCZ");  // a start of width 4 bulges before the line of width 1
    const auto& s = out.segments;
    EXPECT_EQ(s[1].p, (Point{10, 0.5}));
    EXPECT_POINT_NEAR(s[2].p, 20, 0.5, 1e-12);
    EXPECT_POINT_NEAR(s[3].p, 20.5, 0, 1e-12);
    EXPECT_POINT_NEAR(s[4].p, 20, -0.5, 1e-12);
    EXPECT_NEAR(distance(s[6].p, {0, 0}), 2, 1e-12);
}

// Points on one another have no direction: the outline is the dot of the larger width, two half turns
// joined by edges of no length.
TEST(StrokeOutline, IdenticalPointsMakeOneRoundDot) {
    const Point p{5, 5};
    for (const std::vector<double>& width : {std::vector<double>{4, 4}, {1, 4}, {4, 4, 2}}) {
        SCOPED_TRACE(::testing::PrintToString(width));
        const std::vector<Point> spine(width.size(), p);
        const PathData out = strokeOutline(spine, width);
        const auto& s = out.segments;
        for (size_t i = 0; i < spine.size(); ++i) EXPECT_POINT_NEAR(s[i].p, 5, 7, 1e-12);
        std::vector<PathSegment> caps;
        for (const PathSegment& seg : s)
            if (seg.t == SegmentType::C) caps.push_back(seg);
        ASSERT_EQ(caps.size(), 4u);
        forEachSample(s[0].p, caps, [&](Point q) { EXPECT_NEAR(distance(q, p), 2, 2e-3); });
        EXPECT_POINT_NEAR(caps[1].p, 5, 3, 1e-12);
        EXPECT_POINT_NEAR(caps[3].p, 5, 7, 1e-12);
    }
}

// Ends whose widths change faster than the spine moves: a wide start that thins at once or over a few
// points, a thin start that swells at once, a wide end after a thin line, a hook inside the start's
// circle, a curve, two ends whose circles overlap with no edge between, a stroke inside its first circle.
// Each outline is one simple ring: it never crosses itself, each cap lies on the circle of the half width
// at its spine point, and the outline arrives at and leaves each cap along the circle's tangent.
TEST(StrokeOutline, EndsJoinTheirCapsSmoothlyAndNeverCrossThemselves) {
    struct Case {
        const char* what;
        std::vector<Point> spine;
        std::vector<double> width;
        std::size_t startAt, endAt;  // the spine points the caps are centred on (n - 1 - endAt from the end)
    };
    auto straight = [](int n, double step) {
        std::vector<Point> out;
        for (int i = 0; i < n; ++i) out.push_back({100 + i * step, 200 + 0.1 * i * i});
        return out;
    };
    auto curve = [](int n, double step, double radius) {
        std::vector<Point> out;
        for (int i = 0; i < n; ++i)
            out.push_back(
                {300 + radius * std::sin(i * step / radius), 300 - radius * std::cos(i * step / radius)});
        return out;
    };
    const std::vector<Case> cases = {
        {"wide start, thin at once", straight(8, 40), {26, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, 0, 0},
        {"wide start, thinning", straight(12, 2), {26, 22, 16, 10, 6, 4, 4, 4, 4, 4, 4, 4}, 0, 0},
        {"thin start, swelling at once", straight(10, 1.5), {1, 12, 30, 30, 30, 30, 28, 26, 24, 22}, 2, 0},
        {"wide end", straight(10, 30), {3, 3, 3, 3, 3, 3, 3, 3, 2, 40}, 0, 0},
        {"wide end swallowing the points about it",
         straight(20, 1.5),
         {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 30, 20, 10},
         0,
         2},
        {"hook inside the start",
         {{0, 0}, {2, 1}, {3, 3}, {3, 6}, {3, 20}, {3, 40}, {3, 60}},
         {24, 24, 24, 24, 20, 16, 12},
         0,
         0},
        {"curve", curve(40, 3, 150), std::vector<double>(40, 24), 0, 0},
        {"curve, slowing down at the end",
         curve(30, 3, 120),
         {24, 18, 12, 8, 6, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, 8, 10, 12, 14, 16, 18, 20, 22},
         0,
         0},
        {"two circles, no edge between", {{0, 0}, {3, 0}, {6, 0}}, {20, 2, 20}, 0, 0},
        {"inside its first circle", {{0, 0}, {1, 1}, {2, 0}, {3, 1}}, {30, 2, 2, 2}, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PathData out = strokeOutline(c.spine, c.width);
        EXPECT_EQ(firstCrossing(flattenOutline(out)), std::nullopt);
        const std::vector<CapMeasure> caps = measureCaps(out);
        ASSERT_EQ(caps.size(), 2u);
        const std::size_t centredOn[] = {c.spine.size() - 1 - c.endAt, c.startAt};  // the end cap comes first
        for (std::size_t k = 0; k < 2; ++k) {
            SCOPED_TRACE(k == 0 ? "end cap" : "start cap");
            const std::size_t at = centredOn[k];
            EXPECT_POINT_NEAR(caps[k].centre, c.spine[at].x, c.spine[at].y, 1e-6);
            EXPECT_NEAR(caps[k].radius, c.width[at] / 2, 1e-6);
            EXPECT_LT(caps[k].stray, 1e-3 * caps[k].radius);
            EXPECT_LT(caps[k].offRadius, 1e-7);
            EXPECT_LT(caps[k].offTangent, 1e-7);
        }
    }
}

TEST(NibOutline, RibbonAlongTheNibDirection) {
    const PathData out = nibOutline({{0, 0}, {10, 0}, {20, 5}}, 0, 1, 4);
    const PathData expected{{PathSegment::M({0, 2}), PathSegment::L({10, 2}), PathSegment::L({20, 7}),
                             PathSegment::L({20, 3}), PathSegment::L({10, -2}), PathSegment::L({0, -2}),
                             PathSegment::Z()}};
    EXPECT_EQ(out, expected);

    EXPECT_TRUE(nibOutline({}, 1, 0, 4).segments.empty());
    const PathData single{{PathSegment::M({3, 1}), PathSegment::L({1, 1}), PathSegment::Z()}};
    EXPECT_EQ(nibOutline({{2, 1}}, 1, 0, 2), single);
}

TEST(NibOutline, EdgesOfUnequalLengthStayWithinEachEdge) {
    const PathData out = edgesToOutline({{0, 0}, {1, 0}, {2, 0}}, {{5, 5}});
    const PathData expected{{PathSegment::M({0, 0}), PathSegment::L({1, 0}), PathSegment::L({2, 0}),
                             PathSegment::L({5, 5}), PathSegment::Z()}};
    EXPECT_EQ(out, expected);
}

// ---- elliptical arcs ----

}  // namespace
