/*
 * Lets the program work on the page's elements through integer handles given out by the binding. A
 * WebElement forwards its changes under its handle and releases the handle when it is destroyed.
 * Listeners on elements, the document and the window share one table: listenOn stores the handler
 * under a new id, the binding calls korvel_dom_event with that id, and the handler receives a
 * WebEvent that passes its questions back to the binding. Lookups treat a handle below 0 as no
 * element.
 */
#include "web/web_dom.h"

#include <emscripten/emscripten.h>

#include <unordered_map>
#include <utility>

#include "web/js_api.h"
#include "web/web_platform.h"
#include "web/web_user_files.h"

namespace korvel::web {

namespace {

// Targets for listenOn that are not elements. Being negative, they cannot be confused with a
// usable handle, which is 0 or more.
constexpr int kWindowTarget = -1;
constexpr int kDocumentTarget = -2;

std::unordered_map<int, EventHandler> handlers;
int lastListener = 0;

// The binding takes strings that end in a NUL, which a string_view does not promise. The copy
// lasts until the end of the full expression, so its c_str is valid only during that call.
std::string text(std::string_view s) {
    return std::string(s);
}

// The handler is stored before the binding hears of the id, so even the first event finds it. The
// flags add up: passive is 1, capture 2, both together 3.
int listenOn(int target, std::string_view type, EventHandler handler, ListenOptions options) {
    const int id = ++lastListener;
    handlers[id] = std::move(handler);
    const int flags = (options.passive ? 1 : 0) | (options.capture ? 2 : 0);
    korvel_dom_listen(target, text(type).c_str(), id, flags);
    return id;
}

// Ids count upwards, so an event that still arrives for this one finds no handler and is ignored
// instead of reaching a newer listener.
void unlisten(int id) {
    korvel_dom_unlisten(id);
    handlers.erase(id);
}

class WebListening final : public Listening {
  public:
    explicit WebListening(int id) : id_(id) {}
    ~WebListening() override { unlisten(id_); }

  private:
    int id_;
};

int handleOf(const Element& element) {
    return element.hostHandle();
}

// The event the binding is dispatching, by its depth in the binding's stack of running events.
class WebEvent final : public DomEvent {
  public:
    WebEvent(int depth, int pointerCode, int detail)
        : depth_(depth), pointerCode_(pointerCode), detail_(detail) {}
    void preventDefault() override { korvel_dom_event_prevent(depth_); }
    void stopPropagation() override { korvel_dom_event_stop(depth_); }
    PointerType pointerType() const override { return pointerTypeFromCode(pointerCode_); }
    bool targetWithin(const Element& element) const override {
        const int h = handleOf(element);
        return h >= 0 && korvel_dom_event_within(depth_, h) != 0;
    }
    int detail() const override { return detail_; }
    std::string key() const override {
        char buf[64] = {};
        korvel_dom_event_key(depth_, buf, sizeof buf);
        return buf;
    }
    UserFiles files() const override { return listUserFiles(FileSource::Drop, depth_); }

  private:
    int depth_;
    int pointerCode_;
    int detail_;
};

}  // namespace

// Handlers registered through this object end with it, even if the node itself stays in the page.
WebElement::~WebElement() {
    for (int id : listeners_) unlisten(id);
    korvel_dom_release(handle_);
}

// The parent shares ownership of the child, so the child's listeners keep working after the caller
// lets go of its pointer. A child without a usable handle is neither attached nor kept.
void WebElement::append(ElementPtr child) {
    const int h = handleOf(*child);
    if (h < 0) return;
    korvel_dom_append(handle_, h);
    children_.push_back(std::move(child));
}

// Also lets go of the child objects: one that nobody else holds is destroyed here, along with its
// listeners.
void WebElement::clearChildren() {
    korvel_dom_clear(handle_);
    children_.clear();
}

void WebElement::setClass(std::string_view name, bool on) {
    korvel_dom_class(handle_, text(name).c_str(), on ? 1 : 0);
}

void WebElement::setText(std::string_view t) {
    korvel_dom_text(handle_, text(t).c_str());
}

void WebElement::setAttribute(std::string_view name, std::string_view value) {
    korvel_dom_attr(handle_, text(name).c_str(), text(value).c_str());
}

void WebElement::removeAttribute(std::string_view name) {
    korvel_dom_remove_attr(handle_, text(name).c_str());
}

void WebElement::setStyle(std::string_view property, std::string_view value) {
    korvel_dom_style(handle_, text(property).c_str(), text(value).c_str());
}

void WebElement::setInnerMarkup(std::string_view markup) {
    korvel_dom_markup(handle_, text(markup).c_str());
}

void WebElement::setValue(std::string_view value) {
    korvel_dom_set_value(handle_, text(value).c_str());
}

// Starts with 64 bytes and repeats with a buffer of the reported length plus one. For a value of
// 100 bytes the first call answers 100, the buffer grows to 101, and the second call fits. A
// length equal to the buffer's size counts as too long.
std::string WebElement::value() const {
    std::string out(64, '\0');
    for (;;) {
        // The binding answers with the value's length in bytes and writes it only when it fits.
        const int n = korvel_dom_value(handle_, out.data(), static_cast<int>(out.size()));
        if (n < static_cast<int>(out.size())) {
            out.resize(static_cast<size_t>(n));
            return out;
        }
        out.assign(static_cast<size_t>(n) + 1, '\0');
    }
}

void WebElement::setChecked(bool on) {
    korvel_dom_set_checked(handle_, on ? 1 : 0);
}

bool WebElement::checked() const {
    return korvel_dom_checked(handle_) != 0;
}

void WebElement::setDisabled(bool on) {
    korvel_dom_set_disabled(handle_, on ? 1 : 0);
}

void WebElement::showPicker() {
    korvel_dom_show_picker(handle_);
}

UserFiles WebElement::files() const {
    return listUserFiles(FileSource::Chooser, handle_);
}

void WebElement::activate() {
    korvel_dom_click(handle_);
}

void WebElement::focus() {
    korvel_dom_focus(handle_);
}

void WebElement::listen(std::string_view type, EventHandler handler, ListenOptions options) {
    listeners_.push_back(listenOn(handle_, type, std::move(handler), options));
}

WebDom::WebDom() : body_(std::make_shared<WebElement>(korvel_dom_body())) {}

ElementPtr WebDom::create(std::string_view tag, Namespace ns) {
    return std::make_shared<WebElement>(korvel_dom_create(text(tag).c_str(), ns == Namespace::Svg ? 1 : 0));
}

// Makes a new WebElement on each call, so the caller must keep the result for as long as listeners
// added through it should work.
ElementPtr WebDom::byId(std::string_view id) {
    const int h = korvel_dom_by_id(text(id).c_str());
    if (h < 0) return nullptr;
    return std::make_shared<WebElement>(h);
}

// The listener lasts as long as the returned handle; a caller that discards the result ends it at
// once.
ListenerHandle WebDom::listenDocument(std::string_view type, EventHandler handler, ListenOptions options) {
    return std::make_unique<WebListening>(listenOn(kDocumentTarget, type, std::move(handler), options));
}

ListenerHandle WebDom::listenWindow(std::string_view type, EventHandler handler, ListenOptions options) {
    return std::make_unique<WebListening>(listenOn(kWindowTarget, type, std::move(handler), options));
}

bool WebDom::textFieldFocusedWithin(const Element& element) const {
    const int h = handleOf(element);
    return h >= 0 && korvel_dom_text_focus_within(h) != 0;
}

ElementPtr WebDom::focusedElement() {
    const int h = korvel_dom_focused();
    if (h < 0) return nullptr;
    return std::make_shared<WebElement>(h);
}

void WebDom::openExternal(std::string_view url) {
    korvel_dom_open_external(text(url).c_str());
}

void WebDom::toggleFullscreen() {
    korvel_dom_toggle_fullscreen();
}

}  // namespace korvel::web

// One event for listener `id`; `depth` names it in the binding's stack of running events, `pointerCode` is
// 0 for events that are not pointer events, else 1 mouse, 2 pen, 3 touch; `detail` is the event's click
// count.
extern "C" EMSCRIPTEN_KEEPALIVE void korvel_dom_event(int id, int depth, int pointerCode, int detail) {
    using namespace korvel;
    using namespace korvel::web;
    auto it = handlers.find(id);
    if (it == handlers.end()) return;
    // A copy: the handler may drop its own element, and with it the registered original.
    EventHandler handler = it->second;
    // The event lives only for this call, so a handler must not keep a reference to it for later.
    WebEvent event(depth, pointerCode, detail);
    reportErrors([&] { handler(event); });
}
