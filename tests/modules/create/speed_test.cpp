/*
 * Checks how the pen made by createSpeed turns the speed in each sample into width: a still click
 * fills a dot of the maximum width, and faster strokes get thinner.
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

TEST(SpeedPen, AClickDrawsADotOfTheMaxWidth) {
    auto m = createSpeed();
    ModuleHarness h(m->manifest);
    Shapes s = h.drawStroke(*m, {sampleAt(5, 6, 0)});
    EXPECT_NEAR(dotRadius(s[0]), 13, 1e-9);  // diameter Max
    EXPECT_EQ(s[0].style.mode, ShapeMode::Fill);
}

TEST(SpeedPen, WidthFallsAsThePointerSpeedsUp) {
    // The cases fit max * (1 - speed / 2.2) with a floor of 0.8: 26 at 1.1 gives 13, and 2 at 1.8
    // gives about 0.36, raised to 0.8.
    struct Case {
        double speed;
        double max;
        double width;
    } cases[] = {{0, 26, 26}, {1.1, 26, 13}, {2.2, 26, 0.8}, {9, 26, 0.8}, {1.8, 2, 0.8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        auto m = createSpeed();
        ModuleHarness h(m->manifest);
        h.config["max"] = JSONValue(c.max);
        Shapes out = h.drawStroke(*m, {sampleAt(0, 0, c.speed), sampleAt(10, 0, c.speed)});
        ASSERT_TRUE(out[0].variableWidth);
        EXPECT_DOUBLE_EQ(out[0].variableWidth->width.back(), c.width);
    }
}

}  // namespace
}  // namespace korvel
