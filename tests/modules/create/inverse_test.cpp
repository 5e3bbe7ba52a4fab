/*
 * Checks a pen that draws from hover moves and puts its mark down on a click. Two tests feed
 * onHover through ModuleHarness and compare the live path with a smooth line through the points
 * that should have been kept, which pins the spacing, the cap on the trail and the emptying on
 * commit. The pointer test sends events through Rig and its engine instead, so it also covers
 * which devices and buttons reach the pen, and what a press, a release and a new choice of tool do
 * to the trail.
 */
#include <gtest/gtest.h>

#include <vector>

#include "input/pointer_input.h"
#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"
#include "support/tool_rig.h"

namespace korvel {
namespace {

using testing::expectCommitsTheLastFrameAndReplays;
using testing::expectSmoothLineThrough;
using testing::expectTheInkOfTheContext;
using testing::ModuleHarness;
using testing::Rig;
using testing::sampleAt;
using testing::ToolTraits;

constexpr ToolTraits kTool{.factory = createInverse, .id = "inverse", .hovers = true, .lineWidth = 2};

TEST(Inverse, CommitsItsLastFrameAndReplaysItsSeed) {
    expectCommitsTheLastFrameAndReplays(kTool);
}

TEST(Inverse, DrawsInTheInkOfTheContext) {
    expectTheInkOfTheContext(kTool);
}

// Sample i sits at x0 + step * i. The step must be at least 2 px if the caller expects the pen to
// keep every sample.
std::vector<InputSample> hoverRun(double x0, double y, int count, double step) {
    std::vector<InputSample> out;
    for (int i = 0; i < count; ++i) out.push_back(sampleAt(x0 + step * i, y));
    return out;
}

TEST(Inverse, HoverBuildsTheLineFromPointsTwoPixelsApart) {
    struct Case {
        const char* name;
        std::vector<InputSample> hover;
        std::vector<Point> kept;
    } cases[] = {
        {"nothing", {}, {}},
        {"one point", {sampleAt(5, 5)}, {{5, 5}}},
        {"close points dropped",
         {sampleAt(0, 0), sampleAt(1, 0), sampleAt(1.99, 0), sampleAt(2, 0)},
         {{0, 0}, {2, 0}}},
        {"measured from the last kept point",
         {sampleAt(0, 0), sampleAt(1.5, 0), sampleAt(3, 0), sampleAt(4.5, 0)},
         {{0, 0}, {3, 0}}},
        {"a curve",
         {sampleAt(0, 0), sampleAt(10, 5), sampleAt(20, 0), sampleAt(30, 8)},
         {{0, 0}, {10, 5}, {20, 0}, {30, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh module for each case, since a trail left by the case before would join the next
        // one.
        auto m = createInverse();
        ModuleHarness h(m->manifest);
        h.config["weight"] = JSONValue(7.5);
        auto ctx = h.ctx();
        for (const InputSample& s : c.hover) m->onHover(s, ctx);
        Shapes s = h.live(*m);
        if (c.kept.size() < 2) {
            EXPECT_TRUE(s.empty());  // a single point is no line yet
            continue;
        }
        ASSERT_EQ(s.size(), 1u);
        expectSmoothLineThrough(s[0].path, c.kept);
        EXPECT_EQ(s[0].style.lineWidth, 7.5);
    }
}

TEST(Inverse, TheTrailStopsGrowingAtEightHundredPoints) {
    auto m = createInverse();
    ModuleHarness h(m->manifest);
    auto ctx = h.ctx();
    // Steps of 3 px pass the 2 px spacing, so only the cap can drop a sample: the last one kept is
    // run[799], at x = 2397. The cap keeps the oldest points and ignores the newer ones.
    const std::vector<InputSample> run = hoverRun(0, 10, 1000, 3);
    for (const InputSample& s : run) m->onHover(s, ctx);
    std::vector<Point> first800;
    for (int i = 0; i < 800; ++i) first800.push_back({run[i].x, run[i].y});
    Shapes s = h.live(*m);
    ASSERT_EQ(s.size(), 1u);
    expectSmoothLineThrough(s[0].path, first800);
    // The commit empties the trail, and a new trail grows again.
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
    m->onHover(sampleAt(0, 50), ctx);
    m->onHover(sampleAt(9, 50), ctx);
    expectSmoothLineThrough(h.live(*m)[0].path, {{0, 50}, {9, 50}});
}

TEST(Inverse, TheMouseDrawsWithNoButtonAndTheClickSetsTheMark) {
    Rig rig(createInverse);
    double t = 0;
    for (int i = 0; i < 10; ++i)
        rig.event(PointerEventType::Move, PointerType::Mouse, 10 + 5 * i, 20, 0, t += 16);
    std::vector<Point> trail;
    for (int i = 0; i < 10; ++i) trail.push_back({10.0 + 5 * i, 20});
    ASSERT_EQ(rig.lastFrame().size(), 1u);
    expectSmoothLineThrough(rig.lastFrame()[0].path, trail);

    // An airborne pen reaches nothing.
    rig.event(PointerEventType::Move, PointerType::Pen, 300, 300, 0, t += 16);
    // The two pen points are 20 px apart, so spacing would not hide them if they arrived; the
    // check after the drag would see them.
    rig.event(PointerEventType::Move, PointerType::Pen, 320, 300, 0, t += 16);
    // Pressing and dragging add nothing to the trail.
    rig.event(PointerEventType::Down, PointerType::Mouse, 60, 20, 1, t += 16);
    // The trail ends at x = 55 and the press is at x = 60, 5 px on, with the drags farther still.
    // Spacing would keep all of these, so the unchanged line shows that hover alone feeds the
    // trail.
    rig.event(PointerEventType::Move, PointerType::Mouse, 100, 60, 1, t += 16);
    rig.event(PointerEventType::Move, PointerType::Mouse, 140, 90, 1, t += 16);
    expectSmoothLineThrough(rig.lastFrame()[0].path, trail);
    rig.event(PointerEventType::Up, PointerType::Mouse, 140, 90, 0, t += 16);
    ASSERT_EQ(rig.committed().size(), 1u);
    expectSmoothLineThrough(rig.committed()[0].path, trail);
    EXPECT_TRUE(rig.lastFrame().empty());  // the next mark starts fresh

    // A pen or a finger tapping with no trail commits nothing.
    rig.event(PointerEventType::Down, PointerType::Pen, 200, 200, 1, t += 16);
    rig.event(PointerEventType::Up, PointerType::Pen, 200, 200, 0, t += 16);
    rig.event(PointerEventType::Down, PointerType::Touch, 250, 200, 1, t += 1000);
    rig.event(PointerEventType::Up, PointerType::Touch, 250, 200, 0, t += 16);
    // Still the one shape from the mouse click, so neither tap added an empty mark.
    EXPECT_EQ(rig.committed().size(), 1u);

    // Choosing the tool anew drops a trail left from before.
    rig.hover(hoverRun(0, 400, 5, 10));
    auto other = createShapes();
    rig.engine.setCreate(*other);
    // The same module object comes back, so the empty frame must come from the selection resetting
    // it, not from a new instance.
    rig.engine.setCreate(*rig.module);
    rig.engine.frameStep();
    EXPECT_TRUE(rig.lastFrame().empty());
}

}  // namespace
}  // namespace korvel
