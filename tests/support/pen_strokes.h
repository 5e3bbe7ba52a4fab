#pragma once
// Strokes the drawing-tool tests draw, and measures of what the tools make of them.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "geometry/geometry.h"
#include "support/geometry_expect.h"
#include "support/module_harness.h"
#include "support/shape_looks.h"

namespace korvel::testing {

// A straight run of samples from (x0, y0) to (x1, y1) in `steps` equal steps, all at one speed.
inline std::vector<InputSample> line(double x0, double y0, double x1, double y1, int steps,
                                     double speed = 1) {
    std::vector<InputSample> out;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        out.push_back(sampleAt(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, speed));
    }
    return out;
}

// A curling, speeding-up stroke: turns, varying speed and enough length for several Evolve stamps.
inline std::vector<InputSample> curl() {
    std::vector<InputSample> out;
    for (int i = 0; i < 60; ++i) {
        const double a = i * 0.12;
        const double r = 20 + 3 * i;
        out.push_back(sampleAt(300 + r * std::cos(a), 250 + r * std::sin(a), 0.3 + 0.04 * i));
    }
    return out;
}

// n samples `step` apart across, every other one `step` lower.
inline std::vector<InputSample> zigzag(int n, double step) {
    std::vector<InputSample> out;
    for (int i = 0; i < n; ++i) out.push_back(sampleAt(10 + i * step, 20 + (i % 2) * step));
    return out;
}

// The smoothed line of exactly these points, within rounding.
inline void expectSmoothLineThrough(const PathData& path, const std::vector<Point>& pts, double tol = 1e-9) {
    expectPathNear(path, buildSmoothPath(pts), tol);
}

// Radius of a stroke outline built round a single point (a circle of four quarter arcs).
inline double dotRadius(const Shape& s) {
    const Bounds b = bbox(s.path);
    return (b.maxX - b.minX) / 2;
}

// A pen that draws from the generator: every frame of a stroke and its commit run, each on a fresh
// context with the same seed, show the same marks, and the next stroke's new seed gives new ones.
inline void expectRepeatsWithinAStrokeAndChangesWithTheSeed(std::unique_ptr<CreateModule> (*factory)()) {
    auto m = factory();
    ModuleHarness h(m->manifest, 9);
    const Shapes shown = h.drawStroke(*m, zigzag(8, 5));
    for (const char* run : {"another frame", "the commit run"}) {
        SCOPED_TRACE(run);
        EXPECT_EQ(looks(h.live(*m)), looks(shown));
    }
    h.commit(*m);
    h.seed = 10;
    const Shapes next = h.drawStroke(*m, zigzag(8, 5));
    EXPECT_NE(next.back().path, shown.back().path);
}

}  // namespace korvel::testing
