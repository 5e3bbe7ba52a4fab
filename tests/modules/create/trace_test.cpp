/*
 * Checks that the tool made by createTrace turns a stroke into one round-capped line, 2 wide and
 * in the context's ink, and that a commit leaves nothing live.
 */
#include <gtest/gtest.h>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"

namespace korvel {
namespace {

using testing::line;
using testing::ModuleHarness;

TEST(Trace, IsASmoothedRoundLineInTheInk) {
    auto trace = createTrace();
    ModuleHarness h(trace->manifest);
    h.ink = RGBA{10, 20, 30, 1};
    const auto samples = line(0, 0, 100, 50, 40, 0);
    const Shapes shapes = h.drawStroke(*trace, samples);
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes[0].style.mode, ShapeMode::Stroke);
    EXPECT_EQ(shapes[0].style.lineWidth, 2);
    EXPECT_EQ(shapes[0].style.cap, LineCap::Round);
    EXPECT_EQ(shapes[0].style.color, h.ink);
    // Smoothing must not move the start: it stays exactly on the first sample.
    EXPECT_EQ(shapes[0].path.segments.front(), PathSegment::M({0, 0}));
    h.commit(*trace);
    EXPECT_TRUE(h.live(*trace).empty());
}

}  // namespace
}  // namespace korvel
