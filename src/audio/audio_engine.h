#pragma once
// Microphone loudness and pitch, sampled once per animation frame. Only the two derived numbers leave
// this component; the raw block is overwritten every frame.

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "audio/audio_snapshot.h"
#include "platform/audio_input.h"

namespace korvel {

inline constexpr std::size_t AUDIO_BLOCK = 2048;

// Autocorrelation pitch of one block with parabolic refinement; none for quiet blocks or results outside
// 50..2000 Hz.
std::optional<double> detectPitch(const float* x, std::size_t n, double sampleRate);

class AudioEngine {
  public:
    explicit AudioEngine(AudioInput& input) : input_(input) {}

    bool enabled() const { return enabled_; }
    // Starts capture once; a call while a request is pending or after success answers at once with the
    // current state. `done` receives whether the microphone runs; `failed`, when it does not, why (called
    // only for the answer of a request that was made, not for the quick answers).
    void enable(std::function<void(bool)> done, std::function<void(AudioStart)> failed = {});
    // Ends capture: nothing listens any more. A request still pending is ended as soon as it succeeds.
    void disable();
    // Reads the latest block and updates volume and pitch.
    void update();
    AudioSnapshot snapshot() const { return {vol_, pitch_}; }

  private:
    AudioInput& input_;
    bool enabled_ = false;
    bool enabling_ = false;
    bool wanted_ = false;  // whether a pending request is still wanted when it answers
    std::vector<float> timeBuf_;
    double vol_ = 0;
    std::optional<double> pitch_;
};

}  // namespace korvel
