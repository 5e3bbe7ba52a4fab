#pragma once
// The stored drawings that could not be read in full, kept aside as they were under "current-unreadable-"
// and the time (ms) they were set aside: listed, saved as files for the user, and removed.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/scheduler.h"
#include "storage/korvel_db.h"

namespace korvel {

inline constexpr std::string_view KEPT_ASIDE_PREFIX = "current-unreadable-";

struct KeptCopy {
    std::string key;
    double keptAt = 0;  // ms since 1970, as the key says (0 when it says nothing readable)
    LocalTime local;    // the same moment in the user's time zone
};

// The key a copy set aside at `msSinceEpoch` is stored under; a copy of a damaged record names the record
// too (`tag`, from keptRecordTag), so that the same damaged record, still stored at a later start, is not
// copied again.
std::string keptCopyKey(double msSinceEpoch, std::string_view tag = {});
// What tells one stored record from another: the CRC-32 of its text (the JSON text, read as the store
// reads it) and its size in bytes.
std::string keptRecordTag(std::string_view text, std::size_t size);
// The tag a copy's key holds ("" when none).
std::string_view keptCopyTag(std::string_view key);
// "korvel-kept-YYYYMMDD-HHMMSS" after the local time the copy was set aside, with ".krvb" for the binary
// record and ".json" for the plain one.
std::string keptCopyFileName(const LocalTime& keptAt, std::string_view bytes);

class KeptCopies {
  public:
    KeptCopies(KorvelDb& db, FileSaver& files, Scheduler& clock) : db_(db), files_(files), clock_(clock) {}

    // The copy kept under `key`.
    KeptCopy copyAt(std::string key);
    // Every copy kept aside, the newest first; none when they could not be listed.
    void list(std::function<void(std::optional<std::vector<KeptCopy>>)> done);
    // Hands the copy's bytes, exactly as stored, to the user as a file. False when it could not be read
    // (or is gone).
    void download(const KeptCopy& copy, std::function<void(bool)> done);
    // Deletes the copy; false when the deletion did not complete.
    void remove(const KeptCopy& copy, std::function<void(bool)> done);

  private:
    KorvelDb& db_;
    FileSaver& files_;
    Scheduler& clock_;
};

}  // namespace korvel
