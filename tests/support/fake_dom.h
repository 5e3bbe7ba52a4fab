#pragma once
// An in-memory document for the chrome's tests: elements remember what was set on them, events run
// through capture and bubbling like the browser's (window, document, ancestors, target), and the test can
// look elements up by class, label or text, press and type into them, and move the focus.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dom.h"

namespace korvel::testing {

class FakeDom;
class FakeElement;

struct FakeListener {
    std::string type;
    EventHandler fn;
    ListenOptions options;
};

class FakeEvent final : public DomEvent {
  public:
    FakeEvent(std::string type, PointerType pointer, FakeElement* target)
        : type(std::move(type)), pointer(pointer), target(target) {}

    void preventDefault() override {
        if (!passiveListener) prevented = true;
    }
    void stopPropagation() override { stopped = true; }
    PointerType pointerType() const override { return pointer; }
    bool targetWithin(const Element& element) const override;
    int detail() const override { return clicks; }
    std::string key() const override { return keyName; }
    UserFiles files() const override { return dropped; }

    std::string type;
    PointerType pointer;
    FakeElement* target;
    bool prevented = false;
    bool stopped = false;
    bool passiveListener = false;
    int clicks = 0;
    std::string keyName;
    UserFiles dropped;
};

class FakeElement final : public Element, public std::enable_shared_from_this<FakeElement> {
  public:
    FakeElement(std::string tag, Namespace ns) : tag(std::move(tag)), ns(ns) {}
    ~FakeElement() override {
        // A child may live on through a pointer held elsewhere, so its link back to this element
        // must be cut.
        for (auto& c : children) static_cast<FakeElement&>(*c).parent = nullptr;
    }

    void append(ElementPtr child) override {
        auto& c = static_cast<FakeElement&>(*child);
        if (c.parent) c.parent->detach(&c);
        c.parent = this;
        children.push_back(std::move(child));
    }
    void clearChildren() override {
        for (auto& c : children) static_cast<FakeElement&>(*c).parent = nullptr;
        children.clear();
    }
    void setClass(std::string_view name, bool on) override {
        if (on) {
            classes.insert(std::string(name));
        } else {
            classes.erase(std::string(name));
        }
    }
    void setText(std::string_view t) override {
        clearChildren();
        text = t;
    }
    void setAttribute(std::string_view name, std::string_view v) override {
        attributes[std::string(name)] = v;
    }
    void removeAttribute(std::string_view name) override { attributes.erase(std::string(name)); }
    void setStyle(std::string_view property, std::string_view v) override {
        style[std::string(property)] = v;
    }
    void setInnerMarkup(std::string_view m) override { markup = m; }
    void setValue(std::string_view v) override { val = v; }
    std::string value() const override { return val; }
    void setChecked(bool on) override { isChecked = on; }
    bool checked() const override { return isChecked; }
    void setDisabled(bool on) override { disabled = on; }
    void showPicker() override { ++pickerOpened; }
    UserFiles files() const override { return chosen; }
    void activate() override { ++activated; }
    // As the browser does: only a control or an element with a tabindex, none of it hidden, takes the focus,
    // and the move reports focusout on the element left and focusin on this one.
    void focus() override;
    void listen(std::string_view type, EventHandler handler, ListenOptions options) override {
        listeners.push_back({std::string(type), std::move(handler), options});
    }

    bool hasClass(const std::string& name) const { return classes.contains(name); }
    bool hidden() const { return attributes.contains("hidden"); }
    std::string attr(const std::string& name) const {
        auto it = attributes.find(name);
        return it == attributes.end() ? std::string() : it->second;
    }
    bool focusable() const {
        for (const FakeElement* e = this; e; e = e->parent) {
            if (e->hidden()) return false;
        }
        if (disabled) return false;
        return tag == "button" || tag == "input" || tag == "select" || tag == "textarea" ||
               attributes.contains("tabindex");
    }
    bool within(const FakeElement& ancestor) const {
        for (const FakeElement* e = this; e; e = e->parent) {
            if (e == &ancestor) return true;
        }
        return false;
    }
    // Own text followed by the children's, as textContent reads it.
    std::string textContent() const {
        std::string out = text;
        for (const auto& c : children) out += static_cast<const FakeElement&>(*c).textContent();
        return out;
    }
    FakeElement& child(size_t i) const { return static_cast<FakeElement&>(*children.at(i)); }

    // Descendants (and this element) carrying the class, in document order.
    std::vector<FakeElement*> all(const std::string& className) {
        std::vector<FakeElement*> out;
        collect(out, [&](const FakeElement& e) { return e.hasClass(className); });
        return out;
    }
    // The first element in document order whose title or aria-label is `label`, or null.
    FakeElement* labelled(const std::string& label) {
        std::vector<FakeElement*> out;
        collect(out, [&](const FakeElement& e) {
            return e.attr("aria-label") == label || e.attr("title") == label;
        });
        return out.empty() ? nullptr : out.front();
    }
    // The first element of this tag whose textContent is `content`, or null.
    FakeElement* withText(const std::string& tagName, const std::string& content) {
        std::vector<FakeElement*> out;
        collect(out, [&](const FakeElement& e) { return e.tag == tagName && e.textContent() == content; });
        return out.empty() ? nullptr : out.front();
    }

    std::string tag;
    Namespace ns;
    std::set<std::string> classes;
    std::map<std::string, std::string> attributes;
    std::map<std::string, std::string> style;
    std::string text;
    std::string markup;
    std::string val;
    bool isChecked = false;
    bool disabled = false;
    int pickerOpened = 0;
    int activated = 0;
    UserFiles chosen;  // a file chooser's current choice
    FakeElement* parent = nullptr;
    std::vector<ElementPtr> children;
    std::vector<FakeListener> listeners;
    FakeDom* owner = nullptr;  // the document that made it, which keeps the focus

  private:
    // Compares addresses and leaves c's parent pointer as it was; append, the caller, overwrites
    // it at once.
    void detach(FakeElement* c) {
        std::erase_if(children, [c](const ElementPtr& e) { return e.get() == c; });
    }
    template <typename Pred>
    void collect(std::vector<FakeElement*>& out, Pred pred) {
        // Visiting the element before its children gives document order, which is why the lookups
        // can take the front of the list as the first match.
        if (pred(*this)) out.push_back(this);
        for (auto& c : children) static_cast<FakeElement&>(*c).collect(out, pred);
    }
};

inline bool FakeEvent::targetWithin(const Element& element) const {
    return target && target->within(static_cast<const FakeElement&>(element));
}

class FakeDom final : public Dom {
  public:
    FakeDom() : body_(std::make_shared<FakeElement>("body", Namespace::Html)) {}

    ElementPtr create(std::string_view tag, Namespace ns = Namespace::Html) override {
        ++created;
        auto e = std::make_shared<FakeElement>(std::string(tag), ns);
        e->owner = this;
        return e;
    }
    ElementPtr byId(std::string_view id) override {
        auto it = ids.find(std::string(id));
        return it == ids.end() ? nullptr : it->second;
    }
    Element& body() override { return *body_; }
    FakeElement& fakeBody() { return *body_; }
    ListenerHandle listenDocument(std::string_view type, EventHandler handler,
                                  ListenOptions options) override {
        return keep(document, type, std::move(handler), options);
    }
    ListenerHandle listenWindow(std::string_view type, EventHandler handler, ListenOptions options) override {
        return keep(window, type, std::move(handler), options);
    }
    bool textFieldFocusedWithin(const Element& element) const override {
        auto f = focused.lock();
        if (!f || f->tag != "input") return false;
        const std::string type = f->attr("type");
        if (type != "text" && !type.empty()) return false;
        return f->within(static_cast<const FakeElement&>(element));
    }
    ElementPtr focusedElement() override { return focused.lock(); }
    void openExternal(std::string_view url) override { opened.emplace_back(url); }
    void toggleFullscreen() override { ++fullscreenToggles; }

    // Dispatches like the browser: capture from the window down to the target's parent, the target, then
    // bubbling back up (pointerenter and pointerleave reach the target only). Returns the event as it ended.
    FakeEvent dispatch(FakeElement& target, const std::string& type, PointerType pointer = PointerType::Mouse,
                       int clicks = 0, const std::string& key = "", UserFiles dropped = {}) {
        FakeEvent e(type, pointer, &target);
        e.clicks = clicks;
        e.keyName = key;
        e.dropped = std::move(dropped);
        const bool bubbles = type != "pointerenter" && type != "pointerleave";
        std::vector<std::shared_ptr<FakeElement>> path;  // target first; kept alive through the dispatch
        for (FakeElement* n = &target; n; n = n->parent) path.push_back(n->shared_from_this());
        auto values = [](const std::map<int, FakeListener>& m) {
            std::vector<FakeListener> out;
            for (const auto& [id, l] : m) out.push_back(l);
            return out;
        };
        auto run = [&](std::vector<FakeListener> list, bool capturePhase, bool atTarget) {
            for (auto& l : list) {
                if (l.type != type || (!atTarget && l.options.capture != capturePhase)) continue;
                e.passiveListener = l.options.passive;
                l.fn(e);
                e.passiveListener = false;
            }
            return !e.stopped;
        };
        if (bubbles) {
            if (!run(values(window), true, false) || !run(values(document), true, false)) return e;
            for (size_t i = path.size(); i-- > 1;) {
                if (!run(path[i]->listeners, true, false)) return e;
            }
        }
        if (!run(target.listeners, false, true) || !bubbles) return e;
        for (size_t i = 1; i < path.size(); ++i) {
            if (!run(path[i]->listeners, false, false)) return e;
        }
        if (run(values(document), false, false)) run(values(window), false, false);
        return e;
    }
    // A click as a mouse makes it: press, release, click; `count` 2 is the second click of a double-click.
    FakeEvent click(FakeElement& target, int count = 1) {
        dispatch(target, "pointerdown");
        dispatch(target, "pointerup");
        return dispatch(target, "click", PointerType::Mouse, count);
    }
    // A key pressed while the element has the focus.
    FakeEvent keyDown(FakeElement& target, const std::string& key) {
        return dispatch(target, "keydown", PointerType::Mouse, 0, key);
    }
    // Types into a field: the value changes, then the field reports it.
    void type(FakeElement& field, const std::string& value, const std::string& event = "input") {
        field.setValue(value);
        dispatch(field, event);
    }
    // Files dragged over the element and dropped there.
    FakeEvent drop(FakeElement& target, UserFiles files) {
        dispatch(target, "dragover");
        return dispatch(target, "drop", PointerType::Mouse, 0, "", std::move(files));
    }
    // The user picks files in a chooser: its value changes, then it reports the choice.
    void choose(FakeElement& chooser, UserFiles files) {
        chooser.chosen = std::move(files);
        chooser.setValue(chooser.chosen.empty() ? "" : "C:\\fakepath\\" + chooser.chosen.front()->name());
        dispatch(chooser, "change");
    }
    void focus(FakeElement& element) { focused = element.weak_from_this(); }
    void blur() { focused.reset(); }
    // The focus moves as a Tab or the program moves it: focusout on the element left, focusin on the new.
    void moveFocus(FakeElement& element) {
        std::shared_ptr<FakeElement> left = focused.lock();
        if (left.get() == &element) return;
        focused = element.weak_from_this();
        if (left) dispatch(*left, "focusout");
        dispatch(element, "focusin");
    }
    // The focused element as the fake keeps it, or null.
    FakeElement* focusedFake() const { return focused.lock().get(); }

    std::map<std::string, ElementPtr> ids;
    std::map<int, FakeListener> document;  // by registration
    std::map<int, FakeListener> window;
    std::vector<std::string> opened;
    std::weak_ptr<FakeElement> focused;
    int fullscreenToggles = 0;
    int created = 0;

  private:
    class Registration final : public Listening {
      public:
        Registration(std::map<int, FakeListener>& list, int id) : list_(list), id_(id) {}
        ~Registration() override { list_.erase(id_); }

      private:
        std::map<int, FakeListener>& list_;
        int id_;
    };
    ListenerHandle keep(std::map<int, FakeListener>& list, std::string_view type, EventHandler handler,
                        ListenOptions options) {
        // Both lists draw from one counter and ids are not reused, so a handle can erase only its
        // own entry.
        const int id = ++lastListener_;
        list[id] = {std::string(type), std::move(handler), options};
        return std::make_unique<Registration>(list, id);
    }

    std::shared_ptr<FakeElement> body_;
    int lastListener_ = 0;
};

inline void FakeElement::focus() {
    if (owner && focusable()) owner->moveFocus(*this);
}

// The cast is unchecked: the pointer must be non-null and refer to a FakeElement.
inline FakeElement& fake(const ElementPtr& e) {
    return static_cast<FakeElement&>(*e);
}

}  // namespace korvel::testing
