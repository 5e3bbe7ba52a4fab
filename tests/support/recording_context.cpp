/*
 * Turns drawing calls into lines of text and rendering requests into counters and lists, so that
 * tests can compare what was asked for without any pixels. Context calls append to `calls` in the
 * order they come. The recording renderer keeps an ordered list of shape ids that stands for the
 * painted layer: full, appended and sliced bakes all update it, and a sliced bake also reads it to
 * decide whether to go on or start over. The replaying renderer keeps nothing and sends shapes
 * straight to a draw context.
 */
#include "support/recording_context.h"

#include <algorithm>
#include <new>

#include "geometry/geometry.h"
#include "platform/surface.h"
#include "render/path_drawing.h"
#include "util/number_text.h"

namespace korvel::testing {

namespace {

// Gives `name(a, b)`, with a comma and a space between arguments and numberText writing each
// number; an empty list gives `name()`.
std::string call(std::string_view name, std::initializer_list<double> args) {
    std::string out(name);
    out += '(';
    bool first = true;
    for (double a : args) {
        if (!first) out += ", ";
        out += numberText(a);
        first = false;
    }
    out += ')';
    return out;
}

}  // namespace

void RecordingContext::save() {
    calls.push_back("save()");
}
void RecordingContext::restore() {
    calls.push_back("restore()");
}
void RecordingContext::setTransform(double a, double b, double c, double d, double e, double f) {
    calls.push_back(call("setTransform", {a, b, c, d, e, f}));
}
void RecordingContext::translate(double x, double y) {
    calls.push_back(call("translate", {x, y}));
}
void RecordingContext::scale(double x, double y) {
    calls.push_back(call("scale", {x, y}));
}
// Logged without the `set` prefix, as the line width is, while setTransform keeps its full name;
// expected lines must use the same spelling.
void RecordingContext::setGlobalAlpha(double alpha) {
    calls.push_back(call("globalAlpha", {alpha}));
}
void RecordingContext::beginPath() {
    calls.push_back("beginPath()");
}
void RecordingContext::moveTo(double x, double y) {
    calls.push_back(call("moveTo", {x, y}));
}
void RecordingContext::lineTo(double x, double y) {
    calls.push_back(call("lineTo", {x, y}));
}
void RecordingContext::quadraticCurveTo(double cx, double cy, double x, double y) {
    calls.push_back(call("quadraticCurveTo", {cx, cy, x, y}));
}
void RecordingContext::bezierCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y) {
    calls.push_back(call("bezierCurveTo", {c1x, c1y, c2x, c2y, x, y}));
}
void RecordingContext::closePath() {
    calls.push_back("closePath()");
}
void RecordingContext::setFillStyle(std::string_view color) {
    calls.push_back("fillStyle=" + std::string(color));
}
void RecordingContext::setStrokeStyle(std::string_view color) {
    calls.push_back("strokeStyle=" + std::string(color));
}
// One entry holds the whole gradient: its two points, then the stops in list order as `
// offset:color`, so the order of the stops is part of what a test compares.
void RecordingContext::setFillGradient(const CanvasGradient& g) {
    std::string s = call("fillGradient", {g.x0, g.y0, g.x1, g.y1});
    for (const auto& [offset, color] : g.stops) s += " " + numberText(offset) + ":" + color;
    calls.push_back(s);
}
void RecordingContext::setStrokeGradient(const CanvasGradient& g) {
    std::string s = call("strokeGradient", {g.x0, g.y0, g.x1, g.y1});
    for (const auto& [offset, color] : g.stops) s += " " + numberText(offset) + ":" + color;
    calls.push_back(s);
}
void RecordingContext::setLineWidth(double width) {
    calls.push_back(call("lineWidth", {width}));
}
void RecordingContext::setLineJoin(LineJoin join) {
    calls.push_back("lineJoin=" + std::string(joinName(join)));
}
void RecordingContext::setLineCap(LineCap cap) {
    calls.push_back("lineCap=" + std::string(capName(cap)));
}
void RecordingContext::stroke() {
    calls.push_back("stroke()");
}
void RecordingContext::fill(FillRule rule) {
    calls.push_back("fill(" + std::string(fillRuleName(rule)) + ")");
}
void RecordingContext::clip() {
    calls.push_back("clip()");
}
void RecordingContext::clearRect(double x, double y, double w, double h) {
    calls.push_back(call("clearRect", {x, y, w, h}));
}
void RecordingContext::fillRect(double x, double y, double w, double h) {
    calls.push_back(call("fillRect", {x, y, w, h}));
}
// The image itself leaves no trace in the line, so two different images drawn into the same box
// record alike.
void RecordingContext::drawImage(const Image&, double x, double y, double w, double h) {
    calls.push_back(call("drawImage", {x, y, w, h}));
}
void RecordingContext::drawSurface(const Surface&, double x, double y) {
    calls.push_back(call("drawSurface", {x, y}));
}

void RecordingRenderer::resize(double w, double h, double d) {
    ++resizes;
    width = w;
    height = h;
    dpr = d;
}
// Replaces the held ids with those of the full list, in order. bakeSome compares against them, so
// slicing can go on from a full bake when shapes were only added at the end and the background is
// the same.
void RecordingRenderer::holdAll(const std::vector<Shape>& shapes) {
    layerIds.clear();
    for (const Shape& shape : shapes) layerIds.push_back(shape.id);
    bakedShapes = shapes.size();
}
void RecordingRenderer::bakeCommitted(const std::vector<Shape>& shapes, const RGBA& background) {
    // Checked before anything changes, so a bake that throws leaves the counters, ids and
    // background of the previous one. With a limit of 3, three shapes pass and four throw.
    if (shapes.size() > memoryForShapes) throw std::bad_alloc();
    ++bakes;
    holdAll(shapes);
    bakedBackground = background;
}
// Takes the whole list, not just the new shapes, and ignores the index of the first new one. The
// memory limit is not applied here.
void RecordingRenderer::bakeAppended(const std::vector<Shape>& shapes, std::size_t, const RGBA& background) {
    ++appendedBakes;
    holdAll(shapes);
    bakedBackground = background;
}
std::size_t RecordingRenderer::bakeSome(const std::vector<Shape>& shapes, const RGBA& background,
                                        std::size_t budget) {
    (void)budget;
    // With no slice size set, the whole list goes through the full bake, which counts in `bakes`
    // and may throw.
    if (sliceShapes == 0) {
        bakeCommitted(shapes, background);
        return shapes.size();
    }
    // The layer is carried on only when its ids are a prefix of the list, on the same background.
    // The size test must come before std::equal, which reads as many shapes as there are ids. Only
    // ids are compared, so a shape altered under an unchanged id does not restart the layer.
    const bool continues = background == bakedBackground && layerIds.size() <= shapes.size() &&
                           std::equal(layerIds.begin(), layerIds.end(), shapes.begin(),
                                      [](const std::string& id, const Shape& s) { return id == s.id; });
    // A restart counts as one full bake, however many slices follow it.
    if (!continues) {
        ++bakes;
        layerIds.clear();
        bakedBackground = background;
    }
    // With slices of 2 and a list of 5 shapes, successive calls return 2, 4 and 5 and count three
    // slices; a further call returns 5 and counts none.
    if (layerIds.size() < shapes.size()) {
        ++slices;
        const size_t to = std::min(shapes.size(), layerIds.size() + sliceShapes);
        for (size_t i = layerIds.size(); i < to; ++i) layerIds.push_back(shapes[i].id);
    }
    bakedShapes = layerIds.size();
    return layerIds.size();
}
void RecordingRenderer::setTraceImage(std::shared_ptr<const Image> image) {
    ++traceImageSets;
    traceImage = std::move(image);
}
void RecordingRenderer::renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) {
    frames.push_back({live, guides, false});
}
// The flag tells a blank from a rendered frame that had no shapes; the background is not kept.
void RecordingRenderer::renderBlank(const RGBA&) {
    frames.push_back({{}, {}, true});
}

namespace {
// A buffer that only knows its size.
class SizedSurface : public Surface {
  public:
    void setSize(int w, int h) override { w_ = w, h_ = h; }
    int pixelWidth() const override { return w_; }
    int pixelHeight() const override { return h_; }
    // Null because there are no pixels to draw into; only the size can be read back.
    DrawContext* context() override { return nullptr; }

  private:
    int w_ = 0, h_ = 0;
};
}  // namespace

std::unique_ptr<Surface> RecordingRenderer::renderSceneToCanvas(const Scene& scene, double scale) {
    auto s = std::make_unique<SizedSurface>();
    // Each side is at least one pixel: a scene of width 0 gives a surface 1 wide.
    s->setSize(std::max(1, static_cast<int>(roundHalfUp(scene.width * scale))),
               std::max(1, static_cast<int>(roundHalfUp(scene.height * scale))));
    return s;
}

void ReplayingRenderer::renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) {
    // Live shapes are replayed before guides, so guides are painted over them.
    for (const auto* list : {&live, &guides}) {
        for (const Shape& s : *list) {
            applyPathToCtx(s.path, ctx_);
            // Any mode but Fill is stroked. Only colour, fill rule and line width are passed on
            // from the style; a shape without a fill rule is filled as NonZero.
            if (s.style.mode == ShapeMode::Fill) {
                ctx_.setFillStyle(cssColor(s.style.color));
                ctx_.fill(s.style.fillRule.value_or(FillRule::NonZero));
            } else {
                ctx_.setStrokeStyle(cssColor(s.style.color));
                ctx_.setLineWidth(s.style.lineWidth);
                ctx_.stroke();
            }
        }
    }
}

}  // namespace korvel::testing
