#pragma once
// Shapes the affect tests hand to the affects, and checks of what comes back.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "core/module.h"
#include "geometry/path_map.h"
#include "support/geometry_expect.h"

namespace korvel::testing {

// ---- point maps: Smooth, Random, Displace, Limit ----

// A shape with these segments, carrying a spine and a gradient that a point map must leave alone.
inline Shape shapeOf(SegmentList segs, ShapeMode mode = ShapeMode::Stroke) {
    Shape s;
    s.id = "a";
    s.path.segments = std::move(segs);
    s.style.mode = mode;
    s.style.color = {10, 20, 30, 0.5};
    s.variableWidth = VariableWidth{{{0, 0}, {5, 5}}, {1, 2}};
    s.gradient = GradientSpec{{0, 0}, {9, 9}, {{0, BLACK}, {1, WHITE}}};
    s.meta = {"shapes", -1, 7};
    return s;
}

// An open path with every segment kind and a close, so that the visiting order shows.
inline Shape everyKind() {
    return shapeOf({PathSegment::M({1, 2}), PathSegment::Q({3, 4}, {5, 6}),
                    PathSegment::C({7, 8}, {9, 10}, {11, 12}), PathSegment::L({13, 14}), PathSegment::Z()});
}

// The points of a path in the order every point map visits them.
inline std::vector<Point> visitOrder(const PathData& path) {
    std::vector<Point> out;
    mapPath(path, [&](const Point& p) {
        out.push_back(p);
        return p;
    });
    return out;
}

// Only the path may differ from the source.
inline void expectOnlyPathChanged(const Shape& out, const Shape& src) {
    Shape expected = src;
    expected.path = out.path;
    EXPECT_EQ(out, expected);
}

// ---- colours: Color, Gradient ----

// A stroke from (x, y) to (x + 60, y + 80) with a spine, in colour (1, 2, 3) at the given alpha.
inline Shape markAt(const std::string& id, double x, double y, double alpha = 1) {
    Shape s;
    s.id = id;
    s.path.segments = {PathSegment::M({x, y}), PathSegment::L({x + 60, y + 80})};
    s.style.color = {1, 2, 3, alpha};
    s.style.lineWidth = 4;
    s.variableWidth = VariableWidth{{{x, y}}, {2}};
    s.meta = {"shapes", -1, 9};
    return s;
}

inline Shapes marks(size_t n, double alpha = 1) {
    Shapes out;
    for (size_t i = 0; i < n; ++i) out.push_back(markAt("m" + std::to_string(i), 10.0 * double(i), 5, alpha));
    return out;
}

// ---- copies: Mirror, Repeat ----

using PointMap = std::function<Point(const Point&)>;

// An open stroke using every curve kind, carrying a spine and a gradient that copies must keep unmapped.
inline Shape sampleShape(const std::string& id, double dx = 0) {
    Shape s;
    s.id = id;
    s.path.segments = {PathSegment::M({100 + dx, 50}), PathSegment::L({130 + dx, 60}),
                       PathSegment::Q({150 + dx, 80}, {170 + dx, 90}),
                       PathSegment::C({180 + dx, 100}, {190 + dx, 120}, {200 + dx, 150})};
    s.style.color = {10, 20, 30, 0.5};
    s.style.lineWidth = 3;
    s.variableWidth = VariableWidth{{{100 + dx, 50}, {200 + dx, 150}}, {3, 4}};
    s.gradient = GradientSpec{{100, 50}, {200, 150}, {{0, BLACK}, {1, WHITE}}};
    s.meta = {"shapes", -1, 7};
    return s;
}

// What a copy must be: the source record with only its path mapped.
inline Shape mappedCopy(const Shape& src, const PointMap& fn) {
    Shape out = src;
    out.path = mapPath(src.path, fn);
    return out;
}

// On the harness's 800 x 600 view: centre (400, 300).
inline const PointMap kLeftRight = [](const Point& p) { return Point{800 - p.x, p.y}; };
inline const PointMap kTopBottom = [](const Point& p) { return Point{p.x, 600 - p.y}; };
inline const PointMap kThroughCentre = [](const Point& p) { return Point{800 - p.x, 600 - p.y}; };

// A turn about the view's centre, clockwise on screen.
inline PointMap turn(double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return [a](const Point& p) {
        const double dx = p.x - 400, dy = p.y - 300;
        return Point{400 + dx * std::cos(a) - dy * std::sin(a), 300 + dx * std::sin(a) + dy * std::cos(a)};
    };
}

// Everything but the path must match exactly; the path to rounding.
inline void expectShapeNear(const Shape& actual, const Shape& expected) {
    EXPECT_EQ(actual.id, expected.id);
    EXPECT_EQ(actual.style, expected.style);
    EXPECT_EQ(actual.variableWidth, expected.variableWidth);
    EXPECT_EQ(actual.gradient, expected.gradient);
    EXPECT_EQ(actual.meta, expected.meta);
    expectPathNear(actual.path, expected.path, 1e-9);
}

// ---- Blind, Swap, Expand ----

// A closed axis-aligned box from (x0, y0) to (x1, y1).
inline Shape box(double x0, double y0, double x1, double y1, const std::string& id = "b") {
    Shape s;
    s.id = id;
    s.path.segments = {PathSegment::M({x0, y0}), PathSegment::L({x1, y0}), PathSegment::L({x1, y1}),
                       PathSegment::L({x0, y1}), PathSegment::Z()};
    return s;
}

}  // namespace korvel::testing
