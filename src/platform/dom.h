#pragma once
// The document as the user interface sees it: elements built and changed from C++, events delivered to
// C++ callbacks, and the few window-level operations the chrome needs (focus, new windows, full screen).
//
// Ownership mirrors the document tree: a parent keeps the children appended to it alive, and dropping an
// element object (by clearing its parent, say) drops its listeners with it. A handler may drop the very
// element it listens on (a swatch rebuilt by the change it caused); implementations keep the running
// handler alive until it returns.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pointer_type.h"
#include "platform/surface.h"
#include "platform/user_file.h"

namespace korvel {

class Element;
using ElementPtr = std::shared_ptr<Element>;

// The event being dispatched. Valid only while its handler runs.
class DomEvent {
  public:
    virtual ~DomEvent() = default;
    // Ignored for listeners registered as passive.
    virtual void preventDefault() = 0;
    virtual void stopPropagation() = 0;
    // For pointer events, the kind of pointer the platform reports; Mouse for other events and for kinds
    // the platform names but the program does not know.
    virtual PointerType pointerType() const = 0;
    // Whether the event's target is `element` or lies inside it.
    virtual bool targetWithin(const Element& element) const = 0;
    // For clicks, the platform's click count: 2 for the second click of a double-click, whichever element
    // that click landed on. 0 for events that carry none.
    virtual int detail() const = 0;
    // For key events, the key's value as the platform names it ("Delete", "a", " "); empty for others.
    virtual std::string key() const = 0;
    // For drops, the dropped files in drop order; empty for other events.
    virtual UserFiles files() const = 0;
};

using EventHandler = std::function<void(DomEvent&)>;

struct ListenOptions {
    bool passive = false;
    bool capture = false;
};

enum class Namespace { Html, Svg };

// Keeps a listener on the document or the window registered; dropping it removes the listener.
class Listening {
  public:
    virtual ~Listening() = default;
};
using ListenerHandle = std::unique_ptr<Listening>;

class Element {
  public:
    virtual ~Element() = default;
    // The number the host knows the element by, or -1 for one it did not make.
    virtual int hostHandle() const { return -1; }

    virtual void append(ElementPtr child) = 0;
    // Removes every child from the document and drops the ones appended through this object.
    virtual void clearChildren() = 0;

    virtual void setClass(std::string_view name, bool on = true) = 0;
    virtual void setText(std::string_view text) = 0;
    virtual void setAttribute(std::string_view name, std::string_view value) = 0;
    virtual void removeAttribute(std::string_view name) = 0;
    // One inline style property by its style-sheet name ("background-color").
    virtual void setStyle(std::string_view property, std::string_view value) = 0;
    // Replaces the content with markup. For the program's own built-in graphics (icons) only, never for
    // text that came from the user or a file.
    virtual void setInnerMarkup(std::string_view markup) = 0;

    // Form controls: the current value, check state and disabled state.
    virtual void setValue(std::string_view value) = 0;
    virtual std::string value() const = 0;
    virtual void setChecked(bool on) = 0;
    virtual bool checked() const = 0;
    virtual void setDisabled(bool on) = 0;
    // Opens the platform's picker of a colour input, anchored where the input sits.
    virtual void showPicker() = 0;
    // A file chooser's chosen files, in the order the platform lists them.
    virtual UserFiles files() const = 0;
    // Activates the element as a click would (a file chooser opens its dialog).
    virtual void activate() = 0;
    // Gives the element the keyboard focus, scrolling it into view when needed; an element that cannot
    // take the focus (no tabindex, hidden) ignores it.
    virtual void focus() = 0;

    // The handler stays registered as long as this element object lives.
    virtual void listen(std::string_view type, EventHandler handler, ListenOptions options = {}) = 0;

    void setHidden(bool hidden) {
        if (hidden) {
            setAttribute("hidden", "");
        } else {
            removeAttribute("hidden");
        }
    }
};

class Dom {
  public:
    virtual ~Dom() = default;

    virtual ElementPtr create(std::string_view tag, Namespace ns = Namespace::Html) = 0;
    // The element with this id, or null.
    virtual ElementPtr byId(std::string_view id) = 0;
    virtual Element& body() = 0;

    // Listeners on the whole document and on the window, registered while the handle lives.
    [[nodiscard]] virtual ListenerHandle listenDocument(std::string_view type, EventHandler handler,
                                                        ListenOptions options = {}) = 0;
    [[nodiscard]] virtual ListenerHandle listenWindow(std::string_view type, EventHandler handler,
                                                      ListenOptions options = {}) = 0;

    // Whether the keyboard focus is in a single-line text field that lies inside `element`.
    virtual bool textFieldFocusedWithin(const Element& element) const = 0;
    // The element that has the keyboard focus, or null when none has (the body counts as none): a dialog
    // keeps it to give the focus back when it closes.
    virtual ElementPtr focusedElement() = 0;
    // Opens the address in a new window that is given no referrer and no handle back to this one.
    virtual void openExternal(std::string_view url) = 0;
    // Leaves full-screen mode when in it, else asks for the whole document in full screen. A refused
    // request changes nothing and reports nothing.
    virtual void toggleFullscreen() = 0;
};

// Drawing surfaces shown in the page as elements of the chrome (the library panel's glyph previews).
class ElementSurfaces {
  public:
    struct Made {
        ElementPtr element;                // a canvas element of the chrome
        std::unique_ptr<Surface> surface;  // drawing on it; its context is null when the host gives none
    };
    virtual ~ElementSurfaces() = default;
    virtual Made make(int pixelWidth, int pixelHeight) = 0;
    // Brings what was drawn on such surfaces to the screen.
    virtual void show() {}
};

}  // namespace korvel
