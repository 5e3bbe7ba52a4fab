/*
 * Checks the freehand pen made by createShapes: a single sample becomes one round-capped stroke
 * whose path moves and draws to the same point. Width comes from the harness's config, ink from
 * its context.
 */
#include <gtest/gtest.h>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::ModuleHarness;
using testing::sampleAt;

TEST(ShapesPen, AClickDrawsADotOfTheLineWidth) {
    auto m = createShapes();
    ModuleHarness h(m->manifest);
    h.config["lineWidth"] = JSONValue(7);
    Shapes s = h.drawStroke(*m, {sampleAt(5, 6)});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].path.segments, (SegmentList{PathSegment::M({5, 6}), PathSegment::L({5, 6})}));
    EXPECT_EQ(s[0].style.mode, ShapeMode::Stroke);
    EXPECT_EQ(s[0].style.lineWidth, 7);
    EXPECT_EQ(s[0].style.cap, LineCap::Round);
}

TEST(ShapesPen, SlidersRestyleTheLiveStrokeAndInkComesFromTheContext) {
    auto m = createShapes();
    ModuleHarness h(m->manifest);
    h.ink = {1, 2, 3, 1};
    h.drawStroke(*m, {sampleAt(0, 0), sampleAt(5, 5)});
    // Set after the stroke was drawn, so 9 appears only if live shapes are built from the current
    // config, not from a value kept at pointer down.
    h.config["lineWidth"] = JSONValue(9);
    Shapes s = h.live(*m);
    EXPECT_EQ(s[0].style.lineWidth, 9);
    EXPECT_EQ(s[0].style.color, (RGBA{1, 2, 3, 1}));
    // The commit's reset leaves nothing live.
    h.commit(*m);
    EXPECT_TRUE(h.live(*m).empty());
}

}  // namespace
}  // namespace korvel
