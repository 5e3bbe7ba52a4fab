#pragma once
// Path data as SVG text: absolute commands, one space between tokens, numbers rounded to hundredths
// (halves up) and never in exponent form (a value that is not finite is written as 0).

#include "geometry/path_data.h"

namespace korvel {

class TextBuffer;

// Appends the path's data to `out`.
void writeSvgD(TextBuffer& out, const PathData& path);

}  // namespace korvel
