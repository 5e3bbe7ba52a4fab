/*
 * Pins the navigation rules as tables of a URI and its expected result, first for originOf, then
 * for routeNavigation, which builds on it.
 */
#include "navigation_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::shell {
namespace {

TEST(NavigationRule, OriginsAreSchemeAndHost) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"korvel://app/index.html", "korvel://app"},
        {"KORVEL://App/settings?x#y", "korvel://app"},
        {"korvel://app", "korvel://app"},
        {"korvel://app:8080/", "korvel://app:8080"},
        {"korvel://app@evil/", "korvel://evil"},
        {"korvel://app.evil.com/", "korvel://app.evil.com"},
        {"blob:korvel://app/4b1c", "korvel://app"},
        {"https://example.com/a/b", "https://example.com"},
        {"data:text/html,<p>", ""},
        {"mailto:someone@example.com", ""},
        {"about:blank", ""},
        {"/index.html", ""},
        {"", ""},
        {"korvel:app/index.html", ""},
    };
    for (const auto& [uri, origin] : cases) EXPECT_EQ(originOf(uri), origin) << uri;
}

TEST(NavigationRule, TheWindowStaysInTheAppAndWebLinksGoToTheBrowser) {
    using R = NavigationRoute;
    const std::vector<std::pair<std::string, R>> cases = {
        {"korvel://app/index.html", R::Stay},
        {"korvel://app/", R::Stay},
        {"korvel://app/settings", R::Stay},
        {"https://example.com/help", R::OpenInBrowser},
        {"http://example.com/", R::OpenInBrowser},
        {"mailto:hello@example.com", R::OpenInBrowser},
        {"korvel://evil/index.html", R::Refuse},
        {"korvel://app@evil/index.html", R::Refuse},
        {"file:///etc/passwd", R::Refuse},
        {"file:///home/user/drawing.svg", R::Refuse},
        {"data:text/html,<script>1</script>", R::Refuse},
        {"javascript:alert(1)", R::Refuse},
        {"about:blank", R::Refuse},
        {"blob:korvel://app/4b1c", R::Download},
        {"blob:korvel://evil/4b1c", R::Refuse},
        {"blob:https://example.com/4b1c", R::Refuse},
        {"ftp://example.com/", R::Refuse},
        {"https:relative", R::Refuse},
        {"", R::Refuse},
    };
    for (const auto& [uri, route] : cases) EXPECT_EQ(routeNavigation(uri), route) << uri;
}

}  // namespace
}  // namespace korvel::shell
