/*
 * Builds the page's notices as elements that stay in the document and are only hidden or shown.
 * NoticeArea is the common parent, and each Notice appends itself there on construction, so the
 * order of construction is the order on the page.
 */
#include "ui/notice.h"

#include <utility>

namespace korvel {

NoticeArea::NoticeArea(Dom& dom) : area_(dom.create("div")) {
    area_->setClass("krv-notices");
    // Read out when a notice appears, without taking the focus.
    area_->setAttribute("role", "status");
    area_->setAttribute("aria-live", "polite");
    dom.body().append(area_);
}

Notice::Notice(Dom& dom, NoticeArea& area, std::string_view text, Tone tone, std::vector<Action> actions)
    : dom_(dom), root_(dom.create("div")) {
    root_->setClass("krv-notice");
    if (tone == Tone::Warning) root_->setClass("warn");
    line_ = dom.create("span");
    line_->setClass("krv-notice-text");
    line_->setText(text);
    root_->append(line_);
    for (Action& action : actions) {
        ElementPtr button = dom.create("button");
        button->setAttribute("type", "button");
        button->setClass("krv-notice-btn");
        button->setText(action.label);
        // The action's function moves into the listener, which calls it without a test, so each
        // Action must come with a callable run.
        button->listen("click", [run = std::move(action.run)](DomEvent&) { run(); });
        root_->append(button);
        buttons_.push_back(std::move(button));
    }
    // Hidden before it joins the area, so nothing appears until setShown(true).
    root_->setHidden(true);
    area.element().append(root_);
}

void Notice::setShown(bool shown) {
    shown_ = shown;
    root_->setHidden(!shown);
}

void Notice::setText(std::string_view text) {
    line_->setText(text);
}

void Notice::setActionEnabled(bool enabled, std::size_t action) {
    // An index past the last button is ignored, so the default action 0 does nothing on a notice
    // without buttons.
    if (action < buttons_.size()) buttons_[action]->setDisabled(!enabled);
}

void Notice::setActionShown(bool shown, std::size_t action) {
    if (action < buttons_.size()) buttons_[action]->setHidden(!shown);
}

void Notice::append(ElementPtr element) {
    root_->append(std::move(element));
}

Element& Notice::list() {
    // The list is appended when first asked for, so elements added through append() after that
    // land behind it. setListShown(false) creates it too.
    if (!list_) {
        list_ = dom_.create("div");
        list_->setClass("krv-notice-list");
        list_->setHidden(true);
        root_->append(list_);
    }
    return *list_;
}

void Notice::setListShown(bool shown) {
    list().setHidden(!shown);
}

}  // namespace korvel
