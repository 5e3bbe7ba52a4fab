// Repeat: radial copies of the mark about the centre of the drawing view, a kaleidoscope.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "geometry/path_map.h"
#include "modules/affect/affect_modules.h"
#include "util/number_text.h"

namespace korvel {

namespace {

// The slider's top. A stored count beyond it can only come from code, and each copy multiplies the whole
// live output, so it is held here rather than allowed to exhaust memory.
constexpr double kMaxCopies = 16;
constexpr double kDefaultCount = 6;

}  // namespace

std::unique_ptr<AffectModule> createRepeat() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "repeat",
        .kind = ModuleKind::Affect,
        .name = "Repeat",
        .description = "Echo your mark in radial copies around the canvas centre.",
        .icon = R"(<circle cx="12" cy="12" r="2"/>)"
                R"(<path d="M12 3v5M12 16v5M3 12h5M16 12h5M5.6 5.6l3.5 3.5M14.9 14.9l3.5 3.5"/>)",
        .params = {ParamSpec::slider("count", "Copies", 1, kMaxCopies, 1, kDefaultCount)},
    };
    // Output grouped by copy, copy 0 first; copy k is turned clockwise on screen by k / count of a turn.
    m->affect = [](Shapes shapes, ModuleContext& ctx) {
        const double count = std::min(roundHalfUp(cfgNum(ctx.config, "count", kDefaultCount)), kMaxCopies);
        if (!(count > 1)) return shapes;  // also a count that is not a number
        const double cx = ctx.viewport.width / 2;
        const double cy = ctx.viewport.height / 2;
        const size_t n = shapes.size();
        const auto copies = static_cast<size_t>(count);
        // Copy 0 is the unrotated input, kept as it is rather than pushed through cos 0 and sin 0, whose
        // arithmetic could move a point by a rounding step. Reserved so the appends never move it.
        shapes.reserve(n * copies);
        for (size_t k = 1; k < copies; ++k) {
            const double theta = (static_cast<double>(k) / count) * (2 * std::numbers::pi);
            const double cosT = std::cos(theta);
            const double sinT = std::sin(theta);
            auto rotate = [cx, cy, cosT, sinT](const Point& p) {
                const double dx = p.x - cx;
                const double dy = p.y - cy;
                return Point{cx + dx * cosT - dy * sinT, cy + dx * sinT + dy * cosT};
            };
            for (size_t i = 0; i < n; ++i)
                shapes.push_back(withPath(shapes[i], mapPath(shapes[i].path, rotate)));
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
