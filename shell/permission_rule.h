#pragma once
// Which of the page's permission requests the shell may grant. The page needs the microphone only (the
// sound tools); a request is granted only when it asks for the microphone alone, comes from the
// application's own origin, and the user has agreed. Camera, screen capture and everything else are refused.

#include <string_view>

namespace korvel::shell {

enum class PermissionKind {
    Media,  // camera, microphone or screen capture
    Other,  // location, notifications, pointer lock, device list, clipboard, ...
};

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    bool audio = false;       // for Media: a microphone is asked for
    bool video = false;       // a camera
    bool display = false;     // the screen
    std::string_view origin;  // of the page that asks
};

enum class UserConsent { NotAsked, Agreed, Declined };

// Whether the user is to be asked at all; everything else is refused without a question.
bool mayAskUser(const PermissionRequest& request);

// The decision: true grants the request.
bool grantPermission(const PermissionRequest& request, UserConsent consent);

// The user's answers about the microphone during one run. The shell asks before the page asks the web
// view, because the view remembers a refusal for the rest of the page's life and refuses every later
// request without a question; the README promises that choosing a sound tool again asks again. So a
// "Don't Allow" answers that one question only, while an "Allow" holds until Korvel closes (it is never
// stored), and the view's own request that follows it is granted without a second question.
class MicrophoneConsent {
  public:
    // Whether the page's next ask needs a question (false: the answer is Allow at once).
    bool needsQuestion() const { return !allowed_; }
    void answered(UserConsent consent) { allowed_ = allowed_ || consent == UserConsent::Agreed; }
    // What stands for a request of the view: Agreed after an Allow, else NotAsked (the shell asks then).
    UserConsent standing() const { return allowed_ ? UserConsent::Agreed : UserConsent::NotAsked; }

  private:
    bool allowed_ = false;
};

}  // namespace korvel::shell
