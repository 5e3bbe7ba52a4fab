/*
 * Runs shapes through the module made by createLimit under different "grid" values, with
 * ModuleHarness supplying the context. A table pins how a coordinate is rounded, for anchors and
 * control points alike, and a second test covers grids that turn the snapping off and the default
 * grid.
 */
#include <gtest/gtest.h>

#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::expectOnlyPathChanged;
using testing::ModuleHarness;
using testing::shapeOf;
using testing::visitOrder;

// Halves go toward plus infinity, not away from zero: at grid 16, 8 becomes 16, but -8 becomes 0
// and -24 becomes -16. Rounding with std::round would send -8 to -16 and fail here.
TEST(Limit, SnapsToTheGridWithHalvesGoingUp) {
    struct Case {
        JSONValue grid;
        Point in;
        Point out;
    } cases[] = {
        {16, {8, 8}, {16, 16}},         {16, {-8, 7.9}, {0, 0}},        {16, {24, 40}, {32, 48}},
        {16, {-24, -40}, {-16, -32}},   {16, {-24.1, 23.9}, {-32, 16}}, {10, {15, -15}, {20, -10}},
        {2.5, {1.25, 3.7}, {2.5, 2.5}}, {"big", {8, 8}, {16, 16}},  // not a number: the default grid
    };
    auto limit = createLimit();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in.x) + "," + ::testing::PrintToString(c.in.y));
        ModuleHarness h(limit->manifest);
        h.config["grid"] = c.grid;
        // Control points snap like anchors.
        const Shape s = shapeOf({PathSegment::M(c.in), PathSegment::C(c.in, c.in, c.in)});
        const Shapes out = h.affect(*limit, {s});
        for (const Point& p : visitOrder(out[0].path)) EXPECT_EQ(p, c.out);
        expectOnlyPathChanged(out[0], s);
    }
}

TEST(Limit, NoGridPassesThroughAndAShortMarkCollapses) {
    auto limit = createLimit();
    const Shape s =
        shapeOf({PathSegment::M({1, 2}), PathSegment::L({3.3, 4}), PathSegment::Q({5, 6}, {7, 7})});
    for (JSONValue grid : {JSONValue(0), JSONValue(-16)}) {
        ModuleHarness h(limit->manifest);
        h.config["grid"] = grid;
        EXPECT_EQ(h.affect(*limit, {s})[0], s);
    }
    // The default grid is 16, and no coordinate here reaches 8, so both anchors and the control
    // point land on 0.
    ModuleHarness h(limit->manifest);
    for (const Point& p : visitOrder(h.affect(*limit, {s})[0].path)) EXPECT_EQ(p, (Point{0, 0}));
}

}  // namespace
}  // namespace korvel
