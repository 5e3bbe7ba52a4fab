// Mic: a filled stroke whose width at each point is the microphone's volume at the moment that point was
// drawn. Without audio (the microphone off, refused or still starting) it draws at the Min width.

#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultMin = 1;
constexpr double kDefaultMax = 48;

double volumeOf(const ModuleContext& ctx) {
    return ctx.audio ? ctx.audio->volume : 0;
}

}  // namespace

std::unique_ptr<CreateModule> createMic() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "mic",
        .kind = ModuleKind::Create,
        .name = "Mic",
        .description = "Shout at the canvas — your voice sets the line weight.",
        .icon = R"(<rect x="9" y="3" width="6" height="11" rx="3"/><path d="M5 11a7 7 0 0 0 14 0"/>)"
                R"(<path d="M12 18v3"/>)",
        .params = {ParamSpec::slider("min", "Min", 0.5, 20, 0.5, kDefaultMin),
                   ParamSpec::slider("max", "Max", 4, 90, 1, kDefaultMax)},
        .capabilities = {Capability::Audio},
    };
    // Each kept point keeps the volume of its moment: holding still while shouting adds nothing, and the
    // stroke keeps the widths it was drawn with.
    auto stroke = std::make_shared<FreehandStroke>(1.2);
    attachFreehandHooks(*m, stroke,
                        [](const InputSample&, const ModuleContext& ctx) { return volumeOf(ctx); });
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        return rangedWidthStroke(ctx, *stroke, cfgNum(ctx.config, "min", kDefaultMin),
                                 cfgNum(ctx.config, "max", kDefaultMax));
    };
    return m;
}

}  // namespace korvel
