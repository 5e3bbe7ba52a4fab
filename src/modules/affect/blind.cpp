// Blind: the canvas hides while a stroke is drawn and shows again, with the new mark, when the pen lifts.
// The affect only asks; the engine draws the blank frame.
#include <string>

#include "modules/affect/affect_modules.h"

namespace korvel {

std::unique_ptr<AffectModule> createBlind() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "blindness",
        .kind = ModuleKind::Affect,
        .name = "Blind",
        .description = "Draw blind — the canvas hides until you lift the pen, then reveals.",
        .icon = std::string(BLIND_ICON),
    };
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        ctx.requestBlind();
        return shapes;
    };
    return m;
}

}  // namespace korvel
