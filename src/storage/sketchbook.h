#pragma once
// The sketchbook: every sketch the user keeps, each under its own keys in the sessions store (its drawing
// record, its description, its thumbnail and its trace image) and with its own journal in the synchronous
// store. Listing the sketchbook reads the descriptions only; a sketch's drawing is read when it is opened.
//
// Before the sketchbook the program kept one drawing, under "current" with the journal "korvel.journal".
// moveEarlierDrawing() makes it the first sketch without ever holding the only copy of anything: the
// record is copied and read back equal before anything else changes, and the old record goes last, so a
// start that fails at any step leaves the old drawing in force and the next start moves it again.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/randomness.h"
#include "platform/scheduler.h"
#include "platform/synchronous_store.h"
#include "storage/indexed_drawing_store.h"
#include "storage/korvel_db.h"

namespace korvel {

struct SketchInfo {
    std::string id;
    std::string name;
    double created = 0;             // ms since 1970
    double modified = 0;            // ms since 1970
    std::optional<double> deleted;  // moved to "Recently deleted" then (ms since 1970)

    bool operator==(const SketchInfo&) const = default;
};

inline constexpr std::string_view SKETCH_RECORD_PREFIX = "sketch:";
inline constexpr std::string_view SKETCH_INFO_PREFIX = "sketch-info:";
inline constexpr std::string_view SKETCH_THUMB_PREFIX = "sketch-thumb:";
inline constexpr std::string_view SKETCH_TRACE_PREFIX = "sketch-trace:";
inline constexpr std::string_view SKETCH_JOURNAL_PREFIX = "korvel.journal:";
// The synchronous store's note of the sketch opened last, which the next start opens.
inline constexpr const char* LAST_SKETCH_KEY = "korvel.last-sketch";
// The id the drawing kept before the sketchbook gets.
inline constexpr std::string_view FIRST_SKETCH_ID = "first";
// Deleted sketches are kept this long, then removed for good.
inline constexpr double DELETED_KEPT_MS = 30.0 * 24 * 60 * 60 * 1000;
// A stored record is compared with its copy this many bytes at a time.
inline constexpr std::size_t COMPARE_WINDOW_BYTES = 8 << 20;

// Where a sketch's drawing and journal are kept.
DrawingKeys sketchKeys(std::string_view id);
// The editor lock of a sketch: one page edits it at a time.
std::string sketchLockName(std::string_view id);
// "Sketch 1 Jan 2027, 14:05".
std::string defaultSketchName(const LocalTime& t);

std::string encodeSketchInfo(const SketchInfo& info);
// None for bytes that are not a sketch's description (damaged ones among them).
std::optional<SketchInfo> decodeSketchInfo(std::string_view bytes);

class Sketchbook {
  public:
    Sketchbook(KorvelDb& db, SynchronousStore* local, Scheduler& clock, Randomness& random)
        : db_(db), local_(local), clock_(clock), random_(random) {}

    // Makes the drawing kept before the sketchbook the sketch FIRST_SKETCH_ID; true when it is moved or
    // there is nothing to move, false when a step failed (the earlier drawing is then still in force, under
    // its old keys, and the next start tries again).
    void moveEarlierDrawing(std::function<void(bool)> done);

    // A description for a new sketch made now.
    SketchInfo newSketch();
    // Every sketch's description (deleted ones too; those deleted longer than DELETED_KEPT_MS ago are
    // removed on the way); none when they could not be listed.
    void list(std::function<void(std::optional<std::vector<SketchInfo>>)> done);
    void info(const std::string& id, std::function<void(std::optional<SketchInfo>)> done);
    // The host takes the description within this call (so a page going away may write it).
    void put(const SketchInfo& info, std::function<void(bool)> done = {});

    void thumbnail(const std::string& id, std::function<void(std::optional<std::string>)> done);
    void putThumbnail(const std::string& id, const std::string& url, std::function<void(bool)> done = {});
    void traceImage(const std::string& id, std::function<void(std::optional<std::string>)> done);
    // None removes it.
    void putTraceImage(const std::string& id, const std::optional<std::string>& url,
                       std::function<void(bool)> done = {});

    // Puts a drawing record in the store as the new sketch `info` (its description written last).
    void add(const SketchInfo& info, const std::string& record, std::function<void(bool)> done);
    // Copies the sketch `from` (record, journal, thumbnail, trace image) as the new sketch `to`.
    void duplicate(const std::string& from, const SketchInfo& to, std::function<void(bool)> done);
    // Removes the sketch for good.
    void purge(const std::string& id, std::function<void(bool)> done = {});

    // The sketch opened last in this browser, if any.
    std::optional<std::string> lastOpened();
    void setLastOpened(const std::string& id);

  private:
    KorvelDb& db_;
    SynchronousStore* local_;
    Scheduler& clock_;
    Randomness& random_;
};

}  // namespace korvel
