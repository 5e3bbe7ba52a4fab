#pragma once
// The local database on the browser's IndexedDB, and the browser's local storage.

#include "platform/object_database.h"
#include "platform/synchronous_store.h"

namespace korvel::web {

class WebDatabaseHost : public ObjectDatabaseHost {
  public:
    bool open(const std::string& name, int version, const std::vector<std::string>& stores,
              DbOpenHandlers handlers) override;
};

class WebLocalStore : public SynchronousStore {
  public:
    bool put(const std::string& key, const std::string& bytes) override;
    std::optional<std::string> get(const std::string& key) override;
    void remove(const std::string& key) override;
};

}  // namespace korvel::web
