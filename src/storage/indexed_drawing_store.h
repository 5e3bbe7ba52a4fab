#pragma once
// Keeps the drawing in the local database: the record under "current" in the store "sessions".
//
// A page that is going away may be ended before its database write completes, and the browser then
// drops the write; a large drawing's write takes long enough for that to happen often, and a browser that
// quits may not even let the page write at all. So the store also keeps a journal of the changes no
// completed save holds yet (DrawingJournal) in the synchronous store, whose writes are taken in full at
// once, rewriting it with every change. Its size follows the changes, not the drawing. The next start
// replays it over the stored record it was made against. The journal is removed once a completed save
// holds everything in it.
//
// A browser may keep the synchronous store in memory for a while, so where there is a JournalDatabase the
// journal is kept there as well, on disk a moment after each change; a start takes the later of the two.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/session.h"
#include "platform/randomness.h"
#include "platform/scheduler.h"
#include "platform/synchronous_store.h"
#include "storage/drawing_journal.h"
#include "storage/drawing_record.h"
#include "storage/journal_database.h"
#include "storage/korvel_db.h"

namespace korvel {

// Where the store keeps one drawing: its record in the database's sessions store, and its journal in the
// synchronous store. The defaults are where the program kept its one drawing before the sketchbook.
inline constexpr const char* DRAWING_KEY = "current";
inline constexpr const char* JOURNAL_KEY = "korvel.journal";
struct DrawingKeys {
    std::string record = DRAWING_KEY;
    std::string journal = JOURNAL_KEY;
};
// A read of the stored drawing that fails is tried again after these waits before the drawing is taken
// for unreadable.
inline constexpr double READ_RETRY_DELAYS_MS[] = {250, 750, 2000};
// How long a read waits for the journal database's copy of the journal before it goes on without it.
inline constexpr double JOURNAL_FIND_WAIT_MS = 3000;
// Where there is a journal database, a journal larger than this is kept there alone while the page lives,
// and in local storage too when the page leaves: a browser keeps local storage in memory for seconds, so it
// adds nothing against a kill, and the copy into it costs about 15 ms a megabyte in a task of its own.
inline constexpr std::size_t LOCAL_JOURNAL_MOST_BYTES = 1 << 20;
// How many coordinates the record of a large drawing is built by at a time (10 to 20 ms in the page),
// between which the page goes on. Each slice costs a task and a part of its own besides its bytes, so
// slices are no smaller than that.
inline constexpr std::size_t SAVE_SLICE_NUMBERS = 600000;
// A stored record is read a slice at a time: a slice ends after DECODE_SLICE_MS, or after
// DECODE_SLICE_BYTES of the record, whichever comes first; the time is looked at every DECODE_STEP_BYTES.
inline constexpr double DECODE_SLICE_MS = 30;
inline constexpr std::size_t DECODE_SLICE_BYTES = 6 << 20;
inline constexpr std::size_t DECODE_STEP_BYTES = 256 << 10;
// The numbers of a stored record are taken into memory this many bytes at a time (or more, when one shape
// holds more).
inline constexpr std::size_t READ_WINDOW_BYTES = 8 << 20;
// How many windows after the one being decoded are asked for at once, read while the page decodes. One:
// with the stored Blob read in one pass its windows come about as fast as with two, and each window ahead
// is 8 MB more of the program's memory, which never shrinks.
inline constexpr std::size_t READ_AHEAD_WINDOWS = 1;

class IndexedDrawingStore : public DrawingStore {
  public:
    // Save ids come from `random`; `journal` may be null (no synchronous store), and so may `durable`
    // (the journal is kept in the synchronous store alone). The store must outlive the database's requests.
    IndexedDrawingStore(KorvelDb& db, Scheduler& clock, Randomness& random,
                        SynchronousStore* journal = nullptr, DrawingKeys keys = {},
                        JournalDatabase* durable = nullptr)
        : db_(db),
          clock_(clock),
          random_(random),
          local_(journal),
          keys_(std::move(keys)),
          durable_(journal ? durable : nullptr) {}

    ~IndexedDrawingStore() override;
    IndexedDrawingStore(const IndexedDrawingStore&) = delete;
    IndexedDrawingStore& operator=(const IndexedDrawingStore&) = delete;

    const DrawingKeys& keys() const { return keys_; }

    void write(const Scene& scene, bool leaving) override;
    // The stored record, with the journal an earlier page left replayed over it. A stored record that
    // could not be read completely is first copied aside, under "current-unreadable-" and the time, so
    // the autosave that follows cannot destroy what it did not understand.
    //
    // Until the stored drawing is known (read, found absent, or kept aside), nothing is written over it:
    // a write asked for meanwhile waits for the answer, and a page that goes away meanwhile leaves only a
    // journal of what it drew, to join the stored drawing at the next start. A read that fails is tried
    // again (READ_RETRY_DELAYS_MS); when it still fails, the read hands on nothing and onUnreadable is
    // told: the stored record stays as it is and every write is refused as a failed save, while what is
    // drawn is journaled (with the journal an earlier page left) to join the stored drawing once a later
    // read opens it; the next read tries again, or, after setAsideUnreadable, copies it aside first (if
    // even the copy fails, it stays unreadable). A stored drawing too large to open is never replaced
    // either (onTooLarge); its journal stays for a start that can open it.
    void read(std::function<void(std::optional<DrawingRecord>)> done) override;
    void whenWritten(std::function<void()> done) override;
    void changed(const Scene& scene, const DrawingChange& change) override;
    bool leave(const Scene& scene) override;
    void setAsideUnreadable() override;

    // Runs once at the start of the first read, before anything is read (the stored drawing may still be
    // moving to these keys); it answers with other keys to read and write instead, or none. Meanwhile the
    // store is reading: writes wait and changes are joined as for any read.
    std::function<void(std::function<void(std::optional<DrawingKeys>)>)> beforeRead;

  private:
    // Unreadable: every read of it failed; nothing is written until a later read settles it.
    enum class Stored { Unasked, Reading, Known, Protected, Unreadable };
    // `again`: the read follows one that found the drawing unreadable; the journal found then still holds.
    void readStored(std::function<void(std::optional<DrawingRecord>)> done, bool again);
    // Puts the journal of a page whose stored drawing is not known yet: the journal found at the read's
    // start, then the scene joining whatever the stored drawing turns out to be, above it.
    bool keepJoiningJournal(const Scene& scene, bool atOnce = false);
    // The stored record and its reader, while it is read a slice at a time.
    struct Reading;
    // Reads the next slice of the record; then reads on in a later task, takes the numbers the decoder
    // asks for, or hands what was read to settleRead.
    void decodeSlices(std::shared_ptr<Reading> reading);
    void readNumbers(std::shared_ptr<Reading> reading, const DrawingDecoder::Wanted& wanted);
    // Asks for the window of numbers after the one the decoder reads, and joins it to the end of that one
    // when the decoder asks for numbers from `first` on.
    void readAhead(const std::shared_ptr<Reading>& reading);
    void joinAhead(const std::shared_ptr<Reading>& reading, std::size_t first);
    // The bytes a read of `length` answered, or none when it failed: the read then starts again, or the
    // drawing is told too large, as for any read of the record.
    std::optional<std::string> takePart(const std::shared_ptr<Reading>& reading, std::size_t length,
                                        DbRead part);
    // Reads a range of the stored value and hands it to `then`; a read that fails starts the attempt
    // again (retryRead), one that finds no room in memory takes the drawing for too large to open.
    void readPart(const std::shared_ptr<Reading>& reading, std::size_t offset, std::size_t length,
                  std::function<void(std::string)> then);
    // The read failed: tried again after a wait, or, once READ_RETRY_DELAYS_MS are spent, given up (the
    // drawing is unreadable).
    void retryRead(std::shared_ptr<DbConnection> connection, size_t attempt,
                   std::function<void(std::optional<DrawingRecord>, bool protect)> deliver);
    // Hands on what was read (none: it did not fit in memory), keeping a damaged record aside first, once:
    // `tag` (keptRecordTag) tells whether an earlier start kept this very record already.
    void settleRead(std::shared_ptr<DbConnection> connection, std::optional<DecodedDrawing> decoded,
                    const std::string& tag,
                    const std::function<void(std::optional<DrawingRecord>, bool protect)>& deliver);
    void readAttempt(std::shared_ptr<DbConnection> connection, size_t attempt,
                     std::function<void(std::optional<DrawingRecord>, bool protect)> deliver);
    // The stored drawing is known: replays the journal found at the read's start over it, starts the
    // journal afresh from it and hands it on; `protect`: it could not be read or kept aside, so nothing
    // may be written over it for the rest of the page's life. Then starts the write that waited.
    void finishRead(std::optional<DrawingRecord> stored, bool protect,
                    const std::function<void(std::optional<DrawingRecord>)>& done);
    // Copies the stored record under "current-unreadable-" and the time; onKeptAside is told of the copy,
    // then `done` learns whether it was copied.
    void keepAside(DbConnection& connection, KeptAside kept, std::function<void(bool)> done,
                   std::string_view tag = {});
    void written(int write, const std::string& saveId, bool ok);
    void answerWhenWritten();
    // Puts the journal in the synchronous store, or removes it there when nothing is pending; false when
    // the store cannot keep it.
    bool keepJournal(const Scene& scene, bool atOnce = false);
    // The `written` stamp of the journal's next form (encodeJournal).
    std::uint64_t nextJournalStamp();
    // The journal's bytes go to the synchronous store and the journal database (false: the synchronous
    // store could not keep them), or are removed from both. With a journal database, its copy is asked for
    // first, and the synchronous store's follows in a task of its own (keepLocalNow) unless `atOnce`: a
    // browser keeps what local storage takes in memory for seconds, so it is the database's copy that a
    // kill leaves behind, and the journal of a large change then costs the change's task only one write.
    // Unless `atOnce`, a journal over LOCAL_JOURNAL_MOST_BYTES is left to the journal database (false).
    bool putJournal(std::string bytes, bool atOnce = false);
    void dropJournal();
    // Puts the synchronous store's copy that waits for its task, now; journalKept_ learns how it went.
    void keepLocalNow();
    void dropLocalWaiting();
    // Takes the journal the database kept, when it was written after the one taken from the synchronous
    // store, for the read `reading`.
    void takeDurableJournal(int reading, const std::optional<std::string>& bytes);
    std::string newSaveId();
    // Builds the next slice of the record under way; puts it once it is whole.
    void buildSlice();
    // The record under way cannot be built (or a part of it cannot be kept): its write fails, and the
    // encoder starts afresh.
    void fail();
    // Sets the encoder up for the next record: handing its bytes to the database a slice at a time when
    // the database can keep parts (so the whole record never sits in this program's memory), otherwise
    // keeping them.
    void startEncoder(DbConnection& connection);

    KorvelDb& db_;
    Scheduler& clock_;
    Randomness& random_;
    SynchronousStore* local_;
    DrawingKeys keys_;
    JournalDatabase* durable_;
    std::uint64_t journalWritten_ = 0;  // when the journal's latest form was made (encodeJournal)
    int readings_ = 0;                  // reads of the stored drawing started

    int writes_ = 0;    // database writes started
    int underWay_ = 0;  // of those, the ones whose outcome is not known yet
    std::vector<std::function<void()>> whenWritten_;
    Stored stored_ = Stored::Unasked;
    const Scene* deferred_ = nullptr;  // the newest write asked for while the stored drawing was read

    // The record of the newest write, while it is built a slice at a time.
    struct Building {
        std::shared_ptr<DbConnection> connection;
        const Scene* scene = nullptr;
        std::string saveId;
        std::function<void(bool)> done;
        TimerId timer = 0;
    };
    std::optional<Building> building_;
    DrawingEncoder encoder_;
    bool encoderStarted_ = false;
    bool handing_ = false;
    // The parts handed to the database for the record under way: each slice's numbers and JSON, and where
    // they start in the record's numbers and JSON. `stageFailed_`: the database could not keep one.
    struct Staged {
        int geometry = 0;
        int json = 0;
        std::size_t firstShape = 0;
        std::size_t geometryStart = 0;
        std::size_t geometryLength = 0;
        std::size_t jsonStart = 0;
        std::size_t jsonLength = 0;
    };
    std::vector<Staged> staged_;
    bool stageFailed_ = false;
    static void release(DbConnection& connection, const Staged& part);
    DrawingJournal journal_;
    bool changedHere_ = false;  // this page changed the drawing since its journal started
    // The journal an earlier page left, taken when the read starts; and what this page changed while
    // the read was under way (its shapes are then the scene's: the drawing was empty before).
    std::optional<StoredJournal> found_;
    bool drewWhileReading_ = false;
    bool styledWhileReading_ = false;
    bool tooLarge_ = false;     // the stored drawing could not be opened for want of memory
    bool unreadable_ = false;   // the read under way found the stored drawing unreadable
    bool setAside_ = false;     // the next read copies the unreadable drawing aside instead
    bool journalKept_ = false;  // the synchronous store holds the journal as it is now
    // The synchronous store's copy of the newest journal while it waits for its task (only where there is
    // a journal database, whose copy went first), under this key.
    std::optional<std::pair<std::string, std::string>> localWaiting_;
    TimerId localTimer_ = 0;
};

}  // namespace korvel
