#pragma once
// Pure path geometry shared by the tools, affects, renderer, exporter and importer. Nothing here keeps
// state or changes its arguments; every operation is one linear pass.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geometry/path_data.h"

namespace korvel {

struct LengthSample {
    Point p;
    double angle = 0;  // direction of the polyline piece the position lies on
};

struct Bounds {
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    friend bool operator==(const Bounds&, const Bounds&) = default;
};

double distance(const Point& a, const Point& b);

// Quadratic midpoint smoothing; always exactly as many segments as points.
PathData buildSmoothPath(const std::vector<Point>& points);

// C segments of a circular arc from angle a0 through the signed sweep; pieces of at most a quarter turn.
std::vector<PathSegment> arcToCubics(double cx, double cy, double r, double a0, double sweep);
// The same into `out`, for a sweep of at most a whole turn (four pieces); returns how many were written.
size_t arcToCubics(double cx, double cy, double r, double a0, double sweep, PathSegment (&out)[4]);

// Four cubic quarter arcs, starting at angle 0 and running first towards +y.
PathData circlePath(const Point& c, double r);

// A closed star around the origin with `points` tips: corners alternate between the outer and the inner
// radius, starting at the top tip (0, -outer) and going clockwise on screen.
PathData starPath(double outer, double inner, int points);

// End points of every M, L, Q and C segment.
std::vector<Point> pathAnchors(const PathData& path);

// An SVG elliptical arc from (x1, y1) to (x2, y2) as cubic segments, one L, or nothing.
std::vector<PathSegment> ellipticalArcToCubics(double x1, double y1, double rx, double ry, double phiDeg,
                                               bool largeArc, bool sweepFlag, double x2, double y2);
// The same into `out` (room for four), for callers that take many arcs; returns how many were written.
size_t ellipticalArcToCubics(double x1, double y1, double rx, double ry, double phiDeg, bool largeArc,
                             bool sweepFlag, double x2, double y2, PathSegment (&out)[4]);

// Loose box over every anchor and control point; all zeros for a path without points.
Bounds bbox(const PathData& path);

std::optional<LengthSample> pointAtLength(const std::vector<Point>& pts, double dist);

// pointAtLength for distances asked in an order that never decreases: the polyline is walked once
// instead of searched from its start for every distance. The pieces are summed in the same order, so
// every answer is exactly pointAtLength's. Needs at least two points, which must outlive the walk.
class PolylineWalk {
  public:
    explicit PolylineWalk(const std::vector<Point>& pts) : pts_(pts) {}
    LengthSample at(double dist);

  private:
    const std::vector<Point>& pts_;
    std::size_t next_ = 1;  // end point of the piece under the last distance asked for
    double before_ = 0;     // length of the polyline up to the start of that piece
};
// The first point (facing the second, or angle 0 alone), then one position every `step` of the polyline's
// length with the direction of its piece; at most `limit` positions.
std::vector<LengthSample> resampleByArcLength(const std::vector<Point>& pts, double step,
                                              std::size_t limit = static_cast<std::size_t>(-1));

}  // namespace korvel
