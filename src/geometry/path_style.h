#pragma once
// How a path is painted: stroked or filled, the line's joins and caps, the fill rule; and the canvas
// keyword texts of each.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel {

enum class ShapeMode : uint8_t { Stroke, Fill };
enum class LineJoin : uint8_t { Round, Bevel, Miter };
enum class LineCap : uint8_t { Butt, Round, Square };
enum class FillRule : uint8_t { NonZero, EvenOdd };

// Canvas keyword texts of the style enums, and their readers (nullopt for an unknown word).
std::string_view modeName(ShapeMode m);
std::string_view joinName(LineJoin j);
std::string_view capName(LineCap c);
std::string_view fillRuleName(FillRule r);
std::optional<ShapeMode> parseMode(std::string_view s);
std::optional<LineJoin> parseJoin(std::string_view s);
std::optional<LineCap> parseCap(std::string_view s);
std::optional<FillRule> parseFillRule(std::string_view s);

}  // namespace korvel
