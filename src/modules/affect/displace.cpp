// Displace: warps the mark through a fixed sine field tied to the canvas.
#include <algorithm>
#include <cmath>

#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"

namespace korvel {

namespace {

constexpr double kDefaultAmount = 12;
constexpr double kDefaultScale = 16;

}  // namespace

std::unique_ptr<AffectModule> createDisplace() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "displace",
        .kind = ModuleKind::Affect,
        .name = "Displace",
        .description = "Warp the mark through a wavy displacement field.",
        .icon = R"(<path d="M3 9c3-3 6 3 9 0s6-3 9 0"/><path d="M3 15c3-3 6 3 9 0s6-3 9 0"/>)",
        .params = {ParamSpec::slider("amount", "Amount", 0, 40, 1, kDefaultAmount),
                   ParamSpec::slider("scale", "Scale", 2, 60, 1, kDefaultScale)},
    };
    // No randomness: the same place is always pushed the same way, whatever the stroke.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const double amount = cfgNum(ctx.config, "amount", kDefaultAmount);
        if (!(amount > 0)) return shapes;
        const double k = 1 / std::max(2.0, cfgNum(ctx.config, "scale", kDefaultScale));
        for (Shape& s : shapes) {
            // Both offsets come from the unmoved point.
            mapPathInPlace(s.path, [k, amount](const Point& p) {
                return Point{p.x + std::sin(p.y * k) * amount, p.y + std::sin(p.x * k) * amount};
            });
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
