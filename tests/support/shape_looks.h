#pragma once
// What shapes look like, without their identity and bookkeeping: every frame and every commit gives its
// shapes fresh ids and metadata, so two showings of the same marks compare equal only through this.

#include <optional>
#include <vector>

#include "core/scene.h"

namespace korvel::testing {

struct Look {
    PathData path;
    ShapeStyle style;
    std::optional<VariableWidth> variableWidth;
    std::optional<GradientSpec> gradient;
    friend bool operator==(const Look&, const Look&) = default;
};

inline std::vector<Look> looks(const std::vector<Shape>& shapes) {
    std::vector<Look> out;
    for (const Shape& s : shapes) out.push_back({s.path, s.style, s.variableWidth, s.gradient});
    return out;
}

}  // namespace korvel::testing
