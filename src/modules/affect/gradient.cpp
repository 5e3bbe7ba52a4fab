// Gradient: lays a linear gradient from the first to the last swatch across each shape's own box.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"

namespace korvel {

namespace {

constexpr double kDefaultAngle = 90;

}  // namespace

std::unique_ptr<AffectModule> createGradient() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "gradient",
        .kind = ModuleKind::Affect,
        .name = "Gradient",
        .description = "Fill the mark with a gradient between your first and last swatch.",
        .icon = R"(<rect x="4" y="4" width="16" height="16" rx="3"/>)"
                R"(<path d="M4 10h16M4 14h16" opacity="0.4"/>)",
        .params = {ParamSpec::slider("angle", "Angle", 0, 360, 5, kDefaultAngle)},
    };
    // The angle is measured from the positive x axis, clockwise on screen. The gradient spans the diameter
    // of the circle round the shape's loose box (at least 1 px in radius) along that direction, so every
    // copy made upstream is shaded across itself. The stops carry the swatches' own alpha; the shape's
    // colour stays but is no longer painted.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const double theta = cfgNum(ctx.config, "angle", kDefaultAngle) * std::numbers::pi / 180;
        const double dx = std::cos(theta);
        const double dy = std::sin(theta);
        const std::vector<RGBA>& swatches = ctx.palette.colors;
        const RGBA first = swatches.empty() ? ctx.ink : swatches.front();
        const RGBA last = swatches.empty() ? ctx.ink : swatches.back();
        for (Shape& s : shapes) {
            const Bounds b = bbox(s.path);
            const double cx = (b.minX + b.maxX) / 2;
            const double cy = (b.minY + b.maxY) / 2;
            const double r = std::max(1.0, std::hypot(b.maxX - b.minX, b.maxY - b.minY) / 2);
            s.gradient =
                GradientSpec{{cx - dx * r, cy - dy * r}, {cx + dx * r, cy + dy * r}, {{0, first}, {1, last}}};
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
