// Pitch: colour pieces from the pitch of the voice.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "modules/create/create_modules.h"
#include "support/module_harness.h"

namespace korvel {
namespace {

using testing::loud;
using testing::ModuleHarness;
using testing::sampleAt;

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
