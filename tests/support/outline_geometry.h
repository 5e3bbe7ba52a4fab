#pragma once
// Measures of a variable-width stroke's filled outline as a shape in the plane: where it crosses itself,
// and what circle each round cap lies on and how the edges meet it. They read the outline only as lines
// and curves, so they hold whatever way the outline is made.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "support/geometry_expect.h"

namespace korvel::testing {

// The outline as one closed ring of points: lines as they are, each curve in `pieces` chords, points
// that repeat the one before dropped.
inline std::vector<Point> flattenOutline(const PathData& path, int pieces = 16) {
    std::vector<Point> ring;
    auto add = [&ring](const Point& p) {
        if (ring.empty() || distance(ring.back(), p) > 1e-9) ring.push_back(p);
    };
    Point at{};
    for (const PathSegment& s : path.segments) {
        if (s.t == SegmentType::C) {
            for (int k = 1; k <= pieces; ++k) add(cubicAt(at, s, static_cast<double>(k) / pieces));
        } else if (s.t != SegmentType::Z) {
            add(s.p);
        }
        if (s.t != SegmentType::Z) at = s.p;
    }
    while (ring.size() > 1 && distance(ring.front(), ring.back()) <= 1e-9) ring.pop_back();
    return ring;
}

// The first two chords of the closed ring that cross each other (neighbours, which share a point, do
// not count), as "i / j" with their points, or nothing.
inline std::optional<std::string> firstCrossing(const std::vector<Point>& ring) {
    const size_t n = ring.size();
    auto side = [](const Point& a, const Point& b, const Point& c) {
        return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    };
    for (size_t i = 0; i < n; ++i) {
        const Point &a = ring[i], &b = ring[(i + 1) % n];
        for (size_t j = i + 2; j < n; ++j) {
            if (i == 0 && j == n - 1) continue;
            const Point &c = ring[j], &d = ring[(j + 1) % n];
            const double s1 = side(a, b, c), s2 = side(a, b, d), s3 = side(c, d, a), s4 = side(c, d, b);
            if (((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0)) && ((s3 > 0 && s4 < 0) || (s3 < 0 && s4 > 0))) {
                return ::testing::PrintToString(i) + " / " + ::testing::PrintToString(j) + ": " +
                       ::testing::PrintToString(a) + "-" + ::testing::PrintToString(b) + " and " +
                       ::testing::PrintToString(c) + "-" + ::testing::PrintToString(d);
            }
        }
    }
    return std::nullopt;
}

// A round cap of the outline (a run of curves) as measured: the circle through its ends and its first
// curve's middle, how far its curves stray from that circle, and how the outline meets it at both ends.
struct CapMeasure {
    Point centre;
    double radius = 0;
    double stray = 0;       // the largest distance of a curve point from the circle
    double offRadius = 0;   // the largest |cos| between a radius at an end and the line that goes on there
    double offTangent = 0;  // the largest 1 - cos between the curve's own direction there and that line
};

namespace detail {

inline Point unit(const Point& from, const Point& to) {
    const double dx = to.x - from.x, dy = to.y - from.y, len = std::hypot(dx, dy);
    return len > 0 ? Point{dx / len, dy / len} : Point{0, 0};
}
inline double dot(const Point& a, const Point& b) {
    return a.x * b.x + a.y * b.y;
}
inline std::optional<Point> circumcentre(const Point& a, const Point& b, const Point& c) {
    const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
    if (std::fabs(d) < 1e-12) return std::nullopt;
    const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
    return Point{(a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d,
                 (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d};
}

}  // namespace detail

// Each run of curves of the closed outline, in order, measured. The outline is read as a ring of pieces,
// each from the end of the one before (the close is a line back to the first point); the pieces of no
// length beside a cap (edge points that repeat its ends) are passed over to find what goes on from it.
inline std::vector<CapMeasure> measureCaps(const PathData& path) {
    using detail::dot;
    using detail::unit;
    std::vector<PathSegment> piece;  // piece k runs from the end of piece k - 1 to piece[k].p
    for (const PathSegment& s : path.segments)
        if (s.t != SegmentType::Z) piece.push_back(s);
    const size_t n = piece.size();
    if (n < 2) return {};
    piece[0].t = SegmentType::L;  // the close, from the last point back to the first
    auto from = [&](size_t k) { return piece[(k + n - 1) % n].p; };
    auto curve = [&](size_t k) { return piece[k % n].t == SegmentType::C; };
    auto empty = [&](size_t k) {
        const PathSegment& s = piece[k % n];
        const Point a = from(k % n);
        return distance(a, s.p) <= 1e-9 &&
               (s.t != SegmentType::C || (distance(a, s.c1) <= 1e-9 && distance(a, s.c2) <= 1e-9));
    };
    // The direction in which the ring arrives at the end of piece k, and leaves from the start of piece k.
    auto arriving = [&](size_t k) {
        const PathSegment& s = piece[k % n];
        return curve(k) ? unit(distance(s.c2, s.p) > 1e-9 ? s.c2 : s.c1, s.p) : unit(from(k % n), s.p);
    };
    auto leaving = [&](size_t k) {
        const PathSegment& s = piece[k % n];
        const Point a = from(k % n);
        return curve(k) ? unit(a, distance(a, s.c1) > 1e-9 ? s.c1 : s.c2) : unit(a, s.p);
    };
    std::vector<CapMeasure> out;
    for (size_t i = 1; i < n; ++i) {
        if (!curve(i) || curve(i - 1)) continue;
        size_t last = i;
        while (curve(last + 1) && last + 1 < n) ++last;
        const Point a = from(i), b = piece[last].p;
        const std::optional<Point> c = detail::circumcentre(a, cubicAt(a, piece[i], 0.5), b);
        if (!c) continue;
        CapMeasure m{*c, distance(*c, a)};
        Point at = a;
        for (size_t k = i; k <= last; ++k) {
            for (double t = 0; t <= 1; t += 0.125)
                m.stray = std::max(m.stray, std::fabs(distance(cubicAt(at, piece[k], t), *c) - m.radius));
            at = piece[k].p;
        }
        size_t before = i + n - 1, after = last + 1;
        while (empty(before) && before > i) --before;
        while (empty(after) && after < last + n) ++after;
        const Point in = arriving(before), on = leaving(after);
        m.offRadius = std::max(std::fabs(dot(in, unit(*c, a))), std::fabs(dot(on, unit(*c, b))));
        m.offTangent = std::max(1 - dot(in, leaving(i)), 1 - dot(on, arriving(last)));
        out.push_back(m);
    }
    return out;
}

}  // namespace korvel::testing
