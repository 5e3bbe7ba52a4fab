#pragma once
// A path handed to a draw context as one new path.

#include "geometry/path_data.h"
#include "platform/draw_context.h"

namespace korvel {

// beginPath, then the segments as path calls; neither strokes nor fills.
inline void applyPathToCtx(const PathData& path, DrawContext& ctx) {
    ctx.beginPath();
    ctx.addPath(path.segments);
}

}  // namespace korvel
