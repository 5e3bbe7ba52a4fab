#pragma once
// Closeness checks for points and paths, and readable failure output for both.

#include <gtest/gtest.h>

#include <cmath>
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
