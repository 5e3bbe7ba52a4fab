/*
 * Checks the colour conversions, the defaults of a new scene and the value semantics of shapes.
 * The conversions treat out-of-range channels differently: CSS text and blending let them through,
 * while hex clamps them. The tables hold the boundary inputs where a change of rounding or parsing
 * would show first.
 */
#include "core/scene.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(SceneColors, CssColorTruncatesChannelsAndKeepsAlphaShortest) {
    // Channels are cut towards zero, so 254.9 gives 254 and -0.7 gives 0 without a minus sign, and
    // 300 is not clamped. Alpha is written with the fewest digits that read back as the same
    // double.
    struct Case {
        RGBA c;
        const char* text;
    } cases[] = {
        {BLACK, "rgba(17, 17, 17, 1)"},
        {{254.9, 0.5, -0.7, 0.35}, "rgba(254, 0, 0, 0.35)"},
        {{214.9, 40, 120, 0.45}, "rgba(214, 40, 120, 0.45)"},
        {{-3.5, 300, 12, 0.1 + 0.2}, "rgba(-3, 300, 12, 0.30000000000000004)"},
        {{0, 0, 0, 0}, "rgba(0, 0, 0, 0)"},
    };
    for (const Case& c : cases) EXPECT_EQ(cssColor(c.c), c.text);
}

TEST(SceneColors, ColorToHexRoundsHalvesUpThenClamps) {
    // Here 127.5 rounds up to 128 (80) while 127.49 stays 127 (7f); -3 and 300 end at 00 and ff.
    struct Case {
        RGBA c;
        const char* hex;
    } cases[] = {
        {{127.5, 127.49, 0, 1}, "#807f00"},
        {{254.5, -3, 300, 0.2}, "#ff00ff"},
        {{0, 15, 16, 1}, "#000f10"},
        {{-0.5, 0.49, 255.4, 1}, "#0000ff"},
    };
    for (const Case& c : cases) EXPECT_EQ(colorToHex(c.c), c.hex);
}

TEST(SceneColors, ParseColorReadsPairsUpToTheFirstNonDigit) {
    // Three digits are doubled after trimming, but two are not: "#12" is one pair, 18, and the
    // absent pairs are 0. A pair stops at its first non-digit, so "1z" is 1 and "zz" is 0. Digits
    // after the third pair are ignored.
    struct Case {
        const char* text;
        RGBA c;
    } cases[] = {
        {"ff00aa", {255, 0, 170, 1}},
        {"#FF00AA", {255, 0, 170, 1}},
        {"#f0a", {255, 0, 170, 1}},
        {"  #abc \n", {170, 187, 204, 1}},
        {"", {0, 0, 0, 1}},
        {"#zz1100", {0, 17, 0, 1}},
        {"#1z2y3x", {1, 2, 3, 1}},
        {"#12", {18, 0, 0, 1}},
        {"#123456789", {18, 52, 86, 1}},
        {"##123456", {0, 35, 69, 1}},  // only one hash sign is removed, so the first pair is "#1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseColor(c.text), c.c);
    }
    EXPECT_EQ(parseColor("#abc"), parseColor("aabbcc"));
}

TEST(SceneColors, HslSectorsAreClosedBelow) {
    // A hue on a boundary belongs to the sector it opens, and hues wrap, so -120 is 240 (blue).
    // Without saturation, half lightness is 127.5, which rounds to 128.
    struct Case {
        double h, s, l;
        RGBA c;
    } cases[] = {
        {0, 1, 0.5, {255, 0, 0, 1}},       {60, 1, 0.5, {255, 255, 0, 1}}, {120, 1, 0.5, {0, 255, 0, 1}},
        {-120, 1, 0.5, {0, 0, 255, 1}},    {360, 1, 0.5, {255, 0, 0, 1}},  {300, 1, 0.5, {255, 0, 255, 1}},
        {200, 0, 0.5, {128, 128, 128, 1}}, {30, 1, 1, {255, 255, 255, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        EXPECT_EQ(hslToRgba(c.h, c.s, c.l), c.c);
    }
    EXPECT_EQ(hslToRgba(0, 1, 0.5, 0.25).a, 0.25);
}

TEST(SceneColors, LerpExtrapolatesWithoutClamping) {
    EXPECT_EQ(lerpRgba(BLACK, WHITE, 0.5), (RGBA{136, 136, 136, 1}));
    // From 17 to 255 the step is 238, so 1.5 gives 17 + 357 = 374.
    EXPECT_EQ(lerpRgba(BLACK, WHITE, 1.5), (RGBA{374, 374, 374, 1}));
}

TEST(SceneModel, DefaultsAndIndependentScenes) {
    Scene a = makeScene(10, 20);
    Scene b = makeScene(10, 20);
    ASSERT_EQ(a.palette.size(), 5u);
    EXPECT_EQ(a.palette[1], (RGBA{214, 40, 120, 1}));
    EXPECT_EQ(a.palette[4], WHITE);
    // Changing one scene must not reach the other, nor the defaults both started from.
    a.palette[0].r = 99;
    a.background.g = 1;
    EXPECT_EQ(b.palette[0], BLACK);
    EXPECT_EQ(b.background, WHITE);
    const ShapeStyle s = defaultStyle();
    EXPECT_EQ(s.mode, ShapeMode::Stroke);
    EXPECT_EQ(s.lineWidth, 2);
    EXPECT_FALSE(s.fillRule);
}

// Shapes are value types: the engine's copies (frozen shapes, the undo of a clear) are plain copies.
TEST(SceneModel, ACopyOfAShapeSharesNothingAndKeepsAbsentFieldsAbsent) {
    Shape src;
    src.id = "a";
    src.path.segments = {PathSegment::M({1, 2}), PathSegment::Q({3, 4}, {5, 6}),
                         PathSegment::C({7, 8}, {9, 10}, {11, 12}), PathSegment::Z()};
    Shape plain = src;
    EXPECT_EQ(plain, src);
    EXPECT_FALSE(plain.variableWidth);
    EXPECT_FALSE(plain.gradient);

    // The optional parts are filled before copying, so that the edits below also test storage that
    // sits behind an optional.
    src.gradient = GradientSpec{{0, 0}, {1, 1}, {{0, BLACK}, {1, WHITE}}};
    src.variableWidth = VariableWidth{{{1, 1}}, {3}};
    Shape copy = src;  // as the modules copy a shape
    copy.style.color.r = 1;
    // Segment 1 is the quadratic curve, whose control point starts at x = 3.
    copy.path.segments[1].c().x = 100;
    copy.gradient->stops[0].color.g = 5;
    EXPECT_EQ(src.style.color, BLACK);
    EXPECT_EQ(src.path.segments[1].c().x, 3);
    EXPECT_EQ(src.gradient->stops[0].color, BLACK);
}

}  // namespace
}  // namespace korvel
