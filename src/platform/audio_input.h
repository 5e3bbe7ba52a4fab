#pragma once
// Microphone capture with an analyser that yields blocks of time-domain samples.

#include <cstddef>
#include <functional>

namespace korvel {

class AudioInput {
  public:
    virtual ~AudioInput() = default;
    // Requests audio-only capture with echo cancellation, noise suppression and automatic gain off, starts
    // an analysis graph whose output is never played, and reports success once, later.
    virtual void start(std::function<void(bool ok)> done) = 0;
    // Fills out with the latest n samples in [-1, 1]; false when no capture runs.
    virtual bool latestSamples(float* out, std::size_t n) = 0;
    virtual double sampleRate() const = 0;
};

}  // namespace korvel
