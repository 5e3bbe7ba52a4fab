/*
 * Builds an icon's svg element, with the stroke settings on the outer element so that the shapes
 * inherit them unless they set their own, as the filled dot does.
 */
#include "ui/icons.h"

namespace korvel::icons {

ElementPtr makeIcon(Dom& dom, std::string_view markup) {
    ElementPtr svg = dom.create("svg", Namespace::Svg);
    svg->setAttribute("viewBox", "0 0 24 24");
    svg->setAttribute("fill", "none");
    svg->setAttribute("stroke", "currentColor");
    svg->setAttribute("stroke-width", "2");
    svg->setAttribute("stroke-linecap", "round");
    svg->setAttribute("stroke-linejoin", "round");
    svg->setAttribute("aria-hidden", "true");
    svg->setInnerMarkup(markup.empty() ? dot : markup);
    return svg;
}

}  // namespace korvel::icons
