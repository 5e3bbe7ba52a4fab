/*
 * Checks that the displace affect moves points by a sine field that depends only on their
 * position. The x offset is the amount times the sine of y over scale, and the y offset uses x in
 * the same way. Cases cover defaults, the smallest scale and amounts of zero or less, which move
 * nothing.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::expectOnlyPathChanged;
using testing::ModuleHarness;
using testing::shapeOf;
using testing::visitOrder;

TEST(Displace, MovesEveryPointThroughAFixedField) {
    struct Case {
        JSONValue amount;
        JSONValue scale;
        Point in;
        Point out;
    } cases[] = {
        {12, 16, {0, 0}, {0, 0}},  // both sines vanish at the origin
        {12, 16, {10, 20}, {10 + std::sin(20.0 / 16) * 12, 20 + std::sin(10.0 / 16) * 12}},
        {40, 60, {-300, 7}, {-300 + std::sin(7.0 / 60) * 40, 7 + std::sin(-300.0 / 60) * 40}},
        {5, 1, {3, 4}, {3 + std::sin(4.0 / 2) * 5, 4 + std::sin(3.0 / 2) * 5}},  // scale below 2 acts as 2
        {"x", "y", {10, 20}, {10 + std::sin(20.0 / 16) * 12, 20 + std::sin(10.0 / 16) * 12}},  // defaults
        {0, 16, {10, 20}, {10, 20}},
        {-4, 16, {10, 20}, {10, 20}},
    };
    auto displace = createDisplace();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in.x) + "," + ::testing::PrintToString(c.in.y));
        // Any seed: the field draws no random numbers.
        ModuleHarness h(displace->manifest, c.in.x + 11);
        h.config["amount"] = c.amount;
        h.config["scale"] = c.scale;
        // The same point serves as anchor, control and end, so one expected value fits every point
        // visited. Both offsets are taken from the original coordinates, not from one already
        // moved.
        const Shape s = shapeOf({PathSegment::M(c.in), PathSegment::Q(c.in, c.in)});
        const Shapes out = h.affect(*displace, {s});
        ASSERT_EQ(out.size(), 1u);
        for (const Point& p : visitOrder(out[0].path)) {
            EXPECT_DOUBLE_EQ(p.x, c.out.x);
            EXPECT_DOUBLE_EQ(p.y, c.out.y);
        }
        expectOnlyPathChanged(out[0], s);
    }
}

TEST(Displace, TheSameMarkElsewhereWarpsDifferently) {
    auto displace = createDisplace();
    ModuleHarness h(displace->manifest);
    const Shape here = shapeOf({PathSegment::M({30, 40}), PathSegment::L({60, 45})});
    const Shape there = shapeOf({PathSegment::M({80, 40}), PathSegment::L({110, 45})});
    const Shapes out = h.affect(*displace, {here, there, here});
    EXPECT_EQ(out[0].path, out[2].path);
    const Point a = out[0].path.segments[1].p, b = out[1].path.segments[1].p;
    // Both ends start at y = 45, so only x differs: with the defaults, sin(60/16) × 12 is about
    // -6.9 and sin(110/16) × 12 about 6.7.
    EXPECT_NE(a.y - 45, b.y - 45);
}

}  // namespace
}  // namespace korvel
