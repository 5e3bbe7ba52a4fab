// Smooth: relaxes open strokes into the midpoint smoothing of their anchors.
#include <algorithm>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"

namespace korvel {

namespace {

bool hasClose(const PathData& path) {
    return std::any_of(path.segments.begin(), path.segments.end(),
                       [](const PathSegment& s) { return s.t == SegmentType::Z; });
}

}  // namespace

std::unique_ptr<AffectModule> createSmooth() {
    auto m = std::make_unique<AffectModule>();
    m->manifest = {
        .id = "smooth",
        .kind = ModuleKind::Affect,
        .name = "Smooth",
        .description = "Relax open strokes into smoother curves.",
        .icon = R"(<path d="M18 5c-3-2-11-2-11 3s10 3 10 8-8 5-11 3"/>)",
    };
    m->affect = [](Shapes shapes, ModuleContext&) {
        for (Shape& s : shapes) {
            // Outlines of the variable-width pens and closed figures would lose their shape.
            if (s.style.mode == ShapeMode::Fill) continue;
            if (hasClose(s.path)) continue;
            // Every move's point becomes an ordinary anchor, so separate subpaths join into one curve.
            const std::vector<Point> anchors = pathAnchors(s.path);
            if (anchors.size() < 3) continue;
            s.path = buildSmoothPath(anchors);
        }
        return shapes;
    };
    return m;
}

}  // namespace korvel
