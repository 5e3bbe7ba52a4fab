/*
 * Passes the microphone calls on to the binding in JavaScript and turns its plain numbers back
 * into the program's types. Starting is asynchronous: the callback waits in starts under a token
 * until korvel_audio_started brings that token back with an outcome code.
 */
#include "web/web_audio_input.h"

#include <emscripten/emscripten.h>

#include <optional>
#include <utility>

#include "audio/audio_engine.h"
#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

PendingCalls<std::function<void(AudioStart)>> starts;

// A code outside 1 to 3, 0 included, counts as Failed.
AudioStart outcomeOf(int code) {
    switch (code) {
        case 1:
            return AudioStart::Running;
        case 2:
            return AudioStart::NoDevice;
        case 3:
            return AudioStart::Refused;
        default:
            return AudioStart::Failed;
    }
}

}  // namespace

void WebAudioInput::start(std::function<void(AudioStart)> done) {
    korvel_audio_start(starts.add(std::move(done)), static_cast<int>(AUDIO_BLOCK));
}

void WebAudioInput::stop() {
    korvel_audio_stop();
}

bool WebAudioInput::latestSamples(float* out, std::size_t n) {
    return korvel_audio_samples(out, static_cast<int>(n)) != 0;
}

// Falls back to 44100 while the binding reports no positive rate, so a caller can divide by the
// result.
double WebAudioInput::sampleRate() const {
    const double rate = korvel_audio_rate();
    return rate > 0 ? rate : 44100;
}

}  // namespace korvel::web

// The answer to korvel_audio_start (its outcome codes in js_api.h).
extern "C" EMSCRIPTEN_KEEPALIVE void korvel_audio_started(int token, int outcome) {
    using namespace korvel::web;
    if (std::optional<std::function<void(korvel::AudioStart)>> done = starts.take(token)) {
        reportErrors([&] { (*done)(outcomeOf(outcome)); });
    }
}
