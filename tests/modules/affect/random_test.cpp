#include <gtest/gtest.h>

#include <vector>

#include "core/engine.h"
#include "modules/affect/affect_modules.h"
#include "modules/create/create_modules.h"
#include "support/affect_shapes.h"
#include "support/engine_fixture.h"
#include "support/module_harness.h"
#include "support/shape_looks.h"

namespace korvel {
namespace {

using testing::everyKind;
using testing::expectOnlyPathChanged;
using testing::looks;
using testing::ModuleHarness;
using testing::sampleAt;
using testing::shapeOf;
using testing::visitOrder;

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

}  // namespace
}  // namespace korvel
