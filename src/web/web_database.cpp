#include "web/web_database.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <span>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

PendingCalls<DbOpenHandlers> openings;
PendingCalls<std::function<void(DbRead)>> reads;
PendingCalls<std::function<void(bool)>> writes;
PendingCalls<std::function<void(std::optional<std::vector<std::string>>)>> listings;

class WebConnection : public DbConnection {
public:
    explicit WebConnection(int handle) : handle_(handle) {}
    ~WebConnection() override { close(); }

    void put(const std::string& store, const std::string& key, const std::string& bytes, bool leaving,
             std::function<void(bool)> done) override {
        if (closed_) {
            if (done) done(false);
            return;
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_put(handle_, store.c_str(), key.c_str(), bytes.data(), static_cast<int>(bytes.size()),
                      leaving ? 1 : 0, token);
    }
    int stage(std::string_view bytes) override {
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
        return korvel_db_stage(bytes.data(), static_cast<int>(bytes.size()));
    }
    void release(int part) override { korvel_db_release(part); }
    void putPieces(const std::string& store, const std::string& key, std::span<const DbPiece> pieces,
                   std::function<void(bool)> done) override {
        constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max());
        std::vector<std::uint32_t> flat;
        flat.reserve(3 * pieces.size());
        for (const DbPiece& piece : pieces) {
            const bool bytes = piece.part == 0;
            const std::size_t a = bytes ? reinterpret_cast<std::uintptr_t>(piece.bytes.data()) : piece.begin;
            const std::size_t b = bytes ? piece.bytes.size() : piece.end;
            if (closed_ || a > kMost || b > kMost) {
                if (done) done(false);
                return;
            }
            flat.push_back(static_cast<std::uint32_t>(piece.part));
            flat.push_back(static_cast<std::uint32_t>(a));
            flat.push_back(static_cast<std::uint32_t>(b));
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_put_pieces(handle_, store.c_str(), key.c_str(), flat.data(), static_cast<int>(pieces.size()), token);
    }
    void get(const std::string& store, const std::string& key, std::function<void(DbRead)> done) override {
        if (closed_) {
            done(DbRead{});
            return;
        }
        const int token = reads.add(std::move(done));
        korvel_db_get(handle_, store.c_str(), key.c_str(), token);
    }
    void copy(const std::string& store, const std::string& from, const std::string& to,
              std::function<void(bool)> done) override {
        if (closed_) {
            if (done) done(false);
            return;
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_copy(handle_, store.c_str(), from.c_str(), to.c_str(), token);
    }
    void keys(const std::string& store, const std::string& prefix,
              std::function<void(std::optional<std::vector<std::string>>)> done) override {
        if (closed_) {
            done(std::nullopt);
            return;
        }
        korvel_db_keys(handle_, store.c_str(), prefix.c_str(), listings.add(std::move(done)));
    }
    void remove(const std::string& store, const std::string& key, std::function<void(bool)> done) override {
        if (closed_) {
            if (done) done(false);
            return;
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_delete(handle_, store.c_str(), key.c_str(), token);
    }
    void close() override {
        if (closed_) return;
        closed_ = true;
        korvel_db_close(handle_);
    }

private:
    int handle_;
    bool closed_ = false;
};

}  // namespace

bool WebLocalStore::put(const std::string& key, const std::string& bytes) {
    return korvel_local_put(key.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0;
}

std::optional<std::string> WebLocalStore::get(const std::string& key) {
    int length = -1;
    char* bytes = korvel_local_get(key.c_str(), &length);
    if (length < 0) return std::nullopt;
    std::string out(bytes, static_cast<size_t>(length));
    std::free(bytes);
    return out;
}

void WebLocalStore::remove(const std::string& key) {
    korvel_local_remove(key.c_str());
}

bool WebDatabaseHost::open(const std::string& name, int version, const std::vector<std::string>& stores,
                           DbOpenHandlers handlers) {
    std::string byLine;
    for (const std::string& s : stores) {
        if (!byLine.empty()) byLine += '\n';
        byLine += s;
    }
    const int token = openings.add(std::move(handlers));
    if (!korvel_db_open(name.c_str(), version, byLine.c_str(), token)) {
        openings.take(token);
        return false;
    }
    return true;
}

namespace {

// A read's bytes on their way into the program's memory: copied a slice at a time, a task each, since
// reading that much from a Blob, or the first touch of that much fresh memory, holds the page still. From a
// Blob two slices are asked for at a time, so that the browser reads one while the page copies the other.
constexpr size_t READ_SLICE_BYTES = 8 << 20;
constexpr int READ_SLICES_AHEAD = 2;

struct Incoming {
    DbRead read;
    size_t length = 0;  // of the value being copied
    int pending = 0;    // slices asked of a Blob and not answered yet: their room must stay where it is
    bool failed = false;
};
std::unordered_map<int, Incoming> incomingReads;

void* asData(int token) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(token)); }

// Asks for the next slices of the read under `token`, or hands the read on when it is all there.
void takeSlice(void* data) {
    const int token = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
    const auto it = incomingReads.find(token);
    if (it == incomingReads.end()) return;
    Incoming& incoming = it->second;
    while (!incoming.failed && incoming.read.value && incoming.read.value->size() < incoming.length &&
           incoming.pending < READ_SLICES_AHEAD) {
        std::string& value = *incoming.read.value;
        const size_t at = value.size();
        const size_t n = std::min(READ_SLICE_BYTES, incoming.length - at);
        value.resize(at + n);  // within the reserved room: nothing moves
        if (korvel_db_take(token, value.data() + at, static_cast<int>(at), static_cast<int>(n))) {
            emscripten_set_timeout(takeSlice, 0, data);  // copied at once: the next slice in a task of its own
            return;
        }
        ++incoming.pending;  // korvel_db_taken goes on
    }
    if (incoming.pending > 0) return;
    DbRead read = incoming.failed ? DbRead{} : std::move(incoming.read);
    incomingReads.erase(it);
    korvel_db_drop(token);
    if (auto done = reads.take(token)) reportErrors([&] { (*done)(std::move(read)); });
}

}  // namespace

}  // namespace korvel::web

extern "C" {

EMSCRIPTEN_KEEPALIVE void korvel_db_opened(int token, int handle) {
    using namespace korvel::web;
    auto* handlers = openings.find(token);
    if (!handlers) return;
    auto success = handlers->success;  // the handlers stay for a later version change
    reportErrors([&] { success(std::make_shared<WebConnection>(handle)); });
}

EMSCRIPTEN_KEEPALIVE void korvel_db_failed(int token) {
    using namespace korvel::web;
    if (auto handlers = openings.take(token)) reportErrors(handlers->error);
}

EMSCRIPTEN_KEEPALIVE void korvel_db_version_change(int token) {
    using namespace korvel::web;
    if (auto handlers = openings.take(token)) reportErrors(handlers->versionChange);
}

EMSCRIPTEN_KEEPALIVE void korvel_db_put_done(int token, int completed) {
    using namespace korvel::web;
    if (auto done = writes.take(token)) reportErrors([&] { (*done)(completed != 0); });
}

EMSCRIPTEN_KEEPALIVE void korvel_db_got(int token, int ok, int present, int readable, int length) {
    using namespace korvel;
    using namespace korvel::web;
    Incoming& incoming = incomingReads[token];
    incoming.read.ok = ok != 0;
    incoming.read.readable = readable != 0;
    if (present && readable) {
        try {
            incoming.read.value.emplace();
            incoming.read.value->reserve(static_cast<size_t>(length));
            incoming.length = static_cast<size_t>(length);
        } catch (const std::bad_alloc&) {
            incoming.read.value.reset();
            incoming.read.fits = false;
        }
    }
    takeSlice(asData(token));
}

// A slice of a Blob is copied (ok) or could not be read: the read failed.
EMSCRIPTEN_KEEPALIVE void korvel_db_taken(int token, int ok) {
    using namespace korvel::web;
    const auto it = incomingReads.find(token);
    if (it == incomingReads.end()) return;
    --it->second.pending;
    if (!ok) it->second.failed = true;
    takeSlice(asData(token));
}

// The keys found, one per line (keys holding a line break are left out by the binding), or ok 0.
EMSCRIPTEN_KEEPALIVE void korvel_db_keys_got(int token, int ok, const char* byLine) {
    using namespace korvel::web;
    auto done = listings.take(token);
    if (!done) return;
    reportErrors([&] {
        if (!ok) {
            (*done)(std::nullopt);
            return;
        }
        std::vector<std::string> keys;
        const std::string_view text = byLine ? byLine : "";
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            keys.emplace_back(text.substr(start, end - start));
            start = end + 1;
        }
        (*done)(std::move(keys));
    });
}
}
