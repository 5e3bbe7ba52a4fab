#pragma once
// Settings fixed when the shell is built.

#include <string_view>

namespace korvel::shell {

inline constexpr std::string_view kProductName = "Korvel";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr char kApplicationId[] = "app.korvel.Korvel";

// The page is served from this scheme and host; its origin is the only one the shell trusts.
inline constexpr std::string_view kScheme = "korvel";
inline constexpr std::string_view kAppOrigin = "korvel://app";
inline constexpr char kStartUri[] = "korvel://app/index.html";

inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 820;
inline constexpr int kMinimumWidth = 640;
inline constexpr int kMinimumHeight = 480;

// The object the page tests for to know it runs inside the shell. It offers no commands.
inline constexpr char kBridgeScript[] =
    "Object.defineProperty(window, 'korvelShell', "
    "{ value: Object.freeze({ version: '0.1.0' }), enumerable: false });";

}  // namespace korvel::shell
