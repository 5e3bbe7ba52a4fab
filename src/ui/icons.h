#pragma once
// The chrome's own icons: line drawings on a 24 x 24 grid, stroked 2 wide with round ends in the current
// text colour, and the element that shows one.

#include <string_view>

#include "modules/affect/affect_modules.h"
#include "platform/dom.h"

namespace korvel::icons {

// Inner SVG markup, in the same form as a module manifest's icon.
inline constexpr std::string_view brand =
    R"(<path d="M9 3L16.5 16H1.5Z"/><circle cx="15.5" cy="14.5" r="6"/>)";
inline constexpr std::string_view undo =
    R"(<path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>)";
// Undo's arrow turned the other way.
inline constexpr std::string_view redo =
    R"(<path d="M15 14l5-5-5-5"/><path d="M20 9H9.5a5.5 5.5 0 0 0 0 11H13"/>)";
// A die: the last stroke drawn again with another throw.
inline constexpr std::string_view reroll =
    R"(<rect x="4" y="4" width="16" height="16" rx="3.5"/>)"
    R"(<g fill="currentColor" stroke="none"><circle cx="9" cy="9" r="1.4"/><circle cx="15" cy="15" r="1.4"/>)"
    R"(<circle cx="15" cy="9" r="1.4"/><circle cx="9" cy="15" r="1.4"/></g>)";
inline constexpr std::string_view clear =
    R"(<path d="M3 6h18"/><path d="M9 6V3.5h6V6"/><path d="M5.5 6l1.2 14.5h10.6L18.5 6"/>)";
inline constexpr std::string_view download =
    R"(<path d="M12 3v12"/><path d="M7 10l5 5 5-5"/><path d="M4 20h16"/>)";
inline constexpr std::string_view fullscreen =
    R"(<path d="M4 9V4h5"/><path d="M15 4h5v5"/><path d="M20 15v5h-5"/><path d="M9 20H4v-5"/>)";
inline constexpr std::string_view more =
    R"(<circle cx="5" cy="12" r="1.2"/><circle cx="12" cy="12" r="1.2"/><circle cx="19" cy="12" r="1.2"/>)";
inline constexpr std::string_view blindHint = BLIND_ICON;
// The fallback for a module without an icon: a filled dot, not an outline.
inline constexpr std::string_view dot =
    R"(<circle cx="12" cy="12" r="5" fill="currentColor" stroke="none"/>)";

// An svg element showing the markup; empty markup shows the fallback dot.
ElementPtr makeIcon(Dom& dom, std::string_view markup);

}  // namespace korvel::icons
