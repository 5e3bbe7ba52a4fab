#include "web/web_audio_input.h"

#include <emscripten/emscripten.h>

#include <optional>
#include <utility>

#include "audio/audio_engine.h"
#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

PendingCalls<std::function<void(bool)>> starts;

}  // namespace

void WebAudioInput::start(std::function<void(bool ok)> done) {
    korvel_audio_start(starts.add(std::move(done)), static_cast<int>(AUDIO_BLOCK));
}

bool WebAudioInput::latestSamples(float* out, std::size_t n) {
    return korvel_audio_samples(out, static_cast<int>(n)) != 0;
}

double WebAudioInput::sampleRate() const {
    const double rate = korvel_audio_rate();
    return rate > 0 ? rate : 44100;
}

}  // namespace korvel::web

// The answer to korvel_audio_start: 1 when capture and the analyser run.
extern "C" EMSCRIPTEN_KEEPALIVE void korvel_audio_started(int token, int ok) {
    using namespace korvel::web;
    if (std::optional<std::function<void(bool)>> done = starts.take(token)) {
        reportErrors([&] { (*done)(ok != 0); });
    }
}
