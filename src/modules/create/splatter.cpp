// Splatter: a spray of small filled dots scattered round each kept point of the stroke.
#include <cmath>
#include <memory>
#include <numbers>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"
#include "util/number_text.h"

namespace korvel {

namespace {

constexpr double kDefaultSpread = 26;
constexpr double kDefaultDensity = 3;

}  // namespace

std::unique_ptr<CreateModule> createSplatter() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "splatter",
        .kind = ModuleKind::Create,
        .name = "Splatter",
        .description = "A spray of dots scattered around your cursor.",
        .icon = R"(<g fill="currentColor" stroke="none"><circle cx="12" cy="12" r="3"/>)"
                R"(<circle cx="5" cy="6" r="1.5"/><circle cx="19" cy="5" r="1.5"/>)"
                R"(<circle cx="6" cy="19" r="1.5"/><circle cx="18" cy="18" r="1.5"/></g>)",
        .params = {ParamSpec::slider("spread", "Spread", 4, 80, 1, kDefaultSpread),
                   ParamSpec::slider("density", "Density", 1, 8, 1, kDefaultDensity)},
        .chance = ChanceUse::always(),
    };
    auto stroke = std::make_shared<FreehandStroke>(4);
    attachFreehandHooks(*m, stroke);
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        if (stroke->pts.empty()) return out;
        const double spread = cfgNum(ctx.config, "spread", kDefaultSpread);
        const double density = roundHalfUp(cfgNum(ctx.config, "density", kDefaultDensity));

        // The generator restarts every frame and points are only appended, so dots already shown stay put.
        // All circles turn the same way, so overlapping dots merge under nonzero filling.
        PathData path;
        for (const Point& p : stroke->pts) {
            for (double d = 0; d < density; ++d) {
                const double angle = ctx.rng.next() * 2 * std::numbers::pi;
                const double rho = std::sqrt(ctx.rng.next()) * spread;  // uniform over the disc
                const double radius = 0.6 + ctx.rng.next() * 2.6;
                const PathData dot =
                    circlePath({p.x + rho * std::cos(angle), p.y + rho * std::sin(angle)}, radius);
                path.segments.append(dot.segments.begin(), dot.segments.end());
            }
        }
        out.push_back(ctx.newShape({.path = std::move(path), .style = filledInk(ctx)}));
        return out;
    };
    return m;
}

}  // namespace korvel
