#pragma once
// The web view's hardware-acceleration policy. Without a GPU (no render node under /dev/dri), WebKitGTK's
// accelerated compositing runs in software GL, and drawing in the window then gets 24 to 70 ms frames at
// 1.7 to 5 cores, against 16 ms frames at about one core with it off (measured under Xvfb by
// bench/web/desktop_acceleration_bench.mjs); so it is off there. With a GPU the engine's own choice holds.
// KORVEL_ACCELERATION (always, never, on-demand) sets a policy, for measuring one against another.

#include <webkit2/webkit2.h>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace korvel::shell {

inline bool hasRenderNode() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        if (entry.path().filename().string().starts_with("renderD")) return true;
    }
    return false;
}

// The policy for a view whose settings hold `engineDefault` now.
inline WebKitHardwareAccelerationPolicy accelerationPolicy(WebKitHardwareAccelerationPolicy engineDefault) {
    if (const char* named = g_getenv("KORVEL_ACCELERATION")) {
        const std::string_view name(named);
        if (name == "always") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        if (name == "never") return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
        if (name == "on-demand") return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
        g_printerr("korvel: KORVEL_ACCELERATION=%s is none of always, never, on-demand; ignored\n", named);
    }
    return hasRenderNode() ? engineDefault : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

}  // namespace korvel::shell
