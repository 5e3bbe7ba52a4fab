// The sampling the freehand pens share: the spacing of the kept points, moves outside a stroke, and the
// commit and clear that empty the stroke.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/pointer_input.h"
#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/outline_geometry.h"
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

// The starts of the pens whose width follows their input, from pointer readings as the page turns them
// into samples (a mouse's first sample has no speed, so Speed starts at its Max): slow and fast mouse
// strokes, light and heavy pen strokes, a loud start on the microphone. Whatever the widths do at the
// ends, the outline is one simple ring: it never crosses itself, each cap is the circle of the half
// width at its spine point, the edges join it along its tangent, and a wide start keeps its width.
TEST(FreehandStroke, StartsAndEndsAreOneSmoothShape) {
    struct Reading {
        double step;      // px moved since the reading before
        double pressure;  // for a pen
        double volume;    // what the microphone hears
    };
    struct Case {
        const char* what;
        Factory factory;
        PointerType device;
        std::function<Reading(int)> reading;  // reading i of 60, 8 ms apart
        std::optional<double> startWidth;     // the width the formula gives the first point, when wide
    };
    const std::vector<Case> cases = {
        {"Speed, slow", createSpeed, PointerType::Mouse,
         [](int) {
             return Reading{2.4, 0, 0};
         },
         26},
        {"Speed, fast", createSpeed, PointerType::Mouse,
         [](int i) {
             return Reading{i < 50 ? 24 : 60.0 / i, 0, 0};
         },
         26},
        {"Speed, speeding up", createSpeed, PointerType::Mouse,
         [](int i) {
             return Reading{0.5 + 0.4 * i, 0, 0};
         },
         26},
        {"Pressure, pen light", createPressure, PointerType::Pen,
         [](int i) {
             return Reading{2, std::min(0.8, 0.02 + 0.1 * i), 0};
         },
         std::nullopt},
        {"Pressure, pen heavy", createPressure, PointerType::Pen,
         [](int i) {
             return Reading{2, i < 55 ? std::max(0.15, 1 - 0.2 * i) : 0.02, 0};
         },
         30},
        {"Pressure, mouse", createPressure, PointerType::Mouse,
         [](int) {
             return Reading{16, 0, 0};
         },
         30},
        {"Mic, loud start", createMic, PointerType::Mouse,
         [](int i) {
             return Reading{6, 0, i < 3 ? 1 : 0.05};
         },
         48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = c.factory();
        ModuleHarness h(m->manifest);
        std::optional<SampleOrigin> last;
        double along = 0;
        for (int i = 0; i < 60; ++i) {
            const Reading r = c.reading(i);
            along += i == 0 ? 0 : r.step;
            // A gentle curve, as a hand draws.
            PointerReading p{.x = 100 + along,
                             .y = 300 + 40 * std::sin(along / 90),
                             .timeStamp = 1000.0 + 8 * i,
                             .pressure = r.pressure,
                             .buttons = 1};
            const InputSample s = makeInputSample(p, c.device, last);
            last = SampleOrigin{s.x, s.y, s.timeStamp};
            if (i == 0) {
                h.down(*m, s, testing::loud(r.volume));
            } else {
                h.move(*m, s, testing::loud(r.volume));
            }
        }
        const Shapes out = h.live(*m);
        ASSERT_EQ(out.size(), 1u);
        ASSERT_TRUE(out[0].variableWidth);
        const VariableWidth& vw = *out[0].variableWidth;
        EXPECT_EQ(testing::firstCrossing(testing::flattenOutline(out[0].path)), std::nullopt);
        const std::vector<testing::CapMeasure> caps = testing::measureCaps(out[0].path);
        ASSERT_EQ(caps.size(), 2u);
        for (const testing::CapMeasure& cap : caps) {
            // Centred on a spine point, with half its width for radius.
            std::size_t at = 0;
            for (std::size_t i = 1; i < vw.spine.size(); ++i)
                if (distance(vw.spine[i], cap.centre) < distance(vw.spine[at], cap.centre)) at = i;
            EXPECT_NEAR(distance(vw.spine[at], cap.centre), 0, 1e-6);
            EXPECT_NEAR(cap.radius, vw.width[at] / 2, 1e-6);
            EXPECT_LT(cap.stray, 1e-3 * cap.radius);
            EXPECT_LT(cap.offRadius, 1e-7);
            EXPECT_LT(cap.offTangent, 1e-7);
        }
        if (c.startWidth) {
            EXPECT_DOUBLE_EQ(vw.width[0], *c.startWidth);
            EXPECT_POINT_NEAR(caps[1].centre, vw.spine[0].x, vw.spine[0].y, 1e-6);
            EXPECT_NEAR(caps[1].radius, *c.startWidth / 2, 1e-6);
            // The cap is wider than the line that leaves it: a bulb, more than a half turn.
            EXPECT_GT(vw.width[0], vw.width[3]);
        }
    }
}

}  // namespace
}  // namespace korvel
