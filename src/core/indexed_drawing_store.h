#pragma once
// Keeps the drawing in the local database: the record under "current" in the store "sessions".
//
// A page that is going away writes to the database too, but a browser may end the page before that
// transaction completes, and then drops it. So the closing write also leaves the same record in the
// synchronous store, whose writes are taken in full at once; the next start reads that copy first. The
// copy is removed once a later database write of the drawing has completed.

#include <climits>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/korvel_db.h"
#include "core/session.h"
#include "platform/scheduler.h"
#include "platform/synchronous_store.h"

namespace korvel {

inline constexpr const char* DRAWING_KEY = "current";
inline constexpr const char* CLOSING_COPY_KEY = "korvel.drawing-on-close";
// Larger drawings rely on the database write alone: local storage keeps a few megabytes per site.
inline constexpr std::size_t CLOSING_COPY_MAX_BYTES = std::size_t{4} << 20;
// A read of the stored drawing that fails is tried again after these waits before the drawing is taken
// for unreadable.
inline constexpr double READ_RETRY_DELAYS_MS[] = {250, 750, 2000};

class IndexedDrawingStore : public DrawingStore {
public:
    // `closing` may be null (no synchronous store). The store must outlive the database's requests.
    IndexedDrawingStore(KorvelDb& db, Scheduler& clock, SynchronousStore* closing = nullptr)
        : db_(db), clock_(clock), closing_(closing) {}

    void write(const Scene& scene, bool leaving) override;
    // A closing copy that reads completely wins over the database's record. A stored record that could
    // not be read completely is first copied aside, under "current-unreadable-" and the time, so the
    // autosave that follows cannot destroy what it did not understand.
    //
    // Until the stored drawing is known (read, found absent, or kept aside), nothing is written over it:
    // a write asked for meanwhile waits for the answer, and a closing page writes nothing (its strokes
    // were never shown). A read that fails is tried again (READ_RETRY_DELAYS_MS); when it still fails,
    // the stored record is copied aside and onKeptAside is told, or, if even the copy fails, every later
    // write is refused as a failed save, so the drawing that could not be read is never replaced.
    void read(std::function<void(std::optional<DrawingRecord>)> done) override;
    void whenWritten(std::function<void()> done) override;

private:
    enum class Stored { Unasked, Reading, Known, Protected };
    void readAttempt(std::shared_ptr<DbConnection> connection, size_t attempt, bool haveCopy,
                     std::function<void(std::optional<DrawingRecord>)> deliver);
    // The stored drawing is known now; `protect`: it could not be read or kept aside, so nothing may be
    // written over it for the rest of the page's life. Starts the write that waited for this.
    void settle(bool protect);
    // Copies the stored record under "current-unreadable-" and the time.
    void keepAside(DbConnection& connection, std::function<void(bool)> done = {});
    void written(int write, bool ok);
    void answerWhenWritten();

    KorvelDb& db_;
    Scheduler& clock_;
    SynchronousStore* closing_;
    int writes_ = 0;    // database writes started
    int underWay_ = 0;  // of those, the ones whose outcome is not known yet
    std::vector<std::function<void()>> whenWritten_;
    // Writes numbered up to this leave the closing copy in place when they complete: they are older
    // than the copy, or were started before the copy's drawing was restored.
    int keepCopyThrough_ = 0;
    Stored stored_ = Stored::Unasked;
    const Scene* deferred_ = nullptr;  // the newest write asked for while the stored drawing was read
};

}  // namespace korvel
