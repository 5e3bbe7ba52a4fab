#pragma once
// A local object database in the model of IndexedDB: named databases with a version, named object stores,
// values under string keys, every request completing later on the UI thread.

#include <functional>
#include <memory>
#include <optional>
#include <string>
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

class DbConnection {
public:
    virtual ~DbConnection() = default;
    // Starts a read-write transaction that puts the bytes under the key; `done`, if given, learns whether
    // the transaction completed (never called when the page ends first). A put on a closed connection
    // fails. `leaving`: the page is going
    // away, so the host must take the bytes in full within this call rather than hand them over later.
    virtual void put(const std::string& store, const std::string& key, const std::string& bytes,
                     bool leaving = false, std::function<void(bool)> done = {}) = 0;
    virtual void get(const std::string& store, const std::string& key, std::function<void(DbRead)> done) = 0;
    // Copies whatever is stored under `from` to `to`, unchanged, in one read-write transaction; `done`, if
    // given, learns whether the transaction completed (nothing stored under `from` copies nothing and
    // completes).
    virtual void copy(const std::string& store, const std::string& from, const std::string& to,
                      std::function<void(bool)> done = {}) = 0;
    // The keys of the store that begin with `prefix`, in key order; none when the request failed.
    virtual void keys(const std::string& store, const std::string& prefix,
                      std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    // Deletes what is stored under the key; `done`, if given, learns whether the transaction completed
    // (deleting an absent key completes).
    virtual void remove(const std::string& store, const std::string& key, std::function<void(bool)> done = {}) = 0;
    virtual void close() = 0;
};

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
