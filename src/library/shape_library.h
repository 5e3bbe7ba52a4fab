#pragma once
// The shape library: named sets of normalised vector glyphs for the Stamp tool. One built-in set, sets
// imported from SVG files and sets captured from drawn shapes. Every glyph is centred on the origin with
// its longest side 1. User sets are kept in the "library" store of the local database under "sets", as
// JSON text of the list of sets (every field under its name, path segments in the plain form); the
// built-in set is never stored and is rebuilt at every start.
//
// Edits made before the stored sets are known are kept: writes wait until the stored sets have been read,
// and the stored sets then come first, followed by the sets made meanwhile. A stored list the library
// could not read is never written over, and a stored value that is no list of sets is kept aside first.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/module.h"
#include "core/scene.h"
#include "platform/randomness.h"
#include "platform/scheduler.h"
#include "platform/xml_parser.h"
#include "storage/korvel_db.h"

namespace korvel {

inline constexpr const char* BUILTIN_SET_ID = "builtin-basics";
inline constexpr const char* BUILTIN_SET_NAME = "Basics";
inline constexpr const char* CAPTURE_SET_NAME = "My shapes";
inline constexpr const char* IMPORTED_SET_NAME = "Imported";
inline constexpr const char* LIBRARY_KEY = "sets";
// A stored value under LIBRARY_KEY that is no list of sets is copied under this prefix and the time (ms)
// before the library writes over it.
inline constexpr std::string_view LIBRARY_ASIDE_PREFIX = "sets-unreadable-";
inline constexpr double LIBRARY_SAVE_DELAY_MS = 400;

inline constexpr std::string_view NO_SHAPES_MESSAGE = "No shapes found in that SVG";
inline constexpr std::string_view UNREADABLE_SVG_MESSAGE = "Could not read that SVG";
// A file whose nesting or element count is past the importer's walk (MAX_DEPTH, MAX_NODES).
inline constexpr std::string_view SVG_TOO_COMPLEX_MESSAGE = "That SVG is too complex to import";
inline constexpr std::string_view SVG_PARTLY_IMPORTED_MESSAGE =
    "Imported part of that SVG \u2014 the rest is too complex to import";
inline constexpr std::string_view GLYPH_LIMIT_MESSAGE = "Imported the first 400 shapes";
// A compressed SVG (.svgz) that does not unpack, or unpacks past the size an SVG file may have.
inline constexpr std::string_view COMPRESSED_SVG_MESSAGE =
    "Could not read that compressed SVG: it is damaged or unpacks to more than 2 MB";
// The most a user set, and all of them together, may take in the stored text. Every edit writes the whole
// list and every start reads it, and a set of glyphs of thousands of curves each would otherwise grow to
// tens of megabytes. An import or capture takes the glyphs that fit, from the first, and says so; sets
// stored larger by an earlier version are kept as they are.
inline constexpr std::size_t MAX_SET_STORED_BYTES = std::size_t{4} << 20;
inline constexpr std::size_t MAX_LIBRARY_STORED_BYTES = std::size_t{16} << 20;
// After "Imported the first 12 shapes" or "Captured the first 12 shapes".
inline constexpr std::string_view SET_FULL_REASON = " \u2014 a shape set holds at most 4 MB";
inline constexpr std::string_view LIBRARY_FULL_REASON = " \u2014 the shape library is full";
inline constexpr std::string_view SET_FULL_MESSAGE =
    "That shape set is full (4 MB): start a new one to add more";
inline constexpr std::string_view LIBRARY_FULL_MESSAGE =
    "The shape library is full (16 MB): delete a set to make room";
inline constexpr std::string_view SAVE_FAILED_FULL_MESSAGE =
    "Could not save shape sets — storage may be full";
inline constexpr std::string_view SAVE_FAILED_MESSAGE = "Could not save shape sets";

// One glyph.
struct ShapeItem {
    std::string id;
    PathData path;                     // centred on the origin, longest side 1
    double w = 1;                      // normalised width, at most 1
    double h = 1;                      // normalised height, at most 1; the larger of w and h is 1
    std::optional<bool> stroke;        // true: an open or stroke-only glyph, stamped as a stroke
    std::optional<FillRule> fillRule;  // absent means nonzero
    friend bool operator==(const ShapeItem&, const ShapeItem&) = default;
};

struct ShapeSet {
    std::string id;  // BUILTIN_SET_ID for the built-in set, a uid for every other set
    std::string name;
    bool builtin = false;
    std::vector<ShapeItem> items;
    friend bool operator==(const ShapeSet&, const ShapeSet&) = default;
};

struct NormalizedGlyph {
    PathData path;
    double w = 0;
    double h = 0;
};

// The path moved so that the centre of its loose box (anchors and control points) is the origin and
// scaled so that the box's longer side is 1. None for a path without extent (longer side below 1e-6),
// or one whose numbers are not all finite. A path of more than MAX_GLYPH_SEGMENTS segments is thinned to
// that first (library/glyph_bound.h).
std::optional<NormalizedGlyph> normalizeGlyph(const PathData& path);

// The bytes a set takes in the stored text (none for the built-in set, which is never stored), and all
// of them together.
std::size_t storedSetBytes(const ShapeSet& set);
std::size_t storedLibraryBytes(const std::vector<ShapeSet>& sets);

// A set's name from a file name or typed text: one trailing ".svg" or ".svgz" (any letter case) removed,
// white space trimmed, IMPORTED_SET_NAME when nothing is left.
std::string cleanName(std::string_view name);

// A set taken out of the library, with where it stood, so that it can be put back.
struct DeletedSet {
    ShapeSet set;
    std::size_t index = 0;
};

class ShapeLibrary {
  public:
    // Holds only the built-in set until load(). `xml` reads imported SVG files.
    ShapeLibrary(KorvelDb& db, Scheduler& scheduler, Randomness& random, XmlParser& xml);
    ~ShapeLibrary();
    ShapeLibrary(const ShapeLibrary&) = delete;
    ShapeLibrary& operator=(const ShapeLibrary&) = delete;

    // The built-in set first, then the user sets in order of creation (or stored order after a load).
    const std::vector<ShapeSet>& sets() const { return sets_; }
    // The Stamp tool's set choices: value the set id, label the name, " · " and the item count.
    std::vector<SelectOption> list() const;
    // The first set with this id, or null.
    const ShapeSet* get(std::string_view id) const;
    // The first set's id, or the empty text when there are none.
    std::string firstId() const;

    // Imports the glyphs of an SVG file as a new set at the end; its id, or none when the file could not
    // be read or holds no shape with extent (onError is told why).
    std::optional<std::string> addFromSvg(std::string_view svgText, std::string_view name);
    // After an import that took only part of its file, what the user is told instead of its name
    // (GLYPH_LIMIT_MESSAGE, SVG_PARTLY_IMPORTED_MESSAGE, or the first shapes that fit the bounds); after
    // a capture that kept only the first shapes, the same; empty after one that took everything.
    const std::string& importNote() const { return importNote_; }
    // Appends the shapes' outlines as glyphs to the set `setId` when it is a user set, else to the first
    // user set named CAPTURE_SET_NAME with room, else to a new one at the end. The receiving set's id, or
    // none when no shape has extent or none fits (onError is told which bound).
    std::optional<std::string> captureFromShapes(std::span<const Shape> shapes,
                                                 std::optional<std::string_view> setId = std::nullopt);
    // Both do nothing for the built-in set or an unknown id. A deleted set is returned, to be restored.
    void renameSet(std::string_view id, std::string_view name);
    std::optional<DeletedSet> deleteSet(std::string_view id);
    // Puts a deleted set back where it stood (or at the end, when fewer sets are left); nothing when a set
    // of its id is in the library again. Whether it was put back.
    bool restoreSet(const DeletedSet& deleted);

    // Reads the stored sets and puts them after the built-in set, before any set made earlier in this
    // run; `done` is called once the read has settled, whether or not it found anything. A stored value
    // that is not a list of sets changes nothing. Once the stored sets are known, a later call only
    // answers.
    void load(std::function<void()> done = {});
    // Writes the user sets LIBRARY_SAVE_DELAY_MS after the last call; as they are then, not as now.
    void save();

    // Raised after every change of the list or of a set.
    std::function<void()> onChange;
    // Told the user-visible text of a failed import or write.
    std::function<void(const std::string&)> onError;

  private:
    // Unknown: not read yet, or the read failed, so a write could replace sets it never saw.
    enum class Stored : std::uint8_t { Unknown, Reading, Known };

    void read();
    // The read has settled: `found` holds the stored sets when the store held a readable list of them.
    void settle(Stored stored, std::optional<std::vector<ShapeSet>> found, bool connected);
    void writeNow();
    void changed();
    void error(std::string_view message);
    std::string newId();
    ShapeSet* find(std::string_view id);

    KorvelDb& db_;
    Scheduler& scheduler_;
    Randomness& random_;
    XmlParser& xml_;
    std::vector<ShapeSet> sets_;
    std::string importNote_;
    std::optional<TimerId> timer_;
    Stored stored_ = Stored::Unknown;
    bool writeWaiting_ = false;  // a write is due once the stored sets are known
    std::vector<std::function<void()>> loading_;
    // Callbacks of the database and the timer check it: the library may end before they arrive.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel
