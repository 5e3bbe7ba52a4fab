#pragma once
// Where a navigation of the window may go: the window only ever shows the application; the files the page
// hands out are downloads, links that leave it go to the system browser, and anything else is refused.

#include <string>
#include <string_view>

namespace korvel::shell {

// "scheme://host[:port]" of an absolute URI, lower-cased; empty when the URI has no host. A blob: URI has
// the origin of the URI it wraps.
std::string originOf(std::string_view uri);

bool isAppUri(std::string_view uri);

enum class NavigationRoute {
    Stay,           // the application's own page: load it in the window
    Download,       // a file the page made (a blob: address of its own): save it, never show it in the window
    OpenInBrowser,  // an ordinary web or mail link: hand it to the desktop
    Refuse,         // anything else (file:, data:, other schemes): do nothing
};

NavigationRoute routeNavigation(std::string_view uri);

}  // namespace korvel::shell
