/*
 * Numbers each lock request with a ticket, hands it to the binding, and matches the binding's
 * later answers against the ticket. A granted ticket moves from pending_ to held_; tickets start
 * at 1, so 0 can mean none. Answers enter through the two exported functions at the end, which
 * reach the object through current and do nothing while it is null.
 */
#include "web/web_editor_lock.h"

#include <emscripten/emscripten.h>

#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

WebEditorLock* current = nullptr;  // the page has one

// The binding's outcome codes.
constexpr int kRefused = 0;
constexpr int kGranted = 1;
constexpr int kLost = 2;

}  // namespace

WebEditorLock::WebEditorLock() {
    current = this;
    if (supported()) korvel_channel_open();
}

WebEditorLock::~WebEditorLock() {
    if (current == this) current = nullptr;
}

bool WebEditorLock::supported() const {
    return korvel_lock_supported() != 0;
}

void WebEditorLock::select(const std::string& name) {
    korvel_lock_select(name.c_str());
}

void WebEditorLock::request(Request kind) {
    // A second request replaces the first: with ticket 1 pending, the next call makes it 2, and a
    // late grant for 1 is given back in answered().
    pending_ = ++lastTicket_;
    const int mode = kind == Request::IfAvailable ? 0 : kind == Request::Wait ? 1 : 2;
    korvel_lock_request(pending_, mode);
}

void WebEditorLock::withdraw() {
    if (pending_ == 0) return;
    korvel_lock_withdraw(pending_);
    pending_ = 0;
}

void WebEditorLock::release() {
    if (held_ == 0) return;
    korvel_lock_release(held_);
    held_ = 0;
}

void WebEditorLock::ask() {
    korvel_channel_ask();
}

void WebEditorLock::answered(int ticket, int outcome) {
    if (outcome == kLost) {
        // After release() held_ is 0, so a late loss of that ticket is ignored.
        if (ticket != held_) return;
        held_ = 0;
        if (handlers_.lost) handlers_.lost();
        return;
    }
    if (ticket != pending_) {
        // A withdrawn request granted before the withdrawal reached the browser: not wanted.
        if (outcome == kGranted) korvel_lock_release(ticket);
        return;
    }
    // Cleared before the handlers run, so one that calls request() does not have its new ticket
    // overwritten.
    pending_ = 0;
    if (outcome == kGranted) {
        held_ = ticket;
        if (handlers_.granted) handlers_.granted();
    } else if (outcome == kRefused) {
        if (handlers_.refused) handlers_.refused();
    }
}

void WebEditorLock::askedByOtherPage() {
    if (handlers_.asked) handlers_.asked();
}

}  // namespace korvel::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvel_lock_answer(int ticket, int outcome) {
    using namespace korvel::web;
    if (current) reportErrors([&] { current->answered(ticket, outcome); });
}

EMSCRIPTEN_KEEPALIVE void korvel_lock_asked() {
    using namespace korvel::web;
    if (current) reportErrors([&] { current->askedByOtherPage(); });
}
}
