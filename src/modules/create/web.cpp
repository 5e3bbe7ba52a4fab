// Web: the raw polyline of the stroke plus straight threads from every other point back to the point a
// few samples earlier.
#include <algorithm>
#include <memory>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"
#include "util/number_text.h"

namespace korvel {

namespace {

constexpr double kDefaultReach = 16;

}  // namespace

std::unique_ptr<CreateModule> createWeb() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "pull",
        .kind = ModuleKind::Create,
        .name = "Web",
        .description = "A web of threads back to where your mark has been.",
        .icon = R"(<path d="M4 20L20 4"/><path d="M4 13l9-9"/><path d="M11 20l9-9"/>)",
        .params = {ParamSpec::slider("reach", "Reach", 2, 60, 1, kDefaultReach)},
    };
    auto stroke = std::make_shared<FreehandStroke>(2);
    attachFreehandHooks(*m, stroke);
    m->getLiveShapes = [stroke](ModuleContext& ctx) {
        Shapes out;
        const std::vector<Point>& p = stroke->pts;
        const std::size_t n = p.size();
        if (n < 2) return out;
        // A reach that is not a positive number would send threads forward, past the last point: no threads.
        double reach = roundHalfUp(cfgNum(ctx.config, "reach", kDefaultReach));
        if (!(reach > 0)) reach = 0;

        PathData path;
        path.segments.reserve(n + n);
        path.segments.push_back(PathSegment::M(p[0]));
        for (std::size_t i = 1; i < n; ++i) path.segments.push_back(PathSegment::L(p[i]));
        for (std::size_t i = 0; i < n; i += 2) {
            // Worked out in doubles so a huge reach cannot overflow; while fewer than `reach` samples exist
            // the thread goes to the first point.
            const auto j = static_cast<std::size_t>(std::max(0.0, static_cast<double>(i) - reach));
            if (j == i) continue;
            path.segments.push_back(PathSegment::M(p[i]));
            path.segments.push_back(PathSegment::L(p[j]));
        }

        ShapeStyle style = strokedInk(ctx, 1);
        style.color.a = 0.7;
        out.push_back(ctx.newShape({.path = std::move(path), .style = style}));
        return out;
    };
    return m;
}

}  // namespace korvel
