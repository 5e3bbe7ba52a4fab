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

namespace {

double halfWidthAt(const std::vector<double>& width, size_t i) {
    return std::max(0.0, widthAt(width, i) / 2);
}

Point onCircle(const Point& c, double r, double angle) {
    return {c.x + r * std::cos(angle), c.y + r * std::sin(angle)};
}

// Whether q lies within the circle (a hair's margin included, so that a tangent from q is well made).
bool within(const Point& q, const Point& c, double r) {
    const double dx = q.x - c.x, dy = q.y - c.y;
    return dx * dx + dy * dy <= r * r * (1 + 1e-9) + 1e-18;
}

// The angle on the circle about c of radius r where a line from q, outside it, touches it. Caps are
// walked with the angle falling; `leaving`: the cap ends there and the outline goes on to q, else the
// outline comes from q and the cap starts there.
double tangentAngle(const Point& c, double r, const Point& q, bool leaving) {
    const double dx = q.x - c.x, dy = q.y - c.y;
    const double spread = std::acos(std::clamp(r / std::sqrt(dx * dx + dy * dy), 0.0, 1.0));
    const double towards = std::atan2(dy, dx);
    return leaving ? towards + spread : towards - spread;
}

// The sweep from angle a to angle b with the angle falling: in (-2π, 0]. A sweep a rounding error away
// from a whole number of quarter turns is taken as that (a half turn stays two quarter pieces).
double fallingSweep(double a, double b) {
    double sweep = std::fmod(b - a, 2 * kPi);
    if (sweep > 0) sweep -= 2 * kPi;
    const double quarters = std::round(sweep / (kPi / 2));
    if (std::fabs(sweep - quarters * (kPi / 2)) < 1e-9) sweep = quarters * (kPi / 2);
    return sweep;
}

// The end of a stroke: the circle about a spine point of the half width there, walked from angle `from`
// by `sweep` to `to`; a radius below a quarter pixel is cut square instead (a line to `to`).
struct EndCap {
    Point c;
    double r = 0;
    double from = 0, sweep = 0;
    Point to;
    bool round() const { return r >= 0.25; }
};

}  // namespace

// The outline is the left edge forward, the end cap, the right edge backward and the start cap, one
// point per spine point on each edge. A round cap is the circle of the half width at its spine point, and
// the edges leave it along lines that touch it, so the outline turns smoothly into the cap whatever the
// widths do there. Spine points whose circle lies inside the next one's (a stroke that starts thin and
// swells at once) are left to the bigger circle, as are the edge points that fall inside a cap's circle
// (a stroke that starts wide and thins at once): those edge points sit on the cap's touching point, so
// that the outline never doubles back on itself there.
PathData outlineFromEdges(const std::vector<Point>& spine, const std::vector<double>& width,
                          std::span<const Point> left, std::span<const Point> right) {
    PathData out;
    const size_t n = spine.size();
    if (n < 2 || left.size() != n || right.size() != n) return out;
    auto h = [&](size_t i) { return halfWidthAt(width, i); };

    // The first spine point whose circle is not inside the next one's, and the last not inside the one
    // before it.
    size_t s = 0;
    while (s + 1 < n && distance(spine[s], spine[s + 1]) + h(s) <= h(s + 1)) ++s;
    size_t e = n - 1;
    while (e > s && distance(spine[e - 1], spine[e]) + h(e) <= h(e - 1)) --e;

    EndCap start{spine[s], h(s)}, end{spine[e], h(e)};
    // The edge points kept as they are: [k, m]; before k the edges sit where they touch the start cap,
    // after m where they touch the end cap.
    size_t k = s, m = e;
    if (start.round()) {
        k = s + 1;
        while (k < e && (within(left[k], start.c, start.r) || within(right[k], start.c, start.r))) ++k;
    }
    if (end.round()) {
        m = e - (e > 0 ? 1 : 0);
        while (m > s && (within(left[m], end.c, end.r) || within(right[m], end.c, end.r))) --m;
    }
    const bool edgesBetween =
        e > s && k <= m &&
        (!start.round() || (!within(left[k], start.c, start.r) && !within(right[k], start.c, start.r))) &&
        (!end.round() || (!within(left[m], end.c, end.r) && !within(right[m], end.c, end.r)));

    Point startLeft, startRight, endLeft, endRight;  // where the edges meet the caps
    size_t split = s;  // with no edge points between the caps: points to `split` on the start cap
    if (edgesBetween) {
        if (start.round()) {
            const double l = tangentAngle(start.c, start.r, left[k], true);
            const double r = tangentAngle(start.c, start.r, right[k], false);
            startLeft = onCircle(start.c, start.r, l);
            startRight = onCircle(start.c, start.r, r);
            start.from = r;
            start.sweep = fallingSweep(r, l);
        } else {
            startLeft = left[k];
            startRight = right[k];
        }
        if (end.round()) {
            const double l = tangentAngle(end.c, end.r, left[m], false);
            const double r = tangentAngle(end.c, end.r, right[m], true);
            endLeft = onCircle(end.c, end.r, l);
            endRight = onCircle(end.c, end.r, r);
            end.from = l;
            end.sweep = fallingSweep(l, r);
        } else {
            endLeft = left[m];
            endRight = right[m];
        }
    } else {
        // The two caps alone, joined by the lines that touch both circles; one circle when the other
        // lies inside it (or both are one spine point's).
        const double d = distance(start.c, end.c);
        if (e == s || d + start.r <= end.r || d + end.r <= start.r) {
            const bool startHolds = e == s || start.r >= end.r;
            const EndCap& only = startHolds ? start : end;
            const Point& c = only.c;
            const double tx = spine[n - 1].x - spine[0].x, ty = spine[n - 1].y - spine[0].y;
            const double across = tx == 0 && ty == 0 ? 0 : std::atan2(ty, tx);
            start = end = only;
            start.from = across - kPi / 2;
            end.from = across + kPi / 2;
            start.sweep = end.sweep = -kPi;
            startLeft = endLeft = onCircle(c, only.r, across + kPi / 2);
            startRight = endRight = onCircle(c, only.r, across - kPi / 2);
            split = startHolds ? n - 1 : 0;
        } else {
            const double along = std::atan2(end.c.y - start.c.y, end.c.x - start.c.x);
            const double spread = std::acos(std::clamp((start.r - end.r) / d, -1.0, 1.0));
            startLeft = onCircle(start.c, start.r, along + spread);
            startRight = onCircle(start.c, start.r, along - spread);
            endLeft = onCircle(end.c, end.r, along + spread);
            endRight = onCircle(end.c, end.r, along - spread);
            start.from = along - spread;
            start.sweep = fallingSweep(along - spread, along + spread);
            end.from = along + spread;
            end.sweep = fallingSweep(along + spread, along - spread);
        }
        k = split + 1;
        m = split;
    }
    start.to = startLeft;
    end.to = endRight;

    // A cap: the arc, or a line to its end when it is cut square.
    PathSegment endCap[4], startCap[4];
    auto cap = [](PathSegment(&arc)[4], const EndCap& c) -> size_t {
        if (!c.round()) {
            arc[0] = PathSegment::L(c.to);
            return 1;
        }
        const size_t steps = arcToCubics(c.c.x, c.c.y, c.r, c.from, c.sweep, arc);
        arc[steps - 1].p = c.to;  // the arc ends exactly where the edge goes on
        return steps;
    };
    const size_t endSteps = cap(endCap, end);
    const size_t startSteps = cap(startCap, start);

    // The left edge forward, the end cap, the right edge backward, the start cap, and the close: the
    // commands first, then their points written in place (a live stroke's outline is remade every frame).
    static thread_local std::vector<SegmentType> tags;
    tags.assign(2 * n + endSteps + startSteps, SegmentType::L);
    tags[0] = SegmentType::M;
    for (size_t j = 0; j < endSteps; ++j) tags[n + j] = endCap[j].t;
    for (size_t j = 0; j < startSteps; ++j) tags[2 * n - 1 + endSteps + j] = startCap[j].t;
    tags.back() = SegmentType::Z;
    const std::span<Point> points = out.segments.appendRoom(tags);
    // An edge's first `count` points as they are, then those before k and after m on the caps (`at` maps
    // a spine point to its place in the outline).
    auto fitEnds = [&](Point* edge, size_t count, auto at, const Point& atStart, const Point& atEnd) {
        for (size_t j = 0; j < std::min(k, count); ++j) edge[at(j)] = atStart;
        for (size_t j = m + 1; j < count; ++j) edge[at(j)] = atEnd;
    };
    Point* p = std::copy(left.begin(), left.end(), points.data());
    fitEnds(
        points.data(), n, [](size_t j) { return j; }, startLeft, endLeft);
    auto capPoints = [&p](const PathSegment* arc, size_t steps) {
        for (size_t j = 0; j < steps; ++j) {
            if (arc[j].t == SegmentType::C) {
                *p++ = arc[j].c1;
                *p++ = arc[j].c2;
            }
            *p++ = arc[j].p;
        }
    };
    capPoints(endCap, endSteps);
    // The right edge backward, without its last point (where the end cap ends).
    Point* rightBack = p;
    p = std::reverse_copy(right.begin(), right.end() - 1, p);
    fitEnds(
        rightBack, n - 1, [n](size_t j) { return n - 2 - j; }, startRight, endRight);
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
