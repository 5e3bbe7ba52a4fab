/*
 * Checks that replaying a path onto a canvas context gives one call per segment, in order, after a
 * single beginPath. The recorder keeps calls as text, so comparing whole lists also catches a
 * stray fill or stroke.
 */
#include "render/path_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_context.h"

namespace korvel {
namespace {

TEST(PathDrawing, ReplaysSegmentsAsPathCallsWithoutPainting) {
    testing::RecordingContext ctx;
    applyPathToCtx(PathData{{PathSegment::M({1, 2}), PathSegment::L({3, 4}), PathSegment::Q({5, 6}, {7, 8}),
                             PathSegment::C({9, 10}, {11, 12}, {13, 14}), PathSegment::Z()}},
                   ctx);
    const std::vector<std::string> expected = {
        "beginPath()",
        "moveTo(1, 2)",
        "lineTo(3, 4)",
        "quadraticCurveTo(5, 6, 7, 8)",
        "bezierCurveTo(9, 10, 11, 12, 13, 14)",
        "closePath()",
    };
    EXPECT_EQ(ctx.calls, expected);

    // An empty path still makes its beginPath call.
    testing::RecordingContext empty;
    applyPathToCtx(PathData{}, empty);
    EXPECT_EQ(empty.calls, std::vector<std::string>{"beginPath()"});
}

}  // namespace
}  // namespace korvel
