/*
 * Checks that a ribbon's thickness comes from the direction of the stroke against the nib angle,
 * and that a single click still yields a shape.
 */
#include <gtest/gtest.h>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::ModuleHarness;
using testing::sampleAt;

TEST(RibbonPen, AClickIsTheBareNibSegment) {
    auto m = createRibbon();
    ModuleHarness h(m->manifest);
    Shapes s = h.drawStroke(*m, {sampleAt(5, 6)});
    ASSERT_EQ(s.size(), 1u);  // the bare nib segment is still a shape
    EXPECT_FALSE(s[0].variableWidth);
}

TEST(RibbonPen, ThicknessDependsOnTheNibAngle) {
    auto m = createRibbon();
    ModuleHarness h(m->manifest);
    h.config["angle"] = JSONValue(0);
    Shapes flat = h.drawStroke(*m, {sampleAt(0, 10), sampleAt(20, 10), sampleAt(40, 10)});
    Bounds b = bbox(flat[0].path);
    EXPECT_EQ(b.minY, b.maxY);  // along the nib: no thickness
    Shapes tall = h.drawStroke(*m, {sampleAt(10, 0), sampleAt(10, 20), sampleAt(10, 40)});
    b = bbox(tall[0].path);
    // At angle 0 the nib lies along x, so a vertical stroke is crossed by its full 22 px, while
    // the horizontal one above collapses to a line.
    EXPECT_DOUBLE_EQ(b.maxX - b.minX, 22);
}

}  // namespace
}  // namespace korvel
