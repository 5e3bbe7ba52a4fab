/*
 * Carries the program's storage calls over to the page's JavaScript and brings the answers back.
 * An asynchronous request leaves its callback in one of the token tables and passes the token
 * along; the exported functions at the end look the token up and run the callback inside
 * reportErrors. Opening yields a connection, finding a key yields a value that still lies in the
 * page, and reading that value copies it into the program's memory slice by slice. The calls for
 * local storage and the shell's journals return their results directly instead.
 */
#include "web/web_database.h"

#include <emscripten/emscripten.h>
#include <emscripten/eventloop.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "util/base64.h"
#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

// An opening under way, and how its connection puts values (WebDatabaseHost).
struct Opening {
    DbOpenHandlers handlers;
    int how = 0;
};
// An entry outlives a successful opening: korvel_db_opened only looks it up, while a failure or a
// version change takes it out.
PendingCalls<Opening> openings;
PendingCalls<std::function<void(DbFound)>> finds;
PendingCalls<std::function<void(bool)>> writes;
PendingCalls<std::function<void(std::optional<std::vector<std::string>>)>> listings;
PendingCalls<std::function<void(std::optional<DbConnection::KeyedValues>)>> valueListings;

// One open database, named by the binding's handle. On an open connection a callback waits in its
// table for the binding's answer; on a closed one, a request such as find or copy runs it with a
// failure before returning, so callers must be ready for both.
class WebConnection : public DbConnection {
  public:
    // `how`: KORVEL_PUT_IN_RECORD, or 0.
    WebConnection(int handle, int how) : handle_(handle), how_(how) {}
    ~WebConnection() override { close(); }

    void put(const std::string& store, const std::string& key, const std::string& bytes, bool leaving,
             std::function<void(bool)> done) override {
        putWith(store, key, bytes, leaving ? KORVEL_PUT_AT_ONCE : 0, std::move(done));
    }
    void putOnDisk(const std::string& store, const std::string& key, const std::string& bytes,
                   std::function<void(bool)> done) override {
        putWith(store, key, bytes, KORVEL_PUT_AT_ONCE | KORVEL_PUT_ON_DISK, std::move(done));
    }
    // Answers 0 for bytes whose size does not fit an int. That cannot be mistaken for a staged
    // part, since putPieces reads part 0 as bytes given directly.
    int stage(std::string_view bytes) override {
        if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return 0;
        return korvel_db_stage(bytes.data(), static_cast<int>(bytes.size()));
    }
    void release(int part) override { korvel_db_release(part); }
    // Flattens each piece into three 32-bit numbers: the part, then address and size for part 0,
    // or begin and end within a staged part. Part 4 from 100 to 250 becomes 4, 100, 250; 20 bytes
    // at address 5000 become 0, 5000, 20. The list is gone when this method returns, so the
    // binding has to read it during the call.
    void putPieces(const std::string& store, const std::string& key, std::span<const DbPiece> pieces,
                   std::function<void(bool)> done) override {
        constexpr auto kMost = static_cast<std::size_t>(std::numeric_limits<std::uint32_t>::max());
        std::vector<std::uint32_t> flat;
        flat.reserve(3 * pieces.size());
        for (const DbPiece& piece : pieces) {
            const bool bytes = piece.part == 0;
            const std::size_t a = bytes ? reinterpret_cast<std::uintptr_t>(piece.bytes.data()) : piece.begin;
            const std::size_t b = bytes ? piece.bytes.size() : piece.end;
            // Checked before a callback is registered or anything is sent: one number too large
            // for 32 bits fails the whole put, and the casts below cannot cut a number short.
            if (closed_ || a > kMost || b > kMost) {
                if (done) done(false);
                return;
            }
            flat.push_back(static_cast<std::uint32_t>(piece.part));
            flat.push_back(static_cast<std::uint32_t>(a));
            flat.push_back(static_cast<std::uint32_t>(b));
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_put_pieces(handle_, store.c_str(), key.c_str(), flat.data(),
                             static_cast<int>(pieces.size()), how_, token);
    }
    void find(const std::string& store, const std::string& key, std::function<void(DbFound)> done) override {
        if (closed_) {
            done(DbFound{});
            return;
        }
        korvel_db_get(handle_, store.c_str(), key.c_str(), finds.add(std::move(done)));
    }
    // Built on find. Without a value it passes on ok and readable, so the caller can still tell a
    // failed lookup from an unreadable value; otherwise it reads the value from 0 to its full
    // size.
    void get(const std::string& store, const std::string& key, std::function<void(DbRead)> done) override {
        find(store, key, [done = std::move(done)](DbFound found) {
            if (!found.value) {
                DbRead r;
                r.ok = found.ok;
                r.readable = found.readable;
                done(std::move(r));
                return;
            }
            const std::size_t size = found.value->size();
            // The found value is let go when this lambda ends. It survives the copying because
            // WebValue::read stores a reference to itself in its Copy.
            found.value->read(0, size, done);
        });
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
    void values(const std::string& store, const std::string& prefix,
                std::function<void(std::optional<KeyedValues>)> done) override {
        if (closed_) {
            done(std::nullopt);
            return;
        }
        korvel_db_values(handle_, store.c_str(), prefix.c_str(), valueListings.add(std::move(done)));
    }
    void remove(const std::string& store, const std::string& key, std::function<void(bool)> done) override {
        if (closed_) {
            if (done) done(false);
            return;
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_delete(handle_, store.c_str(), key.c_str(), 0, token);
    }
    // Differs from remove only in the flag handed to the binding: 1 here, 0 there.
    void removeOnDisk(const std::string& store, const std::string& key,
                      std::function<void(bool)> done) override {
        if (closed_) {
            if (done) done(false);
            return;
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_delete(handle_, store.c_str(), key.c_str(), 1, token);
    }
    // The flag makes closing repeatable: an explicit close followed by the destructor reaches
    // korvel_db_close once.
    void close() override {
        if (closed_) return;
        closed_ = true;
        korvel_db_close(handle_);
    }

  private:
    // The common end of put and putOnDisk. The argument how carries the flags of this one call and
    // how_ those of the whole connection, so a connection opened with KORVEL_PUT_IN_RECORD adds it
    // to both kinds of put. Without a callback the token is 0 and nothing is registered.
    void putWith(const std::string& store, const std::string& key, const std::string& bytes, int how,
                 std::function<void(bool)> done) {
        if (closed_) {
            if (done) done(false);
            return;
        }
        const int token = done ? writes.add(std::move(done)) : 0;
        korvel_db_put(handle_, store.c_str(), key.c_str(), bytes.data(), static_cast<int>(bytes.size()),
                      how | how_, token);
    }
    int handle_;
    int how_;
    bool closed_ = false;
};

}  // namespace

bool WebLocalStore::put(const std::string& key, const std::string& bytes) {
    return korvel_local_put(key.c_str(), bytes.data(), static_cast<int>(bytes.size())) != 0;
}

// A length below 0 means that there is no value, which keeps a missing key apart from an empty
// value of length 0. The buffer belongs to this method once it is returned, and is freed after its
// bytes are copied.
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

bool WebShellMirror::offered() {
    return korvel_shell_journals_offered() != 0;
}

std::unique_ptr<WebShellMirror> WebShellMirror::inShell() {
    if (!offered()) return nullptr;
    return std::make_unique<WebShellMirror>();
}

// Both separators of an entry are looked for before it is decoded, so one cut off at the end is
// dropped while those before it stay. With the key ab and the value QQ==, the key ends at 2 and
// the value at 7, the decoded byte is A, and the next entry starts at 8. If a key comes twice, the
// later undamaged entry wins.
std::map<std::string, std::string> WebShellMirror::heldAtStart() {
    std::map<std::string, std::string> out;
    int length = 0;
    char* listing = korvel_shell_journals(&length);
    if (!listing) return out;
    // Key, NUL, base64 of the bytes, NUL; again and again.
    const std::string_view text(listing, static_cast<size_t>(length));
    size_t at = 0;
    while (at < text.size()) {
        const size_t keyEnd = text.find('\0', at);
        if (keyEnd == std::string_view::npos) break;
        const size_t valueEnd = text.find('\0', keyEnd + 1);
        if (valueEnd == std::string_view::npos) break;
        const Base64Decoded bytes = decodeBase64(text.substr(keyEnd + 1, valueEnd - keyEnd - 1));
        // A journal the shell kept damaged is left to local storage's copy.
        if (!bytes.damaged()) out[std::string(text.substr(at, keyEnd - at))] = bytes.bytes;
        at = valueEnd + 1;
    }
    // The view text points into this buffer, so it can be freed only after the loop.
    std::free(listing);
    return out;
}

// A missing value goes over as length -1 and an empty one as length 0, so the two stay apart.
void WebShellMirror::keep(const std::string& key, const std::optional<std::string>& bytes) {
    korvel_shell_keep(key.c_str(), bytes ? bytes->data() : nullptr,
                      bytes ? static_cast<int>(bytes->size()) : -1);
}

// The store names go over as one string with a line break between them, so a name must not hold a
// line break itself. False means that the binding refused at once, and no handler is called here;
// after true the outcome comes through korvel_db_opened or korvel_db_failed.
bool WebDatabaseHost::open(const std::string& name, int version, const std::vector<std::string>& stores,
                           DbOpenHandlers handlers) {
    std::string byLine;
    for (const std::string& s : stores) {
        if (!byLine.empty()) byLine += '\n';
        byLine += s;
    }
    const int token = openings.add({std::move(handlers), valuesInRecords_ ? KORVEL_PUT_IN_RECORD : 0});
    if (!korvel_db_open(name.c_str(), version, byLine.c_str(), token)) {
        // Takes the entry out again, so that the handlers of an opening that never began do not
        // stay in the table.
        openings.take(token);
        return false;
    }
    return true;
}

namespace {

// A stored value kept by the page (KORVEL.incoming) under its token until the last reference goes.
class WebValue : public DbValue, public std::enable_shared_from_this<WebValue> {
  public:
    WebValue(int token, std::size_t size) : token_(token), size_(size) {}
    // The token is the one the find was registered under, and it is given back here. Two WebValues
    // must therefore never share a token, or the first to go would drop the other's bytes.
    ~WebValue() override { korvel_db_drop(token_); }
    std::size_t size() const override { return size_; }
    void read(std::size_t offset, std::size_t length, std::function<void(DbRead)> done) override;
    int token() const { return token_; }

  private:
    int token_;
    std::size_t size_;
};

// A range's bytes on their way into the program's memory: copied a slice at a time, a task each, since
// reading that much from a Blob, or the first touch of that much fresh memory, holds the page still. From a
// Blob two slices are asked for at a time, so that the browser reads one while the page copies the other.
constexpr std::size_t READ_SLICE_BYTES = 8 << 20;
constexpr int READ_SLICES_AHEAD = 2;

// One read in progress. The entry stays in copies from WebValue::read until takeSlice hands over
// the result, and the page writes straight into its bytes in the meantime.
struct Copy {
    std::shared_ptr<WebValue> value;  // kept while its bytes are copied
    std::size_t offset = 0;
    std::size_t length = 0;
    std::string bytes;  // room for `length`, filled in order
    int pending = 0;    // slices asked of a Blob and not answered yet: their room must stay where it is
    bool failed = false;
    std::function<void(DbRead)> done;
};
// An unordered_map does not move its elements when others are added, so the buffers stay in place
// while several reads run side by side, even a short string held inside the Copy itself.
std::unordered_map<int, Copy> copies;
int lastCopy = 0;

// The timer hands a void pointer through, so the id travels as the pointer's value and must never
// be dereferenced. Passing an id rather than the address of a Copy lets takeSlice notice that the
// copy has ended.
void* asData(int id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

// Asks for the next slices of the copy `id`, or hands its bytes on when they are all there.
void takeSlice(void* data) {
    const int id = static_cast<int>(reinterpret_cast<std::intptr_t>(data));
    const auto it = copies.find(id);
    if (it == copies.end()) return;
    Copy& copy = it->second;
    // A value of 20 MiB is taken as slices of 8, 8 and 4 MiB. When the answers come later, the
    // first two are asked for in one go and the third after one of them is answered; when slices
    // are copied at once, each later one waits for its own task.
    while (!copy.failed && copy.bytes.size() < copy.length && copy.pending < READ_SLICES_AHEAD) {
        const std::size_t at = copy.bytes.size();
        const std::size_t n = std::min(READ_SLICE_BYTES, copy.length - at);
        copy.bytes.resize(at + n);  // within the reserved room: nothing moves
        // Above 0 the slice is already copied, 0 means that korvel_db_taken will report it, and
        // below 0 it failed. The offset goes over as a double, which holds whole numbers exactly
        // up to 2 to the power of 53.
        const int taken = korvel_db_take(copy.value->token(), id, copy.bytes.data() + at,
                                         static_cast<double>(copy.offset + at), static_cast<int>(n));
        if (taken < 0) {
            copy.failed = true;
            break;
        }
        if (taken > 0) {
            emscripten_set_timeout(takeSlice, 0,
                                   data);  // copied at once: the next slice in a task of its own
            return;
        }
        ++copy.pending;  // korvel_db_taken goes on
    }
    // Even after a failure the copy waits for the slices still under way: they need their room in
    // copy.bytes, which erasing the entry would free.
    if (copy.pending > 0) return;
    DbRead read;
    read.ok = !copy.failed;
    if (read.ok) read.value = std::move(copy.bytes);
    // The callback is moved out and the entry erased before it runs, so it may start another read,
    // and an error in it leaves no entry behind. The reference copy must not be used after the
    // erase.
    auto done = std::move(copy.done);
    copies.erase(it);
    reportErrors([&] { done(std::move(read)); });
}

void WebValue::read(std::size_t offset, std::size_t length, std::function<void(DbRead)> done) {
    // Compares by subtraction, because offset + length could overflow; the first test keeps size_
    // - offset from wrapping. With a size of 10 and an offset of 8, a length of 2 passes and 3
    // does not.
    if (offset > size_ || length > size_ - offset) {
        done(DbRead{});
        return;
    }
    Copy copy{shared_from_this(), offset, length, {}, 0, false, std::move(done)};
    try {
        // Reserving the whole length now lets takeSlice grow the string without moving it while
        // earlier slices are still being filled. If the memory cannot be had, the answer has ok
        // true but fits false, which sets it apart from a failed read.
        copy.bytes.reserve(length);
    } catch (const std::bad_alloc&) {
        DbRead r;
        r.ok = true;
        r.fits = false;
        copy.done(std::move(r));
        return;
    }
    const int id = ++lastCopy;
    copies.emplace(id, std::move(copy));
    // The first slice is asked for before read returns. A length of 0 needs no slice, so the
    // callback runs right here.
    takeSlice(asData(id));
}

}  // namespace

}  // namespace korvel::web

extern "C" {

// The handler and the flags are copied out of the entry first, so nothing here depends on openings
// any more if the handler changes that table.
EMSCRIPTEN_KEEPALIVE void korvel_db_opened(int token, int handle) {
    using namespace korvel::web;
    auto* opening = openings.find(token);
    if (!opening) return;
    auto success = opening->handlers.success;  // the handlers stay for a later version change
    const int how = opening->how;
    reportErrors([&] { success(std::make_shared<WebConnection>(handle, how)); });
}

EMSCRIPTEN_KEEPALIVE void korvel_db_failed(int token) {
    using namespace korvel::web;
    if (auto opening = openings.take(token)) reportErrors(opening->handlers.error);
}

// Takes the entry out, so the handlers are called for one version change at most and are released
// afterwards.
EMSCRIPTEN_KEEPALIVE void korvel_db_version_change(int token) {
    using namespace korvel::web;
    if (auto opening = openings.take(token)) reportErrors(opening->handlers.versionChange);
}

// Answers the puts, the copies and the removals alike, since they all register in writes.
EMSCRIPTEN_KEEPALIVE void korvel_db_put_done(int token, int completed) {
    using namespace korvel::web;
    if (auto done = writes.take(token)) reportErrors([&] { (*done)(completed != 0); });
}

// What a read found: its value (`size` bytes) now waits in the page under the token, when present and
// readable.
EMSCRIPTEN_KEEPALIVE void korvel_db_got(int token, int ok, int present, int readable, double size) {
    using namespace korvel;
    using namespace korvel::web;
    auto done = finds.take(token);
    // Without a waiting callback no WebValue is made whose destructor would drop the token, so it
    // is dropped here.
    if (!done) {
        korvel_db_drop(token);
        return;
    }
    DbFound found;
    found.ok = ok != 0;
    found.readable = readable != 0;
    // From here on the WebValue owns the token. For a missing or unreadable value none is made,
    // and the callback sees only the two flags.
    if (present && readable) found.value = std::make_shared<WebValue>(token, static_cast<std::size_t>(size));
    reportErrors([&] { (*done)(std::move(found)); });
}

// A slice of a Blob is copied (ok) or could not be read: the copy failed.
EMSCRIPTEN_KEEPALIVE void korvel_db_taken(int copy, int ok) {
    using namespace korvel::web;
    const auto it = copies.find(copy);
    if (it == copies.end()) return;
    // The slice is counted as answered before takeSlice runs, because the count decides whether
    // that asks for more, keeps waiting or finishes.
    --it->second.pending;
    if (!ok) it->second.failed = true;
    takeSlice(asData(copy));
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
        // The last key needs no line break after it. For a, line break, b the ends are 1 and 3,
        // and start moves to 2 and then to 4, past the size of 3, which ends the loop.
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

// The values found (see korvel_db_values), or ok 0.
EMSCRIPTEN_KEEPALIVE void korvel_db_values_got(int token, int ok, const char* bytes, int length) {
    using namespace korvel;
    using namespace korvel::web;
    auto done = valueListings.take(token);
    if (!done) return;
    reportErrors([&] {
        if (!ok || length < 0) {
            (*done)(std::nullopt);
            return;
        }
        const std::string_view all(bytes ? bytes : "", static_cast<size_t>(length));
        // Puts four bytes together with the lowest first, so 2, 1, 0, 0 gives 258. Going byte by
        // byte also spares the entries from having to be aligned.
        auto u32 = [&](size_t at) {
            std::uint32_t v = 0;
            for (int i = 3; i >= 0; --i)
                v = (v << 8) | static_cast<unsigned char>(all[at + static_cast<size_t>(i)]);
            return static_cast<size_t>(v);
        };
        DbConnection::KeyedValues out;
        size_t at = 0;
        // An entry is two lengths of 4 bytes each, then the key, then the value: the key ab with
        // the value xyz takes 8 + 2 + 3 = 13 bytes.
        while (all.size() - at >= 8) {
            const size_t keyLength = u32(at);
            const size_t valueLength = u32(at + 4);
            at += 8;
            // The key's length is tested first, which keeps the second subtraction from wrapping.
            // One impossible length rejects the whole listing, because the place of each later
            // entry depends on it.
            if (keyLength > all.size() - at || valueLength > all.size() - at - keyLength) {
                (*done)(std::nullopt);  // not what the binding writes
                return;
            }
            out.emplace_back(std::string(all.substr(at, keyLength)),
                             std::string(all.substr(at + keyLength, valueLength)));
            at += keyLength + valueLength;
        }
        (*done)(std::move(out));
    });
}
}
