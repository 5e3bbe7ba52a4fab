#pragma once
// The drawing as an SVG document, written straight from the scene: a background rectangle, then one path
// per committed shape, with linear gradients in one definitions line.

#include <string>

#include "core/scene.h"

namespace korvel {

// Lines joined by a line feed, no trailing line feed. Path data is rounded to hundredths; every other
// number is written unrounded in its shortest form.
std::string exportSvg(const Scene& scene);

}  // namespace korvel
