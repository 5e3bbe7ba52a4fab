/*
 * Turns the reason a microphone did not start into one sentence for the user and passes it to the
 * page's callback, at most once per reason for each MicrophoneNotice.
 */
#include "ui/microphone_notice.h"

namespace korvel {

std::string microphoneMissingText(AudioStart why, std::string_view module, MicrophoneAsker asker) {
    const std::string silent = std::string(module) + " draws as in silence";
    switch (why) {
        case AudioStart::NoDevice:
            return "No microphone found \u2014 " + silent;
        case AudioStart::Refused:
            // The way out of a refusal differs: the shell asks again at the next choice, while the
            // browser needs its site setting changed first.
            if (asker == MicrophoneAsker::Shell) {
                return "Microphone not allowed \u2014 " + silent + ". Choose " + std::string(module) +
                       " again to be asked again.";
            }
            return "Microphone not allowed \u2014 " + silent +
                   ". Allow it in the browser's settings for this site, then choose " + std::string(module) +
                   " again.";
        case AudioStart::Failed:
        case AudioStart::Running:
            break;
    }
    return "The microphone could not be started \u2014 " + silent;
}

void MicrophoneNotice::missing(AudioStart why, std::string_view module) {
    // insert returns false in second for a reason already held, so one call both checks and
    // records. A second Refused stays silent even when it names another module.
    if (why == AudioStart::Running || !told_.insert(why).second) return;
    if (tell_) tell_(microphoneMissingText(why, module, asker_));
}

}  // namespace korvel
