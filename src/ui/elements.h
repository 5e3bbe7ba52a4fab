#pragma once
// The small element builders the panels share.

#include <string_view>

#include "platform/dom.h"

namespace korvel {

inline ElementPtr makeElement(Dom& dom, std::string_view tag, std::string_view className) {
    ElementPtr e = dom.create(tag);
    e->setClass(className);
    return e;
}

// A plain button (type "button", so it never submits) showing `label`.
inline ElementPtr textButton(Dom& dom, std::string_view className, std::string_view label) {
    ElementPtr b = makeElement(dom, "button", className);
    b->setAttribute("type", "button");
    b->setText(label);
    return b;
}

}  // namespace korvel
