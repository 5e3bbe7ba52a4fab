// Swap: every shape of the mark becomes a shape already in the drawing, picked at random, scaled to fit
// the mark's box and centred on it, and worn in the mark's style. Committed swaps join the pool.
#include <algorithm>

#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"

namespace korvel {

std::unique_ptr<AffectModule> createSwap() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "shapeswap",
        .kind = ModuleKind::Affect,
        .name = "Swap",
        .description = "Trade your gesture for a shape already on the canvas, scaled to fit.",
        .hint = "Swap: each new mark becomes a shape already on the canvas (the first one stays as drawn)",
        .icon =
            R"(<path d="M4 8h15"/><path d="M15 4l4 4-4 4"/><path d="M20 16H5"/><path d="M9 12l-4 4 4 4"/>)",
        .chance = ChanceUse::always(),
    };
    // One draw per shape from the stroke's generator: each shape shows the same source all stroke long, and
    // the commit freezes that choice.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const std::vector<Shape>& pool = ctx.scene.shapes;
        if (pool.empty()) return shapes;
        const double last = static_cast<double>(pool.size() - 1);
        for (Shape& s : shapes) {
            const Shape& src = pool[static_cast<size_t>(std::clamp(ctx.rng.integer(0, last), 0.0, last))];
            const Bounds sb = bbox(s.path);
            const Bounds db = bbox(src.path);
            const double sw = std::max(1.0, sb.maxX - sb.minX), sh = std::max(1.0, sb.maxY - sb.minY);
            const double dw = std::max(1.0, db.maxX - db.minX), dh = std::max(1.0, db.maxY - db.minY);
            const double scale = std::min(sw / dw, sh / dh);
            const double scx = (sb.minX + sb.maxX) / 2, scy = (sb.minY + sb.maxY) / 2;
            const double dcx = (db.minX + db.maxX) / 2, dcy = (db.minY + db.maxY) / 2;
            Shape out = src;
            mapPathInPlace(out.path, [&](const Point& p) {
                return Point{scx + (p.x - dcx) * scale, scy + (p.y - dcy) * scale};
            });
            out.style = s.style;
            out.gradient.reset();
            out.variableWidth.reset();
            s = std::move(out);
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
