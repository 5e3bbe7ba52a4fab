#pragma once
// A small message at the bottom centre of the window that blocks nothing: a line of text, its buttons,
// and below them, for a notice that needs one, a list. The notices of the page stack in one area on the
// document body, below the toolbar's reach.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dom.h"

namespace korvel {

inline constexpr std::string_view DISMISS_LABEL = "Dismiss";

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

    // Builds the notice, hidden, at the end of the area, with a button for each action in order.
    Notice(Dom& dom, NoticeArea& area, std::string_view text, Tone tone = Tone::Plain,
           std::vector<Action> actions = {});
    Notice(const Notice&) = delete;
    Notice& operator=(const Notice&) = delete;

    void setShown(bool shown);
    void setText(std::string_view text);
    bool shown() const { return shown_; }
    // A button whose action cannot run now is shown disabled.
    void setActionEnabled(bool enabled, std::size_t action = 0);
    void setActionShown(bool shown, std::size_t action);
    // Adds an element on the line, after what it holds so far.
    void append(ElementPtr element);
    // The list below the line (krv-notice-list), made on first use; hidden while it has no children.
    Element& list();
    void setListShown(bool shown);

  private:
    Dom& dom_;
    ElementPtr root_;
    ElementPtr line_;
    std::vector<ElementPtr> buttons_;
    ElementPtr list_;
    bool shown_ = false;
};

}  // namespace korvel
