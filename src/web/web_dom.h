#pragma once
// The browser's document behind the Dom interface. Elements are integer handles into a table kept by the
// binding (binding.js); every listener is a numbered C++ handler that the binding calls through one
// exported entry, korvel_dom_event.

#include <string>
#include <vector>

#include "platform/dom.h"

namespace korvel::web {

class WebDom;

class WebElement final : public Element {
  public:
    // Takes over a handle from the binding's table; it is released when this object goes.
    explicit WebElement(int handle) : handle_(handle) {}
    ~WebElement() override;
    WebElement(const WebElement&) = delete;
    WebElement& operator=(const WebElement&) = delete;

    int handle() const { return handle_; }
    int hostHandle() const override { return handle_; }

    void append(ElementPtr child) override;
    void clearChildren() override;
    void setClass(std::string_view name, bool on) override;
    void setText(std::string_view text) override;
    void setAttribute(std::string_view name, std::string_view value) override;
    void removeAttribute(std::string_view name) override;
    void setStyle(std::string_view property, std::string_view value) override;
    void setInnerMarkup(std::string_view markup) override;
    void setValue(std::string_view value) override;
    std::string value() const override;
    void setChecked(bool on) override;
    bool checked() const override;
    void setDisabled(bool on) override;
    void showPicker() override;
    UserFiles files() const override;
    void activate() override;
    void focus() override;
    void listen(std::string_view type, EventHandler handler, ListenOptions options) override;

  private:
    int handle_;
    std::vector<ElementPtr> children_;
    std::vector<int> listeners_;
};

class WebDom final : public Dom {
  public:
    WebDom();
    WebDom(const WebDom&) = delete;
    WebDom& operator=(const WebDom&) = delete;

    ElementPtr create(std::string_view tag, Namespace ns) override;
    ElementPtr byId(std::string_view id) override;
    Element& body() override { return *body_; }
    ListenerHandle listenDocument(std::string_view type, EventHandler handler,
                                  ListenOptions options) override;
    ListenerHandle listenWindow(std::string_view type, EventHandler handler, ListenOptions options) override;
    bool textFieldFocusedWithin(const Element& element) const override;
    ElementPtr focusedElement() override;
    void openExternal(std::string_view url) override;
    void toggleFullscreen() override;

  private:
    ElementPtr body_;
};

}  // namespace korvel::web
