// Per-frame cost of the symmetry affects at their largest fan-out: one live stroke through Repeat 16 and
// then Mirror "both", 64 copies in every frame. Figures are seconds per stroke point ("1.6n" = 1.6 ns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_strokes.h"
#include "geometry/geometry.h"
#include "geometry/stroke_outline.h"
#include "modules/affect/affect_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

// The live shape of a plain pen (one stroked curve) or of a variable-width pen (a filled outline that also
// carries its spine and widths, which every copy keeps).
Shape liveStroke(size_t n, bool outline) {
    const std::vector<Point> pts = strokePoints(n, 0.35);
    Shape s;
    s.id = "live";
    s.meta.module = outline ? "speed" : "shapes";
    if (!outline) {
        s.path = buildSmoothPath(pts);
        return s;
    }
    std::vector<double> widths(n);
    for (size_t i = 0; i < n; ++i) widths[i] = 4 + 20 * std::fabs(std::sin(static_cast<double>(i) * 0.01));
    s.path = strokeOutline(pts, widths);
    s.style.mode = ShapeMode::Fill;
    s.variableWidth = VariableWidth{pts, widths};
    return s;
}

// One frame as the pipeline runs it: the upstream list handed over (a copy here, standing in for the
// pen's fresh output), then each affect with a context of its own. A frame writes about 7 MB of path and
// frees it again. The browser build's memory never shrinks, so there the next frame finds that memory
// ready; glibc instead hands a freed top of the heap back to the kernel, and the next frame pays a page
// fault per 4 KB to take it back. `warm` models the browser: one frame is built first and a block is
// pinned above it, so frames reuse the hole it leaves. Without it the figure is mostly page faults.
void BM_AffectRepeat16MirrorBoth(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const bool outline = state.range(1) != 0;
    const bool warm = state.range(2) != 0;
    const Shapes upstream{liveStroke(n, outline)};
    auto repeat = createRepeat();
    auto mirror = createMirror();
    testing::ModuleHarness hr(repeat->manifest);
    testing::ModuleHarness hm(mirror->manifest);
    hr.scene = makeScene(1280, 820);
    hm.scene = makeScene(1280, 820);
    hr.config["count"] = JSONValue(16);
    hm.config["axis"] = JSONValue("both");
    auto frame = [&] {
        Shapes shapes = upstream;
        auto rctx = hr.ctx();
        shapes = repeat->affect(std::move(shapes), rctx);
        auto mctx = hm.ctx();
        return mirror->affect(std::move(shapes), mctx);
    };
    std::vector<char> pin;
    if (warm) {
        const Shapes first = frame();
        pin.resize(64 * 1024);
        benchmark::DoNotOptimize(pin.data());
    }
    size_t copies = 0;
    for (auto _ : state) {
        const Shapes shapes = frame();
        copies = shapes.size();
        benchmark::DoNotOptimize(shapes.data());
    }
    requireResult(state, copies == 64, "16 turns, each mirrored both ways");
    perPoint(state, static_cast<double>(n));
    state.counters["copies"] = static_cast<double>(copies);
}
BENCHMARK(BM_AffectRepeat16MirrorBoth)
    ->ArgNames({"points", "outline", "warm"})
    ->Args({2000, 0, 1})
    ->Args({2000, 1, 1})
    ->Args({2000, 0, 0})
    ->Args({2000, 1, 0});

// The part of the frame above that is only the hand-over of the upstream list.
void BM_AffectUpstreamCopyOnly(benchmark::State& state) {
    const size_t n = static_cast<size_t>(state.range(0));
    const Shapes upstream{liveStroke(n, state.range(1) != 0)};
    for (auto _ : state) {
        Shapes shapes = upstream;
        benchmark::DoNotOptimize(shapes.data());
    }
    perPoint(state, static_cast<double>(n));
}
BENCHMARK(BM_AffectUpstreamCopyOnly)->ArgNames({"points", "outline"})->Args({2000, 0})->Args({2000, 1});

}  // namespace
}  // namespace korvel
