/*
 * Implements timers, frames, local time, identifiers and image decoding on top of Emscripten and
 * the binding. Work that finishes later follows one pattern: the callback is kept here, the
 * browser gets a pointer or a token for it, and the answer takes the callback out before running
 * it. Callbacks run through reportErrors, so an exception derived from std::exception ends at the
 * console instead of passing into the browser's event loop.
 */
#include "web/web_platform.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "web/js_api.h"

namespace korvel::web {

// An empty function is reported too, since calling it throws std::bad_function_call, which derives
// from std::exception.
void reportErrors(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        korvel_console_error((std::string("Korvel: ") + e.what()).c_str());
    }
}

namespace {

struct PendingDecode {
    std::function<void(std::shared_ptr<const Image>)> onLoad;
    std::function<void()> onError;
};
PendingCalls<PendingDecode> decodes;

struct PendingFileDecode {
    std::function<void(DecodedFile)> onLoad;
    std::function<void()> onError;
};
PendingCalls<PendingFileDecode> fileDecodes;

}  // namespace

void WebScheduler::requestAnimationFrame(std::function<void()> fn) {
    // The browser call carries only a plain pointer, so the function moves to the heap until its
    // frame comes.
    auto* boxed = new std::function<void()>(std::move(fn));
    emscripten_request_animation_frame(
        [](double, void* data) -> EM_BOOL {
            // Takes ownership back first, so the function is freed even when it throws.
            std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(data));
            reportErrors(*f);
            return EM_FALSE;
        },
        boxed);
}

void WebScheduler::fire(void* data) {
    auto* t = static_cast<Timer*>(data);
    WebScheduler* owner = t->owner;
    auto it = owner->timers_.find(t->id);
    if (it == owner->timers_.end()) return;
    // Taken out of the map before it runs: the callback can set new timers, and clearing its own
    // id finds nothing, while the local pointer keeps the function alive until it returns.
    std::unique_ptr<Timer> timer = std::move(it->second);
    owner->timers_.erase(it);
    reportErrors(timer->fn);
}

TimerId WebScheduler::setTimeout(double delayMs, std::function<void()> fn) {
    const TimerId id = ++lastId_;
    auto timer = std::make_unique<Timer>(Timer{this, id, 0, std::move(fn)});
    // The map owns the Timer through a pointer, so this address stays valid as other timers come
    // and go. clearTimeout cancels the browser's timer before erasing the entry, so fire() is not
    // left with a freed pointer.
    Timer* raw = timer.get();
    timers_[id] = std::move(timer);
    raw->browserId = emscripten_set_timeout(&WebScheduler::fire, delayMs, raw);
    return id;
}

void WebScheduler::clearTimeout(TimerId id) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    emscripten_clear_timeout(it->second->browserId);
    timers_.erase(it);
}

double WebScheduler::now() {
    return emscripten_date_now();
}

LocalTime WebScheduler::localNow() {
    return localTime(now());
}

LocalTime WebScheduler::localTime(double msSinceEpoch) {
    // Rounds down, not toward zero, so times before 1970 fall in the right second: -500 ms gives
    // -1, where a plain cast would give 0.
    const auto t = static_cast<std::time_t>(std::floor(msSinceEpoch / 1000));
    std::tm tm{};
    localtime_r(&t, &tm);
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<std::string> WebRandomness::randomUuid() {
    // used_ starts at the pool's size, so the first call fetches. One fill of 4096 bytes serves
    // 256 identifiers: at 4080 the last 16 still fit, and at 4096 the pool is refilled. If the
    // fetch fails, used_ stays put and the next call tries again.
    if (used_ + 16 > pool_.size()) {
        if (!korvel_random_bytes(pool_.data(), static_cast<int>(pool_.size()))) return std::nullopt;
        used_ = 0;
    }
    unsigned char b[16];
    std::copy_n(pool_.begin() + static_cast<std::ptrdiff_t>(used_), 16, b);
    used_ += 16;
    // The masks keep the random low bits and fix the high ones: 0xff becomes 0x4f here and 0xbf in
    // byte 8.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // the RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes before these bytes group the 32 digits as 8-4-4-4-12, 36 characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    return out;
}

double WebRandomness::fraction() {
    return korvel_math_random();
}

WebImage::~WebImage() {
    korvel_image_release(handle_);
}

void WebImageDecoder::decode(const std::string& url, int width, int height,
                             std::function<void(std::shared_ptr<const Image>)> onLoad,
                             std::function<void()> onError) {
    const int token = decodes.add({std::move(onLoad), std::move(onError)});
    korvel_image_decode(url.data(), static_cast<double>(url.size()), width, height, token);
}

void WebImageDecoder::decodeFile(const UserFile& file, int width, int height, bool encodeAgain,
                                 std::function<void(DecodedFile)> onLoad, std::function<void()> onError) {
    const int token = fileDecodes.add({std::move(onLoad), std::move(onError)});
    korvel_image_decode_file(file.hostHandle(), width, height, encodeAgain ? 1 : 0, token);
}

}  // namespace korvel::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvel_image_loaded(int token, int handle, double nw, double nh, double w,
                                              double h) {
    using namespace korvel::web;
    std::optional<PendingDecode> pending = decodes.take(token);
    if (!pending) {
        // No request waits for this image, so no WebImage will own the handle and it is released
        // here.
        korvel_image_release(handle);
        return;
    }
    auto image = std::make_shared<WebImage>(handle, nw, nh, w, h);
    reportErrors([&] { pending->onLoad(image); });
}

EMSCRIPTEN_KEEPALIVE void korvel_image_failed(int token) {
    using namespace korvel::web;
    if (std::optional<PendingDecode> pending = decodes.take(token)) reportErrors(pending->onError);
}

EMSCRIPTEN_KEEPALIVE void korvel_image_file_loaded(int token, int handle, double w, double h, char* url,
                                                   int length) {
    using namespace korvel::web;
    std::string text(url ? url : "", url ? static_cast<size_t>(length) : 0);
    // Freed before the token is looked up, so both paths below are covered; text already holds a
    // copy.
    std::free(url);
    std::optional<PendingFileDecode> pending = fileDecodes.take(token);
    if (!pending) {
        korvel_image_release(handle);
        return;
    }
    // The size reported for a file serves as both its natural and its drawn size.
    korvel::DecodedFile decoded{std::make_shared<WebImage>(handle, w, h, w, h), std::move(text)};
    reportErrors([&] { pending->onLoad(std::move(decoded)); });
}

EMSCRIPTEN_KEEPALIVE void korvel_image_file_failed(int token) {
    using namespace korvel::web;
    if (std::optional<PendingFileDecode> pending = fileDecodes.take(token)) reportErrors(pending->onError);
}
}
