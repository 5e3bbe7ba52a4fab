/*
 * Reads go straight to the database, while writes are paced per key: keep() starts one or parks it
 * in writes_, and the completion of a started write starts the parked one. leaving() starts parked
 * writes without that wait. Each start adds one to the key's count and each completion, failed or
 * not, takes one off; a completion that never came would hold back the key's later writes.
 */
#include "storage/journal_database.h"

#include <memory>
#include <utility>
#include <vector>

namespace korvel {

JournalDatabase::JournalDatabase(ObjectDatabaseHost& host)
    : db_(host, JOURNAL_DB_NAME, JOURNAL_DB_VERSION, std::vector<std::string>{JOURNAL_STORE}) {}

void JournalDatabase::find(const std::string& key, std::function<void(std::optional<std::string>)> done) {
    db_.open([key, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(std::nullopt);
            return;
        }
        connection->get(JOURNAL_STORE, key, [done](DbRead read) {
            done(read.ok && read.readable && read.fits ? std::move(read.value) : std::nullopt);
        });
    });
}

void JournalDatabase::keep(const std::string& key, std::optional<std::string> bytes) {
    Writes& w = writes_[key];
    if (w.underWay > 0) {
        // The outer optional says that a write waits, the inner one what it writes: a set outer
        // with an empty inner is a waiting removal.
        w.waiting = std::move(bytes);
        return;
    }
    start(key, std::move(bytes));
}

void JournalDatabase::leaving() {
    for (auto& [key, w] : writes_) {
        if (!w.waiting) continue;
        std::optional<std::string> bytes = std::move(*w.waiting);
        w.waiting.reset();
        start(key, std::move(bytes));
    }
}

void JournalDatabase::start(const std::string& key, std::optional<std::string> bytes) {
    ++writes_[key].underWay;
    // Whatever the outcome, the next write may start: a failed one leaves an older journal, which the
    // newer one in local storage outdates.
    auto done = [this, key](bool) {
        Writes& w = writes_[key];
        // After leaving() two writes can be under way: the first completion lowers 2 to 1 and
        // stops here, the second reaches 0 and starts what waits.
        if (--w.underWay > 0 || !w.waiting) return;
        std::optional<std::string> next = std::move(*w.waiting);
        w.waiting.reset();
        start(key, std::move(next));
    };
    db_.open([key, bytes = std::move(bytes), done](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(false);
        } else if (bytes) {
            connection->putOnDisk(JOURNAL_STORE, key, *bytes, done);
        } else {
            connection->removeOnDisk(JOURNAL_STORE, key, done);
        }
    });
}

}  // namespace korvel
