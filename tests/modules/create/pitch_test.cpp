// Mic and Pitch: widths from the microphone's volume, colour pieces from the pitch of the voice.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::ModuleHarness;
using testing::sampleAt;

AudioSnapshot loud(double volume, std::optional<double> pitch = std::nullopt) {
    return AudioSnapshot{volume, pitch};
}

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
    EXPECT_EQ(widths, (std::vector<double>{1, 48, 1 + 0.25 * 47}));

    // A click alone is a dot of its moment's width.
    h.commit(*mic);
    EXPECT_TRUE(h.live(*mic).empty());
    h.down(*mic, sampleAt(50, 50), loud(0.5));
    const Shapes dot = h.live(*mic);
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(dot[0].variableWidth->width, std::vector<double>{24.5});
}

TEST(PitchPen, HueRunsFromRedAt90HzToVioletAt700Hz) {
    const std::vector<std::pair<double, double>> cases{{50, 0},    {90, 0},    {220, 122},
                                                       {440, 217}, {700, 280}, {4000, 280}};
    for (const auto& [hz, hue] : cases) EXPECT_NEAR(pitchToHue(hz), hue, 0.5) << hz;
}

TEST(PitchPen, AJumpOfTheNoteStartsANewPieceAtTheJoiningPoint) {
    auto pitch = createPitch();
    ModuleHarness h(pitch->manifest);
    h.config["mode"] = std::string("rainbow");
    h.down(*pitch, sampleAt(0, 0), loud(0.5, 220));
    for (int x = 10; x <= 50; x += 10) h.move(*pitch, sampleAt(x, 0), loud(0.5, 220));
    for (int x = 60; x <= 90; x += 10) h.move(*pitch, sampleAt(x, 0), loud(0.5, 440));
    const Shapes live = h.live(*pitch);
    ASSERT_EQ(live.size(), 2u);
    // The first piece ends where the second begins: one continuous line.
    EXPECT_EQ(live[0].path.segments.size(), 6u);
    EXPECT_EQ(live[1].path.segments.size(), 5u);
    EXPECT_EQ(live[0].path.segments.front().p, (Point{0, 0}));
    EXPECT_EQ(live[1].path.segments.front().p, (Point{50, 0}));
    EXPECT_EQ(live[0].style.color, hslToRgba(pitchToHue(220), 0.72, 0.5));
    EXPECT_EQ(live[1].style.color, hslToRgba(pitchToHue(440), 0.72, 0.5));
    EXPECT_EQ(live[1].style.lineWidth, 3.5);
}

TEST(PitchPen, GlidesSplitOncePastEighteenHueUnitsAndSilenceNeverSplits) {
    auto pitch = createPitch();
    ModuleHarness h(pitch->manifest);
    // Before any note: hue 200, in silence a single piece however long.
    h.down(*pitch, sampleAt(0, 0), std::nullopt);
    for (int x = 10; x <= 100; x += 10) h.move(*pitch, sampleAt(x, 0), loud(0));
    Shapes live = h.live(*pitch);
    ASSERT_EQ(live.size(), 1u);
    h.config["mode"] = std::string("rainbow");
    EXPECT_EQ(h.live(*pitch)[0].style.color, hslToRgba(200, 0.72, 0.5));
    h.commit(*pitch);

    // A slow glide up from 220 Hz: every step is small, but the piece splits once it is 18 units away
    // from where it began, and only then.
    double hz = 220;
    h.down(*pitch, sampleAt(0, 0), loud(0.5, hz));
    std::vector<double> splitsAt;
    size_t pieces = 1;
    for (int x = 10; x <= 300; x += 10) {
        hz *= 1.02;
        h.move(*pitch, sampleAt(x, 0), loud(0.5, hz));
        const size_t now = h.live(*pitch).size();
        if (now > pieces) splitsAt.push_back(pitchToHue(hz) - pitchToHue(220));
        pieces = now;
    }
    ASSERT_GE(splitsAt.size(), 2u);
    EXPECT_GT(splitsAt[0], 18);
    EXPECT_LT(splitsAt[0], 18 + 4);
    // Moves under 1.4 px are dropped even when the note has changed.
    const size_t before = h.live(*pitch).back().path.segments.size();
    h.move(*pitch, sampleAt(301, 0), loud(0.5, 90));
    EXPECT_EQ(h.live(*pitch).back().path.segments.size(), before);
    // The next stroke, begun in silence, keeps the hue the last one ended with.
    const RGBA last = h.live(*pitch).back().style.color;
    h.commit(*pitch);
    h.down(*pitch, sampleAt(0, 50), loud(0));
    EXPECT_EQ(h.live(*pitch).front().style.color, last);
}

TEST(PitchPen, PaletteModeRampsAcrossTheSwatchesWhenThereAreTwoOrMore) {
    auto pitch = createPitch();
    ModuleHarness h(pitch->manifest);
    h.scene.palette = {rgba(0, 0, 0), rgba(255, 0, 0)};
    h.down(*pitch, sampleAt(0, 0), loud(0.5, 700));
    h.move(*pitch, sampleAt(10, 0), loud(0.5, 700));
    EXPECT_EQ(h.live(*pitch)[0].style.color, rgba(255, 0, 0));
    h.scene.palette = {rgba(0, 0, 0)};  // one swatch: the rainbow
    EXPECT_EQ(h.live(*pitch)[0].style.color, hslToRgba(280, 0.72, 0.5));
}

}  // namespace
}  // namespace korvel
