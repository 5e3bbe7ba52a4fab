// Cost of the drawing's outputs on a large drawing (5,000 shapes × 200 points): the autosave record, its
// reading back (also of 20,000 short strokes), and the SVG document, each checked for a right result; and
// the SVG file of drawings made with the Speed pen, written and opened again, with what its record costs
// in bytes. Figures are seconds per point ("50n" = 50 ns).
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench_strokes.h"
#include "export/svg_export.h"
#include "modules/create/create_modules.h"
#include "storage/drawing_file.h"
#include "storage/drawing_record.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

// A drawing as the pens leave it: identifiers as long as the page's, half of the shapes filled outlines that
// keep their spine and widths, every tenth with a gradient.
Scene bigDrawing(int shapes, int points) {
    Scene s = makeScene(1280, 820);
    s.palette = {BLACK, {200, 40, 40, 1}, {40, 90, 200, 0.8}};
    for (int i = 0; i < shapes; ++i) {
        Shape shape;
        shape.id = fmt::format("{:08x}-4c1d-4e5f-9a6b-{:012x}", i * 2654435761u, i * 40503u);
        shape.meta = {i % 2 ? "speed" : "shapes", static_cast<double>(i), 1'765'000'000'000.0 + i};
        std::vector<Point> spine;
        for (int k = 0; k < points; ++k) {
            const double t = i * 977.0 + k * 7.3;
            const Point p{128 + std::fmod(t * 0.17, 1024),
                          410 + 287 * std::sin(t * 0.013) + 6 * std::cos(t * 0.3)};
            shape.path.segments.push_back(k == 0 ? PathSegment::M(p) : PathSegment::L(p));
            spine.push_back(p);
        }
        if (i % 2) {
            shape.style.mode = ShapeMode::Fill;
            shape.path.segments.push_back(PathSegment::Z());
            shape.variableWidth = VariableWidth{spine, std::vector<double>(spine.size(), 0.8 + (i % 13))};
        }
        if (i % 10 == 0)
            shape.gradient = GradientSpec{spine.front(), spine.back(), {{0, BLACK}, {1, s.palette[2]}}};
        s.shapes.push_back(std::move(shape));
    }
    return s;
}

void BM_encodeDrawing(benchmark::State& state) {
    const Scene s = bigDrawing(5000, 200);
    std::string bytes;
    for (auto _ : state) benchmark::DoNotOptimize(bytes = encodeDrawing(s));
    const DecodedDrawing back = decodeDrawing(bytes);
    requireResult(state,
                  back.complete() && back.record->shapes == s.shapes && back.record->palette == s.palette,
                  "the record reads back equal");
    perPoint(state, 1e6);
}
BENCHMARK(BM_encodeDrawing)->Unit(benchmark::kMillisecond);

// Reading back a record of (shapes, points): the large drawing, and many short strokes, where the cost of
// each shape's own fields tells.
void BM_decodeDrawing(benchmark::State& state) {
    const int shapes = static_cast<int>(state.range(0)), points = static_cast<int>(state.range(1));
    const Scene s = bigDrawing(shapes, points);
    const std::string bytes = encodeDrawing(s);
    DecodedDrawing back;
    for (auto _ : state) benchmark::DoNotOptimize(back = decodeDrawing(bytes));
    requireResult(state, back.complete() && back.record->shapes == s.shapes, "the record reads back equal");
    perPoint(state, static_cast<double>(shapes) * points);
}
BENCHMARK(BM_decodeDrawing)->Args({5000, 200})->Args({20000, 50})->Unit(benchmark::kMillisecond);

void BM_exportSvg(benchmark::State& state) {
    const Scene s = bigDrawing(5000, 200);
    std::string svg;
    for (auto _ : state) benchmark::DoNotOptimize(svg = exportSvg(s));
    size_t paths = 0;
    for (size_t at = svg.find("<path"); at != std::string::npos; at = svg.find("<path", at + 1)) ++paths;
    requireResult(state, paths == s.shapes.size() && svg.ends_with("</svg>"),
                  "one path per shape, document closed");
    perPoint(state, 1e6);
}
BENCHMARK(BM_exportSvg)->Unit(benchmark::kMillisecond);

// `strokes` strokes of the Speed pen, 150 samples each, wandering and changing speed as a hand does, each
// committed as the page commits it (an identifier as long as the page's, its order and time).
Scene penDrawing(int strokes) {
    auto speed = createSpeed();
    testing::ModuleHarness pen(speed->manifest);
    Scene s = makeScene(1280, 820);
    s.palette = {BLACK, {200, 40, 40, 1}, {40, 90, 200, 0.8}};
    for (int i = 0; i < strokes; ++i) {
        std::vector<InputSample> samples;
        const std::vector<Point> pts = strokePoints(150, 1.7 + (i % 5) * 0.4);
        for (size_t k = 0; k < pts.size(); ++k) {
            const double t = static_cast<double>(i * 150 + k);
            samples.push_back(testing::sampleAt(std::fmod(pts[k].x + i * 37.0, 1200), pts[k].y + (i % 9) * 40,
                                                0.3 + 0.25 * std::sin(t * 0.07)));
        }
        for (Shape& shape : pen.drawStroke(*speed, samples)) {
            shape.id = fmt::format("{:08x}-4c1d-4e5f-9a6b-{:012x}", i * 2654435761u, i * 40503u);
            shape.meta.seq = static_cast<double>(s.shapes.size());
            shape.meta.t = 1'765'000'000'000.0 + i * 1500;
            s.shapes.push_back(std::move(shape));
        }
        pen.commit(*speed);
    }
    return s;
}

size_t pointsOf(const Scene& s) {
    size_t n = 0;
    for (const Shape& shape : s.shapes) n += shape.path.segments.points().size();
    return n;
}

// The SVG file of a pen drawing, record and all, and what the record adds to it: `svg_bytes`, the bytes
// of the document without it, and the record's share of the file.
void BM_exportSvgFile(benchmark::State& state) {
    const Scene s = penDrawing(static_cast<int>(state.range(0)));
    std::string svg;
    for (auto _ : state) benchmark::DoNotOptimize(svg = exportSvg(s));
    const size_t from = svg.find("\n<metadata>"), to = svg.find("</metadata>") + 11;
    requireResult(state, from != std::string::npos && svg.ends_with("</svg>"), "the record, document closed");
    state.counters["svg_bytes"] = static_cast<double>(svg.size());
    state.counters["without"] = static_cast<double>(svg.size() - (to - from));
    state.counters["record%"] = 100.0 * static_cast<double>(to - from) / static_cast<double>(svg.size());
    perPoint(state, static_cast<double>(pointsOf(s)));
}
BENCHMARK(BM_exportSvgFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// Opening that file again: the record found, decoded, checked and read.
void BM_openSvgFile(benchmark::State& state) {
    const Scene s = penDrawing(static_cast<int>(state.range(0)));
    const std::string svg = exportSvg(s);
    DrawingFile file;
    for (auto _ : state) benchmark::DoNotOptimize(file = readDrawingFile("drawing.svg", svg));
    requireResult(state,
                  file.kind == DrawingFile::Kind::Drawing && file.decoded.complete() &&
                      file.decoded.record->shapes == s.shapes,
                  "the file opens as the same drawing");
    perPoint(state, static_cast<double>(pointsOf(s)));
}
BENCHMARK(BM_openSvgFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvel
