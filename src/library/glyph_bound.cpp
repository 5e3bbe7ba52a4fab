/*
 * Thins an overlong path in one pass over its segments, or cuts it short when starts and closes
 * alone take more than a third of the bound.
 */
#include "library/glyph_bound.h"

#include <algorithm>

namespace korvel {

PathData boundGlyphPath(const PathData& path, std::size_t maxSegments) {
    const std::size_t total = path.segments.size();
    if (total <= maxSegments) return path;
    const std::span<const SegmentType> tags = path.segments.tags();
    const std::size_t markers = static_cast<std::size_t>(std::count_if(
        tags.begin(), tags.end(), [](SegmentType t) { return t == SegmentType::M || t == SegmentType::Z; }));
    PathData out;
    if (markers * 3 > maxSegments) {
        out.segments.append(path.segments.begin(), path.segments.at(maxSegments));
        return out;
    }
    // Each subpath keeps at most draws/step + 1 of its segments: the sum stays within the bound.
    const std::size_t budget = maxSegments - 2 * markers;
    const std::size_t draws = total - markers;
    // For a bound of 12 and a path of M, 20 drawing segments and Z, the budget is 8 and the step
    // 3: every third segment and the 20th stay, 9 segments in all with M and Z.
    const std::size_t step = std::max<std::size_t>(2, (draws + budget - 1) / budget);
    out.segments.reserve(maxSegments);
    std::size_t run = 0;  // drawing segments since the last start or close
    for (std::size_t i = 0; i < total; ++i) {
        const SegmentType t = tags[i];
        if (t == SegmentType::M || t == SegmentType::Z) {
            out.segments.push_back(path.segments[i]);
            run = 0;
            continue;
        }
        ++run;
        const bool lastOfRun =
            i + 1 == total || tags[i + 1] == SegmentType::M || tags[i + 1] == SegmentType::Z;
        // A curve loses its control points here and becomes a straight line to its end.
        if (run % step == 0 || lastOfRun) out.segments.push_back(PathSegment::L(path.segments[i].p));
    }
    return out;
}

}  // namespace korvel
