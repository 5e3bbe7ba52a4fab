// Median: each stroke is pulled toward the stroke drawn before it with this tool, point by relative point.
#include <algorithm>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"
#include "util/number_text.h"

namespace korvel {

namespace {

constexpr double kMinGap = 1.5;  // stroke points closer than this to the last kept one are dropped
constexpr double kDefaultBlend = 0.5;

struct MedianState {
    FreehandStroke stroke{kMinGap};
    std::vector<Point> control;  // the previous stroke as drawn; the only state that outlives a stroke
};

// Pairs point i of n with the control point at the same relative position (first with first, last with
// last, halves rounded upward) and moves it that fraction of the way there.
std::vector<Point> pulled(const std::vector<Point>& pts, const std::vector<Point>& control, double blend) {
    const double n = static_cast<double>(pts.size());
    const double m = static_cast<double>(control.size());
    std::vector<Point> out;
    out.reserve(pts.size());
    for (size_t i = 0; i < pts.size(); ++i) {
        const double ci = roundHalfUp(static_cast<double>(i) / std::max(1.0, n - 1) * (m - 1));
        const Point& c = control[std::min(static_cast<size_t>(ci), control.size() - 1)];
        const Point& p = pts[i];
        out.push_back({p.x + (c.x - p.x) * blend, p.y + (c.y - p.y) * blend});
    }
    return out;
}

}  // namespace

std::unique_ptr<CreateModule> createMedian() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "median",
        .kind = ModuleKind::Create,
        .name = "Median",
        .description = "Each stroke is pulled toward the shape of the stroke before it.",
        .icon = R"(<path opacity=".4" d="M3 12c3-6 6-6 9 0s6 6 9 0M3 12c3 6 6 6 9 0s6-6 9 0"/>)"
                R"(<path d="M3 12h18"/>)",
        .params = {ParamSpec::slider("blend", "Blend", 0, 1, 0.05, kDefaultBlend)},
    };
    auto st = std::make_shared<MedianState>();

    attachFreehandHooks(*m, std::shared_ptr<FreehandStroke>(st, &st->stroke));

    m->getLiveShapes = [st](ModuleContext& ctx) {
        Shapes out;
        const std::vector<Point>& pts = st->stroke.pts;
        if (pts.empty()) return out;
        const double blend = cfgNum(ctx.config, "blend", kDefaultBlend);
        PathData path =
            st->control.size() < 2 ? buildSmoothPath(pts) : buildSmoothPath(pulled(pts, st->control, blend));
        const ShapeStyle style = strokedInk(ctx, 2);
        out.push_back(ctx.newShape({.path = std::move(path), .style = style}));
        return out;
    };
    // The next target is the stroke as drawn, not as shown; a single click leaves the target alone.
    m->onCommit = [st](ModuleContext&) {
        if (st->stroke.pts.size() >= 2) st->control = st->stroke.pts;
        st->stroke.reset();
    };
    m->onReselect = [st] { st->control.clear(); };
    m->keepState = [st]() -> PlainHook { return [st, control = st->control] { st->control = control; }; };
    return m;
}

}  // namespace korvel
