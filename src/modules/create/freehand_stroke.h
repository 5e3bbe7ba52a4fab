#pragma once
// The sampling the freehand pens share: a thinned list of points, each kept with one raw input value,
// made into a shape on every frame (a variable-width outline keeps the edges of the points that did not
// change since the previous frame).

#include <algorithm>
#include <memory>
#include <vector>

#include "core/module.h"
#include "geometry/geometry.h"
#include "geometry/stroke_outline.h"

namespace korvel {

class FreehandStroke {
  public:
    explicit FreehandStroke(double minSpacing) : minSpacing_(minSpacing) {}

    // Starts a new stroke at the sample, dropping whatever was kept.
    void begin(const InputSample& s, double value) {
        pts.assign(1, Point{s.x, s.y});
        values.assign(1, value);
        drawing_ = true;
    }
    // Keeps the sample when it lies at least the minimum spacing from the last kept point.
    void extend(const InputSample& s, double value) {
        if (!drawing_) return;
        const Point p{s.x, s.y};
        if (!pts.empty() && distance(pts.back(), p) < minSpacing_) return;
        pts.push_back(p);
        values.push_back(value);
    }
    void end() { drawing_ = false; }
    void reset() {
        pts.clear();
        values.clear();
    }

    std::vector<Point> pts;
    std::vector<double> values;  // the raw input kept with each point (speed or pressure)
    StrokeOutliner outliner;     // the outline of the previous frame's points, for the next frame

  private:
    double minSpacing_;
    bool drawing_ = false;
};

// Wires the common pointer hooks of a pen to its stroke; `value`(sample, context) picks the raw input it
// keeps (a reading of the sample, or of the context such as the microphone's volume).
template <typename ValueOf>
void attachFreehandHooks(CreateModule& m, const std::shared_ptr<FreehandStroke>& stroke, ValueOf value) {
    m.onPointerDown = [stroke, value](const InputSample& s, ModuleContext& ctx) {
        stroke->begin(s, value(s, ctx));
    };
    m.onPointerMove = [stroke, value](const InputSample& s, ModuleContext& ctx) {
        stroke->extend(s, value(s, ctx));
    };
    m.onPointerUp = [stroke](const InputSample&, ModuleContext&) { stroke->end(); };
    m.onCommit = [stroke](ModuleContext&) { stroke->reset(); };
    m.onClear = [stroke] { stroke->reset(); };
}

// The pens that keep no input value beside their points.
inline void attachFreehandHooks(CreateModule& m, const std::shared_ptr<FreehandStroke>& stroke) {
    attachFreehandHooks(m, stroke, [](const InputSample&, const ModuleContext&) { return 0.0; });
}

// A stroked line in the context's ink.
inline ShapeStyle strokedInk(const ModuleContext& ctx, double lineWidth) {
    ShapeStyle style = defaultStyle();
    style.color = ctx.ink;
    style.lineWidth = lineWidth;
    return style;
}

// A filled shape in the context's ink.
inline ShapeStyle filledInk(const ModuleContext& ctx) {
    ShapeStyle style = defaultStyle();
    style.mode = ShapeMode::Fill;
    style.color = ctx.ink;
    return style;
}

// The filled outline of the stroke at these widths (one per point), carrying the spine and widths it was
// made from.
inline Shape variableWidthShape(ModuleContext& ctx, FreehandStroke& stroke, std::vector<double> widths) {
    PathData outline = stroke.outliner.outline(stroke.pts, widths);
    return ctx.newShape({.path = std::move(outline),
                         .style = filledInk(ctx),
                         .variableWidth = VariableWidth{stroke.pts, std::move(widths)}});
}

// The variable-width outline of a stroke whose kept values (0..1, clamped) map linearly onto widths from
// `lo` to `hi`; `lo` above `hi` inverts the mapping. Nothing for a stroke without points.
inline Shapes rangedWidthStroke(ModuleContext& ctx, FreehandStroke& stroke, double lo, double hi) {
    Shapes out;
    if (stroke.pts.empty()) return out;
    std::vector<double> widths;
    widths.reserve(stroke.values.size());
    for (double v : stroke.values) widths.push_back(lo + std::clamp(v, 0.0, 1.0) * (hi - lo));
    out.push_back(variableWidthShape(ctx, stroke, std::move(widths)));
    return out;
}

}  // namespace korvel
