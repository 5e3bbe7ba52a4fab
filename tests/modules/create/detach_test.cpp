/*
 * Checks the detach tool, which draws a smooth line through the pointer's points, each shifted
 * back against its direction of travel by "distance". Shared checks cover committing, replaying,
 * ink and stray moves. The other tests feed strokes through ModuleHarness and compare the path
 * with points shifted by hand: straight lines, a press without movement, and a corner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"
#include "support/tool_rig.h"

namespace korvel {
namespace {

using testing::expectCommitsTheLastFrameAndReplays;
using testing::expectMovesOutsideAStrokeIgnored;
using testing::expectSmoothLineThrough;
using testing::expectTheInkOfTheContext;
using testing::line;
using testing::ModuleHarness;
using testing::pointsOf;
using testing::sampleAt;
using testing::ToolTraits;

constexpr ToolTraits kTool{.factory = createDetach, .id = "detach", .hovers = false, .lineWidth = 2};

TEST(Detach, CommitsItsLastFrameAndReplaysItsSeed) {
    expectCommitsTheLastFrameAndReplays(kTool);
}

TEST(Detach, DrawsInTheInkOfTheContext) {
    expectTheInkOfTheContext(kTool);
}

TEST(Detach, MovesOutsideAStrokeAreIgnored) {
    expectMovesOutsideAStrokeIgnored(createDetach);
}

TEST(Detach, StraightStrokesShiftBackAlongTheirDirection) {
    struct Case {
        const char* name;
        double dx, dy;  // direction of travel (unit)
        double distance;
    } cases[] = {
        {"right", 1, 0, 100},     {"down", 0, 1, 100},
        {"left", -1, 0, 42},      {"up-right", std::sqrt(0.5), -std::sqrt(0.5), 300},
        {"no distance", 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = createDetach();
        ModuleHarness h(m->manifest);
        h.config["distance"] = JSONValue(c.distance);
        // The samples are about 10 pixels apart, well over the 2 pixels a move needs to count as a
        // new point, so each one should appear in the path.
        const std::vector<InputSample> samples = line(400, 300, 400 + 120 * c.dx, 300 + 120 * c.dy, 12);
        Shapes s = h.drawStroke(*m, samples);
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].style.lineWidth, 2);
        std::vector<Point> expected;
        // Shifting back means subtracting the direction times the distance. In the "left" case dx
        // is -1 and the distance 42, so the start at 400 moves to 442, to the right of the
        // pointer.
        for (const Point& p : pointsOf(samples))
            expected.push_back({p.x - c.dx * c.distance, p.y - c.dy * c.distance});
        // The first point borrows the second's direction, so the whole line shifts as one.
        expectSmoothLineThrough(s[0].path, expected);
    }
}

TEST(Detach, APressWithoutMovementDrawsADotToTheLeft) {
    for (double d : {0.0, 100.0, 300.0}) {
        SCOPED_TRACE(d);
        auto m = createDetach();
        ModuleHarness h(m->manifest);
        h.config["distance"] = JSONValue(d);
        Shapes s = h.drawStroke(*m, {sampleAt(200, 50), sampleAt(201, 50.5)});  // the nudge is under 2 px
        ASSERT_EQ(s.size(), 1u);
        // The nudge is about 1.1 pixels long, so one point remains and gives no direction. It is
        // treated as travelling right: at distance 100 the dot lies at x = 100. Two equal points
        // keep the path a line rather than a lone move.
        EXPECT_EQ(s[0].path.segments,
                  (SegmentList{PathSegment::M({200 - d, 50}), PathSegment::L({200 - d, 50})}));
    }
}

TEST(Detach, TurnsSwingTheTrailOutward) {
    auto m = createDetach();
    ModuleHarness h(m->manifest);
    // Right along y = 0, then down along x = 100; the 1.9-pixel wobble is no point and no direction.
    Shapes s = h.drawStroke(*m, {sampleAt(0, 0), sampleAt(50, 0), sampleAt(100, 0), sampleAt(101.9, 0),
                                 sampleAt(100, 50), sampleAt(100, 100)});
    // The three points on y = 0 move left by 100. From (100, 50) on the direction is down, so that
    // point goes to (100, -50) and the last to (100, 0). Had the wobble at 101.9 counted, the step
    // after it would be slanted.
    expectSmoothLineThrough(s[0].path, {{-100, 0}, {-50, 0}, {0, 0}, {100, -50}, {100, 0}});
    // Distance 0 draws exactly under the pointer.
    h.config["distance"] = JSONValue(0);
    // The stroke is still open after drawStroke, so live builds it again from the kept points with
    // the new distance. Only the commit empties it.
    expectSmoothLineThrough(h.live(*m)[0].path, {{0, 0}, {50, 0}, {100, 0}, {100, 50}, {100, 100}});
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
}

}  // namespace
}  // namespace korvel
