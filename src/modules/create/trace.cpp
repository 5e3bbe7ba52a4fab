// Trace: a plain smoothed line for drawing over a reference image shown faintly beneath the drawing.
#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultLineWidth = 2;

}  // namespace

// Only the line is produced here. The reference image appears solely as a declared capability and
// never enters the shapes, so it cannot end up in the drawn result through this module.
std::unique_ptr<CreateModule> createTrace() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "trace",
        .kind = ModuleKind::Create,
        .name = "Trace",
        .description = "Trace over a reference image — drop an image, or load one from the menu.",
        .icon =
            R"(<rect x="3" y="4" width="18" height="16" rx="2"/>)"
            R"(<path d="M6 17l4-5 3 3 2-2 3 4" opacity="0.6"/><circle cx="16" cy="8.5" r="1.5" opacity="0.6"/>)",
        .params = {ParamSpec::slider("lineWidth", "Weight", 0.5, 24, 0.5, kDefaultLineWidth)},
        .capabilities = {Capability::Image},
    };
    auto stroke = std::make_shared<FreehandStroke>(1.2);
    attachFreehandHooks(*m, stroke);
    // Works from the shared stroke on each call, so the line is smoothed again as points arrive,
    // and an empty stroke yields no shape.
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        if (stroke->pts.empty()) return out;
        // Read on each call, so one weight applies to the whole live line. The constant serves as
        // both slider default and fallback, which keeps the two in step.
        const ShapeStyle style = strokedInk(ctx, cfgNum(ctx.config, "lineWidth", kDefaultLineWidth));
        out.push_back(ctx.newShape({.path = buildSmoothPath(stroke->pts), .style = style}));
        return out;
    };
    return m;
}

}  // namespace korvel
