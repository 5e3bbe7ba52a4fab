#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::ModuleHarness;

Shape markAt(const std::string& id, double x, double y, double alpha = 1) {
    Shape s;
    s.id = id;
    s.path.segments = {PathSegment::M({x, y}), PathSegment::L({x + 60, y + 80})};
    s.style.color = {1, 2, 3, alpha};
    s.style.lineWidth = 4;
    s.variableWidth = VariableWidth{{{x, y}}, {2}};
    s.meta = {"shapes", -1, 9};
    return s;
}

Shapes marks(size_t n, double alpha = 1) {
    Shapes out;
    for (size_t i = 0; i < n; ++i) out.push_back(markAt("m" + std::to_string(i), 10.0 * double(i), 5, alpha));
    return out;
}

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

TEST(ColorSwitcherAndGradient, Manifests) {
    auto color = createColor();
    EXPECT_EQ(color->manifest.id, "colorswitcher");
    EXPECT_EQ(color->manifest.name, "Color");
    EXPECT_EQ(color->manifest.description, "Recolour each mark — random hue or a rolling rainbow.");
    EXPECT_TRUE(color->manifest.has(Capability::Random));
    ASSERT_EQ(color->manifest.params.size(), 1u);
    const ParamSpec& mode = color->manifest.params[0];
    EXPECT_EQ(mode.kind, ParamKind::Select);
    EXPECT_EQ(mode.key, "mode");
    EXPECT_EQ(mode.label, "Mode");
    ASSERT_EQ(mode.options.size(), 3u);
    EXPECT_EQ(mode.options[2].value, "rainbow");
    EXPECT_EQ(mode.options[2].label, "Rainbow");
    EXPECT_EQ(mode.defaultValue, JSONValue("palette"));

    auto gradient = createGradient();
    EXPECT_EQ(gradient->manifest.id, "gradient");
    EXPECT_EQ(gradient->manifest.name, "Gradient");
    EXPECT_EQ(gradient->manifest.description,
              "Fill the mark with a gradient between your first and last swatch.");
    EXPECT_TRUE(gradient->manifest.capabilities.empty());
    ASSERT_EQ(gradient->manifest.params.size(), 1u);
    const ParamSpec& angle = gradient->manifest.params[0];
    EXPECT_EQ(angle.key, "angle");
    EXPECT_EQ(angle.label, "Angle");
    EXPECT_EQ(angle.max, 360);
    EXPECT_EQ(angle.step, 5);
    EXPECT_EQ(angle.defaultValue, JSONValue(90));

    for (AffectModule* m : {color.get(), gradient.get()}) {
        SCOPED_TRACE(m->manifest.id);
        EXPECT_EQ(m->manifest.kind, ModuleKind::Affect);
        EXPECT_EQ(m->manifest.apiVersion, 1);
        EXPECT_FALSE(m->manifest.icon.empty());
        EXPECT_FALSE(m->onCommit || m->drawGuides || m->setup || m->onFrame || m->onDeselect);
    }
}

TEST(ColorSwitcher, PaletteModeTakesSwatchesInOrderAndKeepsAlpha) {
    auto color = createColor();
    ModuleHarness h(color->manifest);  // the five default swatches
    const Shapes in = marks(6, 0.5);
    const Shapes out = h.affect(*color, in);
    ASSERT_EQ(out.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(out[i].style.color, withAlpha(h.scene.palette[i % 5], 0.5));
        expectOnlyColourChanged(out[i], in[i]);
    }
    // A single mark always takes the first swatch; an empty palette gives the default black.
    h.scene.palette = {{200, 100, 0, 0.2}, {0, 0, 255, 1}};
    EXPECT_EQ(h.affect(*color, marks(1))[0].style.color, (RGBA{200, 100, 0, 1}));
    h.scene.palette.clear();
    EXPECT_EQ(h.affect(*color, marks(1, 0.25))[0].style.color, withAlpha(BLACK, 0.25));
}

TEST(ColorSwitcher, RandomModeDrawsOneSwatchPerShapeFromTheSeed) {
    auto color = createColor();
    ModuleHarness h(color->manifest, 99);
    h.config["mode"] = JSONValue("random");
    const Shapes out = h.affect(*color, marks(8, 0.75));
    Rng expected = makeRng(99);
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(i);
        const auto index = static_cast<size_t>(std::floor(expected.next() * 5));
        EXPECT_EQ(out[i].style.color, withAlpha(h.scene.palette[index], 0.75));
    }
    // Held still through a stroke: the same seed gives the same colours.
    EXPECT_EQ(h.affect(*color, marks(8, 0.75)), out);
}

TEST(ColorSwitcher, RainbowSpreadsHuesOverTheShapesArriving) {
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
            const double hue = 360.0 * double(i) / double(c.shapes);
            EXPECT_EQ(out[i].style.color, hslToRgba(hue, 0.7, 0.5, 0.3));
        }
    }
    ModuleHarness h(color->manifest);
    h.config["mode"] = JSONValue("rainbow");
    EXPECT_EQ(h.affect(*color, marks(1))[0].style.color, (RGBA{217, 38, 38, 1}));
    const Shapes four = h.affect(*color, marks(4));
    EXPECT_EQ(four[1].style.color, hslToRgba(90, 0.7, 0.5));
    EXPECT_EQ(four[2].style.color, hslToRgba(180, 0.7, 0.5));
    // A mode that is not text falls back to the palette.
    h.config["mode"] = JSONValue(2);
    EXPECT_EQ(h.affect(*color, marks(1))[0].style.color, BLACK);
}

TEST(ColorSwitcher, LeavesAGradientInPlace) {
    auto color = createColor();
    ModuleHarness h(color->manifest);
    Shape s = markAt("g", 0, 0);
    s.gradient = GradientSpec{{0, 0}, {1, 1}, {{0, WHITE}, {1, BLACK}}};
    const Shapes out = h.affect(*color, {s});
    EXPECT_EQ(out[0].gradient, s.gradient);
    expectOnlyColourChanged(out[0], s);
}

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
