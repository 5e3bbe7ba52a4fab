// Ribbon: a filled calligraphic ribbon drawn with a nib held at a fixed angle.
#include <cmath>
#include <numbers>

#include "geometry/geometry.h"
#include "geometry/stroke_outline.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultAngle = 45;
constexpr double kDefaultWidth = 22;

}  // namespace

std::unique_ptr<CreateModule> createRibbon() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "ribbon",
        .kind = ModuleKind::Create,
        .name = "Ribbon",
        .description = "A calligraphic ribbon — thick and thin from a fixed nib angle.",
        .icon = R"(<path d="M4 20L20 4"/><path d="M4 16l4 4"/><path d="M16 4l4 4"/>)",
        .params = {ParamSpec::slider("angle", "Nib", 0, 180, 5, kDefaultAngle),
                   ParamSpec::slider("width", "Width", 4, 60, 1, kDefaultWidth)},
    };
    // The stroke is shared: the hooks attached below are given it to work on and the live-shape
    // lambda keeps its own shared_ptr, so it outlives this factory call.
    auto stroke = std::make_shared<FreehandStroke>(1.5);
    attachFreehandHooks(*m, stroke);
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        // Before the first point there is nothing to outline, so the result is an empty list, not
        // a shape with an empty path.
        if (stroke->pts.empty()) return out;
        // The slider is in degrees and the trigonometric functions take radians: 45 becomes pi/4,
        // which hands nibOutline the direction (0.707, 0.707).
        const double theta = cfgNum(ctx.config, "angle", kDefaultAngle) * std::numbers::pi / 180;
        const double width = cfgNum(ctx.config, "width", kDefaultWidth);
        out.push_back(ctx.newShape({.path = nibOutline(stroke->pts, std::cos(theta), std::sin(theta), width),
                                    .style = filledInk(ctx)}));
        return out;
    };
    return m;
}

}  // namespace korvel
