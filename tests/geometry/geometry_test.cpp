/*
 * Checks the geometry functions against results worked out by hand or from the equations of
 * circles and ellipses. Arc functions return their cubic pieces without the start point, so the
 * arc tests compute it themselves and pass it, with the pieces, to the shared sampling helpers.
 * Those tests check the shape loosely along the curve and tightly at the end points, and use the
 * midpoint to tell apart arcs that share both ends. Results that need no rounding are compared
 * exactly. The polyline tests cover clamping, repeated points and input that could keep a walk
 * from ending.
 */
#include "geometry/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "support/geometry_expect.h"

namespace korvel {

namespace {

constexpr double kPi = std::numbers::pi;

using testing::chainMidpoint;
using testing::cubicAt;
using testing::forEachSample;
using testing::kinds;

// ---- anchors, bounds ----

TEST(GeometryAnchors, ListsEndPointsButNoControlPoints) {
    const PathData path{{PathSegment::M({1, 1}), PathSegment::L({2, 2}), PathSegment::Q({9, 9}, {3, 3}),
                         PathSegment::C({8, 8}, {7, 7}, {4, 4}), PathSegment::Z()}};
    // A Q or C adds only its last point and a Z adds none, so five segments give four anchors.
    EXPECT_EQ(pathAnchors(path), (std::vector<Point>{{1, 1}, {2, 2}, {3, 3}, {4, 4}}));
    EXPECT_TRUE(pathAnchors(PathData{{PathSegment::Z()}}).empty());
}

TEST(GeometryBbox, CoversAnchorsAndControlPoints) {
    struct Case {
        const char* name;
        PathData path;
        Bounds expected;
    };
    // Bounds reads as least x, least y, greatest x, greatest y. A path without points gives the
    // zero box. The box from (10, 20) would fail if the search started at the origin instead of at
    // the first point. Control points count even where the curve stays short of them: the
    // quadratic with its control at y = -40 only reaches y = -20, yet the box goes to -40.
    const Case cases[] = {
        {"empty", PathData{}, {0, 0, 0, 0}},
        {"only closes", PathData{{PathSegment::Z(), PathSegment::Z()}}, {0, 0, 0, 0}},
        {"single point", PathData{{PathSegment::M({3, -2})}}, {3, -2, 3, -2}},
        {"box away from the origin",
         PathData{{PathSegment::M({10, 20}), PathSegment::L({30, 25})}},
         {10, 20, 30, 25}},
        {"quadratic control outside the curve",
         PathData{{PathSegment::M({0, 0}), PathSegment::Q({5, -40}, {10, 0})}},
         {0, -40, 10, 0}},
        {"cubic controls on both sides",
         PathData{{PathSegment::M({0, 0}), PathSegment::C({-3, 7}, {12, -6}, {10, 1}), PathSegment::Z()}},
         {-3, -6, 12, 7}},
    };
    for (const Case& c : cases) EXPECT_EQ(bbox(c.path), c.expected) << c.name;
}

// ---- smoothing, arcs, circles ----

TEST(GeometrySmooth, MidpointSmoothingForEachPointCount) {
    const Point p0{0, 0}, p1{10, 0}, p2{10, 10}, p3{0, 20};
    struct Case {
        std::vector<Point> points;
        SegmentList expected;
    };
    // Each inner point becomes the control of a Q that ends halfway to the next point: p1 (10, 0)
    // and p2 (10, 10) give (10, 5), and p2 with p3 (0, 20) gives (5, 15). A straight line then
    // runs to the last point. A single point gives a line of zero length, and no points give an
    // empty path.
    const Case cases[] = {
        {{}, {}},
        {{p0}, {PathSegment::M(p0), PathSegment::L(p0)}},
        {{p0, p1}, {PathSegment::M(p0), PathSegment::L(p1)}},
        {{p0, p1, p2}, {PathSegment::M(p0), PathSegment::Q(p1, {10, 5}), PathSegment::L(p2)}},
        {{p0, p1, p2, p3},
         {PathSegment::M(p0), PathSegment::Q(p1, {10, 5}), PathSegment::Q(p2, {5, 15}), PathSegment::L(p3)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(buildSmoothPath(c.points).segments, c.expected) << c.points.size() << " points";
    }
}

TEST(GeometryArc, SplitsIntoPiecesOfAtMostAQuarterTurn) {
    struct Case {
        double sweep;
        size_t pieces;
    };
    // The piece count is the size of the sweep divided by a quarter turn, rounded up, and at least
    // 1: 100 degrees is 1.11 quarters and takes 2 pieces. An excess of 1e-9 over a quarter already
    // needs a second piece, while exact multiples must not gain one through rounding.
    const Case cases[] = {
        {0, 1},   {kPi / 2, 1}, {-kPi / 2, 1},     {kPi / 2 + 1e-9, 2}, {100 * kPi / 180, 2},
        {kPi, 2}, {-kPi, 2},    {-3 * kPi / 2, 3}, {2 * kPi, 4},        {-2 * kPi, 4},
    };
    for (const Case& c : cases) {
        const auto segs = arcToCubics(5, -3, 7, 0.4, c.sweep);
        EXPECT_EQ(segs.size(), c.pieces) << "sweep " << c.sweep;
        EXPECT_EQ(kinds(segs), std::string(c.pieces, 'C'));
    }
}

TEST(GeometryArc, PiecesFollowTheCircleInTheSweepDirection) {
    struct Case {
        double a0, sweep;
    };
    const Case cases[] = {{0, kPi / 2}, {0.3, -kPi}, {-1, 2 * kPi}, {2, 100 * kPi / 180}};
    const double cx = 5, cy = -3, r = 7;
    for (const Case& c : cases) {
        const auto segs = arcToCubics(cx, cy, r, c.a0, c.sweep);
        const Point start{cx + r * std::cos(c.a0), cy + r * std::sin(c.a0)};
        // A cubic only approximates a circle; over a quarter turn the radius is off by at most
        // about 2.7e-4 of itself, hence the tolerance of 3e-4 times r, 0.0021 here.
        forEachSample(start, segs, [&](Point p) { EXPECT_NEAR(distance(p, {cx, cy}), r, 3e-4 * r); });
        // The end of the arc is a computed point, not an approximated one, so it is held to 1e-9.
        EXPECT_POINT_NEAR(segs.back().p, cx + r * std::cos(c.a0 + c.sweep), cy + r * std::sin(c.a0 + c.sweep),
                          1e-9);
        // The midpoint shows the direction. For the sweep of -π, a turn the wrong way would have
        // the same radius and the same end point, and only the middle would lie on the opposite
        // side.
        const double mid = c.a0 + c.sweep / 2;
        EXPECT_POINT_NEAR(chainMidpoint(start, segs), cx + r * std::cos(mid), cy + r * std::sin(mid),
                          3e-4 * r);
    }

    // A positive sweep turns clockwise on screen: from 3 o'clock down towards +y.
    const auto quarter = arcToCubics(0, 0, 1, 0, kPi / 2);
    ASSERT_EQ(quarter.size(), 1u);
    // The control points of a quarter of the unit circle lie 4/3 · tan(π/8) = 0.5522847498 along
    // the tangents at its two ends.
    EXPECT_POINT_NEAR(quarter[0].c1, 1, 0.5522847498, 1e-9);
    EXPECT_POINT_NEAR(quarter[0].c2, 0.5522847498, 1, 1e-9);
    EXPECT_POINT_NEAR(quarter[0].p, 0, 1, 1e-12);
}

// A sweep of zero still gives one cubic, so callers can use back() on the result. The start is (1
// + 3, 2) = (4, 2), and cos 0 and sin 0 are exact, which allows exact comparison.
TEST(GeometryArc, ZeroSweepCollapsesOntoTheStartPoint) {
    const auto segs = arcToCubics(1, 2, 3, 0, 0);
    ASSERT_EQ(segs.size(), 1u);
    const Point start{4, 2};
    EXPECT_EQ(segs[0].c1, start);
    EXPECT_EQ(segs[0].c2, start);
    EXPECT_EQ(segs[0].p, start);
}

TEST(GeometryCircle, FourQuarterArcsStartingAtAngleZeroTowardsPlusY) {
    const Point c{3, -4};
    const double r = 2.5;
    const PathData circle = circlePath(c, r);
    ASSERT_EQ(kinds(circle), "MCCCCZ");
    // All three points lie on the axes through the centre: 3 + 2.5 = 5.5 and -4 + 2.5 = -1.5 are
    // exact in binary. The first quarter ends at the greater y, which fixes the direction, and the
    // fourth comes back to the start.
    EXPECT_EQ(circle.segments[0].p, (Point{5.5, -4}));
    EXPECT_EQ(circle.segments[1].p, (Point{3, -1.5}));
    EXPECT_EQ(circle.segments[4].p, (Point{5.5, -4}));

    // The same circle as a full-turn arc from angle 0: both constructions must agree.
    const auto arc = arcToCubics(c.x, c.y, r, 0, 2 * kPi);
    ASSERT_EQ(arc.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        // Segment 0 is the move, so piece i of the arc matches segment i + 1 of the circle.
        const PathSegment& s = circle.segments[i + 1];
        EXPECT_POINT_NEAR(s.c1, arc[i].c1.x, arc[i].c1.y, 1e-9) << "piece " << i;
        EXPECT_POINT_NEAR(s.c2, arc[i].c2.x, arc[i].c2.y, 1e-9) << "piece " << i;
        EXPECT_POINT_NEAR(s.p, arc[i].p.x, arc[i].p.y, 1e-9) << "piece " << i;
    }
}

TEST(GeometryStar, CornersAlternateRadiiClockwiseFromTheTopTip) {
    const PathData star = starPath(50, 20, 5);
    // Five tips and five inner corners make ten points: one move and nine lines, with the Z
    // drawing the last edge.
    ASSERT_EQ(kinds(star), "MLLLLLLLLLZ");
    EXPECT_POINT_NEAR(star.segments[0].p, 0, -50, 1e-12);
    for (size_t i = 0; i < 10; ++i) {
        const Point& p = star.segments[i].p;
        EXPECT_NEAR(std::hypot(p.x, p.y), i % 2 == 0 ? 50 : 20, 1e-12) << "corner " << i;
        // Clockwise on screen (y down): each corner a tenth of a turn further on.
        const double angle = std::atan2(p.y, p.x);
        // atan2 answers within -π to π while the expected angle keeps growing: corner 8 is
        // expected at 1.1π but measured as -0.9π. The remainder takes out whole turns, so the two
        // still agree.
        EXPECT_NEAR(std::remainder(angle - (kPi * static_cast<double>(i) / 5 - kPi / 2), 2 * kPi), 0, 1e-12)
            << "corner " << i;
    }
}

// ---- stroke outlines ----

TEST(GeometryEllipticalArc, DegenerateArcs) {
    // An arc that ends where it starts gives no segments at all, even with the large-arc flag's
    // usual choice of circles left open.
    EXPECT_TRUE(ellipticalArcToCubics(3, 4, 10, 10, 0, false, true, 3, 4).empty());

    struct Case {
        double rx, ry;
    };
    // A radius of zero, or one as tiny as 1e-10 of either sign, turns the arc into a single
    // straight line to its end point.
    const Case straight[] = {{0, 10}, {10, 0}, {1e-10, 10}, {10, -1e-10}, {0, 0}};
    for (const Case& c : straight) {
        EXPECT_EQ(ellipticalArcToCubics(0, 0, c.rx, c.ry, 30, true, true, 8, -2),
                  std::vector<PathSegment>{PathSegment::L({8, -2})})
            << c.rx << " x " << c.ry;
    }
}

TEST(GeometryEllipticalArc, FlagsPickTheFourCandidateArcs) {
    // A circle of radius 10 through (0, 0) and (10, 0) has its centre at (5, ±5√3). In screen coordinates
    // (y down) the sweep flag runs the arc clockwise.
    const double h = 5 * std::sqrt(3.0);
    struct Case {
        bool largeArc, sweep;
        double centreY, midY;
        size_t pieces;
    };
    // Rows with both flags flipped share a centre and together make up the whole circle. The small
    // arcs span 60 degrees and fit in one piece; the large ones span 300 degrees, 3.33 quarters,
    // and take four. The middle of each arc lies 10 straight above or below its centre, so the
    // first row has its middle at 8.66 - 10 = -1.34.
    const Case cases[] = {
        {false, true, h, h - 10, 1},
        {false, false, -h, 10 - h, 1},
        {true, true, -h, -h - 10, 4},
        {true, false, h, h + 10, 4},
    };
    for (const Case& c : cases) {
        const auto segs = ellipticalArcToCubics(0, 0, 10, 10, 0, c.largeArc, c.sweep, 10, 0);
        SCOPED_TRACE(::testing::Message() << "large " << c.largeArc << " sweep " << c.sweep);
        ASSERT_EQ(kinds(segs), std::string(c.pieces, 'C'));
        forEachSample({0, 0}, segs, [&](Point p) { EXPECT_NEAR(distance(p, {5, c.centreY}), 10, 3e-3); });
        EXPECT_POINT_NEAR(chainMidpoint({0, 0}, segs), 5, c.midY, 3e-3);
        EXPECT_POINT_NEAR(segs.back().p, 10, 0, 1e-9);
    }
}

TEST(GeometryEllipticalArc, RotatedEllipseStaysOnTheEllipse) {
    const double cx = 50, cy = 40, rx = 20, ry = 10, phiDeg = 30, phi = phiDeg * kPi / 180;
    // The point at parameter t of the ellipse, turned by phi and moved to the centre. Here t is
    // the ellipse's own parameter, not the direction of the point as seen from the centre.
    auto onEllipse = [&](double t) {
        return Point{cx + rx * std::cos(t) * std::cos(phi) - ry * std::sin(t) * std::sin(phi),
                     cy + rx * std::cos(t) * std::sin(phi) + ry * std::sin(t) * std::cos(phi)};
    };
    // Level of p on the ellipse: 1 exactly on it.
    auto level = [&](Point p) {
        const double dx = p.x - cx, dy = p.y - cy;
        // Turns the offset back by phi, so that u runs along the rx axis and v along the ry axis.
        const double u = std::cos(phi) * dx + std::sin(phi) * dy;
        const double v = -std::sin(phi) * dx + std::cos(phi) * dy;
        return u * u / (rx * rx) + v * v / (ry * ry);
    };
    const Point a = onEllipse(0.3), b = onEllipse(2.0);
    struct Case {
        bool largeArc, sweep;
        double midT;
    };
    // Both arcs run from t = 0.3 to t = 2.0. The short one passes the mean, 1.15, and the long one
    // goes round the other side, so its middle is half a turn away at 1.15 - π.
    const Case cases[] = {{false, true, 1.15}, {true, false, 1.15 - kPi}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "large " << c.largeArc << " sweep " << c.sweep);
        const auto segs = ellipticalArcToCubics(a.x, a.y, rx, ry, phiDeg, c.largeArc, c.sweep, b.x, b.y);
        ASSERT_FALSE(segs.empty());
        forEachSample(a, segs, [&](Point p) { EXPECT_NEAR(level(p), 1, 2e-3); });
        const Point mid = onEllipse(c.midT);
        EXPECT_POINT_NEAR(chainMidpoint(a, segs), mid.x, mid.y, 0.02);
        EXPECT_POINT_NEAR(segs.back().p, b.x, b.y, 1e-9);
    }
}

TEST(GeometryEllipticalArc, RadiiTooSmallGrowToExactlyHalfAnEllipse) {
    struct Case {
        double x2, y2, rx, ry, phiDeg;
        bool largeArc, sweep;
        double midX, midY;
    };
    // Too small radii are scaled up together, keeping their ratio, until the ellipse just spans
    // the chord. For a chord of 10, radii 1 and 1 grow to 5 and 5, and 4.5 × 2.25 grows by 10/9.
    // Both candidate centres then fall on the middle of the chord, so the large-arc flag has no
    // effect and only the sweep flag picks a side.
    const Case cases[] = {
        // Circle of radius 5 round (5, 0); either large-arc flag gives the same half.
        {10, 0, 1, 1, 0, false, true, 5, -5},
        {10, 0, 1, 1, 0, true, true, 5, -5},
        {10, 0, 1, 1, 0, false, false, 5, 5},
        // 2:1 ellipse scaled to 5 × 2.5.
        {10, 0, 2, 1, 0, false, true, 5, -2.5},
        {10, 0, 2, 1, 0, true, false, 5, 2.5},
        // The same ellipse turned a quarter, spanning a vertical chord.
        {0, 10, 2, 1, 90, false, true, 2.5, 5},
        {0, 10, 2, 1, 90, false, false, -2.5, 5},
        // Only slightly too small: 4.5 × 2.25 must still grow to 5 × 2.5.
        {10, 0, 4.5, 2.25, 0, true, false, 5, 2.5},
        {10, 0, 4, 4, 0, false, true, 5, -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "to (" << c.x2 << ", " << c.y2 << ") radii " << c.rx << " x "
                                          << c.ry << " phi " << c.phiDeg << " sweep " << c.sweep);
        const auto segs = ellipticalArcToCubics(0, 0, c.rx, c.ry, c.phiDeg, c.largeArc, c.sweep, c.x2, c.y2);
        ASSERT_EQ(kinds(segs), "CC");
        // Half an ellipse makes two equal pieces, so the point where they join is the middle of
        // the arc.
        EXPECT_POINT_NEAR(segs[0].p, c.midX, c.midY, 1e-9);
        EXPECT_POINT_NEAR(segs[1].p, c.x2, c.y2, 1e-9);
    }
}

// The signs of the radii have no effect under any of the four flag combinations, and the results
// must match exactly, not just closely.
TEST(GeometryEllipticalArc, NegativeRadiiActAsTheirMagnitudes) {
    for (bool large : {false, true}) {
        for (bool sweep : {false, true}) {
            EXPECT_EQ(ellipticalArcToCubics(1, 2, -12, -7, 20, large, sweep, 9, 6),
                      ellipticalArcToCubics(1, 2, 12, 7, 20, large, sweep, 9, 6));
        }
    }
}

// ---- measuring polylines ----

TEST(GeometryDistance, Euclidean) {
    EXPECT_EQ(distance({1, 2}, {4, 6}), 5);
    EXPECT_EQ(distance({4, 6}, {1, 2}), 5);
}

TEST(GeometryPointAtLength, WalksThePiecesSkippingZeroLengthOnes) {
    // Up 3 (angle π/2), a repeated point, then left 4 (angle π).
    const std::vector<Point> pts{{0, 0}, {0, 3}, {0, 3}, {-4, 3}};
    struct Case {
        double dist;
        Point p;
        double angle;
    };
    // The line is 3 + 0 + 4 = 7 long. Distances below 0 or beyond 7 are clamped to the ends. At 3,
    // right on the corner, the angle is still that of the piece that ends there, and the repeated
    // point has no direction to offer. At 5 the walk is 2 into the last piece, at (-2, 3).
    const Case cases[] = {
        {-1, {0, 0}, kPi / 2}, {0, {0, 0}, kPi / 2}, {1.5, {0, 1.5}, kPi / 2}, {3, {0, 3}, kPi / 2},
        {5, {-2, 3}, kPi},     {7, {-4, 3}, kPi},    {100, {-4, 3}, kPi},
    };
    for (const Case& c : cases) {
        const auto s = pointAtLength(pts, c.dist);
        ASSERT_TRUE(s.has_value()) << "dist " << c.dist;
        EXPECT_POINT_NEAR(s->p, c.p.x, c.p.y, 1e-12) << "dist " << c.dist;
        EXPECT_DOUBLE_EQ(s->angle, c.angle) << "dist " << c.dist;
    }
}

TEST(GeometryPointAtLength, NoPointsOrOnePoint) {
    // No points give no answer. A single point answers for any distance, with angle 0 since there
    // is no piece to take a direction from.
    EXPECT_FALSE(pointAtLength({}, 1).has_value());
    const auto s = pointAtLength({{3, 4}}, 10);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->p, (Point{3, 4}));
    EXPECT_EQ(s->angle, 0);
}

TEST(GeometryResample, SamplesEveryStepFromTheStart) {
    struct Case {
        const char* name;
        std::vector<Point> pts;
        double step;
        std::vector<LengthSample> expected;
    };
    // Samples lie at 0, step, 2 · step and so on up to the length, so the end is included only
    // when it is a multiple of the step. Distance carries over from piece to piece: in the corner
    // case the sample at 4 is 1 past the corner, at (3, 1). A step of zero or less gives nothing,
    // where a plain walk would never advance.
    const Case cases[] = {
        {"length 10 by 4: the end is not a multiple",
         {{0, 0}, {10, 0}},
         4,
         {{{0, 0}, 0}, {{4, 0}, 0}, {{8, 0}, 0}}},
        {"length 10 by 5: the end is a multiple",
         {{0, 0}, {10, 0}},
         5,
         {{{0, 0}, 0}, {{5, 0}, 0}, {{10, 0}, 0}}},
        {"step longer than the line", {{0, 0}, {10, 0}}, 11, {{{0, 0}, 0}}},
        {"first angle from the first piece", {{0, 0}, {0, 10}}, 6, {{{0, 0}, kPi / 2}, {{0, 6}, kPi / 2}}},
        {"corner and a repeated point",
         {{0, 0}, {3, 0}, {3, 0}, {3, 4}},
         2,
         {{{0, 0}, 0}, {{2, 0}, 0}, {{3, 1}, kPi / 2}, {{3, 3}, kPi / 2}}},
        {"one point", {{3, 4}}, 1, {{{3, 4}, 0}}},
        {"no points", {}, 1, {}},
        {"zero step", {{0, 0}, {10, 0}}, 0, {}},
        {"negative step", {{0, 0}, {10, 0}}, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = resampleByArcLength(c.pts, c.step);
        ASSERT_EQ(out.size(), c.expected.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_POINT_NEAR(out[i].p, c.expected[i].p.x, c.expected[i].p.y, 1e-12) << "sample " << i;
            EXPECT_DOUBLE_EQ(out[i].angle, c.expected[i].angle) << "sample " << i;
        }
    }
}

TEST(GeometryResample, EndlessPieceEndsTheWalk) {
    // Samples come at 0, 1 and 2. The next piece is infinitely long, so stepping along it would
    // never finish; the walk stops there and does not reach (5, 5).
    const auto out = resampleByArcLength({{0, 0}, {2, 0}, {INFINITY, 0}, {5, 5}}, 1);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out.back().p, (Point{2, 0}));
}

}  // namespace
}  // namespace korvel
