#pragma once
// The local database on the browser's IndexedDB.

#include "platform/object_database.h"

namespace korvel::web {

class WebDatabaseHost : public ObjectDatabaseHost {
public:
    bool open(const std::string& name, int version, const std::vector<std::string>& stores,
              DbOpenHandlers handlers) override;
};

}  // namespace korvel::web
