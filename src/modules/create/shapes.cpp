// Shapes: the plain smoothed freehand line.
#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultLineWidth = 2;

}  // namespace

std::unique_ptr<CreateModule> createShapes() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "shapes",
        .kind = ModuleKind::Create,
        .name = "Shapes",
        .description = "Freehand drawing — the plain, essential mark.",
        .icon = R"(<path d="M3 19c2-1 3-4 5-4s2 3 4 2 2-6 4-8 3-2 5-4"/>)",
        .params = {ParamSpec::slider("lineWidth", "Weight", 0.5, 24, 0.5, kDefaultLineWidth)},
    };
    auto stroke = std::make_shared<FreehandStroke>(1.2);
    attachFreehandHooks(*m, stroke);
    // The path is rebuilt from the shared points on each call, and the lambda's shared_ptr copy
    // keeps them alive after the factory returns. No points means no shape.
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        if (stroke->pts.empty()) return out;
        // The weight is looked up on each call, so moving the slider restyles the whole live
        // stroke, not just what is drawn next. The slider's default and the fallback here share
        // one constant and cannot drift apart.
        const ShapeStyle style = strokedInk(ctx, cfgNum(ctx.config, "lineWidth", kDefaultLineWidth));
        out.push_back(ctx.newShape({.path = buildSmoothPath(stroke->pts), .style = style}));
        return out;
    };
    return m;
}

}  // namespace korvel
