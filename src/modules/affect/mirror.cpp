// Mirror: reflects the mark across the centre axes of the drawing view and shows those axes as guides.
#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"

namespace korvel {

namespace {

constexpr char kDefaultAxis[] = "vertical";

struct Axes {
    bool vertical = false;    // reflect left-right, across the vertical centre line
    bool horizontal = false;  // reflect top-bottom, across the horizontal centre line
};

Axes readAxes(const ModuleContext& ctx) {
    const std::string axis = cfgStr(ctx.config, "axis", kDefaultAxis);
    return {axis == "vertical" || axis == "both", axis == "horizontal" || axis == "both"};
}

Shape guide(const ModuleContext& ctx, Point from, Point to) {
    ShapeStyle style = defaultStyle();
    style.mode = ShapeMode::Stroke;
    style.color = RGBA{90, 120, 255, 0.45};
    style.lineWidth = 1;
    style.join = LineJoin::Round;
    style.cap = LineCap::Butt;
    PathData path;
    path.segments = {PathSegment::M(from), PathSegment::L(to)};
    return ctx.newShape({.path = std::move(path), .style = style});
}

}  // namespace

std::unique_ptr<AffectModule> createMirror() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "mirror",
        .kind = ModuleKind::Affect,
        .name = "Mirror",
        .description = "Reflect your marks across the canvas in realtime.",
        .icon = R"(<path d="M12 3v18"/><path d="M8 7l-5 5 5 5"/><path d="M16 7l5 5-5 5"/>)",
        .params = {ParamSpec::select(
            "axis", "Axis",
            {{"vertical", "Vertical"}, {"horizontal", "Horizontal"}, {"both", "Both (4-way)"}},
            kDefaultAxis)},
    };
    // Output: the input shapes themselves, then every left-right reflection, every top-bottom reflection
    // and every point reflection, each group in input order.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const Axes axes = readAxes(ctx);
        if (!axes.vertical && !axes.horizontal) return shapes;
        const double twoCx = 2 * (ctx.viewport.width / 2);
        const double twoCy = 2 * (ctx.viewport.height / 2);
        const size_t n = shapes.size();
        // Reserved up front: the reflections are read from the first n entries while appending.
        shapes.reserve(n * (axes.vertical && axes.horizontal ? 4 : 2));
        auto append = [&](auto fn) {
            for (size_t i = 0; i < n; ++i) shapes.push_back(withPath(shapes[i], mapPath(shapes[i].path, fn)));
        };
        if (axes.vertical) append([twoCx](const Point& p) { return Point{twoCx - p.x, p.y}; });
        if (axes.horizontal) append([twoCy](const Point& p) { return Point{p.x, twoCy - p.y}; });
        if (axes.vertical && axes.horizontal) {
            append([twoCx, twoCy](const Point& p) { return Point{twoCx - p.x, twoCy - p.y}; });
        }
        return shapes;
    };
    m->drawGuides = [](ModuleContext& ctx) {
        const Axes axes = readAxes(ctx);
        const double w = ctx.viewport.width;
        const double h = ctx.viewport.height;
        if (axes.vertical) ctx.drawGuide(guide(ctx, {w / 2, 0}, {w / 2, h}));
        if (axes.horizontal) ctx.drawGuide(guide(ctx, {0, h / 2}, {w, h / 2}));
    };
    return m;
}

}  // namespace korvel
