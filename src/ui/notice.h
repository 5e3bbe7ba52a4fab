#pragma once
// A small message at the bottom centre of the window that blocks nothing: one line of text and at most
// one button. The notices of the page stack in one area on the document body, below the toolbar's reach.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dom.h"

namespace korvel {

class NoticeArea {
public:
    // Appends the area (krv-notices) to the document body. Built after the toolbar, it sits after the
    // Blind hint there, so the style sheet can lift it above that pill.
    explicit NoticeArea(Dom& dom);
    Element& element() { return *area_; }

private:
    ElementPtr area_;
};

class Notice {
public:
    struct Action {
        std::string label;
        std::function<void()> run;
    };
    enum class Tone { Plain, Warning };

    // Builds the notice, hidden, at the end of the area.
    Notice(Dom& dom, NoticeArea& area, std::string_view text, Tone tone = Tone::Plain,
           std::optional<Action> action = std::nullopt);
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void setShown(bool shown);
    void setText(std::string_view text);
    bool shown() const { return shown_; }
    // A button whose action cannot run now is shown disabled.
    void setActionEnabled(bool enabled);

private:
    ElementPtr root_;
    ElementPtr line_;
    ElementPtr button_;
    bool shown_ = false;
};

}  // namespace korvel
