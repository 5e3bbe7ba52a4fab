#pragma once
// Point maps over a path: transformPath and the affects. They visit the points segment by
// segment, inside a segment c then p (quadratic) or c1, c2, p (cubic), close segments kept, an unknown
// segment rejected. The map is a template argument rather than a std::function so the per-point call
// inlines: the symmetry affects run it over every copy of every live shape in every frame.

#include <utility>

#include "core/scene.h"

namespace korvel {

// A new path holding the mapped points; points a command does not use stay at the origin.
template <class Fn>
PathData mapPath(const PathData& path, Fn&& fn) {
    PathData out;
    out.segments.reserve(path.segments.size());
    for (const PathSegment& s : path.segments) {
        switch (s.t) {
            case SegmentType::M:
                out.segments.push_back(PathSegment::M(fn(s.p)));
                break;
            case SegmentType::L:
                out.segments.push_back(PathSegment::L(fn(s.p)));
                break;
            case SegmentType::Q: {
                // One statement per point: the call order decides which random value lands where.
                const Point c = fn(s.c());
                const Point p = fn(s.p);
                out.segments.push_back(PathSegment::Q(c, p));
                break;
            }
            case SegmentType::C: {
                const Point c1 = fn(s.c1);
                const Point c2 = fn(s.c2);
                const Point p = fn(s.p);
                out.segments.push_back(PathSegment::C(c1, c2, p));
                break;
            }
            case SegmentType::Z:
                out.segments.push_back(PathSegment::Z());
                break;
            default:
                throw UnknownSegmentError();
        }
    }
    return out;
}

// The same map written over a path the caller owns, with no new allocation. Leaves the path as mapPath
// would have built it.
template <class Fn>
void mapPathInPlace(PathData& path, Fn&& fn) {
    for (PathSegment& s : path.segments) {
        switch (s.t) {
            case SegmentType::M:
            case SegmentType::L:
                s.p = fn(s.p);
                s.c1 = s.c2 = Point{};
                break;
            case SegmentType::Q:
                s.c1 = fn(s.c1);
                s.p = fn(s.p);
                s.c2 = Point{};
                break;
            case SegmentType::C:
                s.c1 = fn(s.c1);
                s.c2 = fn(s.c2);
                s.p = fn(s.p);
                break;
            case SegmentType::Z:
                s = PathSegment::Z();
                break;
            default:
                throw UnknownSegmentError();
        }
    }
}

// A copy of `src` with its path replaced: style, id, meta, variable width and gradient carried as they are.
inline Shape withPath(const Shape& src, PathData path) {
    return Shape{src.id, std::move(path), src.style, src.variableWidth, src.gradient, src.meta};
}

}  // namespace korvel
