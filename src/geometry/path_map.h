#pragma once
// Point maps over a path, for the tools, the affects and the importer. They call the map once per point,
// segment by segment, inside a segment c then p (quadratic) or c1, c2, p (cubic); the commands stay as
// they are. The map is a template argument rather than a std::function so the per-point call inlines: the
// symmetry affects run it over every copy of every live shape in every frame.

#include <utility>

#include "geometry/path_data.h"

namespace korvel {

// The same map written over a path the caller owns, with no new allocation.
template <class Fn>
void mapPathInPlace(PathData& path, Fn&& fn) {
    for (Point& p : path.segments.points()) p = fn(p);
}

// A new path holding the mapped points.
template <class Fn>
PathData mapPath(const PathData& path, Fn&& fn) {
    PathData out = path;
    mapPathInPlace(out, std::forward<Fn>(fn));
    return out;
}

}  // namespace korvel
