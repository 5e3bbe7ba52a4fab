/*
 * Runs the blind affect on one box and checks that the shapes come back equal while the harness
 * counts exactly one blank-frame request.
 */
#include <gtest/gtest.h>

#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::box;
using testing::ModuleHarness;

TEST(BlindAffect, AsksForABlankFrameAndPassesShapesThrough) {
    auto blind = createBlind();
    ModuleHarness h(blind->manifest);
    const Shapes in{box(0, 0, 10, 10)};
    EXPECT_EQ(h.affect(*blind, in), in);
    EXPECT_EQ(h.blindRequests, 1);
}

}  // namespace
}  // namespace korvel
