/*
 * Checks that the expand affect scales a shape about its centre by 1 + volume × amount, and leaves
 * it alone without audio, in silence or at amount 0.
 */
#include <gtest/gtest.h>

#include "geometry/geometry.h"
#include "modules/affect/affect_modules.h"
#include "support/affect_shapes.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::box;
using testing::ModuleHarness;

TEST(ExpandAffect, SwellsAboutTheMeanOfTheAnchorsWithTheVolume) {
    auto expand = createExpand();
    ModuleHarness h(expand->manifest);
    const Shapes in{box(0, 0, 40, 20)};    // anchors (0,0) (40,0) (40,20) (0,20): centre (20, 10)
    EXPECT_EQ(h.affect(*expand, in), in);  // no microphone
    h.audio = AudioSnapshot{0, std::nullopt};
    EXPECT_EQ(h.affect(*expand, in), in);  // silence
    h.audio = AudioSnapshot{0.5, 440.0};
    const Shapes out = h.affect(*expand, in);  // 1 + 0.5 × 1.6 = 1.8
    // The half sizes 20 and 10 grow by 1.8 to 36 and 18, while the centre stays at (20, 10).
    EXPECT_EQ(bbox(out[0].path), (Bounds{20 - 36, 10 - 18, 20 + 36, 10 + 18}));
    h.config["amount"] = 0.0;
    EXPECT_EQ(h.affect(*expand, in), in);
}

}  // namespace
}  // namespace korvel
