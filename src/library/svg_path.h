#pragma once
// SVG path data and point lists read into the program's own paths (M, L, Q, C and Z only): the compact
// number syntax of SVG, the shorthand commands made explicit, elliptical arcs as cubic curves. The text
// comes from files of any origin, so a path is bounded in length and any malformed number fails it whole.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"

namespace korvel {

inline constexpr std::size_t MAX_SEGMENTS = 4000;

inline constexpr std::string_view INVALID_NUMBER_MESSAGE = "Invalid SVG path number";
inline constexpr std::string_view INVALID_FLAG_MESSAGE = "Invalid SVG arc flag";
inline constexpr std::string_view TOO_COMPLEX_MESSAGE = "SVG path too complex";
inline constexpr std::string_view INVALID_SVG_MESSAGE = "Invalid SVG";

// A failure to read an SVG file; the message is shown to the user as it stands.
struct SvgImportError : std::runtime_error {
    explicit SvgImportError(std::string_view message) : std::runtime_error(std::string(message)) {}
};

// A cursor over the numbers of one text. Separators are space, tab, line feed, carriage return and comma.
class NumberReader {
  public:
    explicit NumberReader(std::string_view text) : text_(text) {}
    // Skips separators; true when anything remains.
    bool hasMore();
    // The next number; raises INVALID_NUMBER_MESSAGE when none can be read there, or when it is not finite.
    double readNumber();

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// The numbers of a `points` attribute in pairs; an odd trailing number is dropped.
std::vector<Point> parsePointList(std::string_view text);

// The path of a `d` attribute. Raises SvgImportError with INVALID_NUMBER_MESSAGE, INVALID_FLAG_MESSAGE or
// TOO_COMPLEX_MESSAGE (more than MAX_SEGMENTS segments); a path whose points are not all finite is refused
// as an invalid number.
PathData parsePathD(std::string_view d);

}  // namespace korvel
