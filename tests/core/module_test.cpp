/*
 * Checks that palette lookups wrap, blend or fall back to BLACK, that defaults collected from
 * parameter specs form the right config, and that config readers return the fallback for a value
 * of another kind.
 */
#include "core/module.h"

#include <gtest/gtest.h>

#include "core/rng.h"

namespace korvel {
namespace {

TEST(PaletteAccess, WrapsSamplesAndRamps) {
    PaletteAccess p(makeScene(1, 1).palette);
    // With five colours, -1 and -6 both wrap to index 4 and 5 wraps to 0.
    EXPECT_EQ(p.at(-1), WHITE);
    EXPECT_EQ(p.at(5), BLACK);
    EXPECT_EQ(p.at(-6), WHITE);
    EXPECT_EQ(p.ramp(0.5), (RGBA{0, 180, 200, 1}));
    // A ramp position is scaled by the four gaps between colours: 0.625 * 4 = 2.5, halfway between
    // colours 2 and 3.
    EXPECT_EQ(p.ramp(0.625), (RGBA{120, 175, 120, 1}));
    EXPECT_EQ(p.ramp(-3), p.ramp(0));
    EXPECT_EQ(p.ramp(1), WHITE);
    Rng r = makeRng(1);
    EXPECT_EQ(p.sample(r), p.colors[3]);  // floor(0.627 * 5)
    PaletteAccess empty({});
    EXPECT_EQ(empty.at(3), BLACK);
    EXPECT_EQ(empty.ramp(0.5), BLACK);
    Rng r2 = makeRng(1);
    EXPECT_EQ(empty.sample(r2), BLACK);
    EXPECT_EQ(r2.next(), 11749833.0 / 4294967296.0);  // the empty palette still drew exactly one number
}

TEST(Params, DefaultsSkipButtonsAndLaterSpecsWin) {
    ModuleManifest m;
    m.params = {ParamSpec::slider("a", "A", 0, 1, 0.1, 0.5),
                ParamSpec::button("go", "Go"),
                ParamSpec::toggle("t", "T", true),
                ParamSpec::slider("a", "A2", 0, 9, 1, 7),
                ParamSpec::select("s", "S", {{"x", "X"}, {"y", "Y"}}, "y"),
                ParamSpec::text("txt", "Text", "hi")};
    Config c = paramDefaults(m);
    EXPECT_FALSE(c.contains("go"));
    // The key "a" is declared twice, and the later spec's 7 replaces 0.5.
    EXPECT_EQ(c.at("a"), JSONValue(7));
    EXPECT_EQ(c.at("t"), JSONValue(true));
    EXPECT_EQ(c.at("s"), JSONValue("y"));
    EXPECT_EQ(c.at("txt"), JSONValue("hi"));
    EXPECT_TRUE(paramDefaults(ModuleManifest{}).empty());
}

TEST(Params, ReadersNeverConvertBetweenKinds) {
    Config c{{"n", JSONValue(0)}, {"s", JSONValue("12")}, {"b", JSONValue(false)}};
    // A stored 0 is a real value, so the fallback 5 must not take its place.
    EXPECT_EQ(cfgNum(c, "n", 5), 0);
    EXPECT_EQ(cfgNum(c, "s", 5), 5);
    EXPECT_EQ(cfgNum(c, "missing", 5), 5);
    EXPECT_EQ(cfgStr(c, "s", "f"), "12");
    EXPECT_EQ(cfgStr(c, "n", "f"), "f");
    EXPECT_FALSE(cfgBool(c, "b", true));
    EXPECT_TRUE(cfgBool(c, "n", true));
}

}  // namespace
}  // namespace korvel
