// Inverse: inverted controls. The mark is drawn by moving the mouse with no button held, and the click
// that follows sets it. The tool has no pointer hooks: pressing, dragging and releasing add nothing.
#include <vector>

#include "geometry/geometry.h"
#include "modules/create/create_modules.h"
#include "modules/create/freehand_stroke.h"

namespace korvel {

namespace {

constexpr double kMinGap = 2;       // hover points closer than this to the last kept one are dropped
constexpr size_t kMaxPoints = 800;  // the trail stops growing here; the mark keeps what it has
constexpr double kDefaultWeight = 2;

}  // namespace

std::unique_ptr<CreateModule> createInverse() {
    auto m = std::make_unique<CreateModule>();
    m->manifest = {
        .id = "inverse",
        .kind = ModuleKind::Create,
        .name = "Inverse",
        .description =
            "Inverted controls — draw by moving the mouse with no button, then click to set it. "
            "(Pointer/mouse only.)",
        .hint = "Inverse: move the mouse without pressing to draw, then click to set the mark (mouse only)",
        .icon = R"(<path d="M6 3v14l3.8-3.4 2.6 5.6 2.2-1-2.6-5.5H18z"/>)",
        .params = {ParamSpec::slider("weight", "Weight", 0.5, 24, 0.5, kDefaultWeight)},
    };
    auto pts = std::make_shared<std::vector<Point>>();

    // The engine forwards hover only to a tool that has this hook, and pointer input reports it only for a
    // mouse with no button held and no stroke in progress.
    m->onHover = [pts](const InputSample& s, ModuleContext&) {
        if (pts->size() >= kMaxPoints) return;
        const Point p{s.x, s.y};
        if (!pts->empty() && distance(pts->back(), p) < kMinGap) return;
        pts->push_back(p);
    };
    m->getLiveShapes = [pts](ModuleContext& ctx) {
        Shapes out;
        if (pts->size() < 2) return out;
        const ShapeStyle style = strokedInk(ctx, cfgNum(ctx.config, "weight", kDefaultWeight));
        out.push_back(ctx.newShape({.path = buildSmoothPath(*pts), .style = style}));
        return out;
    };
    // After a click the next mark starts from the next hover movement; a trail left from an earlier use of
    // the tool is dropped when it is chosen again.
    m->onCommit = [pts](ModuleContext&) { pts->clear(); };
    m->onClear = [pts] { pts->clear(); };
    m->onReselect = [pts] { pts->clear(); };
    // The trail is the mark: it is gathered before the click that sets it.
    m->keepState = [pts]() -> PlainHook { return [pts, trail = *pts] { *pts = trail; }; };
    return m;
}

}  // namespace korvel
