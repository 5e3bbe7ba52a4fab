#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "support/geometry_expect.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"
#include "support/tool_rig.h"

namespace korvel {
namespace {

using testing::expectCommitsTheLastFrameAndReplays;
using testing::expectMovesOutsideAStrokeIgnored;
using testing::expectTheInkOfTheContext;
using testing::line;
using testing::ModuleHarness;
using testing::sampleAt;
using testing::ToolTraits;

constexpr ToolTraits kTool{.factory = createX, .id = "xshapes", .hovers = false, .lineWidth = 1.5};

TEST(XTool, CommitsItsLastFrameAndReplaysItsSeed) {
    expectCommitsTheLastFrameAndReplays(kTool);
}

TEST(XTool, DrawsInTheInkOfTheContext) {
    expectTheInkOfTheContext(kTool);
}

TEST(XTool, MovesOutsideAStrokeAreIgnored) {
    expectMovesOutsideAStrokeIgnored(createX);
}

// The vertices of the X line: the press point, then one per step.
std::vector<Point> xVertices(const Shape& s) {
    std::vector<Point> out;
    for (const PathSegment& seg : s.path.segments) out.push_back(seg.p);
    return out;
}

TEST(XTool, EachStepIsAQuarterTurnFromTheMotion) {
    struct Case {
        const char* motion;
        double dx, dy;
        Point step;  // first step at speed 1, Distance 50
    } cases[] = {
        {"right steps up", 2, 0, {0, -25}},
        {"down steps right", 0, 2, {25, 0}},
        {"left steps down", -2, 0, {0, 25}},
        {"up steps left", 0, -2, {-25, 0}},
        {"down-right steps up-right", 3, 3, {25 / std::sqrt(2), -25 / std::sqrt(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.motion);
        auto m = createX();
        ModuleHarness h(m->manifest);
        Shapes s = h.drawStroke(*m, {sampleAt(100, 100, 0), sampleAt(100 + c.dx, 100 + c.dy, 1)});
        ASSERT_EQ(s.size(), 1u);
        const auto& segs = s[0].path.segments;
        ASSERT_EQ(segs.size(), 2u);
        EXPECT_EQ(segs[0], PathSegment::M({100, 100}));  // the press point, not where the pointer went
        EXPECT_EQ(segs[1].t, SegmentType::L);
        EXPECT_POINT_NEAR(segs[1].p, 100 + c.step.x, 100 + c.step.y, 1e-9);
    }
}

TEST(XTool, StepsGrowOnePercentEachUpToTwiceFromStepHundred) {
    auto m = createX();
    ModuleHarness h(m->manifest);
    // 160 steps to the right at a steady 1 px/ms: every step goes straight up.
    Shapes s = h.drawStroke(*m, line(0, 300, 320, 300, 160, 1));
    ASSERT_EQ(s.size(), 1u);
    const std::vector<Point> v = xVertices(s[0]);
    ASSERT_EQ(v.size(), 161u);
    struct Case {
        size_t step;
        double length;
    } cases[] = {{0, 25}, {1, 25.25}, {50, 37.5}, {99, 49.75}, {100, 50}, {101, 50}, {159, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        EXPECT_NEAR(v[c.step].y - v[c.step + 1].y, c.length, 1e-9);
        EXPECT_NEAR(v[c.step + 1].x, 0, 1e-9);
    }
}

TEST(XTool, StepLengthIsTheMeanOfTheLastTenSpeedsTimesHalfTheDistance) {
    struct Case {
        double distance;
        double factor;  // multiplier: Distance / 2
    } cases[] = {{0, 0}, {50, 25}, {100, 50}, {7, 3.5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        auto m = createX();
        ModuleHarness h(m->manifest);
        h.config["distance"] = JSONValue(c.distance);
        // Steps down at speeds 1, 2, ..., 14: each step goes right by mean(recent speeds) * factor * growth.
        std::vector<InputSample> samples{sampleAt(0, 0, 0)};
        for (int i = 1; i <= 14; ++i) samples.push_back(sampleAt(0, 3.0 * i, i));
        Shapes s = h.drawStroke(*m, samples);
        const std::vector<Point> v = xVertices(s[0]);
        ASSERT_EQ(v.size(), 15u);
        for (int k = 1; k <= 14; ++k) {
            const int from = std::max(1, k - 9);
            double sum = 0;
            for (int j = from; j <= k; ++j) sum += j;
            const double avg = sum / (k - from + 1);
            const double growth = 1 + 0.01 * (k - 1);
            EXPECT_NEAR(v[k].x - v[k - 1].x, avg * c.factor * growth, 1e-9) << "step " << k;
        }
        if (c.distance == 0) {
            for (const Point& p : v) EXPECT_EQ(p, (Point{0, 0}));  // every point on the press point
        }
    }
}

TEST(XTool, ShortStepsAddNothingAndTheReferenceFollowsThePointer) {
    struct Case {
        const char* name;
        std::vector<InputSample> samples;
        size_t steps;
    } cases[] = {
        {"press and release", {sampleAt(10, 10)}, 0},
        {"press twice on the same spot", {sampleAt(10, 10), sampleAt(10, 10, 1)}, 0},
        // Twenty 1-pixel steps cover 20 pixels, yet none of them is a step.
        {"creeping", line(10, 10, 30, 10, 20, 0.2), 0},
        {"just under 1.5 pixels", {sampleAt(10, 10), sampleAt(11.49, 10, 1)}, 0},
        {"exactly 1.5 pixels", {sampleAt(10, 10), sampleAt(11.5, 10, 1)}, 1},
        // 1.4 + 1.4 pixels: the second is measured from the dropped first, not from the press.
        {"two short steps in a row", {sampleAt(10, 10), sampleAt(11.4, 10, 1), sampleAt(12.8, 10, 1)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = createX();
        ModuleHarness h(m->manifest);
        Shapes s = h.drawStroke(*m, c.samples);
        if (c.steps == 0) {
            EXPECT_TRUE(s.empty());
        } else {
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].path.segments.size(), c.steps + 1);
        }
    }
}

TEST(XTool, CommitAndClearDropTheStrokeAndItsSpeeds) {
    auto m = createX();
    ModuleHarness h(m->manifest);
    h.drawStroke(*m, line(0, 0, 100, 0, 10, 9));
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
    // The next stroke averages only its own speeds: the fast ones of the last stroke are gone.
    Shapes s = h.drawStroke(*m, {sampleAt(200, 200), sampleAt(210, 200, 1)});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_POINT_NEAR(s[0].path.segments[1].p, 200, 175, 1e-9);

    // A clear in the middle of a stroke: the next move only sets the reference again.
    auto c = h.ctx();
    m->onPointerDown(sampleAt(0, 0), c);
    m->onPointerMove(sampleAt(10, 0, 1), c);
    m->onClear();
    EXPECT_TRUE(h.live(*m).empty());
    m->onPointerMove(sampleAt(50, 0, 1), c);
    EXPECT_TRUE(h.live(*m).empty());
    m->onPointerMove(sampleAt(60, 0, 1), c);
    Shapes after = h.live(*m);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].path.segments.size(), 2u);
}

}  // namespace
}  // namespace korvel
