/*
 * Decides by scheme and origin where a URI may lead. routeNavigation tries the application's own
 * addresses first, then web and mail links, and whatever passes no test ends as Refuse. Text
 * without a readable scheme or host gets an empty origin, so it cannot pass for the application.
 */
#include "navigation_rule.h"

#include <algorithm>
#include <cctype>

#include "app_config.h"

namespace korvel::shell {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The scheme of an absolute URI, lower-cased; empty when the text has none.
std::string schemeOf(std::string_view uri) {
    const size_t colon = uri.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    const std::string_view scheme = uri.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))) return {};
    for (char c : scheme) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
    }
    return lower(scheme);
}

}  // namespace

std::string originOf(std::string_view uri) {
    std::string scheme = schemeOf(uri);
    if (scheme.empty()) return {};
    // lower() keeps the length, so scheme.size() + 1 skips exactly the scheme and its colon in the
    // original text.
    std::string_view rest = uri.substr(scheme.size() + 1);
    if (scheme == "blob") return originOf(rest);
    if (rest.substr(0, 2) != "//") return {};
    rest.remove_prefix(2);
    // Cut before the search for '@', so an '@' in a path or query is not taken for user
    // information.
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    // User information never names the origin; "korvel://app@evil/" is the host evil.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    if (authority.empty()) return {};
    return scheme + "://" + lower(authority);
}

bool isAppUri(std::string_view uri) {
    return originOf(uri) == kAppOrigin;
}

NavigationRoute routeNavigation(std::string_view uri) {
    // A blob: URI of the page also passes isAppUri, so the scheme must match too, or downloads
    // would load in the window.
    if (isAppUri(uri) && schemeOf(uri) == kScheme) return NavigationRoute::Stay;
    const std::string scheme = schemeOf(uri);
    if (scheme == "blob" && isAppUri(uri)) return NavigationRoute::Download;
    if ((scheme == "http" || scheme == "https") && !originOf(uri).empty())
        return NavigationRoute::OpenInBrowser;
    if (scheme == "mailto") return NavigationRoute::OpenInBrowser;
    return NavigationRoute::Refuse;
}

}  // namespace korvel::shell
