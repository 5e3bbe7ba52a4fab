// Detach: the mark trails a fixed distance behind the pointer, along the direction of travel. A straight
// stroke comes out shifted back; where the stroke turns, the trailing points swing outward.
#include <cmath>
#include <vector>

#include "core/geometry.h"
#include "modules/create/create_modules.h"

namespace korvel {

namespace {

constexpr double kMinGap = 2;  // stroke points closer than this to the last kept one are dropped
constexpr double kDefaultDistance = 100;

struct DetachState {
    std::vector<Point> pts;
    std::vector<double> angles;  // direction of travel into each point; same length as pts
    bool drawing = false;

    void reset() {
        pts.clear();
        angles.clear();
    }
};

}  // namespace

std::unique_ptr<CreateModule> createDetachShapes() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "detach",
        .kind = ModuleKind::Create,
        .name = "Detach",
        .description = "The mark trails behind your cursor, detached along the direction of travel.",
        .icon = R"(<path d="M20 9H9c-3 0-5 2-5 5v6M16 5l4 4-4 4"/>)",
        .params = {ParamSpec::slider("distance", "Distance", 0, 300, 1, kDefaultDistance)},
    };
    auto st = std::make_shared<DetachState>();

    m->onPointerDown = [st](const InputSample& s, ModuleContext&) {
        st->pts.assign(1, Point{s.x, s.y});
        st->angles.assign(1, 0.0);
        st->drawing = true;
    };
    m->onPointerMove = [st](const InputSample& s, ModuleContext&) {
        if (!st->drawing) return;
        const Point p{s.x, s.y};
        if (st->pts.empty()) {
            // The stroke was dropped mid-way (the drawing was cleared): start again from here.
            st->pts.push_back(p);
            st->angles.push_back(0);
            return;
        }
        const Point& last = st->pts.back();
        if (distance(last, p) < kMinGap) return;
        st->angles.push_back(std::atan2(p.y - last.y, p.x - last.x));
        st->pts.push_back(p);
    };
    m->onPointerUp = [st](const InputSample&, ModuleContext&) { st->drawing = false; };

    m->getLiveShapes = [st](ModuleContext& ctx) {
        Shapes out;
        if (st->pts.empty()) return out;
        const double dist = cfgNum(ctx.config, "distance", kDefaultDistance);
        std::vector<Point> trail;
        trail.reserve(st->pts.size());
        for (size_t i = 0; i < st->pts.size(); ++i) {
            // The first point has no direction of its own: it borrows the second point's.
            const double a = i > 0 ? st->angles[i] : st->angles.size() > 1 ? st->angles[1] : 0;
            trail.push_back({st->pts[i].x - std::cos(a) * dist, st->pts[i].y - std::sin(a) * dist});
        }
        ShapeStyle style = defaultStyle();
        style.color = ctx.ink;
        style.lineWidth = 2;
        out.push_back(ctx.newShape({.path = buildSmoothPath(trail), .style = style}));
        return out;
    };
    m->onCommit = [st](ModuleContext&) { st->reset(); };
    m->onClear = [st] { st->reset(); };
    return m;
}

}  // namespace korvel
