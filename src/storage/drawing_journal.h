#pragma once
// The changes made to the drawing since the store last confirmed a save, so that a page that goes away
// before its latest save completes can leave them behind in a few bytes, whatever the drawing's size.
//
// The journal is a list of entries: changes (shapes added, shapes removed by id, a clear, the whole list
// put back by an undone clear, shapes put in place of others, a palette or background change) and marks. A
// mark names a stored record by its save id and stands where that record's drawing ends: replaying the
// entries after the mark over that record gives the drawing as the page last showed it. The first entry is
// always a mark: the record the page started from, or the latest save known to be complete.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"
#include "core/session.h"

namespace korvel {

struct JournalEntry {
    enum class Kind : std::uint8_t {
        Saved,    // mark: the record with save id `token` holds everything above
        Joins,    // mark: what follows was drawn before the stored drawing was known; it joins any record
        Add,      // `shapes` were committed, above the rest
        Remove,   // the shapes with these `ids` were taken away (an undone commit)
        Clear,    // every shape was taken away
        Restore,  // the shapes became exactly `shapes` (an undone clear)
        Style,    // palette, active ink or background changed: the journal's own values apply
        Replace,  // the shapes with these `ids` were taken away and `shapes` put in at `at` of the rest
    };
    Kind kind = Kind::Saved;
    std::string token;
    std::vector<Shape> shapes;
    std::vector<std::string> ids;
    std::size_t at = 0;

    bool isMark() const { return kind == Kind::Saved || kind == Kind::Joins; }
};

class DrawingJournal {
  public:
    // The drawing is the stored record with this save id ("" for none, or for one that could not be
    // read), followed by `unsaved`: changes found in an earlier page's journal that it does not hold yet.
    void startFrom(std::string saveId, std::vector<JournalEntry> unsaved = {});

    // Changes, told as they are made.
    void committed(std::span<const Shape> shapes);
    void undidCommit(std::span<const std::string> ids);
    void cleared();
    void undidClear(std::span<const Shape> shapes);
    void replaced(std::span<const std::string> ids, std::span<const Shape> shapes, std::size_t at);
    void styled();

    // A write of the drawing as it is now is starting; its record carries this save id.
    void writing(std::string saveId);
    // That write completed (`ok`) or failed. A completed write becomes the journal's first mark and
    // everything above it is dropped.
    void written(const std::string& saveId, bool ok);

    // Whether the journal holds a change that no completed save holds.
    bool pending() const;
    const std::vector<JournalEntry>& entries() const { return entries_; }
    // encodeJournal(entries(), scene, written), without a copy of the shapes (a large stroke's are
    // megabytes).
    std::string encode(const Scene& scene, std::uint64_t written);

  private:
    std::vector<JournalEntry> entries_{JournalEntry{}};
};

// The journal as bytes: its entries and, for Style, the scene's palette, active ink and background.
// `written`: when this form of the journal was made (milliseconds since 1970, each later form of a drawing's
// journal a larger number; 0 leaves it out), so that of two copies kept in two places the later is known.
std::string encodeJournal(std::span<const JournalEntry> entries, const Scene& scene,
                          std::uint64_t written = 0);

struct StoredJournal {
    std::vector<JournalEntry> entries;
    std::vector<RGBA> palette;
    std::optional<double> activeInk;
    std::optional<RGBA> background;
    std::uint64_t written = 0;  // 0: not told (a journal of an earlier build)
};
// None when the bytes are not a journal or are damaged anywhere: a journal is replayed whole or not at all.
std::optional<StoredJournal> decodeJournal(std::string_view bytes);

// Of two copies of a drawing's journal (either may be missing), the one written later; `first` when
// neither says it is later.
std::optional<StoredJournal> laterJournal(std::optional<StoredJournal> first,
                                          std::optional<StoredJournal> second);

// Where replaying starts over the stored record with this save id (none: there is no record, or it could
// not be read): after the mark naming it; over no record, after the mark for none, or from the start;
// over a record the journal does not know, after its first Joins mark. entries.size() when nothing applies.
std::size_t journalResumesAt(std::span<const JournalEntry> entries, const std::optional<std::string>& saveId);

// Plays the changes among `entries` (marks do nothing) over the shapes, in order. Adding a shape whose id
// is already there keeps the one that is there; a Replace puts its shapes at the end of a list shorter
// than its place.
void playJournal(std::vector<Shape>& shapes, std::span<const JournalEntry> entries);

// Replays the stored journal over the record read from the database (none: none could be read), from
// where it resumes. Returns the entries that were played (to be kept until a save holds them); the record
// is changed only when there are any.
std::vector<JournalEntry> replayJournal(const StoredJournal& journal, std::optional<DrawingRecord>& record);

}  // namespace korvel
