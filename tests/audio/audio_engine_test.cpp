#include "audio/audio_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/fakes.h"

namespace korvel {
namespace {

std::vector<float> tone(double hz, double amplitude, double rate) {
    std::vector<float> out(AUDIO_BLOCK);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return out;
}

TEST(AudioPitch, FindsToneAndRejectsOutOfRange) {
    struct Case {
        double hz;
        bool found;
    } cases[] = {{440, true}, {220, true}, {1000, true}, {30, false}, {3000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const auto block = tone(c.hz, 0.5, 48000);
        auto pitch = detectPitch(block.data(), block.size(), 48000);
        ASSERT_EQ(pitch.has_value(), c.found);
        if (c.found) {
            EXPECT_NEAR(*pitch, c.hz, c.hz * 0.01);
        }
    }
    const auto quiet = tone(440, 0.005, 48000);
    EXPECT_FALSE(detectPitch(quiet.data(), quiet.size(), 48000));
}

TEST(AudioEngine, EnablesOnceAndSmoothsVolume) {
    testing::ScriptedAudioInput input;
    AudioEngine audio(input);
    std::vector<bool> results;
    audio.enable([&](bool ok) { results.push_back(ok); });
    audio.enable([&](bool ok) { results.push_back(ok); });  // pending: answers false at once
    EXPECT_EQ(input.starts, 1);
    EXPECT_EQ(results, std::vector<bool>{false});
    input.grant = true;
    input.completeStarts();
    EXPECT_TRUE(audio.enabled());
    audio.enable([&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(input.starts, 1);
    EXPECT_EQ(results, (std::vector<bool>{false, true, true}));

    input.block.assign(AUDIO_BLOCK, 0.5f);  // RMS 0.5: full frame volume
    for (double expected : {0.4, 0.64, 0.784}) {
        audio.update();
        EXPECT_NEAR(audio.snapshot().volume, expected, 1e-12);
    }
    input.block.assign(AUDIO_BLOCK, 0.0f);
    audio.update();
    EXPECT_NEAR(audio.snapshot().volume, 0.784 * 0.6, 1e-12);
    EXPECT_FALSE(audio.snapshot().pitch);
}

TEST(AudioEngine, RefusedMicrophoneAsksAgainNextTime) {
    testing::ScriptedAudioInput input;
    AudioEngine audio(input);
    audio.enable({});
    input.completeStarts();
    EXPECT_FALSE(audio.enabled());
    audio.update();  // harmless while off
    EXPECT_EQ(audio.snapshot().volume, 0);
    audio.enable({});
    EXPECT_EQ(input.starts, 2);
}

}  // namespace
}  // namespace korvel
