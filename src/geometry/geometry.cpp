/*
 * Builds paths and arcs from cubic and quadratic segments, and measures polylines by length.
 * Circular arcs go through quarterSteps and writeArc; elliptical arcs are first converted from end
 * points to a centre and two angles, then cut into pieces by the same quarterSteps. Lengths are
 * handled by summing pieces from the start: PolylineWalk remembers where it stopped between calls,
 * while resampleByArcLength does its whole walk in one call. Angles are in radians, except for the
 * ellipse's rotation, which comes in degrees.
 */
#include "geometry/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <tuple>
#include <utility>

namespace korvel {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kQuarterTurn = kPi / 2;

// Number of pieces of at most a quarter turn for a sweep. A non-finite sweep still yields one (NaN)
// piece, and an absurdly large one fails in the allocator, rather than in a float-to-integer
// conversion that overflows (size_t is 32 bits in WebAssembly).
size_t quarterSteps(double sweep) {
    const double s = std::ceil(std::fabs(sweep) / kQuarterTurn);
    // A sweep of zero ends here as well as NaN, so callers can divide by the result.
    if (!(s >= 1)) return 1;
    if (!(s <= 1e9)) return 1'000'000'000;
    return static_cast<size_t>(s);
}

// Signed angle from a to b, as the SVG arc conversion defines it.
double vectorAngle(double ax, double ay, double bx, double by) {
    const double lengths = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    // A vector without length counts as angle 0. The clamp matters because rounding can push the
    // ratio just past 1, where acos gives NaN.
    const double ratio = lengths == 0 ? 1.0 : std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0);
    const double a = std::acos(ratio);
    // acos gives only the size of the angle; the cross product gives its side. From (1, 0) to (0,
    // -1) it is -1, so the result is -π/2.
    return ax * by - ay * bx < 0 ? -a : a;
}

// Writes the `steps` C pieces of a circular arc to dst[0 .. steps).
void writeArc(PathSegment* dst, size_t steps, double cx, double cy, double r, double a0, double sweep) {
    const double delta = sweep / static_cast<double>(steps);
    // Length of the control handles, in radii. For a quarter turn it is 4/3 · tan(π/8), about
    // 0.5523. A negative sweep makes it negative too, which turns the handles to the backward
    // direction of travel.
    const double k = 4.0 / 3.0 * std::tan(delta / 4);
    double a = a0;
    double cosA = std::cos(a), sinA = std::sin(a);
    for (size_t i = 0; i < steps; ++i) {
        const double a1 = a + delta;
        const double cosA1 = std::cos(a1), sinA1 = std::sin(a1);
        const Point p0{cx + r * cosA, cy + r * sinA};
        const Point p3{cx + r * cosA1, cy + r * sinA1};
        dst[i] = PathSegment::C({p0.x - k * r * sinA, p0.y + k * r * cosA},
                                {p3.x + k * r * sinA1, p3.y - k * r * cosA1}, p3);
        // The end of this piece is the start of the next, so neighbours meet in exactly the same
        // point and each sine and cosine is computed once.
        a = a1;
        cosA = cosA1;
        sinA = sinA1;
    }
}

}  // namespace

double distance(const Point& a, const Point& b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

PathData buildSmoothPath(const std::vector<Point>& points) {
    PathData out;
    const size_t n = points.size();
    if (n == 0) return out;
    out.segments.reserve(n, 2 * n);
    out.segments.push_back(PathSegment::M(points[0]));
    if (n == 1) {
        // A zero-length line, so a round line cap still shows a dot.
        out.segments.push_back(PathSegment::L(points[0]));
        return out;
    }
    // Inner points become control points and the curve passes through the midpoints between them,
    // where neighbouring curves share a tangent and leave no corner. For (0,0), (10,0), (10,10)
    // this gives a curve with control (10,0) ending at (10,5), then the closing line to (10,10).
    for (size_t i = 1; i + 1 < n; ++i) {
        const Point& c = points[i];
        const Point& next = points[i + 1];
        out.segments.push_back(PathSegment::Q(c, {(c.x + next.x) / 2, (c.y + next.y) / 2}));
    }
    out.segments.push_back(PathSegment::L(points[n - 1]));
    return out;
}

std::vector<PathSegment> arcToCubics(double cx, double cy, double r, double a0, double sweep) {
    std::vector<PathSegment> out(quarterSteps(sweep));
    writeArc(out.data(), out.size(), cx, cy, r, a0, sweep);
    return out;
}

size_t arcToCubics(double cx, double cy, double r, double a0, double sweep, PathSegment (&out)[4]) {
    // Rounding can put a whole turn slightly above 2π, which would count as five pieces. The cap
    // keeps the writes inside the array; a larger sweep is still covered, by longer pieces.
    const size_t steps = std::min<size_t>(quarterSteps(sweep), 4);
    writeArc(out, steps, cx, cy, r, a0, sweep);
    return steps;
}

PathData circlePath(const Point& c, double r) {
    // 4(√2 − 1)/3: the control distance of a quarter-circle cubic.
    const double k = 0.5522847498307936 * r;
    PathData out;
    out.segments = {
        PathSegment::M({c.x + r, c.y}),
        PathSegment::C({c.x + r, c.y + k}, {c.x + k, c.y + r}, {c.x, c.y + r}),
        PathSegment::C({c.x - k, c.y + r}, {c.x - r, c.y + k}, {c.x - r, c.y}),
        PathSegment::C({c.x - r, c.y - k}, {c.x - k, c.y - r}, {c.x, c.y - r}),
        PathSegment::C({c.x + k, c.y - r}, {c.x + r, c.y - k}, {c.x + r, c.y}),
        PathSegment::Z(),
    };
    return out;
}

PathData starPath(double outer, double inner, int points) {
    PathData out;
    // Zero or fewer points leave no corners and an empty path, and the division by points below is
    // never reached.
    const int corners = 2 * std::max(points, 0);
    out.segments.reserve(static_cast<size_t>(corners) + 1);
    for (int i = 0; i < corners; ++i) {
        const double r = i % 2 == 0 ? outer : inner;
        // Corners lie half a tip apart: with five points, 36 degrees. The quarter turn taken off
        // puts the first one at the top, as y grows downwards.
        const double a = kPi * i / points - kPi / 2;
        const Point p{std::cos(a) * r, std::sin(a) * r};
        out.segments.push_back(i == 0 ? PathSegment::M(p) : PathSegment::L(p));
    }
    if (corners > 0) out.segments.push_back(PathSegment::Z());
    return out;
}

std::vector<Point> pathAnchors(const PathData& path) {
    std::vector<Point> out;
    out.reserve(path.segments.size());
    for (const PathSegment& s : path.segments) {
        switch (s.t) {
            case SegmentType::M:
            case SegmentType::L:
            case SegmentType::Q:
            case SegmentType::C:
                out.push_back(s.p);
                break;
            case SegmentType::Z:
                break;
        }
    }
    return out;
}

size_t ellipticalArcToCubics(double x1, double y1, double rx, double ry, double phiDeg, bool largeArc,
                             bool sweepFlag, double x2, double y2, PathSegment (&out)[4]) {
    // With equal ends no ellipse is determined, and SVG leaves such an arc out.
    if (x1 == x2 && y1 == y2) return 0;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A radius this close to zero would be divided by below; SVG draws a straight line for a zero
    // radius.
    if (rx < 1e-9 || ry < 1e-9) {
        out[0] = PathSegment::L({x2, y2});
        return 1;
    }

    const double phi = phiDeg * kPi / 180;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);
    const double dx = (x1 - x2) / 2;
    const double dy = (y1 - y2) / 2;
    // Half the chord, turned into the ellipse's own axes, so that the rotation drops out of the
    // equations until the centre is turned back.
    const double x1p = cosPhi * dx + sinPhi * dy;
    const double y1p = -sinPhi * dx + cosPhi * dy;

    // Radii too small to reach from one end to the other grow until the arc is half an ellipse.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // For example, radii of 5 with ends 20 apart give a half chord of 10 and lambda 4, so both
    // radii double to 10 and just span the chord.
    if (lambda > 1) {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }

    const double rx2 = rx * rx, ry2 = ry * ry;
    const double x1p2 = x1p * x1p, y1p2 = y1p * y1p;
    // Two ellipses of these radii pass through both ends, with centres on opposite sides of the
    // chord; the two flags together choose one.
    const double sign = largeArc != sweepFlag ? 1.0 : -1.0;
    const double num = rx2 * ry2 - rx2 * y1p2 - ry2 * x1p2;
    const double den = rx2 * y1p2 + ry2 * x1p2;
    // After the radii have grown, num should be zero but may round to slightly below it; the max
    // keeps the root from becoming NaN.
    const double co = sign * (den == 0 ? 0.0 : std::sqrt(std::max(0.0, num / den)));
    const double cxp = co * rx * y1p / ry;
    const double cyp = -co * ry * x1p / rx;

    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;

    // The directions from the centre to the two ends, scaled so that the ellipse becomes a unit
    // circle and plain angles can be measured.
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = vectorAngle(1, 0, ux, uy);
    double dTheta = vectorAngle(ux, uy, vx, vy);
    // vectorAngle returns the shorter way round, while the flag fixes the direction. With
    // sweepFlag false, π/2 becomes -3π/2, the long way to the same end.
    if (!sweepFlag && dTheta > 0) dTheta -= 2 * kPi;
    if (sweepFlag && dTheta < 0) dTheta += 2 * kPi;

    const size_t steps = std::min<size_t>(4, quarterSteps(dTheta));
    const double delta = dTheta / static_cast<double>(steps);
    auto point = [&](double t) {
        const double ct = std::cos(t), st = std::sin(t);
        return Point{cx + rx * ct * cosPhi - ry * st * sinPhi, cy + rx * ct * sinPhi + ry * st * cosPhi};
    };
    // The change of point(t) with t; it gives the tangents along which the control points are set.
    auto derivative = [&](double t) {
        const double ct = std::cos(t), st = std::sin(t);
        return Point{-rx * st * cosPhi - ry * ct * sinPhi, -rx * st * sinPhi + ry * ct * cosPhi};
    };

    double t = theta1;
    for (size_t i = 0; i < steps; ++i) {
        const double t1 = t + delta;
        // The same handle factor as in writeArc, here multiplying the derivative, which already
        // contains the radii and the rotation.
        const double alpha = 4.0 / 3.0 * std::tan((t1 - t) / 4);
        const Point e0 = point(t), d0 = derivative(t);
        const Point e1 = point(t1), d1 = derivative(t1);
        out[i] = PathSegment::C({e0.x + alpha * d0.x, e0.y + alpha * d0.y},
                                {e1.x - alpha * d1.x, e1.y - alpha * d1.y}, e1);
        t = t1;
    }
    return steps;
}

std::vector<PathSegment> ellipticalArcToCubics(double x1, double y1, double rx, double ry, double phiDeg,
                                               bool largeArc, bool sweepFlag, double x2, double y2) {
    PathSegment segments[4];
    const size_t n = ellipticalArcToCubics(x1, y1, rx, ry, phiDeg, largeArc, sweepFlag, x2, y2, segments);
    return {segments, segments + n};
}

Bounds bbox(const PathData& path) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double minX = inf, minY = inf, maxX = -inf, maxY = -inf;
    bool any = false;
    auto add = [&](const Point& p) {
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
        any = true;
    };
    // A Bézier curve stays within the hull of its end and control points, so this box holds the
    // whole curve without solving for its extremes, though it may be larger than needed.
    for (const Point& p : path.segments.points()) add(p);
    // Without this an empty path would return the infinities the search starts from.
    if (!any) return {};
    return {minX, minY, maxX, maxY};
}

std::optional<LengthSample> pointAtLength(const std::vector<Point>& pts, double dist) {
    if (pts.empty()) return std::nullopt;
    // A lone point answers every distance, with angle 0; PolylineWalk needs a second point for a
    // direction.
    if (pts.size() == 1) return LengthSample{pts[0], 0};
    return PolylineWalk(pts).at(dist);
}

// Resumes at the piece where the last call stopped. With pieces of length 3 and 4, at(5) passes
// the first, sets before_ to 3 and returns the place halfway along the second. A smaller distance
// asked for afterwards would not find its way back to the first piece.
LengthSample PolylineWalk::at(double dist) {
    const std::vector<Point>& p = pts_;
    if (dist <= 0) return {p[0], std::atan2(p[1].y - p[0].y, p[1].x - p[0].x)};
    for (; next_ < p.size(); ++next_) {
        const Point& a = p[next_ - 1];
        const Point& b = p[next_];
        const double len = distance(a, b);
        // Repeated points make a piece without length, which would mean dividing by zero and has
        // no direction.
        if (len == 0) continue;
        // Returns without moving on, since the next distance may lie on this same piece.
        if (before_ + len >= dist) {
            const double t = (dist - before_) / len;
            return {{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, std::atan2(b.y - a.y, b.x - a.x)};
        }
        before_ += len;
    }
    // Distances beyond the end stay at the last point, facing along the final piece.
    const Point& a = p[p.size() - 2];
    const Point& b = p.back();
    return {b, std::atan2(b.y - a.y, b.x - a.x)};
}

std::vector<LengthSample> resampleByArcLength(const std::vector<Point>& pts, double step, std::size_t limit) {
    std::vector<LengthSample> out;
    const size_t n = pts.size();
    if (n == 0 || step <= 0 || limit == 0) return out;
    out.push_back({pts[0], n >= 2 ? std::atan2(pts[1].y - pts[0].y, pts[1].x - pts[0].x) : 0.0});

    double acc = 0;
    // Targets count from the start of the polyline, so the spacing carries over corners. With
    // pieces of length 3 and 4 and a step of 2, samples lie at 0, 2, 4 and 6; the one at 4 is a
    // quarter of the way along the second piece.
    double target = step;
    for (size_t i = 1; i < n; ++i) {
        const Point& a = pts[i - 1];
        const Point& b = pts[i];
        const double len = distance(a, b);
        if (len == 0) continue;
        const double end = acc + len;
        // Past an endless length every target would land here: stop rather than emit samples forever.
        if (std::isinf(end)) break;
        const double angle = std::atan2(b.y - a.y, b.x - a.x);
        while (target <= end) {
            // The first point counts towards the limit too.
            if (out.size() >= limit) return out;
            const double t = (target - acc) / len;
            out.push_back({{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}, angle});
            target += step;
        }
        acc = end;
    }
    return out;
}

}  // namespace korvel
