#pragma once
// Closeness checks for points and paths, and readable failure output for both.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>
#include <string>

#include "core/scene.h"

namespace korvel {

// Readable failure messages. Internal linkage, so a test file that does not include this header may still
// print these types its own way.
[[maybe_unused]] static void PrintTo(const Point& p, std::ostream* os) {
    *os << "(" << p.x << ", " << p.y << ")";
}
[[maybe_unused]] static void PrintTo(const PathSegment& s, std::ostream* os) {
    *os << static_cast<char>(s.t) << " c1(" << s.c1.x << ", " << s.c1.y << ") c2(" << s.c2.x << ", " << s.c2.y
        << ") p(" << s.p.x << ", " << s.p.y << ")";
}

namespace testing {

// One letter per segment kind, so a path's structure reads as a word ("MLCCLCCZ").
template <class Segments>
std::string kinds(const Segments& segs) {
    std::string s;
    for (const PathSegment& seg : segs) s += static_cast<char>(seg.t);
    return s;
}
inline std::string kinds(const PathData& path) {
    return kinds(path.segments);
}

inline Point cubicAt(const Point& p0, const PathSegment& c, double t) {
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * p0.x + b * c.c1.x + d * c.c2.x + e * c.p.x, a * p0.y + b * c.c1.y + d * c.c2.y + e * c.p.y};
}

// The point halfway (by angle) along a chain of equal-angle cubic arc pieces that starts at `start`.
template <class Segments>
Point chainMidpoint(const Point& start, const Segments& segs) {
    const size_t n = segs.size();
    if (n % 2 == 0) return segs[n / 2 - 1].p;
    const Point& p0 = n == 1 ? start : segs[n / 2 - 1].p;
    return cubicAt(p0, segs[n / 2], 0.5);
}

// Calls fn with points sampled along every piece of a chain of cubics that starts at `start`.
template <class Segments>
void forEachSample(Point start, const Segments& segs, const std::function<void(Point)>& fn) {
    for (const PathSegment& s : segs) {
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) fn(cubicAt(start, s, t));
        start = s.p;
    }
}

inline ::testing::AssertionResult pointNear(const Point& actual, const Point& expected, double tol) {
    if (std::fabs(actual.x - expected.x) <= tol && std::fabs(actual.y - expected.y) <= tol) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ") is not within " << tol
                                         << " of (" << expected.x << ", " << expected.y << ")";
}

// The same segment kinds in the same order, with every point of every segment within tol.
inline void expectPathNear(const PathData& actual, const PathData& expected, double tol) {
    ASSERT_EQ(actual.segments.size(), expected.segments.size());
    for (size_t i = 0; i < actual.segments.size(); ++i) {
        const PathSegment& a = actual.segments[i];
        const PathSegment& e = expected.segments[i];
        SCOPED_TRACE("segment " + std::to_string(i));
        EXPECT_EQ(a.t, e.t);
        EXPECT_TRUE(pointNear(a.c1, e.c1, tol)) << "c1";
        EXPECT_TRUE(pointNear(a.c2, e.c2, tol)) << "c2";
        EXPECT_TRUE(pointNear(a.p, e.p, tol)) << "p";
    }
}

}  // namespace testing
}  // namespace korvel

#define EXPECT_POINT_NEAR(actual, ex, ey, tol) \
    EXPECT_TRUE(::korvel::testing::pointNear((actual), ::korvel::Point{(ex), (ey)}, (tol)))
