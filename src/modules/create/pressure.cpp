// Pressure: a filled outline whose width follows pen pressure (with a mouse, the pressure derived from
// its speed).

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultMin = 1;
constexpr double kDefaultMax = 30;

}  // namespace

std::unique_ptr<CreateModule> createPressure() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "pressure",
        .kind = ModuleKind::Create,
        .name = "Pressure",
        .description = "Line weight follows stylus pressure. Best with a pen; mouse uses speed.",
        .icon = R"(<path d="M15 3l4 4-9 9-4 1 1-4z"/><path d="M3 21h7"/><path d="M17 1l2 2"/>)",
        .params = {ParamSpec::slider("min", "Min", 0.5, 20, 0.5, kDefaultMin),
                   ParamSpec::slider("max", "Max", 2, 70, 1, kDefaultMax)},
        .capabilities = {Capability::Pressure, Capability::Tilt},
    };
    auto stroke = std::make_shared<FreehandStroke>(1.2);
    attachFreehandHooks(*m, stroke, [](const InputSample& s, const ModuleContext&) { return s.pressure; });
    // Min above Max is kept as given: the mapping inverts and light pressure draws thicker.
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        return rangedWidthStroke(ctx, *stroke, cfgNum(ctx.config, "min", kDefaultMin),
                                 cfgNum(ctx.config, "max", kDefaultMax));
    };
    return m;
}

}  // namespace korvel
