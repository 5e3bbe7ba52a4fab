// The sampling the freehand pens share: the spacing of the kept points, moves outside a stroke, and the
// commit and clear that empty the stroke.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"
#include "support/shape_looks.h"

namespace korvel {
namespace {

using testing::looks;
using testing::ModuleHarness;
using testing::sampleAt;
using testing::zigzag;

using Factory = std::unique_ptr<CreateModule> (*)();

TEST(FreehandStroke, SpacingDropsClosePointsMeasuredFromTheLastKeptOne) {
    struct Case {
        std::unique_ptr<CreateModule> (*factory)();
        double tooClose;
        double farEnough;
    } cases[] = {
        {createShapes, 1.1, 1.2},
        {createPressure, 1.1, 1.2},
        {createSpeed, 1.4, 1.5},
        {createRibbon, 1.4, 1.5},
    };
    for (const Case& c : cases) {
        auto m = c.factory();
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness h(m->manifest);
        // Many small steps never add a point: spacing counts from the last kept point.
        std::vector<InputSample> creep{sampleAt(0, 0)};
        for (int i = 1; i <= 5; ++i) creep.push_back(sampleAt(c.tooClose * 0.2 * i, 0));
        Shapes close = h.drawStroke(*m, creep);
        ASSERT_EQ(close.size(), 1u);
        const VariableWidth* vw = close[0].variableWidth ? &*close[0].variableWidth : nullptr;
        if (m->manifest.id == "shapes") {
            EXPECT_EQ(close[0].path.segments.size(), 2u);  // M and L on the one point
        } else if (vw) {
            EXPECT_EQ(vw->spine.size(), 1u);
        }
        Shapes far =
            h.drawStroke(*m, {sampleAt(0, 0), sampleAt(c.farEnough, 0), sampleAt(2 * c.farEnough, 0)});
        if (m->manifest.id == "shapes") {
            EXPECT_EQ(far[0].path.segments.size(), 3u);
        } else if (far[0].variableWidth) {
            EXPECT_EQ(far[0].variableWidth->spine.size(), 3u);
        }
    }
}

TEST(FreehandStroke, SpacingOfTheThreadAndSprayPensIsMeasuredFromTheLastKeptPoint) {
    // How many points each pen kept, read from its output.
    auto kept = [](const std::string& id, const Shapes& s) -> size_t {
        if (s.empty()) return 0;
        const auto& segs = s[0].path.segments;
        if (id == "pull") {
            size_t n = 1;
            while (n < segs.size() && segs[n].t == SegmentType::L) ++n;
            return n;
        }
        if (id == "scrawl") {
            // The smoothed base has one segment per point, but a lone point is drawn as M and L.
            return segs.size() == 2 && segs[0].p == segs[1].p ? 1 : segs.size();
        }
        return segs.size() / 6 / 3;  // splatter: six segments a dot, three dots a point
    };
    struct Case {
        Factory factory;
        double tooClose;
        double farEnough;
    } cases[] = {{createWeb, 1.99, 2}, {createScrawl, 1.49, 1.5}, {createSplatter, 3.99, 4}};
    for (const Case& c : cases) {
        auto m = c.factory();
        const std::string id = m->manifest.id;
        SCOPED_TRACE(id);
        ModuleHarness h(m->manifest);
        std::vector<InputSample> creep{sampleAt(0, 0), sampleAt(0, 0)};
        for (int i = 1; i <= 5; ++i) creep.push_back(sampleAt(c.tooClose * 0.2 * i, 0));
        // Web shows nothing until it has two points.
        EXPECT_EQ(kept(id, h.drawStroke(*m, creep)), id == "pull" ? 0u : 1u);
        const Shapes far = h.drawStroke(*m, {sampleAt(0, 0), sampleAt(c.farEnough, 0),
                                             sampleAt(c.farEnough * 1.5, 0), sampleAt(c.farEnough * 2, 0)});
        EXPECT_EQ(kept(id, far), 3u);
    }
}

TEST(FreehandStroke, MovesOutsideAStrokeAreIgnoredAndCommitEmpties) {
    for (Factory f : {createWeb, createScrawl, createSplatter}) {
        auto m = f();
        SCOPED_TRACE(m->manifest.id);
        ModuleHarness h(m->manifest);
        auto ctx = h.ctx();
        m->onPointerMove(sampleAt(3, 3), ctx);
        EXPECT_TRUE(m->getLiveShapes(ctx).empty());
        EXPECT_FALSE(h.drawStroke(*m, zigzag(5, 6)).empty());
        // After pointer-up, further moves add nothing. Each frame gets a fresh context, as from the engine.
        const Shapes before = h.live(*m);
        m->onPointerMove(sampleAt(500, 500), ctx);
        EXPECT_EQ(looks(h.live(*m)), looks(before));
        m->onCommit(ctx);
        EXPECT_TRUE(m->getLiveShapes(ctx).empty());
        h.drawStroke(*m, zigzag(5, 6));
        m->onClear();
        EXPECT_TRUE(m->getLiveShapes(ctx).empty());
    }
}

}  // namespace
}  // namespace korvel
