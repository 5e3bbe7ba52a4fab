/*
 * Checks that the pen made by createSplatter scatters a set number of filled dots around each
 * input sample. The expected dots are recomputed from a generator with the harness's seed, so the
 * number of random draws per dot and their order are both under test. That order is also what lets
 * a growing stroke keep the dots it has already shown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "support/module_harness.h"
#include "support/pen_strokes.h"

namespace korvel {
namespace {

using testing::expectRepeatsWithinAStrokeAndChangesWithTheSeed;
using testing::ModuleHarness;
using testing::sampleAt;
using testing::zigzag;

struct Dot {
    Point c;
    double r;
};

// The dots of a Splatter path: each is M at angle 0, four quarter arcs, Z.
std::vector<Dot> dotsOf(const PathData& path) {
    std::vector<Dot> out;
    EXPECT_EQ(path.segments.size() % 6, 0u);
    // The EXPECT above reports an incomplete last group but does not stop, so the bound keeps such
    // a group from being read.
    for (size_t k = 0; k + 5 < path.segments.size(); k += 6) {
        // The second quarter arc ends opposite the start, so the centre is midway between the two
        // points and the radius is half their distance.
        const Point east = path.segments[k].p;
        const Point west = path.segments[k + 2].p;
        out.push_back({{(east.x + west.x) / 2, east.y}, (east.x - west.x) / 2});
    }
    return out;
}

TEST(SplatterPen, DotsStayWithinTheSpread) {
    struct Case {
        double spread;
        double density;
        // Density rounded to a whole number: 2.5 gives 3 dots, 2.4 gives 2.
        size_t dotsPerPoint;
    } cases[] = {{26, 3, 3}, {4, 1, 1}, {80, 8, 8}, {10, 2.5, 3}, {10, 2.4, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.spread) + " / " + ::testing::PrintToString(c.density));
        auto m = createSplatter();
        ModuleHarness h(m->manifest, 5);
        h.config["spread"] = JSONValue(c.spread);
        h.config["density"] = JSONValue(c.density);
        h.ink = {1, 2, 3, 0.4};
        const std::vector<InputSample> samples = zigzag(6, 10);
        const Shapes out = h.drawStroke(*m, samples);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].style.mode, ShapeMode::Fill);
        EXPECT_EQ(out[0].style.color, (RGBA{1, 2, 3, 0.4}));

        const std::vector<Dot> dots = dotsOf(out[0].path);
        ASSERT_EQ(dots.size(), samples.size() * c.dotsPerPoint);
        // One generator serves the whole stroke, so dots must take their draws in sample order.
        // With 3 dots a point, dots 3 to 5 belong to samples[1].
        Rng rng = makeRng(5);
        for (size_t k = 0; k < dots.size(); ++k) {
            const InputSample& s = samples[k / c.dotsPerPoint];
            // Angle, then distance, then radius, three numbers a dot.
            const double a = rng.next() * 2 * std::numbers::pi;
            // The square root spreads dots evenly over the disc, where a plain uniform distance
            // would crowd the centre. A draw of 0.25 lands at half the spread.
            const double rho = std::sqrt(rng.next()) * c.spread;
            const double r = 0.6 + rng.next() * 2.6;
            EXPECT_LE(distance(dots[k].c, {s.x, s.y}), c.spread + 1e-9);
            EXPECT_GE(dots[k].r, 0.6 - 1e-9);
            EXPECT_LT(dots[k].r, 3.2);
            EXPECT_EQ(out[0].path.segments[k * 6],
                      circlePath({s.x + rho * std::cos(a), s.y + rho * std::sin(a)}, r).segments[0]);
        }
    }
}

TEST(SplatterPen, DotsAlreadyShownStayPutAsTheStrokeGrows) {
    auto m = createSplatter();
    ModuleHarness h(m->manifest);
    const std::vector<InputSample> samples = zigzag(5, 10);
    const Shapes before = h.drawStroke(*m, samples);
    auto ctx = h.ctx();
    // The same module gets the samples again, so the size check below holds only if pointer down
    // discards the previous stroke.
    m->onPointerDown(samples[0], ctx);
    for (size_t i = 1; i < samples.size(); ++i) m->onPointerMove(samples[i], ctx);
    m->onPointerMove(sampleAt(200, 200), ctx);
    const Shapes after = m->getLiveShapes(ctx);
    const auto& old = before[0].path.segments;
    // One more sample adds 3 dots at the default density, 6 segments each.
    ASSERT_EQ(after[0].path.segments.size(), old.size() + 18);
    EXPECT_TRUE(std::equal(old.begin(), old.end(), after[0].path.segments.begin()));
}

TEST(SplatterPen, RepeatsWithinAStrokeAndChangesWithTheSeed) {
    expectRepeatsWithinAStrokeAndChangesWithTheSeed(createSplatter);
}

}  // namespace
}  // namespace korvel
