/*
 * Checks that pressure, first held to 0 to 1, picks a width between min and max, both for a line
 * and for the dot of a single click.
 */
#include <gtest/gtest.h>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"

namespace korvel {
namespace {

using testing::dotRadius;
using testing::ModuleHarness;
using testing::sampleAt;

TEST(PressurePen, AClickDrawsADotOfItsPressuresWidth) {
    auto m = createPressure();
    ModuleHarness h(m->manifest);
    Shapes s = h.drawStroke(*m, {sampleAt(5, 6, 0, 0.5)});
    EXPECT_NEAR(dotRadius(s[0]), (1 + 0.5 * 29) / 2, 1e-9);
    // Pressure 0.5 between 0.1 and 0.2 gives a width of 0.15, a radius of 0.075, so the floor
    // decides the radius.
    h.config["max"] = JSONValue(0.2);
    h.config["min"] = JSONValue(0.1);
    s = h.drawStroke(*m, {sampleAt(5, 6, 0, 0.5)});
    EXPECT_NEAR(dotRadius(s[0]), 0.5, 1e-9);  // never below half a pixel
}

TEST(PressurePen, WidthFollowsThePressureFromMinToMax) {
    struct Case {
        double pressure;
        double min, max;
        double width;
    } cases[] = {{1.7, 1, 30, 30}, {-1, 1, 30, 1}, {0.5, 1, 30, 15.5}, {0.25, 30, 2, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressure);
        auto m = createPressure();
        ModuleHarness h(m->manifest);
        h.config["max"] = JSONValue(c.max);
        h.config["min"] = JSONValue(c.min);
        Shapes out = h.drawStroke(*m, {sampleAt(0, 0, 0, c.pressure), sampleAt(10, 0, 0, c.pressure)});
        ASSERT_TRUE(out[0].variableWidth);
        EXPECT_DOUBLE_EQ(out[0].variableWidth->width.back(), c.width);
    }
}

}  // namespace
}  // namespace korvel
