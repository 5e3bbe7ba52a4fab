#pragma once
// What the native benchmarks share: a wandering hand-drawn line, figures per stroke point, and the check
// that what a benchmark timed is right.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "geometry/geometry.h"

namespace korvel {

// A wandering hand-drawn line; `step` sets how far apart the points lie (about 1.7 px at 1.7).
inline std::vector<Point> strokePoints(size_t n, double step) {
    std::vector<Point> pts;
    pts.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i);
        pts.push_back({100 + t * step + 40 * std::sin(t * 0.05),
                       300 + 120 * std::sin(t * 0.013) + 8 * std::cos(t * 0.3)});
    }
    return pts;
}

// Seconds per stroke point, printed with an SI prefix: "1.6n" is 1.6 ns per point.
inline void perPoint(benchmark::State& state, double points) {
    state.counters["s/point"] = benchmark::Counter(
        points, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Set when a benchmark found a wrong result; the benchmark binary then exits non-zero.
inline bool& benchmarkResultWrong() {
    static bool wrong = false;
    return wrong;
}

// A fast wrong answer is a failure: reports it and marks the run failed.
inline void requireResult(benchmark::State& state, bool right, const char* what) {
    if (right) return;
    std::fprintf(stderr, "benchmark found a wrong result: %s\n", what);
    state.SkipWithError(what);
    benchmarkResultWrong() = true;
}

}  // namespace korvel
