/*
 * Turns microphone blocks into a smoothed loudness and an optional pitch. The input answers a
 * start request through a callback, so flags record whether one is pending and still wanted. While
 * capture runs, an update measures the newest block's RMS once, for both the volume and the
 * pitch's loudness gate.
 */
#include "audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "audio/autocorrelation.h"
#include "platform/audio_input.h"

namespace korvel {

namespace {

double rmsOf(const float* x, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

// The pitch of a block whose RMS the caller has already measured (the frame's volume needs it too).
std::optional<double> pitchOf(const float* x, std::size_t n, double sampleRate, double rms) {
    // A block holding anything but finite numbers never gets further.
    if (!(rms >= 0.01) || !std::isfinite(rms)) return std::nullopt;
    // Trims each end to a sample under 0.2, searched only within its own half; an end without one
    // falls back to the block's edge.
    std::size_t r1 = 0;
    for (std::size_t i = 0; i < n / 2; ++i) {
        if (std::fabs(x[i]) < 0.2f) {
            r1 = i;
            break;
        }
    }
    std::size_t r2 = n - 1;
    for (std::size_t j = n - 1; j > n / 2; --j) {
        if (std::fabs(x[j]) < 0.2f) {
            r2 = j;
            break;
        }
    }
    if (r2 <= r1 + 1) return std::nullopt;
    const std::size_t len = r2 - r1;
    thread_local std::vector<float> c;  // kept between calls: the analysis runs every frame
    c.resize(len);
    autocorrelate(x + r1, len, c.data());
    // Lag 0 matches the block with itself and would win the search, so the start moves down its
    // slope to the first rise.
    std::size_t d = 0;
    while (d + 1 < len && c[d] > c[d + 1]) ++d;
    double best = -1;
    std::size_t T = 0;
    bool found = false;
    for (std::size_t i = d; i < len; ++i) {
        if (c[i] > best) {
            best = c[i];
            T = i;
            found = true;
        }
    }
    if (!found || T == 0) return std::nullopt;
    const double x1 = c[T - 1];
    const double x2 = c[T];
    const double x3 = T + 1 < len ? c[T + 1] : 0.0;
    // Vertex of the parabola through the peak and its neighbours: 4, 10, 6 around T = 100 give a =
    // -5, bb = 1 and a period of 100.1.
    const double a = (x1 + x3 - 2 * x2) / 2;
    const double bb = (x3 - x1) / 2;
    double period = static_cast<double>(T);
    if (a != 0) period -= bb / (2 * a);
    const double f = sampleRate / period;
    if (!(f >= 50 && f <= 2000)) return std::nullopt;
    return f;
}

}  // namespace

std::optional<double> detectPitch(const float* x, std::size_t n, double sampleRate) {
    return pitchOf(x, n, sampleRate, n == 0 ? 0 : rmsOf(x, n));
}

void AudioEngine::enable(std::function<void(bool)> done, std::function<void(AudioStart)> failed) {
    if (enabled_ || enabling_) {
        // Revives a pending request that disable called off, so its capture is kept.
        wanted_ = true;
        if (done) done(enabled_);
        return;
    }
    enabling_ = true;
    wanted_ = true;
    input_.start([this, done = std::move(done), failed = std::move(failed)](AudioStart result) {
        enabling_ = false;
        if (result == AudioStart::Running && !wanted_) {
            // Left while the request was pending: the capture it opened is closed at once.
            input_.stop();
            enabled_ = false;
        } else {
            enabled_ = result == AudioStart::Running;
            if (enabled_) timeBuf_.assign(AUDIO_BLOCK, 0.0f);
        }
        if (!enabled_ && result != AudioStart::Running && failed) failed(result);
        if (done) done(enabled_);
    });
}

void AudioEngine::disable() {
    wanted_ = false;
    // A pending request is left to its callback, which sees wanted_ cleared and stops the capture.
    if (!enabled_) return;
    enabled_ = false;
    input_.stop();
    vol_ = 0;
    pitch_.reset();
}

void AudioEngine::update() {
    if (!enabled_ || timeBuf_.empty()) return;
    if (!input_.latestSamples(timeBuf_.data(), timeBuf_.size())) return;
    const double rms = rmsOf(timeBuf_.data(), timeBuf_.size());
    // An RMS of 0.25 already counts as full; held there, the volume climbs from 0 through 0.4 and
    // 0.64 towards 1.
    vol_ = 0.6 * vol_ + 0.4 * std::clamp(4 * rms, 0.0, 1.0);
    pitch_ = pitchOf(timeBuf_.data(), timeBuf_.size(), input_.sampleRate(), rms);
}

}  // namespace korvel
