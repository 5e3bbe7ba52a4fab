// In-browser benchmarks: the program's own frame, commit, autosave and export paths, driven from the
// benchmark page (bench/web/run.mjs), which measures them against minimal JavaScript references.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_engine.h"
#include "core/engine.h"
#include "core/pipeline.h"
#include "export/svg_export.h"
#include "library/shape_library.h"
#include "library/svg_import.h"
#include "library/svg_path.h"
#include "modules/affect/affect_modules.h"
#include "modules/create/create_modules.h"
#include "render/live_settling.h"
#include "storage/drawing_record.h"
#include "storage/indexed_drawing_store.h"
#include "storage/journal_database.h"
#include "storage/korvel_db.h"
#include "web/web_database.h"
#include "web/web_platform.h"
#include "web/web_renderer.h"
#include "web/web_surfaces.h"
#include "web/web_xml_parser.h"

EM_JS(void, korvel_bench_read_pixel, (int handle), { KORVEL.contexts[handle].getImageData(0, 0, 1, 1); });
// How many pixels of two canvases differ, or -1 when their sizes do.
EM_JS(int, korvel_bench_pixels_differ, (int a, int b), {
    const ca = KORVEL.canvases[a], cb = KORVEL.canvases[b];
    if (ca.width != cb.width || ca.height != cb.height) return -1;
    const pa = KORVEL.contexts[a].getImageData(0, 0, ca.width, ca.height).data;
    const pb = KORVEL.contexts[b].getImageData(0, 0, cb.width, cb.height).data;
    let n = 0;
    for (let i = 0; i < pa.length; i += 4) {
        if (pa[i] != pb[i] || pa[i + 1] != pb[i + 1] || pa[i + 2] != pb[i + 2] || pa[i + 3] != pb[i + 3]) n++;
    }
    return n;
});

namespace korvel::web {
namespace {

// The analyser's block as the benchmark sets it: update() copies it as it copies the microphone's.
class BenchAudioInput final : public AudioInput {
  public:
    std::vector<float> block;
    double rate = 48000;
    void start(std::function<void(AudioStart)> done) override { done(AudioStart::Running); }
    void stop() override {}
    bool latestSamples(float* out, std::size_t n) override {
        std::copy_n(block.begin(), std::min(n, block.size()), out);
        return true;
    }
    double sampleRate() const override { return rate; }
};

struct Bench {
    WebScheduler scheduler;
    WebRandomness randomness;
    WebImageDecoder images;
    NoAudioInput audio;
    BenchAudioInput heard;
    AudioEngine analysis{heard};
    WebDatabaseHost database;
    KorvelDb db{database};
    // Kept as the page keeps its drawing in a browser: with the journal in local storage and its own
    // database, so that an autosave's work on the journal is counted with it.
    WebLocalStore localStore;
    JournalDatabase journals{database};
    IndexedDrawingStore store{db, scheduler, randomness, &localStore, DrawingKeys{}, &journals};
    WebSurfaces surfaces;
    std::unique_ptr<Surface> view;
    std::unique_ptr<WebRenderer> renderer;
    std::unique_ptr<CreateModule> speed = createSpeed();
    WebXmlParser xml;
    ShapeLibrary library{db, scheduler, randomness, xml};
    std::unique_ptr<CreateModule> stamp = createStamp(&library);
    std::unique_ptr<CreateModule> shapes = createShapes();
    std::unique_ptr<AffectModule> repeat = createRepeat();
    std::unique_ptr<AffectModule> mirror = createMirror();
    std::unique_ptr<AffectModule> random = createRandom();
    std::vector<Shape> rolled;  // the re-rolled stroke's shapes before the re-roll
    int kaleidoPoints = 0;
    int livePoints = 0;     // points of the live Speed or Stamp stroke so far
    LiveSettling settling;  // follows the renderer's own through the same frames, to time its decision
    double planMs = 0;
    std::unique_ptr<Engine> engine;
    std::vector<double> geometry;  // the live outline as the reference loop reads it
    Scene big;                     // the autosave and export drawing
    std::string svg;
    bool dbReady = false;
    bool saved = false;  // the latest bench_save_big has completed
    int restored = 0;    // outcome of the last read-back: 1 equal, -1 different, 0 pending
    double restoredAt = 0;
    bool reloadSame = false;                // the reloaded drawing exports as the drawing does
    std::unique_ptr<Surface> reloadCanvas;  // the reloaded drawing painted afresh
};

Bench* bench = nullptr;

InputSample sampleAt(double x, double y, double speed) {
    InputSample s;
    s.x = x;
    s.y = y;
    s.speed = speed;
    return s;
}

// The big drawing's shape ids: as long as the page's own.
std::string benchShapeId(int i) {
    char id[40];
    std::snprintf(id, sizeof id, "%08x-4c1d-4e5f-9a6b-%012x", static_cast<unsigned>(i) * 2654435761u,
                  static_cast<unsigned>(i) * 40503u);
    return id;
}

// Live shapes as flat numbers for the reference loop: 0 x y (move), 1 x y (line), 2 c1x c1y c2x c2y x y
// (curve), 3 (close), and after each shape 4 r (fill it, r 1 for even-odd, and begin the next path).
std::vector<double> flatten(const Shapes& shapes) {
    std::vector<double> out;
    for (const Shape& shape : shapes) {
        for (const PathSegment& s : shape.path.segments) {
            switch (s.t) {
                case SegmentType::M:
                    out.insert(out.end(), {0, s.p.x, s.p.y});
                    break;
                case SegmentType::L:
                    out.insert(out.end(), {1, s.p.x, s.p.y});
                    break;
                case SegmentType::C:
                    out.insert(out.end(), {2, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p.x, s.p.y});
                    break;
                case SegmentType::Z:
                    out.push_back(3);
                    break;
                default:
                    break;
            }
        }
        out.insert(out.end(), {4, shape.style.fillRule == FillRule::EvenOdd ? 1.0 : 0.0});
    }
    return out;
}

Point wander(double t, double w, double h) {
    return {w * 0.1 + std::fmod(t * 0.17, w * 0.8),
            h * 0.5 + h * 0.35 * std::sin(t * 0.013) + 6 * std::cos(t * 0.3)};
}

// The kaleidoscope: Shapes under Repeat 16 and Mirror "both", 64 copies of one stroke. A hand circling
// about the centre, a point about 2 px from the last.
Point kaleidoPoint(int i, double w, double h) {
    const double a = i * 0.012;
    const double r = 60 + 0.3 * std::min(w, h) * (1 + std::sin(i * 0.0023)) / 2 + 8 * std::sin(i * 0.09);
    return {w / 2 + r * std::cos(a) + 0.45 * r, h / 2 + r * std::sin(a) * 0.8};
}

// The pen's sample for point i of the live Speed or Stamp stroke: about 2 px apart.
InputSample liveSample(int i, double w, double h) {
    const Point p = wander(i * 12.0, w, h);
    return sampleAt(p.x, p.y, 0.3 + std::fabs(std::sin(i * 0.02)));
}

}  // namespace
}  // namespace korvel::web

using namespace korvel;
using namespace korvel::web;

extern "C" {

// A view of width × height logical pixels at the page's pixel ratio, and an engine with the Speed pen.
EMSCRIPTEN_KEEPALIVE void bench_init(double width, double height, double dpr) {
    bench = new Bench();
    bench->view = bench->surfaces.makeView("app", "krv-canvas");
    bench->renderer = std::make_unique<WebRenderer>(bench->surfaces, *bench->view);
    EngineHost host{*bench->renderer, bench->scheduler, bench->randomness,
                    bench->images,    bench->store,     bench->audio};
    bench->engine = std::make_unique<Engine>(host, *bench->speed, width, height, dpr);
}

// Starts a live Speed stroke of n points and keeps it in progress.
EMSCRIPTEN_KEEPALIVE void bench_live_stroke(int n) {
    Engine& e = *bench->engine;
    const double w = e.scene().width, h = e.scene().height;
    for (int i = 0; i < n; ++i) {
        if (i == 0) {
            e.pointerDown(liveSample(i, w, h));
        } else {
            e.pointerMove(liveSample(i, w, h));
        }
    }
    bench->livePoints = n;
    ModuleContext ctx = e.makeCtx("speed");
    bench->geometry = flatten(bench->speed->getLiveShapes(ctx));
}

// The pen moves on by one point, as between two frames of a real stroke.
EMSCRIPTEN_KEEPALIVE void bench_live_step() {
    Engine& e = *bench->engine;
    e.pointerMove(liveSample(bench->livePoints++, e.scene().width, e.scene().height));
}

// Switches to Stamp with a set of one filled icon of `segments` path segments (a many-petalled flower of
// curves and lines) and starts a live stroke long enough for `glyphs` glyphs 4 px apart. Returns how many
// glyphs the live picture holds and leaves them, flattened, for the reference loop.
EMSCRIPTEN_KEEPALIVE int bench_stamp_stroke(int glyphs, int segments) {
    Engine& e = *bench->engine;
    Shape icon;
    icon.style.mode = ShapeMode::Fill;
    const int petals = (segments - 2) / 2;
    auto at = [&](int i, double r) {
        const double a = 2 * std::numbers::pi * i / (2 * petals);
        return Point{100 + r * std::cos(a), 100 + r * std::sin(a)};
    };
    icon.path.segments.push_back(PathSegment::M(at(0, 80)));
    for (int k = 0; k < petals; ++k) {
        icon.path.segments.push_back(PathSegment::C(at(2 * k, 98), at(2 * k + 1, 98), at(2 * k + 1, 60)));
        icon.path.segments.push_back(PathSegment::L(at(2 * k + 2, 80)));
    }
    icon.path.segments.push_back(PathSegment::Z());
    const std::optional<std::string> set = bench->library.captureFromShapes(std::vector<Shape>{icon});
    if (!set) return -1;
    e.ensureConfig(bench->stamp->manifest);
    e.setParam("stamp", "set", *set);
    e.setParam("stamp", "spacing", 4.0);
    e.setCreate(*bench->stamp);
    const double w = e.scene().width, h = e.scene().height;
    const int points = glyphs * 2 + 200;  // about 2 px apart: room for every glyph
    for (int i = 0; i < points; ++i) {
        if (i == 0) {
            e.pointerDown(liveSample(i, w, h));
        } else {
            e.pointerMove(liveSample(i, w, h));
        }
    }
    bench->livePoints = points;
    ModuleContext ctx = e.makeCtx("stamp");
    const Shapes live = bench->stamp->getLiveShapes(ctx);
    for (const Shape& s : live) {
        if (s.path.segments.size() != static_cast<size_t>(segments)) return -2;  // not the icon
    }
    bench->geometry = flatten(live);
    return static_cast<int>(live.size());
}

// Ends the Stamp stroke and goes back to the Speed pen.
EMSCRIPTEN_KEEPALIVE void bench_end_stamp_stroke() {
    bench->engine->pointerUp(sampleAt(10, 10, 0));
    bench->engine->setCreate(*bench->speed);
}

EMSCRIPTEN_KEEPALIVE const double* bench_geometry() {
    return bench->geometry.data();
}
EMSCRIPTEN_KEEPALIVE int bench_geometry_length() {
    return static_cast<int>(bench->geometry.size());
}

// One drawn frame: pipeline, outline, recording and the replay onto the canvas.
EMSCRIPTEN_KEEPALIVE void bench_frame() {
    bench->engine->markDirty();
    bench->engine->frameStep();
}

// The parts of one frame (the pen moved on by a point before each), over n frames, in ms each: building the
// live shapes, recording them, replaying.
EMSCRIPTEN_KEEPALIVE void bench_frame_parts(int n, double* out) {
    double build = 0, record = 0, replay = 0;
    for (int i = 0; i < n; ++i) {
        bench_live_step();
        const double t0 = emscripten_get_now();
        CreateModule& pen = bench->engine->activeCreate();
        ModuleContext ctx = bench->engine->makeCtx(pen.manifest.id);
        Shapes live = pen.getLiveShapes(ctx);
        const double t1 = emscripten_get_now();
        bench->renderer->inner().renderFrame(live, {});
        const double t2 = emscripten_get_now();
        bench->surfaces.flush();
        const double t3 = emscripten_get_now();
        build += t1 - t0;
        record += t2 - t1;
        replay += t3 - t2;
    }
    out[0] = build / n;
    out[1] = record / n;
    out[2] = replay / n;
}

EMSCRIPTEN_KEEPALIVE void bench_end_stroke() {
    bench->engine->pointerUp(sampleAt(10, 10, 0));
}

// Commits n short strokes, so the drawing holds n more shapes.
EMSCRIPTEN_KEEPALIVE void bench_fill_drawing(int n) {
    Engine& e = *bench->engine;
    const double w = e.scene().width, h = e.scene().height;
    for (int i = 0; i < n; ++i) {
        const Point p = wander(i * 977.0, w, h);
        e.pointerDown(sampleAt(p.x, p.y, 0));
        for (int k = 1; k < 12; ++k) e.pointerMove(sampleAt(p.x + k * 3, p.y + std::sin(k) * 4, 0.5));
        e.pointerUp(sampleAt(p.x + 36, p.y, 0.5));
    }
}

// Draws a 40-point stroke; the commit itself happens in bench_commit_stroke.
EMSCRIPTEN_KEEPALIVE void bench_begin_commit_stroke(int i) {
    Engine& e = *bench->engine;
    const Point p = wander(i * 331.0, e.scene().width, e.scene().height);
    e.pointerDown(sampleAt(p.x, p.y, 0));
    for (int k = 1; k < 40; ++k) e.pointerMove(sampleAt(p.x + k * 2, p.y + std::sin(k * 0.3) * 10, 0.4));
}

EMSCRIPTEN_KEEPALIVE void bench_commit_stroke() {
    bench->engine->pointerUp(sampleAt(0, 0, 0.4));
}

// Makes the browser raster what was drawn onto the committed layer so far (a canvas that is not shown
// is painted only when something reads it), so that a commit's raster is counted where it happens.
EMSCRIPTEN_KEEPALIVE void bench_flush_layer() {
    const auto& layer = static_cast<const RecordingSurface&>(bench->renderer->inner().layer());
    korvel_bench_read_pixel(layer.handle());
}

// A drawing of `shapes` strokes of `points` points each, for the autosave and export benchmarks: ids as
// long as the page's, every other shape a filled outline keeping its spine and widths as the
// variable-width pens leave it.
EMSCRIPTEN_KEEPALIVE void bench_big_drawing(int shapes, int points) {
    Scene& s = bench->big;
    s = makeScene(1280, 820);
    s.shapes.reserve(static_cast<size_t>(shapes));
    for (int i = 0; i < shapes; ++i) {
        Shape shape;
        shape.id = benchShapeId(i);
        shape.style.color = s.palette[static_cast<size_t>(i) % s.palette.size()];
        shape.style.lineWidth = 2 + i % 7;
        shape.meta = {"shapes", static_cast<double>(i), 1'765'000'000'000.0 + i};
        shape.path.segments.reserve(static_cast<size_t>(points));
        std::vector<Point> spine;
        for (int k = 0; k < points; ++k) {
            const Point p = wander(i * 977.0 + k * 7.3, 1280, 820);
            shape.path.segments.push_back(k == 0 ? PathSegment::M(p) : PathSegment::L(p));
            spine.push_back(p);
        }
        if (i % 2) {
            shape.style.mode = ShapeMode::Fill;
            shape.variableWidth = VariableWidth{
                std::move(spine), std::vector<double>(static_cast<size_t>(points), 0.8 + i % 13)};
        }
        s.shapes.push_back(std::move(shape));
    }
}

// Points of one shape of the big drawing as x, y pairs (for the reference writers).
EMSCRIPTEN_KEEPALIVE const double* bench_big_points(int shape) {
    static std::vector<double> points;
    points.clear();
    for (const PathSegment& seg : bench->big.shapes.at(static_cast<size_t>(shape)).path.segments) {
        points.push_back(seg.p.x);
        points.push_back(seg.p.y);
    }
    return points.data();
}

// Chooses Shapes with Repeat (16 copies) and Mirror (both axes) and puts the pen down.
EMSCRIPTEN_KEEPALIVE void bench_kaleido_begin() {
    Engine& e = *bench->engine;
    for (AffectModule* m : {bench->repeat.get(), bench->mirror.get()}) e.ensureConfig(m->manifest);
    e.ensureConfig(bench->shapes->manifest);
    e.setParam("repeat", "count", 16.0);
    e.setParam("mirror", "axis", std::string("both"));
    e.setCreate(*bench->shapes);
    if (!e.isAffectActive(*bench->repeat)) e.toggleAffect(*bench->repeat);
    if (!e.isAffectActive(*bench->mirror)) e.toggleAffect(*bench->mirror);
    const Point p = kaleidoPoint(0, e.scene().width, e.scene().height);
    e.pointerDown(sampleAt(p.x, p.y, 0.5));
    bench->kaleidoPoints = 1;
}

// Moves the pen on until the stroke holds n points; answers the live shapes' total of segments. Also
// times what the renderer decides for this frame, on a copy of its decision state.
EMSCRIPTEN_KEEPALIVE int bench_kaleido_extend(int n) {
    Engine& e = *bench->engine;
    for (; bench->kaleidoPoints < n; ++bench->kaleidoPoints) {
        const Point p = kaleidoPoint(bench->kaleidoPoints, e.scene().width, e.scene().height);
        e.pointerMove(sampleAt(p.x, p.y, 0.5));
    }
    const Shapes live = runPipeline(
        *bench->shapes, e.activeAffects(), [&](const std::string& id) { return e.makeCtx(id); }, false);
    size_t segments = 0;
    for (const Shape& s : live) segments += s.path.segments.size();
    const double t0 = emscripten_get_now();
    bench->settling.plan(live);
    bench->planMs = emscripten_get_now() - t0;
    return live.size() == 64 ? static_cast<int>(segments) : -1;
}

// Moves the pen on until the stroke holds n points, and nothing else: for frames timed in a block, where
// the decision timed on a copy would count as the frame's.
EMSCRIPTEN_KEEPALIVE void bench_kaleido_move(int n) {
    Engine& e = *bench->engine;
    for (; bench->kaleidoPoints < n; ++bench->kaleidoPoints) {
        const Point p = kaleidoPoint(bench->kaleidoPoints, e.scene().width, e.scene().height);
        e.pointerMove(sampleAt(p.x, p.y, 0.5));
    }
}

// How long deciding what to settle took in the latest bench_kaleido_extend, in ms.
EMSCRIPTEN_KEEPALIVE double bench_kaleido_plan_ms() {
    return bench->planMs;
}

// Lifts the pen (committing the 64 copies), switches the affects off and goes back to Speed.
EMSCRIPTEN_KEEPALIVE int bench_kaleido_end() {
    Engine& e = *bench->engine;
    const size_t before = e.scene().shapes.size();
    e.pointerUp(sampleAt(0, 0, 0.5));
    const int committed = static_cast<int>(e.scene().shapes.size() - before);
    e.toggleAffect(*bench->mirror);
    e.toggleAffect(*bench->repeat);
    e.setCreate(*bench->speed);
    return committed;
}

// ---- re-roll: Shapes under Random, Mirror "both" and Repeat 8 (32 copies of one stroke) ----

// Chooses the stack and puts the pen down.
EMSCRIPTEN_KEEPALIVE void bench_reroll_begin() {
    Engine& e = *bench->engine;
    for (AffectModule* m : {bench->random.get(), bench->mirror.get(), bench->repeat.get()})
        e.ensureConfig(m->manifest);
    e.ensureConfig(bench->shapes->manifest);
    e.setParam("repeat", "count", 8.0);
    e.setParam("mirror", "axis", std::string("both"));
    e.setCreate(*bench->shapes);
    for (AffectModule* m : {bench->random.get(), bench->mirror.get(), bench->repeat.get()}) {
        if (!e.isAffectActive(*m)) e.toggleAffect(*m);
    }
    const Point p = kaleidoPoint(0, e.scene().width, e.scene().height);
    e.pointerDown(sampleAt(p.x, p.y, 0.5));
    bench->kaleidoPoints = 1;
}

// Moves the pen on until the stroke holds n samples.
EMSCRIPTEN_KEEPALIVE void bench_reroll_extend(int n) {
    Engine& e = *bench->engine;
    for (; bench->kaleidoPoints < n; ++bench->kaleidoPoints) {
        const Point p = kaleidoPoint(bench->kaleidoPoints, e.scene().width, e.scene().height);
        e.pointerMove(sampleAt(p.x, p.y, 0.5));
    }
}

// Lifts the pen where it is; answers how many shapes the stroke committed.
EMSCRIPTEN_KEEPALIVE int bench_reroll_end() {
    Engine& e = *bench->engine;
    const size_t before = e.scene().shapes.size();
    const Point p = kaleidoPoint(bench->kaleidoPoints - 1, e.scene().width, e.scene().height);
    e.pointerUp(sampleAt(p.x, p.y, 0.5));
    return static_cast<int>(e.scene().shapes.size() - before);
}

// How many samples the last stroke was kept with.
EMSCRIPTEN_KEEPALIVE int bench_reroll_samples() {
    const StrokeRecording* rec = bench->engine->lastStroke();
    return rec ? static_cast<int>(rec->samples().size()) : -1;
}

// Keeps the stroke's paths as they are, to check the next re-roll against them.
EMSCRIPTEN_KEEPALIVE void bench_reroll_keep() {
    const std::vector<Shape>& shapes = bench->engine->scene().shapes;
    bench->rolled.assign(
        shapes.end() - std::min<std::ptrdiff_t>(32, static_cast<std::ptrdiff_t>(shapes.size())),
        shapes.end());
}

// Only the replay of the last stroke (the drawing left as it is); answers the shapes it made.
EMSCRIPTEN_KEEPALIVE int bench_reroll_replay(double seed) {
    const std::optional<Shapes> shapes = bench->engine->replayLastStroke(seed);
    return shapes ? static_cast<int>(shapes->size()) : -1;
}

EMSCRIPTEN_KEEPALIVE int bench_reroll() {
    return bench->engine->reroll() ? 1 : 0;
}

// Whether the last re-roll put 32 new shapes in place of the kept ones: as many segments each, every path
// moved, every id new.
EMSCRIPTEN_KEEPALIVE int bench_reroll_check() {
    const std::vector<Shape>& shapes = bench->engine->scene().shapes;
    const std::vector<Shape>& kept = bench->rolled;
    if (kept.size() != 32 || shapes.size() < 32) return 0;
    for (size_t i = 0; i < 32; ++i) {
        const Shape& now = shapes[shapes.size() - 32 + i];
        if (now.path.segments.size() != kept[i].path.segments.size() || now.path.segments.size() < 1000)
            return 0;
        if (now.path == kept[i].path || now.id == kept[i].id) return 0;
    }
    return 1;
}

// Writes the autosave at once, as its timer would; bench_saved() turns 1 once it is written.
EMSCRIPTEN_KEEPALIVE void bench_flush_save() {
    bench->saved = false;
    bench->engine->flushSave(false);
    bench->engine->whenSaved([] { bench->saved = true; });
}

// Undoes the last re-roll (the rolls swapped back, the store told; the layer is repainted by the frames
// after it).
EMSCRIPTEN_KEEPALIVE void bench_reroll_undo() {
    bench->engine->undo();
}

// Whether the committed layer is still being repainted after the latest change.
EMSCRIPTEN_KEEPALIVE int bench_layer_behind() {
    return bench->engine->layerBehind() ? 1 : 0;
}

// Reads the stored drawing as a page does on opening; bench_restored() turns 1 once that has settled.
// From then on every change is journaled as in the page.
EMSCRIPTEN_KEEPALIVE void bench_restore_drawing() {
    bench->restored = 0;
    bench->engine->restore([] { bench->restored = 1; });
}

// The drawing as a reload finds it: the autosave written now, then read back through the store. Once
// bench_restored() answers, bench_reload_same() says whether its SVG export is the drawing's, and
// bench_reload_pixels_differ() compares the view with the reloaded drawing painted afresh.
EMSCRIPTEN_KEEPALIVE void bench_reload() {
    bench->restored = 0;
    bench->reloadCanvas.reset();
    bench->engine->flushSave(false);
    bench->engine->whenSaved([] {
        bench->store.read([](std::optional<DrawingRecord> record) {
            const Scene& now = bench->engine->scene();
            Scene reloaded = now;
            reloaded.shapes = record ? std::move(record->shapes) : std::vector<Shape>{};
            if (record && record->background) reloaded.background = *record->background;
            bench->reloadSame = record && exportSvg(reloaded) == exportSvg(now);
            bench->reloadCanvas = bench->renderer->inner().renderSceneToCanvas(reloaded, 1);
            bench->surfaces.flush();
            bench->restored = 1;
        });
    });
}

EMSCRIPTEN_KEEPALIVE int bench_reload_same() {
    return bench->reloadSame ? 1 : 0;
}

// How many pixels of the view differ from the reloaded drawing painted afresh (-1: no such canvas, or
// another size). The view must show the layer alone (a frame with nothing live).
EMSCRIPTEN_KEEPALIVE int bench_reload_pixels_differ() {
    if (!bench->reloadCanvas) return -1;
    bench->surfaces.flush();
    return korvel_bench_pixels_differ(static_cast<const RecordingSurface&>(*bench->view).handle(),
                                      static_cast<const RecordingSurface&>(*bench->reloadCanvas).handle());
}

// Switches the affects off and goes back to Speed.
EMSCRIPTEN_KEEPALIVE void bench_reroll_finish() {
    Engine& e = *bench->engine;
    for (AffectModule* m : {bench->random.get(), bench->mirror.get(), bench->repeat.get()}) {
        if (e.isAffectActive(*m)) e.toggleAffect(*m);
    }
    e.setCreate(*bench->speed);
}

// Opens the database; the page polls bench_db_ready.
EMSCRIPTEN_KEEPALIVE void bench_open_db() {
    bench->db.open([](std::shared_ptr<DbConnection> c) { bench->dbReady = c != nullptr; });
}

EMSCRIPTEN_KEEPALIVE int bench_db_ready() {
    return bench->dbReady ? 1 : 0;
}

// One autosave of the big drawing exactly as the session writes it: record text and the store's put.
EMSCRIPTEN_KEEPALIVE void bench_save_big() {
    bench->saved = false;
    bench->store.write(bench->big, false);
    bench->store.whenWritten([] { bench->saved = true; });
}

EMSCRIPTEN_KEEPALIVE int bench_saved() {
    return bench->saved ? 1 : 0;
}

// Reads the stored drawing back through the store; bench_restored() then answers 1 when it equals the big
// drawing, -1 when it does not (the save that was timed is then worthless), 0 while the read is pending.
EMSCRIPTEN_KEEPALIVE void bench_restore_big() {
    bench->restored = 0;
    bench->store.read([](std::optional<DrawingRecord> record) {
        // The drawing is read once it is handed over; the check of it is the benchmark's, not timed.
        bench->restoredAt = emscripten_get_now();
        const Scene& s = bench->big;
        const bool equal = record && record->shapes == s.shapes && record->palette == s.palette &&
                           record->background == s.background && record->width == s.width &&
                           record->height == s.height;
        bench->restored = equal ? 1 : -1;
    });
}

EMSCRIPTEN_KEEPALIVE int bench_restored() {
    return bench->restored;
}

// When the last read-back handed its drawing over (the page's clock).
EMSCRIPTEN_KEEPALIVE double bench_restored_at() {
    return bench->restoredAt;
}

// The id of shape i of the big drawing, for the reference graph (a static buffer).
EMSCRIPTEN_KEEPALIVE const char* bench_shape_id(int i) {
    static std::string id;
    id = benchShapeId(i);
    return id.c_str();
}

EMSCRIPTEN_KEEPALIVE int bench_record_size() {
    return static_cast<int>(encodeDrawing(bench->big).size());
}

// The record alone, without storing it (to tell the two costs apart).
EMSCRIPTEN_KEEPALIVE double bench_encode_big() {
    const double t0 = emscripten_get_now();
    const std::string bytes = encodeDrawing(bench->big);
    return emscripten_get_now() - t0 + static_cast<double>(bytes.size() == 0);
}

EMSCRIPTEN_KEEPALIVE int bench_export_svg() {
    bench->svg = exportSvg(bench->big);
    return static_cast<int>(bench->svg.size());
}

// The last SVG export and the drawing's record as written, so that two builds' outputs can be compared.
EMSCRIPTEN_KEEPALIVE const char* bench_svg_text() {
    return bench->svg.data();
}
EMSCRIPTEN_KEEPALIVE const char* bench_record_bytes() {
    static std::string record;
    record = encodeDrawing(bench->big);
    return record.data();
}

// Parses every path of the text (one per line, as an icon set's data); the total of segments made, or -1
// when a path fails.
EMSCRIPTEN_KEEPALIVE int bench_parse_paths(const char* text, int length) {
    std::string_view rest(text, static_cast<size_t>(length));
    size_t segments = 0;
    try {
        while (!rest.empty()) {
            const size_t end = std::min(rest.find('\n'), rest.size());
            segments += parsePathD(rest.substr(0, end)).segments.size();
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
    } catch (const SvgImportError&) {
        return -1;
    }
    return static_cast<int>(segments);
}

// One SVG document through the import, as far as `stage`: 0 the XML parser (the browser's parse, the
// element listing and reading it; answers the element count), 1 the walk too (answers the glyphs), 2 the
// glyphs normalised too (answers the glyphs kept). -1 when the import fails.
EMSCRIPTEN_KEEPALIVE int bench_import_svg(const char* text, int length, int stage) {
    WebXmlParser xml;
    const std::string_view svg(text, static_cast<size_t>(length));
    try {
        if (stage == 0) {
            const std::optional<XmlTree> tree = xml.parse(svg);
            return tree ? static_cast<int>(tree->elements.size()) : -1;
        }
        const std::vector<GlyphSource> glyphs = parseSvgToGlyphs(svg, xml);
        if (stage == 1) return static_cast<int>(glyphs.size());
        int kept = 0;
        for (const GlyphSource& g : glyphs) kept += normalizeGlyph(g.path) ? 1 : 0;
        return kept;
    } catch (const SvgImportError&) {
        return -1;
    }
}

// The block the analysis reads from now on, and its sample rate.
EMSCRIPTEN_KEEPALIVE void bench_audio_block(const float* x, int n, double rate) {
    if (!bench) bench = new Bench();
    bench->heard.block.assign(x, x + n);
    bench->heard.rate = rate;
    if (!bench->analysis.enabled()) bench->analysis.enable({});
}

// n updates of the analysis, as n frames make them; the pitch found, or -1 for none.
EMSCRIPTEN_KEEPALIVE double bench_audio_update(int n) {
    for (int i = 0; i < n; ++i) bench->analysis.update();
    return bench->analysis.snapshot().pitch.value_or(-1);
}

}  // extern "C"

int main() {
    return 0;
}
