#include "geometry/path_map.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvel {
namespace {

// A path with every segment kind, its x coordinates numbering the points in segment order.
const PathData kNumbered{{PathSegment::M({1, 0}), PathSegment::Q({2, 0}, {3, 0}),
                          PathSegment::C({4, 0}, {5, 0}, {6, 0}), PathSegment::Z(), PathSegment::L({7, 0})}};

// Each point becomes (call number, -x), as a random-drawing map would hand out values in turn.
const PathData kMappedInCallOrder{{PathSegment::M({1, -1}), PathSegment::Q({2, -2}, {3, -3}),
                                   PathSegment::C({4, -4}, {5, -5}, {6, -6}), PathSegment::Z(),
                                   PathSegment::L({7, -7})}};

TEST(PathMap, CallsTheMapOncePerPointInSegmentOrder) {
    std::vector<double> seen;
    const PathData out = mapPath(kNumbered, [&seen](const Point& p) {
        seen.push_back(p.x);
        return Point{static_cast<double>(seen.size()), -p.x};
    });

    // c then p for Q; c1, c2, p for C; Z has no point.
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(out, kMappedInCallOrder);
}

TEST(PathMap, InPlaceMapsTheSamePointsInTheSameOrder) {
    std::vector<double> seen;
    PathData path = kNumbered;
    mapPathInPlace(path, [&seen](const Point& p) {
        seen.push_back(p.x);
        return Point{static_cast<double>(seen.size()), -p.x};
    });

    EXPECT_EQ(seen, (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(path, kMappedInCallOrder);
}

}  // namespace
}  // namespace korvel
