/*
 * Converts the paint style enums to their keywords and back. Each name function has a fallback
 * word for values it does not list, while the parsers match the whole text exactly and leave any
 * default to the caller. A word added on one side needs its match on the other to keep the round
 * trip.
 */
#include "geometry/path_style.h"

namespace korvel {

std::string_view modeName(ShapeMode m) {
    return m == ShapeMode::Fill ? "fill" : "stroke";
}

std::string_view joinName(LineJoin j) {
    switch (j) {
        case LineJoin::Bevel:
            return "bevel";
        case LineJoin::Miter:
            return "miter";
        // Covers Round and any value outside the enum.
        default:
            return "round";
    }
}

std::string_view capName(LineCap c) {
    switch (c) {
        case LineCap::Butt:
            return "butt";
        case LineCap::Square:
            return "square";
        default:
            return "round";
    }
}

std::string_view fillRuleName(FillRule r) {
    return r == FillRule::EvenOdd ? "evenodd" : "nonzero";
}

// Matching is case-sensitive, so "Fill" or an empty text gives nullopt.
std::optional<ShapeMode> parseMode(std::string_view s) {
    if (s == "stroke") return ShapeMode::Stroke;
    if (s == "fill") return ShapeMode::Fill;
    return std::nullopt;
}

std::optional<LineJoin> parseJoin(std::string_view s) {
    if (s == "round") return LineJoin::Round;
    if (s == "bevel") return LineJoin::Bevel;
    if (s == "miter") return LineJoin::Miter;
    return std::nullopt;
}

std::optional<LineCap> parseCap(std::string_view s) {
    if (s == "butt") return LineCap::Butt;
    if (s == "round") return LineCap::Round;
    if (s == "square") return LineCap::Square;
    return std::nullopt;
}

std::optional<FillRule> parseFillRule(std::string_view s) {
    if (s == "nonzero") return FillRule::NonZero;
    if (s == "evenodd") return FillRule::EvenOdd;
    return std::nullopt;
}

}  // namespace korvel
