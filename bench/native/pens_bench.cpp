// Per-frame cost of the freehand pens: the geometry made from a whole stroke, and a whole engine frame of
// a long Speed stroke as the pen moves on. Figures are seconds per stroke point ("1.6n" = 1.6 ns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench_strokes.h"
#include "core/engine.h"
#include "geometry/geometry.h"
#include "geometry/stroke_outline.h"
#include "modules/create/create_modules.h"
#include "support/fakes.h"
#include "support/recording_context.h"

namespace korvel {
namespace {

void BM_buildSmoothPath(benchmark::State& state) {
    const auto pts = strokePoints(static_cast<size_t>(state.range(0)), 1.7);
    PathData path;
    for (auto _ : state) benchmark::DoNotOptimize(path = buildSmoothPath(pts));
    requireResult(state,
                  !path.segments.empty() && path.segments.front().t == SegmentType::M &&
                      path.segments.front().p == pts.front() && path.segments.back().p == pts.back(),
                  "the smooth path runs from the first point to the last");
    perPoint(state, static_cast<double>(pts.size()));
}
BENCHMARK(BM_buildSmoothPath)->Arg(1000)->Arg(10000);

void BM_strokeOutline(benchmark::State& state) {
    const auto pts = strokePoints(static_cast<size_t>(state.range(0)), 1.7);
    std::vector<double> widths(pts.size());
    for (size_t i = 0; i < widths.size(); ++i)
        widths[i] = 4 + 20 * std::fabs(std::sin(static_cast<double>(i) * 0.01));
    PathData outline;
    for (auto _ : state) benchmark::DoNotOptimize(outline = strokeOutline(pts, widths));
    requireResult(state, outline.segments.size() > pts.size() && outline.segments.back().t == SegmentType::Z,
                  "the outline goes along both sides and closes");
    perPoint(state, static_cast<double>(pts.size()));
}
BENCHMARK(BM_strokeOutline)->Arg(1000)->Arg(10000);

// One drawn frame with a live 5,000-point Speed stroke: pipeline, outline, and the replay of the outline's
// path calls into a draw context.
void BM_engineFrameSpeedStroke(benchmark::State& state) {
    testing::ManualScheduler scheduler;
    testing::CountingRandomness random;
    testing::ScriptedImageDecoder images;
    testing::MemoryStore store;
    testing::ScriptedAudioInput audio;
    testing::NullContext ctx;
    testing::ReplayingRenderer renderer(ctx);
    auto speed = createSpeed();
    Engine engine({renderer, scheduler, random, images, store, audio}, *speed, 1280, 820, 2);
    const size_t n = static_cast<size_t>(state.range(0));
    const auto pts = strokePoints(n, 1.7);
    InputSample s;
    for (size_t i = 0; i < n; ++i) {
        s.x = pts[i].x;
        s.y = pts[i].y;
        s.speed = 0.3 + std::fabs(std::sin(static_cast<double>(i) * 0.02));
        if (i == 0) {
            engine.pointerDown(s);
        } else {
            engine.pointerMove(s);
        }
    }
    // Each frame follows one new point of the pen, as in a real stroke (a frame of a pen that did not move
    // would find its outline unchanged); the few hundred frames timed lengthen the stroke by a few percent.
    double x = pts.back().x, y = pts.back().y;
    for (auto _ : state) {
        s.x = x += 1.7;
        s.y = y += std::sin(x * 0.01);
        engine.pointerMove(s);
        engine.markDirty();
        engine.frameStep();
    }
    requireResult(state, ctx.pathCalls >= n * static_cast<size_t>(state.iterations()),
                  "every frame paints the stroke's outline");
    perPoint(state, static_cast<double>(n));
    state.counters["path calls"] =
        static_cast<double>(ctx.pathCalls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_engineFrameSpeedStroke)->Arg(5000)->Iterations(300);

}  // namespace
}  // namespace korvel
