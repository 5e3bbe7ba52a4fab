#pragma once
// The size a glyph of a shape set may have. Every glyph is stored in the library's JSON and copied into
// the drawing once per stamp, so its size multiplies: a glyph holds at most MAX_GLYPH_SEGMENTS segments
// (the bound path data has on import, so an imported glyph is never changed by it). A glyph beyond it (a
// long captured stroke, or a set stored before the bound) is thinned to fit: more detail than that is not
// seen at the sizes Stamp draws (200 px at most, twice that with its scale jitter).

#include <cstddef>

#include "core/scene.h"
#include "library/svg_path.h"

namespace korvel {

inline constexpr std::size_t MAX_GLYPH_SEGMENTS = MAX_SEGMENTS;

// The path when it has at most `maxSegments` segments (at least 8). Otherwise its subpaths with every
// start and close kept and, of the segments between, every k-th one's end point as a line, always the last
// one's: the outline followed at a coarser step. A path of more subpaths than a third of the bound keeps
// only its first `maxSegments` segments.
PathData boundGlyphPath(const PathData& path, std::size_t maxSegments = MAX_GLYPH_SEGMENTS);

}  // namespace korvel
