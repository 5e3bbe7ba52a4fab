#pragma once
// The retained vector model of a drawing: colours, styles, shapes and the scene (over the paths of
// geometry/), with the colour helpers. Every type here is a value type: a copy copies every list and
// optional field with it and shares nothing with the original.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/path_data.h"
#include "geometry/path_style.h"

namespace korvel {

// Channels are numbers, not bytes: interpolated colours carry fractions and nothing here clamps.
struct RGBA {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
    friend bool operator==(const RGBA&, const RGBA&) = default;
};

inline constexpr RGBA BLACK{17, 17, 17, 1};
inline constexpr RGBA WHITE{255, 255, 255, 1};

struct ShapeStyle {
    ShapeMode mode = ShapeMode::Stroke;
    RGBA color = BLACK;
    double lineWidth = 2;
    LineJoin join = LineJoin::Round;
    LineCap cap = LineCap::Round;
    std::optional<FillRule> fillRule;  // absent means nonzero
    friend bool operator==(const ShapeStyle&, const ShapeStyle&) = default;
};

// How a variable-width outline was made; carried along. Painting reads only how many spine points it has,
// to cut a live outline across at them.
struct VariableWidth {
    std::vector<Point> spine;
    std::vector<double> width;
    friend bool operator==(const VariableWidth&, const VariableWidth&) = default;
};

struct GradientStop {
    double offset = 0;
    RGBA color;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A linear gradient in scene coordinates; with no stops it is ignored and the style colour paints.
struct GradientSpec {
    Point from;
    Point to;
    std::vector<GradientStop> stops;
    friend bool operator==(const GradientSpec&, const GradientSpec&) = default;
};

struct ShapeMeta {
    std::string module;
    double seq = -1;  // -1 while live; commit order once committed
    double t = 0;     // milliseconds since 1970
    friend bool operator==(const ShapeMeta&, const ShapeMeta&) = default;
};

struct Shape {
    std::string id;
    PathData path;
    ShapeStyle style;
    std::optional<VariableWidth> variableWidth;
    std::optional<GradientSpec> gradient;
    ShapeMeta meta;
    friend bool operator==(const Shape&, const Shape&) = default;
};

struct Scene {
    double width = 0;
    double height = 0;
    RGBA background = WHITE;
    std::vector<RGBA> palette;
    int activeInk = 0;
    std::vector<Shape> shapes;
};

// A copy of `src` with its path replaced: style, id, meta, variable width and gradient carried as they are.
inline Shape withPath(const Shape& src, PathData path) {
    return Shape{src.id, std::move(path), src.style, src.variableWidth, src.gradient, src.meta};
}

// ---- colour helpers ----
RGBA rgba(double r, double g, double b, double a = 1);
RGBA lerpRgba(const RGBA& a, const RGBA& b, double t);
// "rgba(r, g, b, a)": channels truncated toward zero, alpha in shortest round-trip form.
std::string cssColor(const RGBA& c);
RGBA parseColor(std::string_view hex);
std::string colorToHex(const RGBA& c);
RGBA hslToRgba(double h, double s, double l, double a = 1);

// ---- defaults ----
ShapeStyle defaultStyle();
Scene makeScene(double width, double height);

}  // namespace korvel
