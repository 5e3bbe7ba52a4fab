/*
 * Pins down the numbers and the ordering that modules build on: the seeded random stream, palette
 * lookups, parameter defaults, typed config readers and the shape pipeline. The random tests
 * compare exact doubles, so a change in how many numbers a call draws, or in what order, fails
 * here. The pipeline tests run a probe module in an Engine and give runPipeline a maker that turns
 * a module id into a context; the probe's log and the marks left on shapes show what ran and when.
 */
#include "core/module.h"

#include <gtest/gtest.h>

#include "core/pipeline.h"
#include "core/rng.h"
#include "support/engine_fixture.h"

namespace korvel {
namespace {

TEST(Rng, Mulberry32FromSeedOne) {
    Rng r = makeRng(1);
    // Each value is a 32-bit integer over 2^32, which a double holds exactly, so plain equality is
    // right.
    EXPECT_EQ(r.next(), 2693262067.0 / 4294967296.0);
    EXPECT_EQ(r.next(), 11749833.0 / 4294967296.0);
    EXPECT_EQ(r.next(), 2265367787.0 / 4294967296.0);
    EXPECT_DOUBLE_EQ(makeRng(1).next(), 0.6270739405881613);
}

TEST(Rng, SeedsReduceModulo2To32) {
    // Fractions are cut toward zero before the seed wraps: 1.9 gives 1, -0.5 gives 0 rather than
    // -1, and -4294967295 plus 2^32 gives 1.
    struct Case {
        double seed;
        double same;
    } cases[] = {
        {4294967297.0, 1}, {-1, 4294967295.0}, {1.9, 1}, {-4294967295.0, 1}, {-0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Rng a = makeRng(c.seed), b = makeRng(c.same);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.next(), b.next());
    }
    Rng nan = makeRng(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.next(), makeRng(0).next());
}

TEST(Rng, IntegerCoversTheClosedRangeWithOneDrawEach) {
    Rng zero = makeRng(7);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(zero.integer(0, 0), 0);
    Rng r = makeRng(3);
    bool seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        const double v = r.integer(0, 3);
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 3);
        seen[static_cast<int>(v)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    // Both streams share a seed, so they agree again only if range and integer each took exactly
    // one number, as the two bare next calls did.
    Rng a = makeRng(5), b = makeRng(5);
    a.range(2, 4);
    a.integer(1, 9);
    b.next();
    b.next();
    EXPECT_EQ(a.next(), b.next());
}

TEST(PaletteAccess, WrapsSamplesAndRamps) {
    PaletteAccess p(makeScene(1, 1).palette);
    // With five colours an index wraps by 5, so -6 lands on 4, the last one. A ramp position is
    // scaled by 4: 0.5 is colour 2 itself, and 0.625 gives 2.5, halfway between colours 2 and 3.
    EXPECT_EQ(p.at(-1), WHITE);
    EXPECT_EQ(p.at(5), BLACK);
    EXPECT_EQ(p.at(-6), WHITE);
    EXPECT_EQ(p.ramp(0.5), (RGBA{0, 180, 200, 1}));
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
    // The second "a" replaces the first, so its default is 7 and not 0.5. A button holds no value
    // and leaves no key.
    m.params = {ParamSpec::slider("a", "A", 0, 1, 0.1, 0.5), ParamSpec::button("go", "Go"),
                ParamSpec::toggle("t", "T", true), ParamSpec::slider("a", "A2", 0, 9, 1, 7),
                ParamSpec::select("s", "S", {{"x", "X"}, {"y", "Y"}}, "y"), ParamSpec::text("txt", "Text", "hi")};
    Config c = paramDefaults(m);
    EXPECT_FALSE(c.contains("go"));
    EXPECT_EQ(c.at("a"), JSONValue(7));
    EXPECT_EQ(c.at("t"), JSONValue(true));
    EXPECT_EQ(c.at("s"), JSONValue("y"));
    EXPECT_EQ(c.at("txt"), JSONValue("hi"));
    EXPECT_TRUE(paramDefaults(ModuleManifest{}).empty());
}

TEST(Params, ReadersNeverConvertBetweenKinds) {
    // The stored 0 and false must come back as values, not be taken for missing ones, so each
    // fallback differs from what is stored.
    Config c{{"n", JSONValue(0)}, {"s", JSONValue("12")}, {"b", JSONValue(false)}};
    EXPECT_EQ(cfgNum(c, "n", 5), 0);
    EXPECT_EQ(cfgNum(c, "s", 5), 5);
    EXPECT_EQ(cfgNum(c, "missing", 5), 5);
    EXPECT_EQ(cfgStr(c, "s", "f"), "12");
    EXPECT_EQ(cfgStr(c, "n", "f"), "f");
    EXPECT_FALSE(cfgBool(c, "b", true));
    EXPECT_TRUE(cfgBool(c, "n", true));
}

TEST(Pipeline, NoAffectsGivesTheLiveShapesAndFrameHooksOnlyOnFrames) {
    testing::Host host;
    testing::ProbeCreate probe;
    Engine engine(host.engineHost(), *probe.module, 100, 100, 1);
    probe.points = {{1, 1}, {2, 2}};
    auto maker = [&](const std::string& id) { return engine.makeCtx(id); };
    probe.log.clear();
    // With false as the last argument the frame hook runs before the live shapes are asked for;
    // with true it is skipped.
    Shapes frame = runPipeline(*probe.module, {}, maker, false);
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(probe.log, (std::vector<std::string>{"frame", "live"}));
    probe.log.clear();
    runPipeline(*probe.module, {}, maker, true);
    EXPECT_EQ(probe.log, std::vector<std::string>{"live"});
}

TEST(Pipeline, AffectsFoldInStackOrder) {
    testing::Host host;
    testing::ProbeCreate probe;
    Engine engine(host.engineHost(), *probe.module, 100, 100, 1);
    probe.points = {{1, 1}};
    auto tag = [](std::string mark) {
        auto m = std::make_unique<AffectModule>();
        m->manifest.id = mark;
        m->affect = [mark](Shapes shapes, ModuleContext&) {
            // Appending to the module name, which starts as "probe", makes the final text a record
            // of the order in which the affects ran.
            for (Shape& s : shapes) s.meta.module += mark;
            return shapes;
        };
        return m;
    };
    auto a = tag("A"), b = tag("B");
    auto maker = [&](const std::string& id) { return engine.makeCtx(id); };
    EXPECT_EQ(runPipeline(*probe.module, {a.get(), b.get()}, maker, false)[0].meta.module, "probeAB");
    EXPECT_EQ(runPipeline(*probe.module, {b.get(), a.get()}, maker, false)[0].meta.module, "probeBA");
}

}  // namespace
}  // namespace korvel
