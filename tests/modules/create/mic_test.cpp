// Mic: widths from the microphone's volume.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::loud;
using testing::ModuleHarness;
using testing::sampleAt;

// The expected width is min + volume * (max - min), with volume capped at 1 and a missing
// microphone counted as silence. Half volume from 2 to 12 gives 2 + 0.5 * 10 = 7. With Min 30 and
// Max 4 the same formula runs downward, so full volume gives 30 - 26 = 4.
TEST(MicPen, WidthsFollowTheVolumeOfEachPointsMoment) {
    struct Case {
        const char* what;
        double min, max;
        std::optional<AudioSnapshot> audio;
        double width;
    };
    const std::vector<Case> cases{
        {"no microphone", 1, 48, std::nullopt, 1},
        {"silence", 1, 48, loud(0), 1},
        {"full volume", 1, 48, loud(1), 48},
        {"half volume", 2, 12, loud(0.5), 7},
        {"over full is full", 1, 48, loud(1.7), 48},
        {"Min above Max inverts", 30, 4, loud(1), 4},
        {"Min above Max, silence", 30, 4, loud(0), 30},
    };
    for (const Case& c : cases) {
        auto mic = createMic();
        ModuleHarness h(mic->manifest);
        h.config["min"] = c.min;
        h.config["max"] = c.max;
        h.down(*mic, sampleAt(100, 100), c.audio);
        // Ten moves 10 px apart, all beyond the pen's spacing, plus the press make the 11 spine
        // points expected below.
        for (int x = 110; x <= 200; x += 10) h.move(*mic, sampleAt(x, 100), c.audio);
        const Shapes live = h.live(*mic);
        ASSERT_EQ(live.size(), 1u) << c.what;
        ASSERT_TRUE(live[0].variableWidth) << c.what;
        EXPECT_EQ(live[0].variableWidth->spine.size(), 11u) << c.what;
        for (double w : live[0].variableWidth->width) EXPECT_DOUBLE_EQ(w, c.width) << c.what;
        EXPECT_EQ(live[0].style.mode, ShapeMode::Fill);
    }
}

TEST(MicPen, EachPointKeepsItsOwnVolumeAndStillPointsAddNothing) {
    auto mic = createMic();
    ModuleHarness h(mic->manifest);
    h.down(*mic, sampleAt(0, 0), loud(0));
    h.move(*mic, sampleAt(1, 0), loud(1));  // under 1.2 px: dropped, however loud
    h.move(*mic, sampleAt(10, 0), loud(1));
    h.move(*mic, sampleAt(20, 0), loud(0.25));
    const std::vector<double> widths = h.live(*mic)[0].variableWidth->width;
    // Three widths for four samples: the loud sample at x = 1 left no width behind, and the 48
    // belongs to x = 10. The last is 1 + 0.25 * 47 = 12.75, unaffected by the louder point before
    // it.
    EXPECT_EQ(widths, (std::vector<double>{1, 48, 1 + 0.25 * 47}));

    // A click alone is a dot of its moment's width.
    h.commit(*mic);
    EXPECT_TRUE(h.live(*mic).empty());
    h.down(*mic, sampleAt(50, 50), loud(0.5));
    const Shapes dot = h.live(*mic);
    ASSERT_EQ(dot.size(), 1u);
    // Min and Max are left at their defaults of 1 and 48, so the dot is 1 + 0.5 * 47 wide.
    EXPECT_EQ(dot[0].variableWidth->width, std::vector<double>{24.5});
}

}  // namespace
}  // namespace korvel
