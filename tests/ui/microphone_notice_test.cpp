/*
 * Checks the wording shown when a tool that listens to the microphone gets no sound, and how often
 * it is shown. The text is built from the reason, the tool's name and who asks for permission, and
 * MicrophoneNotice passes it on to a callback at most once for each reason.
 */
#include "ui/microphone_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel {
namespace {

TEST(MicrophoneNotice, SaysWhyTheToolIsSilentAndHowToAllowIt) {
    struct Case {
        AudioStart why;
        MicrophoneAsker asker;
        std::string text;
    };
    // Who asks makes a difference just for a refusal: the shell can ask again, while in the
    // browser the user must first change the site's settings. A missing device reads the same for
    // both.
    const std::vector<Case> cases{
        {AudioStart::NoDevice, MicrophoneAsker::Browser,
         "No microphone found \u2014 Mic draws as in silence"},
        {AudioStart::NoDevice, MicrophoneAsker::Shell, "No microphone found \u2014 Mic draws as in silence"},
        {AudioStart::Refused, MicrophoneAsker::Shell,
         "Microphone not allowed \u2014 Mic draws as in silence. Choose Mic again to be asked again."},
        {AudioStart::Refused, MicrophoneAsker::Browser,
         "Microphone not allowed \u2014 Mic draws as in silence. Allow it in the browser's settings for this "
         "site, then choose Mic again."},
        {AudioStart::Failed, MicrophoneAsker::Browser,
         "The microphone could not be started \u2014 Mic draws as in silence"},
    };
    for (const Case& c : cases) EXPECT_EQ(microphoneMissingText(c.why, "Mic", c.asker), c.text);
}

TEST(MicrophoneNotice, EachReasonIsToldOnceARun) {
    std::vector<std::string> told;
    // The callback receives a string_view, so the text is copied into a string here rather than
    // kept as a view that could outlive its characters.
    MicrophoneNotice notice(MicrophoneAsker::Browser, [&](std::string_view t) { told.emplace_back(t); });
    // What counts is the reason, not the tool: "Pitch" and "Expand" add nothing after "Mic" has
    // reported the missing device. Running is no fault and tells nothing, and a refusal is a new
    // reason, told with the name of the tool that met it.
    notice.missing(AudioStart::NoDevice, "Mic");
    notice.missing(AudioStart::NoDevice, "Pitch");
    notice.missing(AudioStart::NoDevice, "Expand");
    notice.missing(AudioStart::Running, "Mic");
    notice.missing(AudioStart::Refused, "Expand");
    EXPECT_EQ(told, (std::vector<std::string>{
                        "No microphone found \u2014 Mic draws as in silence",
                        "Microphone not allowed \u2014 Expand draws as in silence. Allow it in the browser's "
                        "settings for this site, then choose Expand again.",
                    }));
}

}  // namespace
}  // namespace korvel
