/*
 * Tests pitch detection on generated sample blocks, and the audio engine's start, update and stop
 * cycle on a scripted input. For pitch, tone makes the signals and plainPitch works out a slow
 * reference answer that detectPitch has to match. The engine tests decide when a pending start
 * completes and whether it is granted, then look at the callbacks, the start and stop counts and
 * the snapshot after each update.
 */
#include "audio/audio_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace korvel {
namespace {

std::vector<float> tone(double hz, double amplitude, double rate) {
    std::vector<float> out(AUDIO_BLOCK);
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<float>(amplitude *
                                    std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return out;
}

// The rejected tones, 30 and 3000 Hz, lie outside the 50 to 2000 Hz that plainPitch accepts too.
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
    // Amplitude 0.005 has an RMS near 0.0035, under the 0.01 below which plainPitch also reports
    // nothing.
    const auto quiet = tone(440, 0.005, 48000);
    EXPECT_FALSE(detectPitch(quiet.data(), quiet.size(), 48000));
}

// The analysis written out plainly, one lag after another, each sum in order: what the fast one must agree
// with. Returns the winning lag (0 for none) and the refined pitch.
std::pair<size_t, std::optional<double>> plainPitch(const std::vector<float>& x, double rate) {
    const size_t n = x.size();
    double sq = 0;
    for (float v : x) sq += static_cast<double>(v) * v;
    if (std::sqrt(sq / static_cast<double>(n)) < 0.01) return {0, std::nullopt};
    // Trims the block to start at the first quiet sample of its first half and end at the last
    // quiet one of its second half. When no sample is below 0.2 these starting values stand. The
    // sample at r2 itself is left out of len.
    size_t r1 = 0, r2 = n - 1;
    for (size_t i = 0; i < n / 2; ++i) {
        if (std::fabs(x[i]) < 0.2f) {
            r1 = i;
            break;
        }
    }
    for (size_t j = n - 1; j > n / 2; --j) {
        if (std::fabs(x[j]) < 0.2f) {
            r2 = j;
            break;
        }
    }
    const size_t len = r2 - r1;
    std::vector<float> c(len);
    // Only overlapping samples are summed, so longer lags add fewer products and a single period
    // tends to beat its multiples. The sum is kept in double but compared later as float.
    for (size_t lag = 0; lag < len; ++lag) {
        double sum = 0;
        for (size_t i = 0; i + lag < len; ++i) sum += static_cast<double>(x[r1 + i]) * x[r1 + i + lag];
        c[lag] = static_cast<float>(sum);
    }
    // Lag 0 matches the block with itself and would win, so the search starts where the first
    // downward slope ends.
    size_t d = 0;
    while (d + 1 < len && c[d] > c[d + 1]) ++d;
    double best = -1;
    size_t t = 0;
    for (size_t i = d; i < len; ++i) {
        if (c[i] > best) {
            best = c[i];
            t = i;
        }
    }
    // Also keeps c[t - 1] below inside the array.
    if (t == 0) return {0, std::nullopt};
    // Fits a parabola through the peak and its neighbours to find a period between whole lags; a
    // neighbour past the end counts as 0. With sums 8, 10 and 9, a is -1.5 and b is 0.5, which
    // moves the period 0.17 above t.
    const double x1 = c[t - 1], x2 = c[t], x3 = t + 1 < len ? c[t + 1] : 0.0;
    const double a = (x1 + x3 - 2 * x2) / 2, b = (x3 - x1) / 2;
    const double period = a != 0 ? static_cast<double>(t) - b / (2 * a) : static_cast<double>(t);
    const double f = rate / period;
    if (f < 50 || f > 2000) return {t, std::nullopt};
    return {t, f};
}

TEST(AudioPitch, TheFastAutocorrelationAgreesWithThePlainSum) {
    struct Case {
        const char* what;
        double rate;
        std::vector<float> block;
    };
    std::vector<Case> cases{
        {"440 Hz at 48 kHz", 48000, tone(440, 0.5, 48000)},
        {"220 Hz at 44.1 kHz", 44100, tone(220, 0.3, 44100)},
        {"quiet 1 kHz", 44100, tone(1000, 0.03, 44100)},
        {"two notes a fifth apart", 48000, {}},
        {"sawtooth 330 Hz", 48000, {}},
        {"square wave: no sample near zero, so the whole block", 48000, {}},
        {"noisy 300 Hz", 44100, {}},
    };
    // These four blocks are empty in the table and filled through references, which stay valid
    // because cases does not grow any more.
    std::vector<float>& fifth = cases[3].block;
    std::vector<float>& saw = cases[4].block;
    std::vector<float>& square = cases[5].block;
    std::vector<float>& noisy = cases[6].block;
    const auto a = tone(200, 0.3, 48000), b = tone(300, 0.3, 48000);
    uint32_t seed = 12345;
    const auto t300 = tone(300, 0.4, 44100);
    for (size_t i = 0; i < AUDIO_BLOCK; ++i) {
        // 200 and 300 Hz repeat together every 1/100 s, which is 480 samples at 48 kHz.
        fifth.push_back(a[i] + b[i]);
        saw.push_back(static_cast<float>(0.8 * (std::fmod(static_cast<double>(i) * 330 / 48000, 1.0) - 0.5)));
        square.push_back(std::fmod(static_cast<double>(i) * 150 / 48000, 1.0) < 0.5 ? 0.5f : -0.5f);
        // The unsigned arithmetic wraps, and the fixed seed gives the same noise on each run. The
        // upper 24 bits become a value from 0 up to 1, then noise within 0.1 either way.
        seed = seed * 1664525u + 1013904223u;
        noisy.push_back(t300[i] + static_cast<float>((seed >> 8) / 16777216.0 - 0.5) * 0.2f);
    }
    for (const Case& c : cases) {
        const auto [lag, expected] = plainPitch(c.block, c.rate);
        const auto got = detectPitch(c.block.data(), c.block.size(), c.rate);
        ASSERT_EQ(got.has_value(), expected.has_value()) << c.what;
        if (expected) {
            EXPECT_NEAR(*got, *expected, *expected * 1e-6) << c.what;
            EXPECT_EQ(std::lround(c.rate / *got), std::lround(c.rate / *expected))
                << c.what << " lag " << lag;
        }
    }
    // 440 Hz at 48 kHz: the peak lies near lag 109.
    EXPECT_EQ(plainPitch(cases[0].block, 48000).first, 109u);
}

TEST(AudioEngine, EnablesOnceAndSmoothsVolume) {
    testing::ScriptedAudioInput input;
    AudioEngine audio(input);
    std::vector<bool> results;
    // This start stays pending until completeStarts, so its answer arrives after the second
    // caller's.
    audio.enable([&](bool ok) { results.push_back(ok); });
    audio.enable([&](bool ok) { results.push_back(ok); });  // pending: answers false at once
    EXPECT_EQ(input.starts, 1);
    EXPECT_EQ(results, std::vector<bool>{false});
    input.grant = true;
    input.completeStarts();
    EXPECT_TRUE(audio.enabled());
    // Already running: answers true without another start.
    audio.enable([&](bool ok) { results.push_back(ok); });
    EXPECT_EQ(input.starts, 1);
    EXPECT_EQ(results, (std::vector<bool>{false, true, true}));

    input.block.assign(AUDIO_BLOCK, 0.5f);  // RMS 0.5: full frame volume
    // Each update keeps 0.6 of the old volume and adds 0.4 of the new, here 1: 0.6 * 0.4 + 0.4 =
    // 0.64, then 0.6 * 0.64 + 0.4 = 0.784.
    for (double expected : {0.4, 0.64, 0.784}) {
        audio.update();
        EXPECT_NEAR(audio.snapshot().volume, expected, 1e-12);
    }
    input.block.assign(AUDIO_BLOCK, 0.0f);
    audio.update();
    EXPECT_NEAR(audio.snapshot().volume, 0.784 * 0.6, 1e-12);
    EXPECT_FALSE(audio.snapshot().pitch);
}

// Disabled, the capture is closed and what it heard is gone: a later frame reads nothing, and the
// snapshot is silence until a new start runs.
TEST(AudioEngine, DisableClosesTheCaptureAndForgetsWhatItHeard) {
    testing::ScriptedAudioInput input;
    AudioEngine audio(input);
    input.grant = true;
    audio.enable({});
    input.completeStarts();
    input.block.assign(AUDIO_BLOCK, 0.5f);
    audio.update();
    ASSERT_GT(audio.snapshot().volume, 0);
    audio.disable();
    EXPECT_FALSE(audio.enabled());
    EXPECT_FALSE(input.running);
    EXPECT_EQ(input.stops, 1);
    EXPECT_EQ(audio.snapshot().volume, 0);
    // The input's block still holds 0.5, so an update that read it would raise the volume again.
    audio.update();
    EXPECT_EQ(audio.snapshot().volume, 0);
    audio.disable();  // nothing runs: nothing to stop
    EXPECT_EQ(input.stops, 1);
    std::vector<AudioStart> why;
    input.grant = false;
    input.refusal = AudioStart::NoDevice;
    audio.enable({}, [&](AudioStart w) { why.push_back(w); });
    audio.enable({}, [&](AudioStart w) { why.push_back(w); });  // the quick answer tells nothing
    input.completeStarts();
    EXPECT_EQ(why, std::vector<AudioStart>{AudioStart::NoDevice});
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
    // A start still held as pending after the refusal would leave this count at 1.
    EXPECT_EQ(input.starts, 2);
}

}  // namespace
}  // namespace korvel
