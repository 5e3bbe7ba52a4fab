/*
 * Checks how the color affect repaints shapes in its palette, random and rainbow modes. Each test
 * creates the module, builds a harness from its manifest, sets the mode or palette and compares
 * the output colours with ones computed here. Across the modes the alpha comes from the incoming
 * shape, not from the swatch, and fields other than the colour are expected to stay as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::markAt;
using testing::marks;
using testing::ModuleHarness;

RGBA withAlpha(RGBA c, double a) {
    c.a = a;
    return c;
}

// Everything but the one replaced field must come through untouched.
void expectOnlyColourChanged(const Shape& out, const Shape& src) {
    Shape expected = src;
    expected.style.color = out.style.color;
    EXPECT_EQ(out, expected);
}

TEST(Color, PaletteModeTakesSwatchesInOrderAndKeepsAlpha) {
    auto color = createColor();
    ModuleHarness h(color->manifest);  // the five default swatches
    const Shapes in = marks(6, 0.5);
    const Shapes out = h.affect(*color, in);
    ASSERT_EQ(out.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The sixth mark wraps round: i = 5 takes swatch 0 again.
        EXPECT_EQ(out[i].style.color, withAlpha(h.scene.palette[i % 5], 0.5));
        expectOnlyColourChanged(out[i], in[i]);
    }
    // A single mark always takes the first swatch; an empty palette gives the default black.
    h.scene.palette = {{200, 100, 0, 0.2}, {0, 0, 255, 1}};
    // The swatch's alpha of 0.2 gives way to the mark's own alpha of 1.
    EXPECT_EQ(h.affect(*color, marks(1))[0].style.color, (RGBA{200, 100, 0, 1}));
    h.scene.palette.clear();
    EXPECT_EQ(h.affect(*color, marks(1, 0.25))[0].style.color, withAlpha(BLACK, 0.25));
}

TEST(Color, RandomModeDrawsOneSwatchPerShapeFromTheSeed) {
    auto color = createColor();
    ModuleHarness h(color->manifest, 99);
    h.config["mode"] = JSONValue("random");
    const Shapes out = h.affect(*color, marks(8, 0.75));
    Rng expected = makeRng(99);
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        // One draw per shape, in shape order: a draw of 0.5 gives floor(2.5), swatch 2. An extra
        // or missing draw in the module would shift the colours that follow.
        const auto index = static_cast<size_t>(std::floor(expected.next() * 5));
        EXPECT_EQ(out[i].style.color, withAlpha(h.scene.palette[index], 0.75));
    }
    // Held still through a stroke: the same seed gives the same colours.
    EXPECT_EQ(h.affect(*color, marks(8, 0.75)), out);
}

TEST(Color, RainbowSpreadsHuesOverTheShapesArriving) {
    auto color = createColor();
    struct Case {
        JSONValue mode;
        size_t shapes;
    } cases[] = {{"rainbow", 4}, {"rainbow", 1}, {"sepia", 3}, {"", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode.asString() + " x" + std::to_string(c.shapes));
        ModuleHarness h(color->manifest);
        h.config["mode"] = c.mode;  // any value but palette and random is the rainbow
        const Shapes out = h.affect(*color, marks(c.shapes, 0.3));
        for (size_t i = 0; i < c.shapes; ++i) {
            // Dividing by the count, not the count less one, gives four shapes 0, 90, 180 and 270,
            // so the last never repeats the red of the first.
            const double hue = 360.0 * double(i) / double(c.shapes);
            EXPECT_EQ(out[i].style.color, hslToRgba(hue, 0.7, 0.5, 0.3));
        }
    }
    ModuleHarness h(color->manifest);
    h.config["mode"] = JSONValue("rainbow");
    // Hue 0 at saturation 0.7 and lightness 0.5 has channels of 0.85 and 0.15, which round to 217
    // and 38 out of 255.
    EXPECT_EQ(h.affect(*color, marks(1))[0].style.color, (RGBA{217, 38, 38, 1}));
    const Shapes four = h.affect(*color, marks(4));
    EXPECT_EQ(four[1].style.color, hslToRgba(90, 0.7, 0.5));
    EXPECT_EQ(four[2].style.color, hslToRgba(180, 0.7, 0.5));
    // A mode that is not text falls back to the palette.
    h.config["mode"] = JSONValue(2);
    // The expected black is the first default swatch.
    EXPECT_EQ(h.affect(*color, marks(1))[0].style.color, BLACK);
}

TEST(Color, LeavesAGradientInPlace) {
    auto color = createColor();
    ModuleHarness h(color->manifest);
    Shape s = markAt("g", 0, 0);
    s.gradient = GradientSpec{{0, 0}, {1, 1}, {{0, WHITE}, {1, BLACK}}};
    const Shapes out = h.affect(*color, {s});
    EXPECT_EQ(out[0].gradient, s.gradient);
    expectOnlyColourChanged(out[0], s);
}

}  // namespace
}  // namespace korvel
