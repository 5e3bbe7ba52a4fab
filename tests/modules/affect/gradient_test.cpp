#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::markAt;
using testing::ModuleHarness;

TEST(Gradient, SpansEachShapesBoxAlongTheAngle) {
    struct Case {
        JSONValue angle;
        Point from;
        Point to;
    } cases[] = {
        {90, {30, -10}, {30, 90}},  // top to bottom
        {0, {-20, 40}, {80, 40}},   // left to right
        {180, {80, 40}, {-20, 40}},
        {270, {30, 90}, {30, -10}},
        {45,
         {30 - 50 * std::sqrt(0.5), 40 - 50 * std::sqrt(0.5)},
         {30 + 50 * std::sqrt(0.5), 40 + 50 * std::sqrt(0.5)}},
        {"up", {30, -10}, {30, 90}},  // not a number: the default
    };
    auto gradient = createGradient();
    // The box runs from (0, 0) to (60, 80) counting the control point: centre (30, 40), radius 50.
    Shape s = markAt("a", 0, 0, 0.4);
    s.path.segments = {PathSegment::M({0, 20}), PathSegment::Q({60, 0}, {10, 80})};
    s.gradient = GradientSpec{{1, 1}, {2, 2}, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.from.x) + "," + ::testing::PrintToString(c.from.y));
        ModuleHarness h(gradient->manifest);
        h.config["angle"] = c.angle;
        const Shapes out = h.affect(*gradient, {s});
        ASSERT_EQ(out.size(), 1u);
        ASSERT_TRUE(out[0].gradient);
        const GradientSpec& g = *out[0].gradient;
        EXPECT_NEAR(g.from.x, c.from.x, 1e-9);
        EXPECT_NEAR(g.from.y, c.from.y, 1e-9);
        EXPECT_NEAR(g.to.x, c.to.x, 1e-9);
        EXPECT_NEAR(g.to.y, c.to.y, 1e-9);
        // Default palette: near-black first swatch to white last, with the swatches' own alpha.
        EXPECT_EQ(g.stops, (std::vector<GradientStop>{{0, BLACK}, {1, WHITE}}));
        Shape expected = s;
        expected.gradient = out[0].gradient;
        EXPECT_EQ(out[0], expected);  // the colour, alpha 0.4 included, is kept though no longer painted
    }
}

TEST(Gradient, EdgeBoxesAndPalettes) {
    auto gradient = createGradient();
    ModuleHarness h(gradient->manifest);
    h.config["angle"] = JSONValue(0);
    Shape dot = markAt("d", 0, 0);
    dot.path.segments = {PathSegment::M({5, 7}), PathSegment::L({5, 7})};
    Shapes out = h.affect(*gradient, {dot});
    EXPECT_EQ(out[0].gradient->from, (Point{4, 7}));  // a single point still gets radius 1
    EXPECT_EQ(out[0].gradient->to, (Point{6, 7}));

    h.scene.palette = {{0, 180, 200, 0.5}};
    out = h.affect(*gradient, {dot});
    EXPECT_EQ(out[0].gradient->stops,
              (std::vector<GradientStop>{{0, {0, 180, 200, 0.5}}, {1, {0, 180, 200, 0.5}}}));

    h.scene.palette.clear();
    h.ink = {9, 8, 7, 1};
    out = h.affect(*gradient, {dot});
    EXPECT_EQ(out[0].gradient->stops, (std::vector<GradientStop>{{0, {9, 8, 7, 1}}, {1, {9, 8, 7, 1}}}));

    // Every shape gets its own box; the order and count are kept.
    h.scene.palette = makeScene(1, 1).palette;
    out = h.affect(*gradient, {markAt("a", 0, 0), markAt("b", 100, 0)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].id, "a");
    EXPECT_NEAR(out[1].gradient->from.x - out[0].gradient->from.x, 100, 1e-9);
    EXPECT_TRUE(h.affect(*gradient, {}).empty());
}

}  // namespace
}  // namespace korvel
