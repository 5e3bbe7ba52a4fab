/*
 * Names, lists, saves and deletes the copies kept aside, with the key as the only record of when
 * and why: the time stands between the prefix and the first dot, the tag after that dot.
 * KeptCopies asks the shared database for its connection on each request and answers through the
 * callback, with none or false when the connection or the request fails. The callbacks of list()
 * and download() hold `this`, so the object must outlive their requests.
 */
#include "storage/kept_copies.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "storage/drawing_record.h"
#include "util/crc32.h"
#include "util/date_text.h"

namespace korvel {

namespace {

// After the prefix, "1700000000000.0000002a-512" is cut at the dot and gives 1700000000000;
// without a dot the whole rest is read. The std::min keeps substr from throwing on a key shorter
// than the prefix.
double keptAtOf(std::string_view key) {
    std::string_view digits = key.substr(std::min(key.size(), KEPT_ASIDE_PREFIX.size()));
    digits = digits.substr(0, digits.find('.'));
    long long ms = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    // No digits, other characters after them, a number too large for long long and a negative one
    // all give 0, the mark of an unreadable time.
    if (error != std::errc() || end != digits.data() + digits.size() || ms < 0) return 0;
    return static_cast<double>(ms);
}

}  // namespace

std::string keptCopyKey(double msSinceEpoch, std::string_view tag) {
    std::string key = std::string(KEPT_ASIDE_PREFIX) + std::to_string(std::llround(msSinceEpoch));
    if (!tag.empty()) key.append(".").append(tag);
    return key;
}

std::string keptRecordTag(std::string_view text, std::size_t size) {
    // The sum is padded to eight digits: 0x2a over 512 bytes gives "0000002a-512". The tag holds
    // no dot, so keptCopyTag gets it back whole.
    return fmt::format(FMT_COMPILE("{:08x}-{}"), crc32(text), size);
}

std::string_view keptCopyTag(std::string_view key) {
    const std::size_t dot = key.find('.', std::min(key.size(), KEPT_ASIDE_PREFIX.size()));
    return dot == std::string_view::npos ? std::string_view() : key.substr(dot + 1);
}

std::string keptCopyFileName(const LocalTime& t, std::string_view bytes) {
    const bool binary = inStoredForm(bytes);
    return "korvel-kept-" + std::to_string(t.year) + twoDigits(t.month) + twoDigits(t.day) + "-" +
           twoDigits(t.hour) + twoDigits(t.minute) + twoDigits(t.second) + (binary ? ".krvb" : ".json");
}

KeptCopy KeptCopies::copyAt(std::string key) {
    // Taken before the key is moved into the result, which leaves `key` without its text.
    const double at = keptAtOf(key);
    return {std::move(key), at, clock_.localTime(at)};
}

void KeptCopies::list(std::function<void(std::optional<std::vector<KeptCopy>>)> done) {
    db_.open([this, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(std::nullopt);
            return;
        }
        connection->keys(SESSION_STORE, std::string(KEPT_ASIDE_PREFIX),
                         [this, done](std::optional<std::vector<std::string>> keys) {
                             if (!keys) {
                                 done(std::nullopt);
                                 return;
                             }
                             std::vector<KeptCopy> copies;
                             for (std::string& key : *keys) copies.push_back(copyAt(std::move(key)));
                             // Unreadable times count as 0 and so come last; copies of the same
                             // time keep the order in which the database listed them.
                             std::stable_sort(
                                 copies.begin(), copies.end(),
                                 [](const KeptCopy& a, const KeptCopy& b) { return a.keptAt > b.keptAt; });
                             done(std::move(copies));
                         });
    });
}

void KeptCopies::download(const KeptCopy& copy, std::function<void(bool)> done) {
    db_.open([this, copy, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(false);
            return;
        }
        connection->get(SESSION_STORE, copy.key, [this, copy, done](DbRead read) {
            if (!read.ok || !read.fits || !read.value) {
                done(false);
                return;
            }
            const std::string& bytes = *read.value;
            const bool binary = inStoredForm(bytes);
            try {
                files_.download(keptCopyFileName(copy.local, bytes),
                                binary ? "application/octet-stream" : "application/json", bytes);
            } catch (const std::bad_alloc&) {
                done(false);
                return;
            }
            // Outside the try, so that a bad_alloc thrown by the callback itself does not lead to
            // a second call with false.
            done(true);
        });
    });
}

void KeptCopies::remove(const KeptCopy& copy, std::function<void(bool)> done) {
    db_.open([copy, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(false);
            return;
        }
        connection->remove(SESSION_STORE, copy.key, done);
    });
}

}  // namespace korvel
