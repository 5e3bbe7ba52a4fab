// Expand: the live mark swells about its own centre with the loudness of the microphone. Without audio it
// passes marks through.
#include <algorithm>

#include "geometry/geometry.h"
#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"

namespace korvel {

namespace {

// Serves as both the slider's starting value and the fallback when the setting is read, so the two
// agree.
constexpr double kDefaultAmount = 1.6;

}  // namespace

std::unique_ptr<AffectModule> createExpand() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "micexpand",
        .kind = ModuleKind::Affect,
        .name = "Expand",
        .description = "Your voice swells the live mark outward as you draw.",
        .icon = R"(<circle cx="12" cy="12" r="3"/><path d="M12 2v4"/><path d="M12 18v4"/><path d="M2 12h4"/>)"
                R"(<path d="M18 12h4"/>)",
        .params = {ParamSpec::slider("amount", "Amount", 0, 4, 0.1, kDefaultAmount)},
        .capabilities = {Capability::Audio},
    };
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const double amount = cfgNum(ctx.config, "amount", kDefaultAmount);
        const double volume = ctx.audio ? ctx.audio->volume : 0;
        // At volume 0.5 and amount 1.6 the scale is 1.8, so a point 10 px from the centre lands 18
        // px from it.
        const double scale = 1 + volume * amount;
        // Silence, missing audio and a zero amount all give exactly 1.
        if (scale == 1) return shapes;
        // The centre is worked out per shape, so copies made upstream swell in place instead of
        // drifting apart.
        for (Shape& s : shapes) {
            double cx = 0, cy = 0;
            const std::vector<Point> anchors = pathAnchors(s.path);
            for (const Point& a : anchors) {
                cx += a.x;
                cy += a.y;
            }
            // At least 1, so a path with no anchors does not divide zero by zero.
            const double n = std::max<double>(1, static_cast<double>(anchors.size()));
            cx /= n;
            cy /= n;
            // Control points scale with the anchors, which keeps curves in proportion; the line
            // width stays.
            mapPathInPlace(s.path, [&](const Point& p) {
                return Point{cx + (p.x - cx) * scale, cy + (p.y - cy) * scale};
            });
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
