#pragma once
// The microphone in the page: an audio-only capture (echo cancellation, noise suppression and automatic
// gain off) feeding an analyser whose output goes nowhere, so nothing is ever played back. Each frame the
// analyser writes its latest block straight into the caller's buffer in WebAssembly memory; the analysis
// itself runs in C++. Samples are never kept, stored or sent anywhere.

#include "platform/audio_input.h"

namespace korvel::web {

class WebAudioInput final : public AudioInput {
  public:
    // Must be called while handling a user action: browsers grant capture and start audio only then.
    void start(std::function<void(AudioStart)> done) override;
    void stop() override;
    bool latestSamples(float* out, std::size_t n) override;
    double sampleRate() const override;
};

}  // namespace korvel::web
