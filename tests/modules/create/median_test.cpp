#include <gtest/gtest.h>

#include <string>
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
using testing::ModuleHarness;
using testing::pointsOf;
using testing::sampleAt;
using testing::ToolTraits;

constexpr ToolTraits kTool{.factory = createMedian, .id = "median", .hovers = false, .lineWidth = 2};

TEST(Median, CommitsItsLastFrameAndReplaysItsSeed) {
    expectCommitsTheLastFrameAndReplays(kTool);
}

TEST(Median, DrawsInTheInkOfTheContext) {
    expectTheInkOfTheContext(kTool);
}

TEST(Median, MovesOutsideAStrokeAreIgnored) {
    expectMovesOutsideAStrokeIgnored(createMedian);
}

// n samples along a wavy line, far enough apart to all be kept.
std::vector<InputSample> wave(double x0, double y0, int n) {
    std::vector<InputSample> out;
    for (int i = 0; i < n; ++i) out.push_back(sampleAt(x0 + 10 * i, y0 + (i % 2 ? 7 : -3) * (1 + i % 3)));
    return out;
}

TEST(Median, PointsPairByRelativePositionWithHalvesRoundedUp) {
    struct Case {
        int n, m;
        std::vector<size_t> pairs;
    } cases[] = {
        {3, 5, {0, 2, 4}},
        {5, 3, {0, 1, 1, 2, 2}},
        {7, 4, {0, 1, 1, 2, 2, 3, 3}},
        {4, 2, {0, 0, 1, 1}},
        {2, 7, {0, 6}},
        {1, 4, {0}},  // a single point is pulled toward the first control point
        {4, 4, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " onto " + std::to_string(c.m));
        for (double blend : {1.0, 0.5}) {
            SCOPED_TRACE(blend);
            auto m = createMedian();
            ModuleHarness h(m->manifest);
            h.config["blend"] = JSONValue(blend);
            const std::vector<InputSample> target = wave(0, 100, c.m);
            const std::vector<InputSample> stroke = wave(20, 300, c.n);
            // The first stroke is drawn as it is.
            Shapes first = h.drawStroke(*m, target);
            expectSmoothLineThrough(first[0].path, pointsOf(target));
            h.commit(*m);
            Shapes s = h.drawStroke(*m, stroke);
            ASSERT_EQ(s.size(), 1u);
            EXPECT_EQ(s[0].style.lineWidth, 2);
            const std::vector<Point> drawn = pointsOf(stroke), control = pointsOf(target);
            std::vector<Point> expected;
            for (int i = 0; i < c.n; ++i) {
                const Point& p = drawn[i];
                const Point& q = control[c.pairs[i]];
                expected.push_back({p.x + (q.x - p.x) * blend, p.y + (q.y - p.y) * blend});
            }
            expectSmoothLineThrough(s[0].path, expected);
        }
    }
}

TEST(Median, TheTargetIsThePreviousStrokeAsDrawnAndOnlyRealStrokesReplaceIt) {
    auto m = createMedian();
    ModuleHarness h(m->manifest);
    h.config["blend"] = JSONValue(1);
    const std::vector<InputSample> a = wave(0, 100, 5);
    const std::vector<InputSample> b = wave(0, 300, 5);
    const std::vector<InputSample> c = wave(0, 500, 5);
    h.drawStroke(*m, a);
    h.commit(*m);
    // B is shown on A, but becomes the target as drawn.
    expectSmoothLineThrough(h.drawStroke(*m, b)[0].path, pointsOf(a));
    h.commit(*m);
    // A click neither changes the target nor is left out: it is drawn as a dot pulled to B's first point.
    Shapes dot = h.drawStroke(*m, {sampleAt(700, 700)});
    expectSmoothLineThrough(dot[0].path, {pointsOf(b)[0]});
    h.commit(*m);
    // Clearing the drawing keeps the target too.
    m->onClear();
    expectSmoothLineThrough(h.drawStroke(*m, c)[0].path, pointsOf(b));
    h.commit(*m);
    // Choosing the tool anew forgets it: the next stroke is drawn unchanged.
    m->onReselect();
    expectSmoothLineThrough(h.drawStroke(*m, a)[0].path, pointsOf(a));
}

TEST(Median, PointsCloserThanOneAndAHalfPixelsAreDropped) {
    auto m = createMedian();
    ModuleHarness h(m->manifest);
    Shapes s = h.drawStroke(
        *m, {sampleAt(0, 0), sampleAt(1, 0), sampleAt(1.5, 0), sampleAt(2.9, 0), sampleAt(3, 0)});
    expectSmoothLineThrough(s[0].path, {{0, 0}, {1.5, 0}, {3, 0}});
    // Half a blend: a second stroke lies halfway between itself and the first, first with first.
    h.commit(*m);
    Shapes half = h.drawStroke(*m, {sampleAt(0, 10), sampleAt(1.5, 10), sampleAt(3, 10)});
    expectSmoothLineThrough(half[0].path, {{0, 5}, {1.5, 5}, {3, 5}});
}

}  // namespace
}  // namespace korvel
