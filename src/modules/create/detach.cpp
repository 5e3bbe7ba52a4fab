// Detach: the mark trails a fixed distance behind the pointer, along the direction of travel. A straight
// stroke comes out shifted back; where the stroke turns, the trailing points swing outward.
#include <cmath>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kMinGap = 2;  // stroke points closer than this to the last kept one are dropped
constexpr double kDefaultDistance = 100;

}  // namespace

std::unique_ptr<CreateModule> createDetach() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "detach",
        .kind = ModuleKind::Create,
        .name = "Detach",
        .description = "The mark trails behind your cursor, detached along the direction of travel.",
        .icon = R"(<path d="M20 9H9c-3 0-5 2-5 5v6M16 5l4 4-4 4"/>)",
        .params = {ParamSpec::slider("distance", "Distance", 0, 300, 1, kDefaultDistance)},
    };
    auto stroke = std::make_shared<FreehandStroke>(kMinGap);
    attachFreehandHooks(*m, stroke);

    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        const std::vector<Point>& pts = stroke->pts;
        if (pts.empty()) return out;
        const double dist = cfgNum(ctx.config, "distance", kDefaultDistance);
        // The direction of travel into point i; the first point has none of its own and borrows the second's.
        auto heading = [&pts](size_t i) {
            if (i == 0) i = 1;
            if (i >= pts.size()) return 0.0;
            return std::atan2(pts[i].y - pts[i - 1].y, pts[i].x - pts[i - 1].x);
        };
        std::vector<Point> trail;
        trail.reserve(pts.size());
        for (size_t i = 0; i < pts.size(); ++i) {
            const double a = heading(i);
            trail.push_back({pts[i].x - std::cos(a) * dist, pts[i].y - std::sin(a) * dist});
        }
        const ShapeStyle style = strokedInk(ctx, 2);
        out.push_back(ctx.newShape({.path = buildSmoothPath(trail), .style = style}));
        return out;
    };
    return m;
}

}  // namespace korvel
