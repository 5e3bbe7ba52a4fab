// Random: jitters every point of the mark by a random offset drawn from the context's generator.
#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"

namespace korvel {

namespace {

constexpr double kDefaultAmount = 10;

}  // namespace

std::unique_ptr<AffectModule> createRandom() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "random",
        .kind = ModuleKind::Affect,
        .name = "Random",
        .description = "Distort the mark by nudging every point at random.",
        .icon = R"(<path d="M2 13h4l2-6 3 11 3-13 2 10 2-2h4"/>)",
        .params = {ParamSpec::slider("amount", "Amount", 0, 40, 1, kDefaultAmount)},
        .chance = ChanceUse::always(),
    };
    // Two draws per point, x first, through the shapes in order and each path in segment order. Every
    // context of a stroke starts the same sequence, so an unchanged path jitters the same way in every
    // frame and is committed as last previewed.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const double amount = cfgNum(ctx.config, "amount", kDefaultAmount);
        if (!(amount > 0)) return shapes;
        Rng& rng = ctx.rng;
        for (Shape& s : shapes) {
            mapPathInPlace(s.path, [&rng, amount](const Point& p) {
                const double u = rng.next();
                const double v = rng.next();
                return Point{p.x + (u - 0.5) * 2 * amount, p.y + (v - 0.5) * 2 * amount};
            });
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
