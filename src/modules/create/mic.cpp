// Mic: a filled stroke whose width at each point is the microphone's volume at the moment that point was
// drawn. Without audio (the microphone off, refused or still starting) it draws at the Min width.
#include <algorithm>

#include "core/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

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
        .params = {ParamSpec::slider("min", "Min", 0.5, 20, 0.5, 1),
                   ParamSpec::slider("max", "Max", 4, 90, 1, 48)},
        .capabilities = {Capability::Audio},
    };
    // Each kept point keeps the volume of its moment: holding still while shouting adds nothing, and the
    // stroke keeps the widths it was drawn with.
    auto stroke = std::make_shared<FreehandStroke>(1.2);
    m->onPointerDown = [stroke](const InputSample& s, ModuleContext& ctx) {
        stroke->begin(s, volumeOf(ctx));
    };
    m->onPointerMove = [stroke](const InputSample& s, ModuleContext& ctx) {
        stroke->extend(s, volumeOf(ctx));
    };
    m->onPointerUp = [stroke](const InputSample&, ModuleContext&) { stroke->end(); };
    m->onCommit = [stroke](ModuleContext&) { stroke->reset(); };
    m->onClear = [stroke] { stroke->reset(); };
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        if (stroke->pts.empty()) return out;
        const double lo = cfgNum(ctx.config, "min", 1);
        const double hi = cfgNum(ctx.config, "max", 48);
        std::vector<double> widths;
        widths.reserve(stroke->values.size());
        for (double v : stroke->values) widths.push_back(lo + std::clamp(v, 0.0, 1.0) * (hi - lo));
        out.push_back(variableWidthShape(ctx, stroke->pts, std::move(widths)));
        return out;
    };
    return m;
}

}  // namespace korvel
