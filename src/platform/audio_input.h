#pragma once
// Microphone capture with an analyser that yields blocks of time-domain samples.

#include <cstddef>
#include <functional>

namespace korvel {

// How a request for capture ended: running, or why not, so the user can be told what to do about it.
enum class AudioStart {
    Running,
    NoDevice,  // no microphone is connected
    Refused,   // the user (or the browser's settings) did not allow it
    Failed,    // a microphone exists but could not be opened, or the host has no capture at all
};

class AudioInput {
  public:
    virtual ~AudioInput() = default;
    // Requests audio-only capture with echo cancellation, noise suppression and automatic gain off, starts
    // an analysis graph whose output is never played, and reports the outcome once, later.
    virtual void start(std::function<void(AudioStart)> done) = 0;
    // Ends a running capture: its tracks are stopped (the host's "in use" marks go out) and the analysis
    // graph is closed. Nothing happens when none runs.
    virtual void stop() = 0;
    // Fills out with the latest n samples in [-1, 1]; false when no capture runs.
    virtual bool latestSamples(float* out, std::size_t n) = 0;
    virtual double sampleRate() const = 0;
};

}  // namespace korvel
