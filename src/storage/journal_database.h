#pragma once
// The drawings' journals (DrawingJournal), kept besides local storage in a small database of their own whose
// writes are on disk when they complete. A browser keeps what the page puts in local storage in memory for
// a while before it writes it, so a browser that is killed (or a machine that loses power) a moment after a
// change loses the journal there; a database transaction committed at once, and asked to be on disk before
// it completes, is there a few milliseconds after the change. Its own database, so that its writes never
// wait behind a drawing's record and the program's database needs no upgrade (pages of older builds, still
// open or cached, open that one at its version).

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/object_database.h"
#include "storage/korvel_db.h"

namespace korvel {

inline constexpr const char* JOURNAL_DB_NAME = "korvel-journals";
inline constexpr int JOURNAL_DB_VERSION = 1;
inline constexpr const char* JOURNAL_STORE = "journals";

class JournalDatabase {
  public:
    // Must outlive the database's requests (it lives as long as the page).
    explicit JournalDatabase(ObjectDatabaseHost& host);

    // What is kept under the key; none when nothing is, or it cannot be read (no database, a failed read).
    void find(const std::string& key, std::function<void(std::optional<std::string>)> done);
    // Keeps the bytes under the key (none: removes what is kept there). The writes of a key are made one at
    // a time, in order: one asked for while another is under way waits for it, in place of any that waited
    // before it (only the newest matters), so that a burst of changes never queues up writes behind which
    // the newest would wait.
    void keep(const std::string& key, std::optional<std::string> bytes);
    // The page may be going away: writes that wait start now (the database makes them in order).
    void leaving();

  private:
    struct Writes {
        int underWay = 0;
        std::optional<std::optional<std::string>> waiting;
    };
    void start(const std::string& key, std::optional<std::string> bytes);

    KorvelDb db_;
    std::map<std::string, Writes> writes_;
};

}  // namespace korvel
