#pragma once
// The drawing as an SVG document, written straight from the scene: the drawing's record in a metadata
// element (see writeSvgRecord), which viewers ignore and Korvel opens again as the same drawing, a
// background rectangle, then one path per committed shape, with linear gradients in one definitions line.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/scene.h"

namespace korvel {

// Lines joined by a line feed, no trailing line feed. Path data is rounded to hundredths; every other
// number is written unrounded in its shortest form.
std::string exportSvg(const Scene& scene);

// The same document handed to `sink` in pieces of about kSvgPiece bytes (whole elements, or whole lines of
// the record, each), so that a large drawing's document is never whole in memory.
inline constexpr std::size_t kSvgPiece = 1 << 20;
void writeSvg(const Scene& scene, const std::function<void(std::string_view)>& sink);

}  // namespace korvel
