#include "render/canvas2d_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "geometry/geometry.h"
#include "platform/draw_context.h"
#include "platform/image.h"
#include "platform/surface.h"
#include "render/live_settling.h"
#include "render/path_drawing.h"
#include "util/number_text.h"

namespace korvel {

namespace {

// max(1, round(v)) with halves upward, kept inside int; a size that is not a number gives 1.
int pixelSize(double v) {
    const double r = roundHalfUp(v);
    if (!(r >= 1)) return 1;
    if (r >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return static_cast<int>(r);
}

// Into 0..1, where a surface accepts it; an offset that is not a number counts as 0.
double clampOffset(double offset) {
    if (!(offset > 0)) return 0;
    return offset < 1 ? offset : 1;
}

// The subpaths of a stroke that have no length (a click leaves "M p L p"): every point of the subpath is
// its start, and it draws something (a lone M does not). A canvas strokes nothing there, while the same
// path in an SVG document shows its cap; such a subpath is painted as its cap instead. Returned as the
// ranges [first, end) of their segments; empty for the usual path, after one look at each subpath.
std::vector<std::pair<size_t, size_t>> zeroLengthSubpaths(const PathData& path) {
    std::vector<std::pair<size_t, size_t>> out;
    const std::span<const SegmentType> tags = path.segments.tags();
    const Point* p = path.segments.points().data();
    size_t i = 0;
    while (i < tags.size()) {
        const size_t first = i;
        // A path that starts without M is left to the canvas as it is.
        const bool moved = tags[i] == SegmentType::M;
        const Point start = moved ? *p : Point{};
        bool still = moved;
        size_t drawn = 0;
        for (p += pointsOf(tags[i]), ++i; i < tags.size() && tags[i] != SegmentType::M; ++i) {
            ++drawn;
            // Every point the segment carries (none for Z) must be the start.
            const size_t n = pointsOf(tags[i]);
            for (size_t k = 0; k < n && still; ++k) still = p[k] == start;
            p += n;
        }
        if (still && drawn > 0) out.emplace_back(first, i);
    }
    return out;
}

// Adds a box to the current path, as a closed subpath.
void addBox(DrawContext& ctx, const Box& b) {
    ctx.moveTo(b.x0, b.y0);
    ctx.lineTo(b.x1, b.y0);
    ctx.lineTo(b.x1, b.y1);
    ctx.lineTo(b.x0, b.y1);
    ctx.closePath();
}

// The cap of a stroke of no length at p: a disc of the line width for round caps, an axis-aligned square
// for square ones, nothing for butt ones.
void capShape(const Point& p, const ShapeStyle& style, DrawContext& ctx) {
    const double r = style.lineWidth / 2;
    if (style.cap == LineCap::Round) {
        applyPathToCtx(circlePath(p, r), ctx);
    } else {
        ctx.beginPath();
        ctx.moveTo(p.x - r, p.y - r);
        ctx.lineTo(p.x + r, p.y - r);
        ctx.lineTo(p.x + r, p.y + r);
        ctx.lineTo(p.x - r, p.y + r);
        ctx.closePath();
    }
}

// Paints `path` with the shape's style and paint. `plain` is the colour text of the style colour; it is
// read only when the shape has no active gradient.
void paintWith(const Shape& shape, const PathData& path, DrawContext& ctx, std::string_view plain) {
    const ShapeStyle& style = shape.style;
    const bool fill = style.mode == ShapeMode::Fill;
    std::vector<std::pair<size_t, size_t>> dots;
    if (!fill && style.cap != LineCap::Butt && style.lineWidth > 0) dots = zeroLengthSubpaths(path);
    if (fill) {
        ctx.beginPath();
        ctx.addFilledPath(path.segments);
    } else if (dots.empty()) {
        applyPathToCtx(path, ctx);
    } else {
        // The rest of the path as usual; the subpaths of no length only as their caps, so that a canvas
        // that does draw them cannot paint them twice.
        PathData rest;
        rest.segments.reserve(path.segments.size(), path.segments.points().size());
        size_t from = 0;
        for (const auto& [first, end] : dots) {
            rest.segments.append(path.segments.at(from), path.segments.at(first));
            from = end;
        }
        rest.segments.append(path.segments.at(from), path.segments.end());
        applyPathToCtx(rest, ctx);
    }
    std::optional<CanvasGradient> gradient;
    if (const GradientSpec* g = activeGradient(shape)) {
        gradient = CanvasGradient{g->from.x, g->from.y, g->to.x, g->to.y, {}};
        gradient->stops.reserve(g->stops.size());
        for (const GradientStop& stop : g->stops) {
            gradient->addColorStop(clampOffset(stop.offset), cssColor(stop.color));
        }
    }
    if (fill) {
        if (gradient) {
            ctx.setFillGradient(*gradient);
        } else {
            ctx.setFillStyle(plain);
        }
        ctx.fill(style.fillRule.value_or(FillRule::NonZero));
        return;
    }
    if (gradient) {
        ctx.setStrokeGradient(*gradient);
    } else {
        ctx.setStrokeStyle(plain);
    }
    ctx.setLineWidth(style.lineWidth);
    ctx.setLineJoin(style.join);
    ctx.setLineCap(style.cap);
    ctx.stroke();
    if (dots.empty()) return;
    if (gradient) {
        ctx.setFillGradient(*gradient);
    } else {
        ctx.setFillStyle(plain);
    }
    for (const auto& [first, end] : dots) {
        capShape(path.segments[first].p, style, ctx);
        ctx.fill(FillRule::NonZero);
    }
}

}  // namespace

void paintShape(const Shape& shape, DrawContext& ctx) {
    if (activeGradient(shape)) {
        paintWith(shape, shape.path, ctx, {});
    } else {
        paintWith(shape, shape.path, ctx, cssColor(shape.style.color));
    }
}

const std::string& Canvas2DRenderer::ColorText::of(const RGBA& c) {
    std::uint64_t h = 0;
    for (double channel : {c.r, c.g, c.b, c.a}) {
        std::uint64_t bits;
        std::memcpy(&bits, &channel, sizeof bits);
        h = (h ^ bits) * 0x9E3779B97F4A7C15ull;
    }
    Entry& e = entries_[static_cast<std::size_t>(h >> 58)];  // the top 6 bits mix best
    if (!e.set || !(e.color == c)) {
        e.color = c;
        e.text = cssColor(c);
        e.set = true;
    }
    return e.text;
}

Canvas2DRenderer::Canvas2DRenderer(Surface& view, SurfaceFactory& factory) : view_(view), factory_(factory) {
    viewCtx_ = view_.context();
    if (!viewCtx_) throw std::runtime_error("2D context unavailable");
    layer_ = factory_.makeSurface();
    layerCtx_ = layer_ ? layer_->context() : nullptr;
    if (!layerCtx_) throw std::runtime_error("2D buffer context unavailable");
    // Both buffers always share one pixel size, also before the first resize.
    layer_->setSize(view_.pixelWidth(), view_.pixelHeight());
}

Canvas2DRenderer::~Canvas2DRenderer() = default;

void Canvas2DRenderer::setScale(DrawContext& ctx) const {
    ctx.setTransform(dpr_, 0, 0, dpr_, 0, 0);
}

void Canvas2DRenderer::paint(const Shape& shape, const PathData& path, DrawContext& ctx) {
    if (activeGradient(shape)) {
        paintWith(shape, path, ctx, {});
    } else {
        paintWith(shape, path, ctx, colorText_.of(shape.style.color));
    }
}

void Canvas2DRenderer::paintAll(const std::vector<Shape>& shapes, std::size_t from, DrawContext& ctx) {
    for (std::size_t i = from; i < shapes.size(); ++i) paint(shapes[i], shapes[i].path, ctx);
}

void Canvas2DRenderer::paintPieces(std::span<const Shape> shapes, const std::vector<LivePiece>& pieces,
                                   DrawContext& ctx) {
    for (const LivePiece& piece : pieces) {
        const Shape& shape = shapes[piece.shape];
        const SegmentList& segs = shape.path.segments;
        if (!piece.clip.empty()) {
            // A second coat of what settled, only where something painted out of the list's order might
            // otherwise lie over it.
            ctx.save();
            ctx.beginPath();
            for (const Box& b : piece.clip) addBox(ctx, b);
            ctx.clip();
        }
        if (piece.band.spine > 0) {
            bandPiece(segs, piece.band, piece.from, piece.to, piece_.segments);
            paint(shape, piece_, ctx);
        } else if (piece.from == 0 && piece.to == segs.size()) {
            paint(shape, shape.path, ctx);
        } else {
            piece_.segments.clear();
            if (piece.from > 0 && segs.tag(piece.from) != SegmentType::M) {
                piece_.segments.push_back(PathSegment::M(segs[piece.from - 1].p));
            }
            piece_.segments.append(segs.at(piece.from), segs.at(piece.to));
            paint(shape, piece_, ctx);
        }
        if (!piece.clip.empty()) ctx.restore();
    }
}

void Canvas2DRenderer::resize(double width, double height, double dpr) {
    width_ = width;
    height_ = height;
    dpr_ = dpr;
    const int pw = pixelSize(width * dpr);
    const int ph = pixelSize(height * dpr);
    view_.setSize(pw, ph);
    layer_->setSize(pw, ph);
    if (live_) live_->setSize(pw, ph);
    if (before_) {
        before_->setSize(pw, ph);
        setScale(*beforeCtx_);
    }
    beforePicture_ = {};
    basePicture_ = {};
    layerIndex_.clear();
    beforeIndex_.clear();
    repair_ = {};
    freshBake_ = false;
    settling_.invalidate();
    viewShowsLayer_ = false;
    viewShowsFrame_ = false;
    view_.setDisplaySize(width, height);
    setScale(*viewCtx_);
    setScale(*layerCtx_);
    layerPicture_ = {};  // resizing cleared the layer
}

void Canvas2DRenderer::drawTraceImage() {
    if (!traceImage_) return;
    const Image& image = *traceImage_;
    double iw = image.naturalWidth();
    if (iw == 0) iw = image.width();
    double ih = image.naturalHeight();
    if (ih == 0) ih = image.height();
    if (!(iw > 0 && ih > 0)) return;
    const double s = std::min(width_ / iw, height_ / ih);
    const double dw = iw * s;
    const double dh = ih * s;
    layerCtx_->setGlobalAlpha(0.4);
    layerCtx_->drawImage(image, (width_ - dw) / 2, (height_ - dh) / 2, dw, dh);
    layerCtx_->setGlobalAlpha(1);
}

namespace {

// Folds shape ids into a fingerprint of a list, in order.
std::uint64_t foldIds(std::uint64_t print, std::span<const Shape> shapes, std::size_t from) {
    for (std::size_t i = from; i < shapes.size(); ++i) {
        print = (print ^ std::hash<std::string>{}(shapes[i].id)) * 0x100000001B3ull + i;
    }
    return print;
}

}  // namespace

bool Canvas2DRenderer::makeBefore() {
    if (before_) return beforeCtx_ != nullptr;
    before_ = factory_.makeSurface();
    beforeCtx_ = before_ ? before_->context() : nullptr;
    if (!beforeCtx_) return false;
    before_->setSize(layer_->pixelWidth(), layer_->pixelHeight());
    setScale(*beforeCtx_);
    return true;
}

void Canvas2DRenderer::swapLayers() {
    std::swap(layer_, before_);
    std::swap(layerCtx_, beforeCtx_);
    std::swap(layerPicture_, beforePicture_);
    std::swap(layerIndex_, beforeIndex_);
    freshBake_ = false;
    settling_.invalidate();
    viewShowsLayer_ = false;
}

bool Canvas2DRenderer::copyLayerToSpare() {
    if (!makeBefore()) return false;
    beforeCtx_->save();
    beforeCtx_->setTransform(1, 0, 0, 1, 0, 0);
    beforeCtx_->clearRect(0, 0, before_->pixelWidth(), before_->pixelHeight());
    beforeCtx_->drawSurface(*layer_, 0, 0);
    beforeCtx_->restore();
    beforePicture_ = layerPicture_;
    beforeIndex_ = layerIndex_;
    const bool fresh = freshBake_;
    swapLayers();
    freshBake_ = fresh;
    // The repair under way goes on on the copy; the buffer copied from is not the list's picture.
    if (repair_.active) {
        beforePicture_ = {};
        beforeIndex_.clear();
    }
    return true;
}

bool Canvas2DRenderer::keeps(const std::vector<Shape>& shapes, const RGBA& background) const {
    const Picture& kept = beforePicture_;
    return kept.valid && kept.count == shapes.size() && kept.background == background &&
           kept.lastId == (shapes.empty() ? std::string() : shapes.back().id) &&
           kept.print == foldIds(0, shapes, 0);
}

void Canvas2DRenderer::beginBake(const RGBA& background, std::size_t count) {
    dropRepair();
    if (layerPicture_.valid && makeBefore()) {
        swapLayers();
    } else {
        settling_.invalidate();
        viewShowsLayer_ = false;
    }
    DrawContext& ctx = *layerCtx_;
    ctx.save();
    setScale(ctx);
    ctx.clearRect(0, 0, width_, height_);
    ctx.setFillStyle(colorText_.of(background));
    ctx.fillRect(0, 0, width_, height_);
    drawTraceImage();
    ctx.restore();
    layerPicture_ = {true, 0, 0, background, std::string()};
    layerIndex_.clear();
    freshBake_ = true;
    freshCount_ = count;
}

void Canvas2DRenderer::bakeCommitted(const std::vector<Shape>& shapes, const RGBA& background) {
    // The picture kept from before the latest change (an undone commit, an undone clear): shown at once.
    if (keeps(shapes, background)) {
        dropRepair();
        swapLayers();
        return;
    }
    // A change of a few shapes: only the part they cover.
    if (repairLayer(shapes, background, std::numeric_limits<std::size_t>::max())) return;
    // Otherwise painted afresh on the spare buffer; the picture it replaces is kept in turn.
    beginBake(background, shapes.size());
    bakeSome(shapes, background, std::numeric_limits<std::size_t>::max());
}

std::size_t Canvas2DRenderer::bakeSome(const std::vector<Shape>& shapes, const RGBA& background,
                                       std::size_t budget) {
    Picture& baked = layerPicture_;
    // A repair paints an eighth of a complete repaint's slice a frame: it follows a key press in a drawing
    // the user is working on, and a re-rolled stroke's copies, crossing each other in one part of the
    // layer, held a frame for about 100 ms at a whole slice, 30 ms at a quarter and 20 ms at an eighth, two
    // of its shapes (measured in Chromium).
    const std::size_t slice = std::max<std::size_t>(1, budget / 8);
    // A repair under way goes on while the list is still the one it repairs to (shapes committed since come
    // after it, and are painted once it is complete).
    if (repair_.active) {
        bool same = baked.background == background && repair_.keys.size() <= shapes.size();
        for (std::size_t i = 0; same && i < repair_.keys.size(); ++i)
            same = repair_.keys[i] == idKey(shapes[i].id);
        if (same && !continueRepair(shapes, slice)) return repair_.over[repair_.next];
    }
    // The layer holds the beginning of this list: the same ids in the same order (a list changed in place
    // may keep its length and its last id).
    bool continues = baked.valid && baked.background == background && baked.count <= shapes.size() &&
                     (baked.count == 0 || shapes[baked.count - 1].id == baked.lastId) &&
                     layerIndex_.size() == baked.count;
    for (std::size_t i = 0; continues && i < baked.count; ++i)
        continues = layerIndex_[i].key == idKey(shapes[i].id);
    if (!continues) {
        if (keeps(shapes, background)) {
            dropRepair();
            swapLayers();
            return shapes.size();
        }
        // A change (an undo, a redo, a re-roll) is repainted where its shapes are, a slice at a time like a
        // complete repaint, which never paints less.
        if (repairLayer(shapes, background, slice))
            return repair_.active ? repair_.over[repair_.next] : shapes.size();
        beginBake(background, shapes.size());
    }
    const std::size_t from = baked.count;
    // A complete repaint that had nothing to paint yet (the empty drawing a page starts with) takes the
    // list it is given next as the one it began with.
    if (freshBake_ && from >= freshCount_) freshCount_ = shapes.size();
    if (from == shapes.size()) return from;
    // A complete repaint stops once at the shapes it began with, to keep their picture as the base: shapes
    // committed while a large drawing paints in are not part of it, so undoing them repaints from it.
    const std::size_t end =
        freshBake_ && from < freshCount_ ? std::min(freshCount_, shapes.size()) : shapes.size();
    std::size_t to = from, painted = 0;
    while (to < end && (to == from || painted < budget)) painted += shapes[to++].path.segments.size();
    DrawContext& ctx = *layerCtx_;
    ctx.save();
    setScale(ctx);
    for (std::size_t i = from; i < to; ++i) paint(shapes[i], shapes[i].path, ctx);
    ctx.restore();
    settling_.invalidate();
    viewShowsLayer_ = false;
    layerIndex_.append(std::span(shapes).subspan(from, to - from));
    baked.count = to;
    baked.print = foldIds(baked.print, std::span(shapes).first(to), from);
    baked.lastId = shapes[to - 1].id;
    if (freshBake_ && to == end) keepBase();
    return to;
}

void Canvas2DRenderer::bakeAppended(const std::vector<Shape>& shapes, std::size_t firstNew,
                                    const RGBA& background) {
    // The last baked shape's id guards against a list that was changed in place rather than appended to.
    const bool extendsLayer = !repair_.active && layerPicture_.valid && firstNew == layerPicture_.count &&
                              firstNew <= shapes.size() && background == layerPicture_.background &&
                              (firstNew == 0 || shapes[firstNew - 1].id == layerPicture_.lastId);
    if (!extendsLayer) {
        bakeCommitted(shapes, background);
        return;
    }
    if (firstNew == shapes.size()) return;
    const bool shown = viewShowsFrame_ && settling_.shows(shapes, firstNew);
    const LiveFrame& latest = settling_.latest();
    const bool onLive = shown && latest.useLive && liveCtx_ != nullptr;
    // The picture before this commit is kept for its undo: the new shapes are painted on a copy of the layer
    // (made as the stroke began, or now), and the buffer copied from is left as it is. Without a spare buffer
    // they are painted on the layer itself.
    if (!spareHoldsLayer() && !copyLayerToSpare()) beforePicture_ = {};
    if (onLive) {
        // The live layer is the committed layer with the settled parts of the new shapes on it (made from
        // it after its latest change, or the latest frame would not have shown it): with the rest of what
        // that frame painted, it is the new picture.
        DrawContext& lc = *liveCtx_;
        lc.save();
        setScale(lc);
        paintPieces(std::span<const Shape>(shapes).subspan(firstNew), latest.paint, lc);
        lc.restore();
        std::swap(layer_, live_);
        std::swap(layerCtx_, liveCtx_);
    } else {
        DrawContext& ctx = *layerCtx_;
        ctx.save();
        setScale(ctx);
        paintAll(shapes, firstNew, ctx);
        ctx.restore();
    }
    settling_.invalidate();
    viewShowsLayer_ = shown;
    layerIndex_.append(std::span(shapes).subspan(firstNew));
    layerPicture_.count = shapes.size();
    layerPicture_.print = foldIds(layerPicture_.print, shapes, firstNew);
    layerPicture_.lastId = shapes.back().id;
}

namespace {

// Clips to a box of whole device pixels, and leaves the transform at device pixels.
void clipTo(DrawContext& ctx, const Box& part) {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.beginPath();
    addBox(ctx, part);
    ctx.clip();
}

// A complete repaint of at least this many path segments leaves its picture as the base: below it, a
// repaint costs less than copying the picture does.
constexpr std::size_t BASE_MIN_SEGMENTS = 16000;

// Whether a kept picture of `count` shapes over `background` (valid), whose ids' keys are keyAt(0..count),
// is the picture of the beginning of the list of `keys`, no further than `most` shapes into it.
template <class KeyAt>
bool beginsList(bool valid, std::size_t count, const RGBA& keptBackground, KeyAt keyAt,
                std::span<const std::uint64_t> keys, const RGBA& background, std::size_t most) {
    if (!valid || !(keptBackground == background) || count > most) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (keyAt(i) != keys[i]) return false;
    }
    return true;
}

std::vector<std::uint64_t> keysOf(const LayerIndex& index) {
    std::vector<std::uint64_t> keys(index.size());
    for (std::size_t i = 0; i < index.size(); ++i) keys[i] = index[i].key;
    return keys;
}

}  // namespace

void Canvas2DRenderer::keepBase() {
    freshBake_ = false;
    std::size_t segments = 0;
    for (std::size_t i = 0; i < layerIndex_.size() && segments < BASE_MIN_SEGMENTS; ++i)
        segments += layerIndex_[i].segments;
    if (segments < BASE_MIN_SEGMENTS) return;
    if (!base_) {
        base_ = factory_.makeSurface();
        baseCtx_ = base_ ? base_->context() : nullptr;
    }
    if (!baseCtx_) return;
    if (base_->pixelWidth() != layer_->pixelWidth() || base_->pixelHeight() != layer_->pixelHeight())
        base_->setSize(layer_->pixelWidth(), layer_->pixelHeight());
    baseCtx_->save();
    baseCtx_->setTransform(1, 0, 0, 1, 0, 0);
    baseCtx_->clearRect(0, 0, base_->pixelWidth(), base_->pixelHeight());
    baseCtx_->drawSurface(*layer_, 0, 0);
    baseCtx_->restore();
    basePicture_ = layerPicture_;
    baseKeys_ = keysOf(layerIndex_);
}

bool Canvas2DRenderer::repairLayer(const std::vector<Shape>& shapes, const RGBA& background,
                                   std::size_t budget) {
    if (!layerPicture_.valid || layerPicture_.background != background ||
        layerIndex_.size() != layerPicture_.count)
        return false;
    keys_.resize(shapes.size());
    for (std::size_t i = 0; i < shapes.size(); ++i) keys_[i] = idKey(shapes[i].id);
    const LayerIndex::Difference d = layerIndex_.differenceTo(keys_);
    const std::size_t n = shapes.size(), old = layerIndex_.size();
    const std::size_t addedEnd = n - d.suffix, removedEnd = old - d.suffix;
    // The part to repaint: where the shapes taken out painted and where the ones put in will, and the part
    // of a repair under way, which is not painted yet whatever the list is now.
    Box changed;
    if (repair_.active)
        changed.add(
            {repair_.part.x0 / dpr_, repair_.part.y0 / dpr_, repair_.part.x1 / dpr_, repair_.part.y1 / dpr_});
    for (std::size_t i = d.prefix; i < removedEnd; ++i) changed.add(layerIndex_[i].box);
    std::vector<Box> addedBoxes;
    addedBoxes.reserve(addedEnd - d.prefix);
    for (std::size_t i = d.prefix; i < addedEnd; ++i) {
        addedBoxes.push_back(paintBounds(shapes[i]));
        changed.add(addedBoxes.back());
    }
    // In device pixels, whole ones, so that the clip's edge cuts no pixel.
    const double pw = layer_->pixelWidth(), ph = layer_->pixelHeight();
    const double rx0 = std::clamp(std::floor(changed.x0 * dpr_), 0.0, pw);
    const double ry0 = std::clamp(std::floor(changed.y0 * dpr_), 0.0, ph);
    const double rx1 = std::clamp(std::ceil(changed.x1 * dpr_), 0.0, pw);
    const double ry1 = std::clamp(std::ceil(changed.y1 * dpr_), 0.0, ph);
    const Box region{rx0 / dpr_, ry0 / dpr_, rx1 / dpr_, ry1 / dpr_};
    const bool paints = !changed.empty() && !region.empty();

    // What the part starts from: the kept picture of the longest unchanged beginning of the list.
    const Surface* source = nullptr;
    std::size_t from = 0;
    if (paints) {
        const Picture& base = basePicture_;
        if (base_ && baseKeys_.size() == base.count &&
            beginsList(
                base.valid, base.count, base.background, [&](std::size_t i) { return baseKeys_[i]; }, keys_,
                background, d.prefix)) {
            source = base_.get();
            from = base.count;
        }
        const Picture& kept = beforePicture_;
        if (before_ && kept.count > from && beforeIndex_.size() == kept.count &&
            beginsList(
                kept.valid, kept.count, kept.background, [&](std::size_t i) { return beforeIndex_[i].key; },
                keys_, background, d.prefix)) {
            source = before_.get();
            from = kept.count;
        }
    }
    const auto boxAt = [&](std::size_t i) -> const Box& {
        if (i < d.prefix) return layerIndex_[i].box;
        if (i < addedEnd) return addedBoxes[i - d.prefix];
        return layerIndex_[i - addedEnd + removedEnd].box;
    };
    std::vector<std::size_t> over;
    if (paints) {
        for (std::size_t i = from; i < n; ++i) {
            if (boxAt(i).meets(region)) over.push_back(i);
        }
    }

    // Painted on the layer itself when it starts from the spare buffer; otherwise the picture it had is
    // kept in the spare buffer for the undo of this change, as a commit keeps it (not a picture with a
    // repair under way: that is no list's).
    const bool onSpare = source != nullptr && source == before_.get();
    if (paints && !onSpare && !repair_.active && !copyLayerToSpare()) beforePicture_ = {};
    repair_.active = false;
    if (paints) {
        DrawContext& ctx = *layerCtx_;
        ctx.save();
        clipTo(ctx, {rx0, ry0, rx1, ry1});
        ctx.clearRect(rx0, ry0, rx1 - rx0, ry1 - ry0);
        if (source) {
            ctx.drawSurface(*source, 0, 0);
        } else {
            setScale(ctx);
            ctx.setFillStyle(colorText_.of(background));
            ctx.fillRect(0, 0, width_, height_);
            drawTraceImage();
        }
        ctx.restore();
        repair_.part = {rx0, ry0, rx1, ry1};
        repair_.over = std::move(over);
        repair_.next = 0;
        repair_.active = true;
        if (continueRepair(shapes, budget)) repair_.over.clear();
    }
    layerIndex_.replaceRun(d, std::span(shapes).subspan(d.prefix, addedEnd - d.prefix));
    layerPicture_.count = n;
    layerPicture_.print = foldIds(0, shapes, 0);
    layerPicture_.lastId = n == 0 ? std::string() : shapes.back().id;
    if (repair_.active) repair_.keys = keys_;
    return true;
}

bool Canvas2DRenderer::continueRepair(const std::vector<Shape>& shapes, std::size_t budget) {
    DrawContext& ctx = *layerCtx_;
    ctx.save();
    clipTo(ctx, repair_.part);
    setScale(ctx);
    std::size_t painted = 0;
    while (repair_.next < repair_.over.size() && (painted == 0 || painted < budget)) {
        const Shape& shape = shapes[repair_.over[repair_.next++]];
        paint(shape, shape.path, ctx);
        painted += shape.path.segments.size();
    }
    ctx.restore();
    settling_.invalidate();
    viewShowsLayer_ = false;
    repair_.active = repair_.next < repair_.over.size();
    return !repair_.active;
}

void Canvas2DRenderer::dropRepair() {
    if (!repair_.active) return;
    repair_ = {};
    layerPicture_ = {};
    layerIndex_.clear();
}

void Canvas2DRenderer::setTraceImage(std::shared_ptr<const Image> image) {
    traceImage_ = std::move(image);
    dropRepair();
    // Both buffers show the old image until the next (complete) bake.
    layerPicture_ = {};
    beforePicture_ = {};
    basePicture_ = {};
}

bool Canvas2DRenderer::makeLiveLayer() {
    if (live_) return liveCtx_ != nullptr;
    live_ = factory_.makeSurface();
    liveCtx_ = live_ ? live_->context() : nullptr;
    if (liveCtx_) live_->setSize(view_.pixelWidth(), view_.pixelHeight());
    return liveCtx_ != nullptr;
}

namespace {

// The same picture: path, style and paint (a guide is made afresh, with a new id, every frame).
bool samePicture(const std::vector<Shape>& a, const std::vector<Shape>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Shape& x, const Shape& y) {
        return x.path == y.path && x.style == y.style && x.gradient == y.gradient;
    });
}

}  // namespace

void Canvas2DRenderer::renderFrame(const std::vector<Shape>& live, const std::vector<Shape>& guides) {
    if (live.empty() && viewShowsLayer_ && samePicture(guides, shownGuides_)) return;
    // As a stroke begins the layer is copied for the undo of its commit, which then paints on the copy.
    // (Not while a repair is under way: its picture is no list's, and the bake that completes it takes the
    // stroke's commit too.)
    if (!live.empty() && !repair_.active && !spareHoldsLayer()) copyLayerToSpare();
    viewShowsLayer_ = live.empty();
    viewShowsFrame_ = true;
    shownGuides_ = guides;
    const LiveFrame& plan = settling_.plan(live);
    const bool settled = plan.useLive && makeLiveLayer();
    if (settled && plan.remake) {
        DrawContext& lc = *liveCtx_;
        lc.save();
        lc.setTransform(1, 0, 0, 1, 0, 0);
        lc.clearRect(0, 0, live_->pixelWidth(), live_->pixelHeight());
        lc.drawSurface(*layer_, 0, 0);
        lc.restore();
    }
    if (settled && !plan.settle.empty()) {
        DrawContext& lc = *liveCtx_;
        lc.save();
        setScale(lc);
        paintPieces(live, plan.settle, lc);
        lc.restore();
    }

    DrawContext& ctx = *viewCtx_;
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, view_.pixelWidth(), view_.pixelHeight());
    ctx.drawSurface(settled ? *live_ : *layer_, 0, 0);
    ctx.restore();

    ctx.save();
    setScale(ctx);
    if (settled) {
        paintPieces(live, plan.paint, ctx);
    } else {
        paintAll(live, 0, ctx);
    }
    paintAll(guides, 0, ctx);
    ctx.restore();
}

void Canvas2DRenderer::renderBlank(const RGBA& background) {
    viewShowsLayer_ = false;
    viewShowsFrame_ = false;
    DrawContext& ctx = *viewCtx_;
    ctx.save();
    // Cleared first so that a background with alpha below 1 does not let the previous frame show through.
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, view_.pixelWidth(), view_.pixelHeight());
    setScale(ctx);
    ctx.setFillStyle(colorText_.of(background));
    ctx.fillRect(0, 0, width_, height_);
    ctx.restore();
}

std::unique_ptr<Surface> Canvas2DRenderer::renderSceneToCanvas(const Scene& scene, double scale) {
    std::unique_ptr<Surface> out = beginSceneCanvas(scene, scale);
    paintSceneSome(*out, scene.shapes, 0, scene.shapes.size(), std::numeric_limits<std::size_t>::max());
    return out;
}

std::unique_ptr<Surface> Canvas2DRenderer::beginSceneCanvas(const Scene& scene, double scale) {
    std::unique_ptr<Surface> out = factory_.makeSurface();
    DrawContext* ctx = out ? out->context() : nullptr;
    if (!ctx) throw std::runtime_error("export context unavailable");
    out->setSize(pixelSize(scene.width * scale), pixelSize(scene.height * scale));
    ctx->setTransform(scale, 0, 0, scale, 0, 0);
    ctx->setFillStyle(colorText_.of(scene.background));
    ctx->fillRect(0, 0, scene.width, scene.height);
    return out;
}

std::size_t Canvas2DRenderer::paintSceneSome(Surface& out, const std::vector<Shape>& shapes, std::size_t from,
                                             std::size_t end, std::size_t budget) {
    DrawContext* ctx = out.context();
    end = std::min(end, shapes.size());
    if (!ctx || from >= end) return end;
    // The transform set at the start holds: nothing else paints on this buffer.
    std::size_t painted = 0;
    while (from < end && painted < budget) {
        painted += shapes[from].path.segments.size();
        paint(shapes[from], shapes[from].path, *ctx);
        ++from;
    }
    return from;
}

void Canvas2DRenderer::endSceneCanvas(std::unique_ptr<Surface> out) {
    if (out) out->setSize(1, 1);
}

std::unique_ptr<Surface> Canvas2DRenderer::renderThumbnail(double maxWidth, double maxHeight) {
    if (!(width_ > 0 && height_ > 0 && dpr_ > 0)) return nullptr;
    const double scale = std::min({maxWidth / width_, maxHeight / height_, 1.0});
    if (!(scale > 0)) return nullptr;
    std::unique_ptr<Surface> out = factory_.makeSurface();
    DrawContext* ctx = out ? out->context() : nullptr;
    if (!ctx) return nullptr;
    out->setSize(pixelSize(width_ * scale), pixelSize(height_ * scale));
    // The layer holds device pixels.
    ctx->setTransform(scale / dpr_, 0, 0, scale / dpr_, 0, 0);
    ctx->drawSurface(*layer_, 0, 0);
    return out;
}

}  // namespace korvel
