#pragma once
// The local database on the browser's IndexedDB, the browser's local storage, and the desktop shell's
// durable store that mirrors it.

#include <memory>

#include "platform/object_database.h"
#include "platform/synchronous_store.h"
#include "storage/mirrored_store.h"

namespace korvel::web {

class WebDatabaseHost : public ObjectDatabaseHost {
  public:
    // `valuesInRecords`: every value is put in the database's own record, never as a Blob beside it. (The
    // desktop shell's engine keeps a Blob value in a file of its own that it moves into place only after
    // the record naming it has been committed, removing the file of the value it replaces first: a kill in
    // between leaves the record naming no file, and the value, a whole drawing, is lost.)
    explicit WebDatabaseHost(bool valuesInRecords = false) : valuesInRecords_(valuesInRecords) {}

    bool open(const std::string& name, int version, const std::vector<std::string>& stores,
              DbOpenHandlers handlers) override;

  private:
    bool valuesInRecords_;
};

class WebLocalStore : public SynchronousStore {
  public:
    bool put(const std::string& key, const std::string& bytes) override;
    std::optional<std::string> get(const std::string& key) override;
    void remove(const std::string& key) override;
};

// The journals the desktop shell keeps in files (its bridge's "korvelJournal" handler, and the snapshot it
// hands each load of the page).
class WebShellMirror : public DurableMirror {
  public:
    // None outside the desktop shell.
    static std::unique_ptr<WebShellMirror> inShell();
    // Whether the page runs in the desktop shell.
    static bool offered();
    std::map<std::string, std::string> heldAtStart() override;
    void keep(const std::string& key, const std::optional<std::string>& bytes) override;
};

}  // namespace korvel::web
