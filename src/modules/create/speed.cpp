// Speed: a filled outline whose width falls as the pointer moves faster.
#include <algorithm>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultMax = 26;

// Width falls linearly with speed until 2.2, then rests on a floor of 0.8 so the line never
// vanishes. With maxWidth 26, speed 0 gives 26, 1.1 gives 13, and 2.2 or more gives 0.8. The clamp
// also stops a negative speed from exceeding the maximum.
double widthFor(double speed, double maxWidth) {
    const double t = std::clamp(1 - speed / 2.2, 0.0, 1.0);
    return std::max(0.8, maxWidth * t);
}

}  // namespace

std::unique_ptr<CreateModule> createSpeed() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "speed",
        .kind = ModuleKind::Create,
        .name = "Speed",
        .description = "Line weight follows your speed — fast is thin, slow is thick.",
        .icon = R"(<path d="M2 15h4c3 0 4-7 8-7s4 6 8 6"/>)",
        .params = {ParamSpec::slider("max", "Max", 2, 60, 1, kDefaultMax)},
    };
    auto stroke = std::make_shared<FreehandStroke>(1.5);
    attachFreehandHooks(*m, stroke, [](const InputSample& s, const ModuleContext&) { return s.speed; });
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        if (stroke->pts.empty()) return out;
        const double maxWidth = cfgNum(ctx.config, "max", kDefaultMax);
        std::vector<double> widths;
        widths.reserve(stroke->values.size());
        // One width per stored value, in the same order. Widths are derived here and not stored,
        // so a change of Max reshapes the entire live stroke.
        for (double v : stroke->values) widths.push_back(widthFor(v, maxWidth));
        out.push_back(variableWidthShape(ctx, *stroke, std::move(widths)));
        return out;
    };
    return m;
}

}  // namespace korvel
