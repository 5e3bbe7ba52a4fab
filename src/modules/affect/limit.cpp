// Limit: snaps every point of the mark, control points included, to a square grid.
#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"
#include "util/number_text.h"

namespace korvel {

namespace {

constexpr double kDefaultGrid = 16;

}  // namespace

std::unique_ptr<AffectModule> createLimit() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "limit",
        .kind = ModuleKind::Affect,
        .name = "Limit",
        .description = "Snap every point to a grid — your mark goes blocky.",
        .icon = R"(<path d="M9 4v16M15 4v16M4 9h16M4 15h16"/>)",
        .params = {ParamSpec::slider("grid", "Grid", 2, 80, 1, kDefaultGrid)},
    };
    // Grid lines lie on multiples of the step from the view's top-left corner; a point half-way between
    // two lines goes to the one further right or further down.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const double step = cfgNum(ctx.config, "grid", kDefaultGrid);
        if (!(step > 0)) return shapes;
        for (Shape& s : shapes) {
            mapPathInPlace(s.path, [step](const Point& p) {
                return Point{roundHalfUp(p.x / step) * step, roundHalfUp(p.y / step) * step};
            });
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
