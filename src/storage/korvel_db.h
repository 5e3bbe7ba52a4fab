#pragma once
// The program's local database, opened once and shared by every caller (and, opened the same way, the
// small database of the journals: JournalDatabase).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/object_database.h"

namespace korvel {

inline constexpr const char* DB_NAME = "korvel";
inline constexpr int DB_VERSION = 2;
inline constexpr const char* SESSION_STORE = "sessions";
inline constexpr const char* LIBRARY_STORE = "library";

class KorvelDb {
  public:
    explicit KorvelDb(ObjectDatabaseHost& host, std::string name = DB_NAME, int version = DB_VERSION,
                      std::vector<std::string> stores = {SESSION_STORE, LIBRARY_STORE})
        : host_(host), name_(std::move(name)), version_(version), stores_(std::move(stores)) {}

    // The shared connection, or null on failure. Answers at once when the connection is open already,
    // so a write can start within the caller's event (the page may be closing).
    void open(std::function<void(std::shared_ptr<DbConnection>)> done);

  private:
    enum class State { Idle, Pending, Open, Unavailable };

    void settle(std::shared_ptr<DbConnection> connection);

    ObjectDatabaseHost& host_;
    std::string name_;
    int version_;
    std::vector<std::string> stores_;
    State state_ = State::Idle;
    std::shared_ptr<DbConnection> connection_;
    std::vector<std::function<void(std::shared_ptr<DbConnection>)>> waiting_;
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
};

}  // namespace korvel
