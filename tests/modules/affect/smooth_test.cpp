/*
 * Checks the smooth module through ModuleHarness. It takes the anchors of an open, stroked path
 * and rebuilds the path from them with buildSmoothPath, so the tests use that function, or a
 * result worked out by hand, as the expected value. Shapes it doesn't apply to must come back
 * equal to the input.
 */
#include <gtest/gtest.h>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::expectOnlyPathChanged;
using testing::ModuleHarness;
using testing::shapeOf;

// At least three anchors are needed. The "two anchors" row holds three points, but the control
// point of its Q doesn't count.
TEST(Smooth, SkipsFillsClosedPathsAndShortPaths) {
    const SegmentList open = {PathSegment::M({0, 0}), PathSegment::L({10, 0}), PathSegment::L({10, 10})};
    SegmentList closed = open;
    closed.push_back(PathSegment::Z());
    struct Case {
        const char* what;
        Shape shape;
    } cases[] = {
        {"fill", shapeOf(open, ShapeMode::Fill)},
        {"closed", shapeOf(closed)},
        {"two anchors", shapeOf({PathSegment::M({0, 0}), PathSegment::Q({5, 5}, {10, 0})})},
        {"one anchor", shapeOf({PathSegment::M({3, 3})})},
        {"empty", shapeOf({})},
    };
    auto smooth = createSmooth();
    ModuleHarness h(smooth->manifest);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shapes out = h.affect(*smooth, {c.shape});
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0], c.shape);
    }
    // The same three anchors, open and stroked, are smoothed, so the "fill" and "closed" rows were
    // skipped for just that one difference.
    const Shapes out = h.affect(*smooth, {shapeOf(open)});
    EXPECT_EQ(out[0].path, buildSmoothPath({{0, 0}, {10, 0}, {10, 10}}));
    expectOnlyPathChanged(out[0], shapeOf(open));
}

TEST(Smooth, JoinsSubpathsAndDropsControlPoints) {
    auto smooth = createSmooth();
    ModuleHarness h(smooth->manifest);
    // The second M counts as one more anchor and the two control points of the C are ignored,
    // which leaves four points to smooth.
    const Shape letter = shapeOf({PathSegment::M({0, 0}), PathSegment::L({0, 20}), PathSegment::M({10, 0}),
                                  PathSegment::C({50, 50}, {60, 60}, {10, 20})});
    const Shapes out = h.affect(*smooth, {letter});
    EXPECT_EQ(out[0].path, buildSmoothPath({{0, 0}, {0, 20}, {10, 0}, {10, 20}}));
    // One continuous curve: a single move.
    int moves = 0;
    for (const PathSegment& s : out[0].path.segments) moves += s.t == SegmentType::M;
    EXPECT_EQ(moves, 1);
}

TEST(Smooth, SmoothingASmoothedStrokeRoundsItFurther) {
    auto smooth = createSmooth();
    ModuleHarness h(smooth->manifest);
    // The first pass has anchors (0, 0), (10, 5), (5, 10) and (0, 10). In the second pass the
    // inner two become control points, and the curve between them passes through their midpoint
    // (7.5, 7.5).
    const Shape once = shapeOf(buildSmoothPath({{0, 0}, {10, 0}, {10, 10}, {0, 10}}).segments);
    const Shapes out = h.affect(*smooth, {once});
    // Anchors of the first pass: the first sample, the midpoints, the last sample.
    const PathData expected{{PathSegment::M({0, 0}), PathSegment::Q({10, 5}, {7.5, 7.5}),
                             PathSegment::Q({5, 10}, {2.5, 10}), PathSegment::L({0, 10})}};
    EXPECT_EQ(out[0].path, expected);
}

}  // namespace
}  // namespace korvel
