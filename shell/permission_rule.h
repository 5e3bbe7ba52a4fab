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

}  // namespace korvel::shell
