// X: a line that walks away from the press point, every step a quarter turn from the pointer's motion
// and as long as the recent mean speed allows, so fast scribbles throw out wild angular forms.
#include <algorithm>
#include <cmath>
#include <deque>
#include <numbers>
#include <optional>
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kMinStep = 1.5;     // pointer steps shorter than this add nothing
constexpr size_t kSpeedWindow = 10;  // speeds averaged into each step
constexpr double kDefaultDistance = 50;

struct Move {
    double angle;
    double speed;
};

struct XState {
    Point start;
    std::vector<Move> moves;
    std::optional<Point> lastCursor;
    std::deque<double> speeds;
    bool drawing = false;

    void reset() {
        moves.clear();
        speeds.clear();
        lastCursor.reset();
    }
};

}  // namespace

std::unique_ptr<CreateModule> createX() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "xshapes",
        .kind = ModuleKind::Create,
        .name = "X",
        .description = "Wild marks that veer perpendicular to your motion, scaled by speed.",
        .icon = R"(<path d="M5 5l14 14M19 5L5 19"/>)",
        .params = {ParamSpec::slider("distance", "Distance", 0, 100, 1, kDefaultDistance)},
    };
    auto st = std::make_shared<XState>();

    m->onPointerDown = [st](const InputSample& s, ModuleContext&) {
        st->start = {s.x, s.y};
        st->lastCursor = st->start;
        st->moves.clear();
        st->speeds.clear();
        st->drawing = true;
    };
    m->onPointerMove = [st](const InputSample& s, ModuleContext&) {
        if (!st->drawing) return;
        const Point p{s.x, s.y};
        if (!st->lastCursor) {
            st->lastCursor = p;
            return;
        }
        const double dx = p.x - st->lastCursor->x;
        const double dy = p.y - st->lastCursor->y;
        // The reference follows the pointer even when a step is dropped, so creeping adds nothing.
        if (distance(*st->lastCursor, p) < kMinStep) {
            st->lastCursor = p;
            return;
        }
        st->speeds.push_back(s.speed);
        if (st->speeds.size() > kSpeedWindow) st->speeds.pop_front();
        double sum = 0;
        for (double v : st->speeds) sum += v;
        const double avg = sum / static_cast<double>(st->speeds.size());
        st->moves.push_back({std::atan2(dy, dx) - std::numbers::pi / 2, avg});
        st->lastCursor = p;
    };
    m->onPointerUp = [st](const InputSample&, ModuleContext&) { st->drawing = false; };
    m->onCommit = [st](ModuleContext&) { st->reset(); };
    m->onClear = [st] { st->reset(); };

    m->getLiveShapes = [st](ModuleContext& ctx) {
        Shapes out;
        if (st->moves.empty()) return out;
        const double multiplier = cfgNum(ctx.config, "distance", kDefaultDistance) / 2;
        PathData path;
        path.segments.reserve(st->moves.size() + 1);
        path.segments.push_back(PathSegment::M(st->start));
        Point p = st->start;
        for (size_t i = 0; i < st->moves.size(); ++i) {
            const Move& mv = st->moves[i];
            // The steps grow by 1% each and stop growing at twice their length, from step 100 on.
            const double growth = std::min(2.0, 1 + 0.01 * static_cast<double>(i));
            const double d = mv.speed * multiplier * growth;
            p = {p.x + std::cos(mv.angle) * d, p.y + std::sin(mv.angle) * d};
            path.segments.push_back(PathSegment::L(p));
        }
        const ShapeStyle style = strokedInk(ctx, 1.5);
        out.push_back(ctx.newShape({.path = std::move(path), .style = style}));
        return out;
    };
    return m;
}

}  // namespace korvel
