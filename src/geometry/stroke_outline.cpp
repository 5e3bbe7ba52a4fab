#include "geometry/stroke_outline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>

#include "geometry/geometry.h"

namespace korvel {

namespace {

constexpr double kPi = std::numbers::pi;

double widthAt(const std::vector<double>& width, size_t i) {
    return i < width.size() ? width[i] : 1.0;
}

bool sameBits(double a, double b) {
    std::uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
bool sameBits(const Point& a, const Point& b) {
    return sameBits(a.x, b.x) && sameBits(a.y, b.y);
}

// The first position in [0, n) where a and b differ in their bits, or n.
template <class T>
std::size_t firstDifference(const T* a, const T* b, std::size_t n) {
    std::size_t i = 0;
    while (i < n && sameBits(a[i], b[i])) ++i;
    return i;
}

}  // namespace

void strokeEdges(const std::vector<Point>& spine, const std::vector<double>& width, size_t from,
                 std::vector<Point>& left, std::vector<Point>& right) {
    const size_t n = spine.size();
    left.resize(n);
    right.resize(n);
    // At spine point i, offset by half the width across the direction from the point before to the one after.
    for (size_t i = from; i < n; ++i) {
        const Point& prev = spine[i == 0 ? 0 : i - 1];
        const Point& next = spine[std::min(n - 1, i + 1)];
        double dx = next.x - prev.x;
        double dy = next.y - prev.y;
        const double len = std::sqrt(dx * dx + dy * dy);
        if (len == 0) {
            dx = 0;
            dy = 0;
        } else {
            dx /= len;
            dy /= len;
        }
        const double h = std::max(0.0, widthAt(width, i) / 2);
        const Point& s = spine[i];
        left[i] = {s.x - dy * h, s.y + dx * h};
        right[i] = {s.x + dy * h, s.y - dx * h};
    }
}

PathData outlineFromEdges(const std::vector<Point>& spine, const std::vector<double>& width,
                          std::span<const Point> left, std::span<const Point> right) {
    PathData out;
    const size_t n = spine.size();
    if (n < 2 || left.size() != n || right.size() != n) return out;

    // A round cap of radius r about c from `from` (half a turn), or a line to `to` when it is too small.
    PathSegment endCap[4], startCap[4];
    auto cap = [&](PathSegment(&arc)[4], const Point& c, double r, const Point& from,
                   const Point& to) -> size_t {
        if (r < 0.25) {
            arc[0] = PathSegment::L(to);
            return 1;
        }
        return arcToCubics(c.x, c.y, r, std::atan2(from.y - c.y, from.x - c.x), -kPi, arc);
    };
    const size_t endSteps =
        cap(endCap, spine[n - 1], std::max(0.0, widthAt(width, n - 1) / 2), left[n - 1], right[n - 1]);
    const size_t startSteps =
        cap(startCap, spine[0], std::max(0.0, widthAt(width, 0) / 2), right[0], left[0]);

    // The left edge forward, the end cap, the right edge backward, the start cap, and the close: the
    // commands first, then their points written in place (a live stroke's outline is remade every frame).
    static thread_local std::vector<SegmentType> tags;
    tags.assign(2 * n + endSteps + startSteps, SegmentType::L);
    tags[0] = SegmentType::M;
    for (size_t k = 0; k < endSteps; ++k) tags[n + k] = endCap[k].t;
    for (size_t k = 0; k < startSteps; ++k) tags[2 * n - 1 + endSteps + k] = startCap[k].t;
    tags.back() = SegmentType::Z;
    const std::span<Point> points = out.segments.appendRoom(tags);
    Point* p = std::copy(left.begin(), left.end(), points.data());
    auto capPoints = [&p](const PathSegment* arc, size_t steps) {
        for (size_t k = 0; k < steps; ++k) {
            if (arc[k].t == SegmentType::C) {
                *p++ = arc[k].c1;
                *p++ = arc[k].c2;
            }
            *p++ = arc[k].p;
        }
    };
    capPoints(endCap, endSteps);
    p = std::reverse_copy(right.begin(), right.end() - 1, p);
    capPoints(startCap, startSteps);
    return out;
}

PathData strokeOutline(const std::vector<Point>& spine, const std::vector<double>& width) {
    const size_t n = spine.size();
    if (n == 0) return {};
    if (n == 1) return circlePath(spine[0], std::max(0.5, widthAt(width, 0) / 2));
    static thread_local std::vector<Point> left, right;
    strokeEdges(spine, width, 0, left, right);
    return outlineFromEdges(spine, width, left, right);
}

PathData edgesToOutline(const std::vector<Point>& left, const std::vector<Point>& right) {
    // Walks left forward and right backward; each edge is read only within its own length, so edges of
    // unequal length still give a closed outline instead of reading past the shorter one.
    PathData out;
    if (left.empty() && right.empty()) return out;
    out.segments.reserve(left.size() + right.size() + 1);
    for (const Point& p : left) {
        out.segments.push_back(out.segments.empty() ? PathSegment::M(p) : PathSegment::L(p));
    }
    for (size_t i = right.size(); i-- > 0;) {
        out.segments.push_back(out.segments.empty() ? PathSegment::M(right[i]) : PathSegment::L(right[i]));
    }
    out.segments.push_back(PathSegment::Z());
    return out;
}

PathData nibOutline(const std::vector<Point>& pts, double dirX, double dirY, double len) {
    const double h = len / 2;
    const double ox = dirX * h;
    const double oy = dirY * h;
    std::vector<Point> left, right;
    left.reserve(pts.size());
    right.reserve(pts.size());
    for (const Point& p : pts) {
        left.push_back({p.x + ox, p.y + oy});
        right.push_back({p.x - ox, p.y - oy});
    }
    return edgesToOutline(left, right);
}

PathData StrokeOutliner::outline(const std::vector<Point>& spine, const std::vector<double>& width) {
    const std::size_t n = spine.size();
    auto widthAt = [&width](std::size_t i) { return i < width.size() ? width[i] : 1.0; };
    // How many leading points, with the widths read there, have the bits of the previous call (the same
    // bits give the same edges).
    const std::size_t common = std::min(n, spine_.size());
    std::size_t same = firstDifference(spine.data(), spine_.data(), common);
    same = firstDifference(width.data(), width_.data(), std::min(same, width.size()));
    while (same < common && sameBits(spine[same], spine_[same]) && sameBits(widthAt(same), width_[same]))
        ++same;
    const bool unchanged = same == n && spine_.size() == n;

    spine_.resize(same);
    spine_.insert(spine_.end(), spine.begin() + static_cast<std::ptrdiff_t>(same), spine.end());
    width_.resize(same);
    for (std::size_t i = same; i < n; ++i) width_.push_back(widthAt(i));
    if (n < 2) return strokeOutline(spine, width);

    // The edge point at i reads point i + 1: the last point that stayed the same gets a new one.
    const std::size_t kept = unchanged ? n : (same == 0 ? 0 : same - 1);
    strokeEdges(spine, width, std::min(kept, left_.size()), left_, right_);
    return outlineFromEdges(spine, width, left_, right_);
}

}  // namespace korvel
