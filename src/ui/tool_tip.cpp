#include "ui/tool_tip.h"

#include "ui/module_keys.h"

namespace korvel {

namespace {

ElementPtr span(Dom& dom, std::string_view tag, std::string_view className, std::string_view text) {
    ElementPtr el = dom.create(tag);
    el->setClass(className);
    el->setText(text);
    return el;
}

}  // namespace

void addToolTip(Dom& dom, Element& button, const ModuleManifest& manifest, KeyGlyphs glyphs) {
    // The platform's own tooltip would show the name a second time, over this one.
    button.removeAttribute("title");
    ElementPtr tip = dom.create("span");
    tip->setClass("krv-tip");
    tip->setAttribute("aria-hidden", "true");
    ElementPtr head = span(dom, "span", "krv-tip-head", "");
    head->append(span(dom, "span", "krv-tip-name", manifest.name));
    if (const ModuleKey* key = keyOfModule(manifest.id)) {
        head->append(span(dom, "kbd", "krv-tip-key", moduleKeyLabel(*key, glyphs)));
        button.setAttribute("aria-keyshortcuts", moduleKeyShortcut(*key));
    }
    tip->append(head);
    if (!manifest.description.empty()) {
        tip->append(span(dom, "span", "krv-tip-text", manifest.description));
        button.setAttribute("aria-description", manifest.description);
    }
    button.append(tip);
    // Once the button is used the tooltip has done its work: it stays away, off the parameter strip the
    // choice brings, until the pointer (or the focus) leaves the button.
    Element* self = &button;
    button.listen("click", [self](DomEvent&) { self->setClass("krv-tip-used", true); });
    button.listen("pointerleave", [self](DomEvent&) { self->setClass("krv-tip-used", false); });
    button.listen("focusout", [self](DomEvent&) { self->setClass("krv-tip-used", false); });
}

}  // namespace korvel
