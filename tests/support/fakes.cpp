/*
 * Implements the in-memory database, local storage, downloads and UTC clock conversion declared in
 * the header. Opening the database hands out connections that keep only a closed flag of their own
 * and work on the maps of the shared MemoryDatabase, so all connections see the same data.
 * Operations answer inside the call unless the test holds puts or gets; held ones wait as closures
 * until the finish functions run them. Connections, found values and download writers refer back
 * to their host object, which must outlive them.
 */
#include "support/fakes.h"

#include <cmath>
#include <ctime>
#include <stdexcept>

#include "platform/surface.h"

namespace korvel::testing {

namespace {

// What a finished PNG encoding hands over. Saving it adds an entry to the files' saved list, one
// for each call.
class MemoryEncoded : public EncodedData {
  public:
    MemoryEncoded(MemoryFiles& files, std::string bytes) : files_(files), bytes_(std::move(bytes)) {}
    void saveAs(const std::string& name) override { files_.saved.push_back({name, "image/png", bytes_}); }

  private:
    MemoryFiles& files_;
    std::string bytes_;
};

// A stored value read a range at a time; the reads are counted, and the one the database names fails. A
// read outside the value is a fault of the reader.
class MemoryValue : public HeldDbValue {
  public:
    MemoryValue(MemoryDatabase& db, std::string bytes) : HeldDbValue(std::move(bytes)), db_(db) {}
    void read(std::size_t offset, std::size_t length, std::function<void(DbRead)> done) override {
        // Comparing with the remaining length avoids the wrap that offset + length could have. In
        // a value of 10 bytes, offset 4 with length 7 throws because 7 > 6; offset 10 with length
        // 0 is allowed.
        if (offset > size() || length > size() - offset) throw std::out_of_range("read past the value");
        // The count rises before the comparison, so the first read is 1 and a failingRangeRead of
        // 0 matches none. A read that fails is counted too, so a retry gets the next number.
        if (++db_.rangeReads == db_.failingRangeRead) return done(DbRead{});
        if (!db_.onRangeRead) return HeldDbValue::read(offset, length, std::move(done));
        DbRead answer;
        // The answer is a local filled by reference and passed on straight after, so this relies
        // on the base class calling back before it returns.
        HeldDbValue::read(offset, length, [&answer](DbRead r) { answer = std::move(r); });
        db_.onRangeRead(std::move(answer), std::move(done));
    }

  private:
    MemoryDatabase& db_;
};

// Closing affects this connection alone: its later puts, gets, copies, listings and removals
// report failure, while the stored data and other connections carry on.
class MemoryConnection : public DbConnection {
  public:
    explicit MemoryConnection(MemoryDatabase& db) : db_(db) {}
    void put(const std::string& store, const std::string& key, const std::string& bytes, bool,
             std::function<void(bool)> done) override {
        if (closed_) {
            if (done) done(false);
            return;
        }
        ++db_.puts;
        // The closure refers to the database, not to this connection, so a held put can still be
        // applied after the connection is destroyed.
        MemoryDatabase& db = db_;
        auto apply = [&db, store, key, bytes, done = std::move(done)](bool ok) {
            if (ok) {
                db.stores[store][key] = bytes;
                // A good write replaces a value without byte form. Left in place, that entry would
                // win in get, which looks there first.
                db.unreadable.erase(store + "/" + key);
            }
            if (done) done(ok);
        };
        if (db_.holdPuts) {
            db_.heldPuts.push_back(std::move(apply));
            // Pushed together with the closure, as pageGone takes the bytes by position.
            db_.heldValues.push_back(bytes);
        } else {
            apply(true);
        }
    }
    int stage(std::string_view bytes) override {
        if (!db_.stageParts) return 0;
        // Numbers start at 1 and are not reused, which leaves 0 to mean "no part": the answer of a
        // host that keeps none, and the mark of inline bytes in putPieces.
        db_.parts[++db_.lastPart] = std::string(bytes);
        return db_.lastPart;
    }
    void release(int part) override { db_.parts.erase(part); }
    // Joins inline bytes and ranges of staged parts into one value, then stores it through put, so
    // it is counted and held like any other. A part "abcdef" with begin 2 and end 5 adds "cde".
    // The bytes are copied here, so parts may be released while the put is still held; naming a
    // part already released throws.
    void putPieces(const std::string& store, const std::string& key, std::span<const DbPiece> pieces,
                   std::function<void(bool)> done) override {
        std::string bytes;
        for (const DbPiece& piece : pieces) {
            if (piece.part == 0) {
                bytes.append(piece.bytes);
                continue;
            }
            const std::string& part = db_.parts.at(piece.part);
            if (piece.begin > piece.end || piece.end > part.size())
                throw std::out_of_range("piece outside its part");
            bytes.append(part, piece.begin, piece.end - piece.begin);
        }
        put(store, key, bytes, false, std::move(done));
    }
    void get(const std::string& store, const std::string& key, std::function<void(DbRead)> done) override {
        MemoryDatabase& db = db_;
        const bool fails = db_.failingGets > 0;
        if (fails) --db_.failingGets;
        // Whether the read fails is settled at the call, but the value is looked up when the
        // answer runs. A held read thus sees writes applied in the meantime, and closing the
        // connection later does not fail it.
        auto answer = [&db, store, key, done = std::move(done), ok = !closed_ && !fails] {
            DbRead r;
            r.ok = ok;
            // A failed read reports nothing further. An absent store or key is no failure: ok
            // stays true and no value is filled in.
            if (!ok) {
            } else if (db.unreadable.contains(store + "/" + key)) {
                r.readable = false;
            } else if (auto s = db.stores.find(store); s != db.stores.end()) {
                if (auto v = s->second.find(key); v != s->second.end()) {
                    if (v->second.size() > db.memoryForValues) {
                        r.fits = false;
                    } else {
                        r.value = v->second;
                    }
                }
            }
            done(r);
        };
        // A read also waits for the writes taken before it, as the database orders transactions.
        if (db_.holdGets || !db_.heldPuts.empty()) {
            db_.heldGets.push_back(std::move(answer));
        } else {
            answer();
        }
    }
    void find(const std::string& store, const std::string& key, std::function<void(DbFound)> done) override {
        MemoryDatabase& db = db_;
        get(store, key, [&db, done = std::move(done)](DbRead r) {
            // Built on get, so holding, scripted failures and the memory limit apply here too. An
            // absent key gives a null value with ok true.
            DbFound found{r.ok, nullptr, r.readable, r.fits};
            if (r.value) found.value = std::make_shared<MemoryValue>(db, std::move(*r.value));
            done(std::move(found));
        });
    }
    void copy(const std::string& store, const std::string& from, const std::string& to,
              std::function<void(bool)> done) override {
        const bool ok = !closed_ && !db_.failCopies;
        // A source that does not exist changes nothing and still reports success.
        if (!ok) {
        } else if (db_.unreadable.contains(store + "/" + from)) {
            db_.unreadable[store + "/" + to] = db_.unreadable[store + "/" + from];
        } else if (db_.stores[store].contains(from)) {
            db_.stores[store][to] = db_.stores[store][from];
        }
        if (done) done(ok);
    }
    void keys(const std::string& store, const std::string& prefix,
              std::function<void(std::optional<std::vector<std::string>>)> done) override {
        if (closed_ || db_.failKeys) {
            done(std::nullopt);
            return;
        }
        std::vector<std::string> found;
        for (const auto& [key, value] : db_.stores[store]) {
            if (key.starts_with(prefix)) found.push_back(key);
        }
        for (const auto& [where, value] : db_.unreadable) {
            // These entries are named "store/key", so the store and slash are cut off:
            // "sessions/current" gives "current".
            if (where.starts_with(store + "/" + prefix)) found.push_back(where.substr(store.size() + 1));
        }
        // The two maps were listed one after the other; sorting merges them into one key order.
        std::sort(found.begin(), found.end());
        done(std::move(found));
    }
    void remove(const std::string& store, const std::string& key, std::function<void(bool)> done) override {
        const bool ok = !closed_ && !db_.failRemovals;
        if (ok) {
            db_.stores[store].erase(key);
            db_.unreadable.erase(store + "/" + key);
        }
        if (done) done(ok);
    }
    void close() override { closed_ = true; }

  private:
    MemoryDatabase& db_;
    bool closed_ = false;
};

}  // namespace

LocalTime ManualScheduler::localTime(double msSinceEpoch) {
    // Rounding down matters before 1970: -1 ms becomes second -1, which is 23:59:59 on 31 December
    // 1969, where truncation would give midnight.
    const auto t = static_cast<std::time_t>(std::floor(msSinceEpoch / 1000));
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

void MemoryDatabase::finishPuts(bool ok) {
    // Taken out first, so a put made by one of these callbacks joins a fresh list and is not added
    // to the one being walked.
    auto held = std::move(heldPuts);
    heldPuts.clear();
    heldValues.clear();
    for (auto& apply : held) apply(ok);
    // Reads queued behind the puts are answered after them, so they see the new values, or the old
    // ones when ok is false.
    if (!holdGets) finishGets();
}

void MemoryDatabase::pageGone(size_t landing) {
    // Every landed value goes to the current session, whatever key its put named, so only session
    // writes should be held here. Each overwrites the one before: landing 2 of 3 leaves the
    // second.
    for (size_t i = 0; i < landing && i < heldValues.size(); ++i)
        stores["sessions"]["current"] = heldValues[i];
    heldPuts.clear();
    heldValues.clear();
    if (!holdGets) finishGets();
}

void MemoryDatabase::finishGets() {
    auto held = std::move(heldGets);
    heldGets.clear();
    for (auto& answer : held) answer();
}

void MemorySynchronousStore::remove(const std::string& key) {
    values.erase(key);
}

bool MemorySynchronousStore::put(const std::string& key, const std::string& bytes) {
    // A value of exactly the capacity fits. A refused put leaves the key's earlier value in place.
    if (bytes.size() > capacity) return false;
    values[key] = bytes;
    return true;
}

std::optional<std::string> MemorySynchronousStore::get(const std::string& key) {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

std::unique_ptr<DownloadWriter> MemoryFiles::startDownload(const std::string& name,
                                                           const std::string& mimeType) {
    // Kept once finished, as the host saves it.
    class Writer : public DownloadWriter {
      public:
        Writer(MemoryFiles& files, Saved file) : files_(files), file_(std::move(file)) {}
        void add(std::string_view bytes) override {
            file_.bytes.append(bytes);
            file_.pieces.push_back(bytes.size());
        }
        // The file is moved out, so a writer is finished once. One dropped before that leaves
        // nothing in the saved list.
        void finish() override { files_.saved.push_back(std::move(file_)); }

      private:
        MemoryFiles& files_;
        Saved file_;
    };
    return std::make_unique<Writer>(*this, Saved{name, mimeType, {}});
}

void MemoryFiles::encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) {
    // The size is noted at the call, since the surface may be resized before the test completes
    // the encoding.
    encodedSizes.emplace_back(surface.pixelWidth(), surface.pixelHeight());
    pendingPngs.push_back(std::move(done));
}

void MemoryFiles::finishPng(bool withData) {
    // Needs a pending encoding, as front() on an empty vector is undefined. It is removed before
    // the callback runs, so the callback may request another.
    auto done = std::move(pendingPngs.front());
    pendingPngs.erase(pendingPngs.begin());
    done(withData ? std::make_unique<MemoryEncoded>(*this, "PNG") : nullptr);
}

bool MemoryDatabase::open(const std::string&, int, const std::vector<std::string>& wanted,
                          DbOpenHandlers handlers) {
    if (mode == Mode::Unavailable) return false;
    ++opens;
    // Only the latest opening is remembered: with deferOpen set, a second open replaces the
    // handlers and store names of the first.
    last = std::move(handlers);
    wanted_ = wanted;
    if (!deferOpen) completeOpen();
    return true;
}

void MemoryDatabase::completeOpen() {
    // The mode is read on completion, so a test may change it between a deferred open and this
    // call.
    switch (mode) {
        case Mode::Open:
            for (const std::string& s : wanted_) {
                // Stores that already exist keep their contents and are not listed as created, so
                // reopening finds earlier data.
                if (!stores.contains(s)) {
                    stores[s];
                    created.push_back(s);
                }
            }
            last.success(std::make_shared<MemoryConnection>(*this));
            break;
        case Mode::Fail:
            last.error();
            break;
        default:
            break;  // blocked: stays pending
    }
}

}  // namespace korvel::testing
