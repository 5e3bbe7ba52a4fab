#pragma once
// A local object database in the model of IndexedDB: named databases with a version, named object stores,
// values under string keys, every request completing later on the UI thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

// What a read found under a key.
struct DbRead {
    bool ok = false;                   // the request succeeded
    std::optional<std::string> value;  // absent when nothing is stored under the key
    // The stored value as bytes: binary values as they are, text as UTF-8, any other structured value
    // as its JSON text. `readable` is false for a value that has no such form.
    bool readable = true;
    // False when the stored value is too large to be taken into this program's memory.
    bool fits = true;
};

// A stored value the host holds, taken into this program's memory a range at a time, so that a large value
// never has to sit here whole. The host lets it go when the last reference to it goes.
class DbValue {
  public:
    virtual ~DbValue() = default;
    virtual std::size_t size() const = 0;
    // Reads the `length` bytes from `offset` (both within the value) into `value`; a read that fails says
    // so in `ok`, one whose bytes find no room in memory in `fits`. `done` may be called before read returns.
    virtual void read(std::size_t offset, std::size_t length, std::function<void(DbRead)> done) = 0;
};

// A value already in this program's memory, read a range at a time like any other.
class HeldDbValue : public DbValue {
  public:
    explicit HeldDbValue(std::string bytes) : bytes_(std::move(bytes)) {}
    std::size_t size() const override { return bytes_.size(); }
    void read(std::size_t offset, std::size_t length, std::function<void(DbRead)> done) override {
        DbRead r;
        r.ok = offset <= bytes_.size() && length <= bytes_.size() - offset;
        if (r.ok) r.value = bytes_.substr(offset, length);
        done(std::move(r));
    }

  private:
    std::string bytes_;
};

// What a look for a value found under a key: its fields as DbRead's; `value` is absent when nothing (or
// nothing with a byte form) is stored there.
struct DbFound {
    bool ok = false;
    std::shared_ptr<DbValue> value;
    bool readable = true;
    bool fits = true;
};

// A piece of a value put in parts: bytes given now, or a range of a part staged before.
struct DbPiece {
    std::string_view bytes;  // when `part` is 0
    int part = 0;
    std::size_t begin = 0;
    std::size_t end = 0;
};

class DbConnection {
  public:
    virtual ~DbConnection() = default;
    // Hands bytes to the host ahead of a put (putPieces), kept outside this program's memory, so that a
    // large value can be handed over a part at a time. Returns the part's number, or 0 when this host
    // cannot keep parts. A part is kept until it is released, whatever becomes of the connection.
    virtual int stage(std::string_view bytes) {
        (void)bytes;
        return 0;
    }
    virtual void release(int part) { (void)part; }
    // Puts the pieces, one after the other, as one value under the key (as put does, not leaving). Ranges
    // must lie within their parts. A host that cannot keep parts fails it.
    virtual void putPieces(const std::string& store, const std::string& key, std::span<const DbPiece> pieces,
                           std::function<void(bool)> done = {}) {
        (void)store;
        (void)key;
        (void)pieces;
        if (done) done(false);
    }
    // Starts a read-write transaction that puts the bytes under the key; `done`, if given, learns whether
    // the transaction completed (never called when the page ends first). A put on a closed connection
    // fails. `leaving`: the page is going
    // away, so the host must take the bytes in full within this call rather than hand them over later.
    virtual void put(const std::string& store, const std::string& key, const std::string& bytes,
                     bool leaving = false, std::function<void(bool)> done = {}) = 0;
    // As put for a page that is going away (the bytes taken in full within the call, the transaction
    // committed at once), in a transaction that completes only once what it wrote is on disk, where the
    // host can be asked for that: for the few bytes a crash right after must not take. A host that cannot
    // be asked puts them as put does.
    virtual void putOnDisk(const std::string& store, const std::string& key, const std::string& bytes,
                           std::function<void(bool)> done = {}) {
        put(store, key, bytes, true, std::move(done));
    }
    virtual void get(const std::string& store, const std::string& key, std::function<void(DbRead)> done) = 0;
    // Finds the value under the key without taking it into memory (a host that cannot hold it outside reads
    // it whole, through get).
    virtual void find(const std::string& store, const std::string& key, std::function<void(DbFound)> done);
    // Copies whatever is stored under `from` to `to`, unchanged, in one read-write transaction; `done`, if
    // given, learns whether the transaction completed (nothing stored under `from` copies nothing and
    // completes).
    virtual void copy(const std::string& store, const std::string& from, const std::string& to,
                      std::function<void(bool)> done = {}) = 0;
    // The keys of the store that begin with `prefix`, in key order; none when the request failed.
    virtual void keys(const std::string& store, const std::string& prefix,
                      std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // Every value of the store whose key begins with `prefix`, in key order, as bytes (values with no byte
    // form are left out), read in one request; none when it failed. For many small values: each is taken
    // into memory whole. A host without such a request reads them one by one.
    using KeyedValues = std::vector<std::pair<std::string, std::string>>;
    virtual void values(const std::string& store, const std::string& prefix,
                        std::function<void(std::optional<KeyedValues>)> done);
    // Deletes what is stored under the key; `done`, if given, learns whether the transaction completed
    // (deleting an absent key completes).
    virtual void remove(const std::string& store, const std::string& key,
                        std::function<void(bool)> done = {}) = 0;
    // As remove, committed at once and on disk when it completes (see putOnDisk).
    virtual void removeOnDisk(const std::string& store, const std::string& key,
                              std::function<void(bool)> done = {}) {
        remove(store, key, std::move(done));
    }
    virtual void close() = 0;
};

inline void DbConnection::find(const std::string& store, const std::string& key,
                               std::function<void(DbFound)> done) {
    get(store, key, [done = std::move(done)](DbRead r) {
        DbFound found{r.ok, nullptr, r.readable, r.fits};
        if (r.value) found.value = std::make_shared<HeldDbValue>(std::move(*r.value));
        done(std::move(found));
    });
}

inline void DbConnection::values(const std::string& store, const std::string& prefix,
                                 std::function<void(std::optional<KeyedValues>)> done) {
    keys(store, prefix, [this, store, done = std::move(done)](std::optional<std::vector<std::string>> found) {
        if (!found) {
            done(std::nullopt);
            return;
        }
        struct Reading {
            KeyedValues values;
            std::vector<bool> present;
            std::size_t left = 0;
            bool failed = false;
        };
        auto reading = std::make_shared<Reading>();
        reading->values.resize(found->size());
        reading->present.resize(found->size());
        reading->left = found->size();
        if (found->empty()) {
            done(KeyedValues{});
            return;
        }
        for (std::size_t i = 0; i < found->size(); ++i) {
            reading->values[i].first = (*found)[i];
            get(store, (*found)[i], [reading, i, done](DbRead r) {
                if (!r.ok) reading->failed = true;
                if (r.value) {
                    reading->values[i].second = std::move(*r.value);
                    reading->present[i] = true;
                }
                if (--reading->left > 0) return;
                if (reading->failed) {
                    done(std::nullopt);
                    return;
                }
                KeyedValues out;
                for (std::size_t k = 0; k < reading->values.size(); ++k) {
                    if (reading->present[k]) out.push_back(std::move(reading->values[k]));
                }
                done(std::move(out));
            });
        }
    });
}

struct DbOpenHandlers {
    std::function<void(std::shared_ptr<DbConnection>)> success;
    std::function<void()> error;
    // Another page asks for a newer version of the database.
    std::function<void()> versionChange;
};

class ObjectDatabaseHost {
  public:
    virtual ~ObjectDatabaseHost() = default;
    // Starts opening the database at `version`; when an upgrade is needed, each store of `stores` that
    // does not exist yet is created (without key path or indexes) and nothing else is touched. A blocked
    // opening stays pending. Returns false when there is no database facility at all.
    virtual bool open(const std::string& name, int version, const std::vector<std::string>& stores,
                      DbOpenHandlers handlers) = 0;
};

}  // namespace korvel
