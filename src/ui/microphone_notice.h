#pragma once
// What the page says when a tool or affect that draws with sound was chosen and no microphone listens:
// none is connected, it was not allowed, or it could not be opened. Each reason is told once a run, in a
// notice of the page; the tool then draws as in silence.

#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "platform/audio_input.h"

namespace korvel {

// Who asks the user for the microphone, which decides how a refusal can be undone.
enum class MicrophoneAsker {
    Browser,  // the browser's prompt and its site settings
    Shell,    // the desktop shell's own question, asked again at every choice of a sound tool
};

// The notice's text for a start that ended with `why` (not Running), for the module named `module`.
std::string microphoneMissingText(AudioStart why, std::string_view module, MicrophoneAsker asker);

class MicrophoneNotice {
  public:
    MicrophoneNotice(MicrophoneAsker asker, std::function<void(std::string_view)> tell)
        : asker_(asker), tell_(std::move(tell)) {}
    // The engine's onMicrophoneMissing.
    void missing(AudioStart why, std::string_view module);

  private:
    MicrophoneAsker asker_;
    std::function<void(std::string_view)> tell_;
    std::set<AudioStart> told_;
};

}  // namespace korvel
