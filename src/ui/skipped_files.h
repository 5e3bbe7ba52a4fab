#pragma once
// What the page tells about files it was given and did not take (a movie dropped on the window, a photo
// dropped on the shape sets' drop zone): never silence.

#include <string>
#include <string_view>
#include <vector>

namespace korvel {

inline constexpr std::string_view OPENS_WHAT = "Korvel opens SVG drawings and images";
inline constexpr std::string_view ONE_TRACE_IMAGE = "Korvel traces over one image at a time";
inline constexpr std::string_view SETS_FROM_SVG = "shape sets are made from SVG files";

// "Skipped movie.mp4: <why>", "Skipped a.mp4 and b.zip: …", "Skipped a.mp4, b.zip, c.txt and 2 more: …";
// empty when no file was skipped.
std::string skippedFilesText(const std::vector<std::string>& names, std::string_view why);

}  // namespace korvel
