// Cost of the drawing's outputs on a large drawing (5,000 shapes × 200 points): the autosave record, its
// reading back, and the SVG document. Figures are seconds per point ("50n" = 50 ns).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "bench_strokes.h"
#include "core/drawing_record.h"
#include "export/svg_export.h"

namespace korvel {
namespace {

Scene bigDrawing(int shapes, int points) {
    Scene s = makeScene(1280, 820);
    for (int i = 0; i < shapes; ++i) {
        Shape shape;
        shape.id = "shape-" + std::to_string(i);
        shape.meta = {"shapes", static_cast<double>(i), 1'765'000'000'000.0 + i};
        for (int k = 0; k < points; ++k) {
            const double t = i * 977.0 + k * 7.3;
            const Point p{128 + std::fmod(t * 0.17, 1024), 410 + 287 * std::sin(t * 0.013) + 6 * std::cos(t * 0.3)};
            shape.path.segments.push_back(k == 0 ? PathSegment::M(p) : PathSegment::L(p));
        }
        s.shapes.push_back(std::move(shape));
    }
    return s;
}

void BM_encodeDrawing(benchmark::State& state) {
    const Scene s = bigDrawing(5000, 200);
    for (auto _ : state) benchmark::DoNotOptimize(encodeDrawing(s));
    perPoint(state, 1e6);
}
BENCHMARK(BM_encodeDrawing)->Unit(benchmark::kMillisecond);

void BM_decodeDrawing(benchmark::State& state) {
    const std::string text = encodeDrawing(bigDrawing(5000, 200));
    for (auto _ : state) benchmark::DoNotOptimize(decodeDrawing(text));
    perPoint(state, 1e6);
}
BENCHMARK(BM_decodeDrawing)->Unit(benchmark::kMillisecond);

void BM_exportSvg(benchmark::State& state) {
    const Scene s = bigDrawing(5000, 200);
    for (auto _ : state) benchmark::DoNotOptimize(exportSvg(s));
    perPoint(state, 1e6);
}
BENCHMARK(BM_exportSvg)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel
