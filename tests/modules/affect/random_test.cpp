#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/engine.h"
#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"
#include "modules/create/create_modules.h"
#include "support/engine_fixture.h"
#include "support/module_harness.h"
#include "support/shape_looks.h"

namespace korvel {
namespace {

using testing::looks;
using testing::ModuleHarness;
using testing::sampleAt;
using Factory = std::unique_ptr<AffectModule> (*)();

Shape shapeOf(SegmentList segs, ShapeMode mode = ShapeMode::Stroke) {
    Shape s;
    s.id = "a";
    s.path.segments = std::move(segs);
    s.style.mode = mode;
    s.style.color = {10, 20, 30, 0.5};
    s.variableWidth = VariableWidth{{{0, 0}, {5, 5}}, {1, 2}};
    s.gradient = GradientSpec{{0, 0}, {9, 9}, {{0, BLACK}, {1, WHITE}}};
    s.meta = {"shapes", -1, 7};
    return s;
}

// An open path with every segment kind and a close, so that the visiting order shows.
Shape everyKind() {
    return shapeOf({PathSegment::M({1, 2}), PathSegment::Q({3, 4}, {5, 6}),
                    PathSegment::C({7, 8}, {9, 10}, {11, 12}), PathSegment::L({13, 14}), PathSegment::Z()});
}

// The points of a path in the order every point map visits them.
std::vector<Point> visitOrder(const PathData& path) {
    std::vector<Point> out;
    mapPath(path, [&](const Point& p) {
        out.push_back(p);
        return p;
    });
    return out;
}

// Only the path may differ from the source.
void expectOnlyPathChanged(const Shape& out, const Shape& src) {
    Shape expected = src;
    expected.path = out.path;
    EXPECT_EQ(out, expected);
}

TEST(SmoothRandomDisplaceLimit, Manifests) {
    struct Case {
        Factory factory;
        const char* id;
        const char* name;
        const char* description;
        std::vector<std::string> keys;
        bool random;
    } cases[] = {
        {createSmooth, "smooth", "Smooth", "Relax open strokes into smoother curves.", {}, false},
        {createRandom,
         "random",
         "Random",
         "Distort the mark by nudging every point at random.",
         {"amount"},
         true},
        {createDisplace,
         "displace",
         "Displace",
         "Warp the mark through a wavy displacement field.",
         {"amount", "scale"},
         false},
        {createLimit,
         "limit",
         "Limit",
         "Snap every point to a grid — your mark goes blocky.",
         {"grid"},
         false},
    };
    for (const Case& c : cases) {
        auto m = c.factory();
        SCOPED_TRACE(c.id);
        EXPECT_EQ(m->manifest.id, c.id);
        EXPECT_EQ(m->manifest.kind, ModuleKind::Affect);
        EXPECT_EQ(m->manifest.name, c.name);
        EXPECT_EQ(m->manifest.description, c.description);
        EXPECT_EQ(m->manifest.apiVersion, 1);
        EXPECT_FALSE(m->manifest.icon.empty());
        EXPECT_EQ(m->manifest.has(Capability::Random), c.random);
        std::vector<std::string> keys;
        for (const ParamSpec& p : m->manifest.params) keys.push_back(p.key);
        EXPECT_EQ(keys, c.keys);
        EXPECT_TRUE(m->affect);
        EXPECT_FALSE(m->onCommit || m->drawGuides || m->setup || m->onFrame || m->onDeselect);
    }
    const Config displace = paramDefaults(createDisplace()->manifest);
    EXPECT_EQ(displace.at("amount"), JSONValue(12));
    EXPECT_EQ(displace.at("scale"), JSONValue(16));
    EXPECT_EQ(paramDefaults(createRandom()->manifest).at("amount"), JSONValue(10));
    EXPECT_EQ(paramDefaults(createLimit()->manifest).at("grid"), JSONValue(16));
}

// No affect keeps state: the same upstream and seed give the same shapes in every frame and at commit.
TEST(SmoothRandomDisplaceLimit, SameUpstreamAndSeedGiveTheSameShapes) {
    const Shapes in = {
        everyKind(), shapeOf({PathSegment::M({20, 30}), PathSegment::L({25, 31}), PathSegment::L({30, 40})})};
    for (Factory f : {createSmooth, createRandom, createDisplace, createLimit}) {
        auto m = f();
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness h(m->manifest, 42);
        const Shapes frame = h.affect(*m, in);
        ASSERT_EQ(frame.size(), in.size());
        const Shapes commit = h.affect(*m, in);
        EXPECT_EQ(frame, commit);
    }
}

TEST(Smooth, SkipsFillsClosedPathsAndShortPaths) {
    const SegmentList open = {PathSegment::M({0, 0}), PathSegment::L({10, 0}),
                                           PathSegment::L({10, 10})};
    SegmentList closed = open;
    closed.push_back(PathSegment::Z());
    struct Case {
        const char* what;
        Shape shape;
    } cases[] = {
        {"fill", shapeOf(open, ShapeMode::Fill)},
        {"closed", shapeOf(closed)},
        {"two anchors", shapeOf({PathSegment::M({0, 0}), PathSegment::Q({5, 5}, {10, 0})})},
        {"one anchor", shapeOf({PathSegment::M({3, 3})})},
        {"empty", shapeOf({})},
    };
    auto smooth = createSmooth();
    ModuleHarness h(smooth->manifest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shapes out = h.affect(*smooth, {c.shape});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.shape);
    }
    const Shapes out = h.affect(*smooth, {shapeOf(open)});
    EXPECT_EQ(out[0].path, buildSmoothPath({{0, 0}, {10, 0}, {10, 10}}));
    expectOnlyPathChanged(out[0], shapeOf(open));
}

TEST(Smooth, JoinsSubpathsAndDropsControlPoints) {
    auto smooth = createSmooth();
    ModuleHarness h(smooth->manifest);
    const Shape letter = shapeOf({PathSegment::M({0, 0}), PathSegment::L({0, 20}), PathSegment::M({10, 0}),
                                  PathSegment::C({50, 50}, {60, 60}, {10, 20})});
    const Shapes out = h.affect(*smooth, {letter});
    EXPECT_EQ(out[0].path, buildSmoothPath({{0, 0}, {0, 20}, {10, 0}, {10, 20}}));
    // One continuous curve: a single move.
    int moves = 0;
    for (const PathSegment& s : out[0].path.segments) moves += s.t == SegmentType::M;
    EXPECT_EQ(moves, 1);
}

TEST(Smooth, SmoothingASmoothedStrokeRoundsItFurther) {
    auto smooth = createSmooth();
    ModuleHarness h(smooth->manifest);
    const Shape once = shapeOf(buildSmoothPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).segments);
    const Shapes out = h.affect(*smooth, {once});
    // Anchors of the first pass: the first sample, the midpoints, the last sample.
    const PathData expected{{PathSegment::M({0, 0}), PathSegment::Q({10, 5}, {7.5, 7.5}),
                             PathSegment::Q({5, 10}, {2.5, 10}), PathSegment::L({0, 10})}};
    EXPECT_EQ(out[0].path, expected);
}

// Two draws per point, x then y, through the shapes in order and every path in visiting order.
TEST(Random, DrawsTwicePerPointInVisitingOrder) {
    const Shape first = everyKind();
    const Shape second = shapeOf({PathSegment::M({100, 100}), PathSegment::L({110, 90})});
    for (double amount : {10.0, 40.0, 0.5}) {
        SCOPED_TRACE(amount);
        auto random = createRandom();
        ModuleHarness h(random->manifest, 7);
        h.config["amount"] = JSONValue(amount);
        const Shapes out = h.affect(*random, {first, second});
        ASSERT_EQ(out.size(), 2u);
        Rng expected = makeRng(7);
        for (size_t i = 0; i < 2; ++i) {
            const Shape& src = i == 0 ? first : second;
            const std::vector<Point> before = visitOrder(src.path);
            const std::vector<Point> after = visitOrder(out[i].path);
            ASSERT_EQ(after.size(), before.size());
            for (size_t k = 0; k < before.size(); ++k) {
                const double u = expected.next();
                const double v = expected.next();
                EXPECT_DOUBLE_EQ(after[k].x, before[k].x + (u - 0.5) * 2 * amount);
                EXPECT_DOUBLE_EQ(after[k].y, before[k].y + (v - 0.5) * 2 * amount);
            }
            expectOnlyPathChanged(out[i], src);
        }
        EXPECT_EQ(out[0].path.segments.back(), PathSegment::Z());
    }
}

TEST(Random, NoAmountPassesThroughWithoutDrawing) {
    auto random = createRandom();
    const Shape s = everyKind();
    for (JSONValue amount : {JSONValue(0), JSONValue(-5)}) {
        ModuleHarness h(random->manifest, 3);
        h.config["amount"] = amount;
        auto ctx = h.ctx();
        const Shapes out = random->affect({s}, ctx);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], s);
        EXPECT_EQ(ctx.rng.next(), makeRng(3).next());  // the generator was left untouched
    }
    // A value that is not a number means the default amount.
    ModuleHarness h(random->manifest, 3);
    h.config["amount"] = JSONValue("0");
    EXPECT_NE(h.affect(*random, {s})[0].path, s.path);
}

TEST(Random, ANewSeedGivesANewPattern) {
    auto random = createRandom();
    const Shape s = everyKind();
    ModuleHarness one(random->manifest, 1);
    ModuleHarness two(random->manifest, 2);
    EXPECT_NE(one.affect(*random, {s})[0].path, two.affect(*random, {s})[0].path);
}

// The whole engine: every preview of an unchanged stroke is the same and the commit freezes the last one,
// with Random under Repeat and Mirror.
TEST(Random, CommitFreezesTheLastPreviewThroughTheEngine) {
    testing::Host host;
    auto pen = createShapes();
    auto random = createRandom();
    auto repeat = createRepeat();
    auto mirror = createMirror();
    Engine engine(host.engineHost(), *pen, 800, 600, 1);
    engine.toggleAffect(*random);
    engine.toggleAffect(*repeat);
    engine.toggleAffect(*mirror);
    engine.setParam("mirror", "axis", JSONValue("both"));
    engine.pointerDown(sampleAt(100, 100));
    for (int i = 1; i <= 10; ++i) engine.pointerMove(sampleAt(100 + 7 * i, 100 + 3 * i * i));
    engine.frameStep();
    engine.markDirty();
    engine.frameStep();
    const auto& frames = host.renderer.frames;
    ASSERT_GE(frames.size(), 2u);
    const Shapes preview = frames.back().live;
    ASSERT_EQ(preview.size(), 24u);
    // Each frame's shapes have fresh ids; the marks themselves must not move.
    EXPECT_EQ(looks(frames[frames.size() - 2].live), looks(preview));
    engine.pointerUp(sampleAt(170, 400));
    EXPECT_EQ(looks(engine.scene().shapes), looks(preview));
    EXPECT_NE(preview[0].path, preview[4].path);  // the copies really differ
}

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
    EXPECT_NE(a.y - 45, b.y - 45);
}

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
    ModuleHarness h(limit->manifest);
    for (const Point& p : visitOrder(h.affect(*limit, {s})[0].path)) EXPECT_EQ(p, (Point{0, 0}));
}

}  // namespace
}  // namespace korvel
