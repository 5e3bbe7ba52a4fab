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

Notice::Notice(Dom& dom, NoticeArea& area, std::string_view text, Tone tone, std::optional<Action> action)
    : root_(dom.create("div")) {
    root_->setClass("krv-notice");
    if (tone == Tone::Warning) root_->setClass("warn");
    line_ = dom.create("span");
    line_->setClass("krv-notice-text");
    line_->setText(text);
    root_->append(line_);
    if (action) {
        button_ = dom.create("button");
        button_->setAttribute("type", "button");
        button_->setClass("krv-notice-btn");
        button_->setText(action->label);
        button_->listen("click", [run = std::move(action->run)](DomEvent&) { run(); });
        root_->append(button_);
    }
    root_->setHidden(true);
    area.element().append(root_);
}

void Notice::setShown(bool shown) {
    shown_ = shown;
    root_->setHidden(!shown);
}

void Notice::setText(std::string_view text) { line_->setText(text); }

void Notice::setActionEnabled(bool enabled) {
    if (button_) button_->setDisabled(!enabled);
}

}  // namespace korvel
