// Scrawl: the smoothed stroke drawn three times, once as drawn and twice jittered, like a quick pencil
// sketch.
#include <memory>

#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kDefaultMess = 3;

}  // namespace

std::unique_ptr<CreateModule> createScrawl() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "scrawl",
        .kind = ModuleKind::Create,
        .name = "Scrawl",
        .description = "Loose, sketchy lines drawn in several jittered passes.",
        .icon = R"(<path d="M3 9c3-3 6-3 9 0s6 3 9 0"/><path d="M3 15c3-3 6-3 9 0s6 3 9 0"/>)",
        .params = {ParamSpec::slider("mess", "Mess", 0, 12, 0.5, kDefaultMess)},
        .chance = ChanceUse::always(),
    };
    auto stroke = std::make_shared<FreehandStroke>(1.5);
    attachFreehandHooks(*m, stroke);
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        if (stroke->pts.empty()) return out;
        const double mess = cfgNum(ctx.config, "mess", kDefaultMess);
        auto pass = [&ctx](PathData path, double lineWidth, double alpha) {
            ShapeStyle style = strokedInk(ctx, lineWidth);
            style.color.a = alpha;
            return ctx.newShape({.path = std::move(path), .style = style});
        };
        // Every anchor and control point moves by its own offset, uniform in [-mess, mess) on each axis.
        // The numbers are drawn point by point in path order, x before y, all of the first jittered pass
        // before the second: the first pass keeps its offsets as the stroke grows, the second shimmers.
        auto jitter = [&ctx, mess](const Point& q) {
            const double dx = (ctx.rng.next() - 0.5) * 2 * mess;
            const double dy = (ctx.rng.next() - 0.5) * 2 * mess;
            return Point{q.x + dx, q.y + dy};
        };
        PathData base = buildSmoothPath(stroke->pts);
        PathData first = mapPath(base, jitter);
        PathData second = mapPath(base, jitter);
        out.reserve(3);
        out.push_back(pass(std::move(base), 1.2, 0.9));
        out.push_back(pass(std::move(first), 0.8, 0.5));
        out.push_back(pass(std::move(second), 0.8, 0.5));
        return out;
    };
    return m;
}

}  // namespace korvel
