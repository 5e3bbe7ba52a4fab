#pragma once
// Where the drawing is kept between runs, as the session sees it: the stored drawing as read back, the
// changes told as they are made, and the store that writes and reads them.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/scene.h"

namespace korvel {

// A stored drawing as read back. Fields that were missing or unreadable are absent; `shapes` holds the
// shapes that could be read.
struct DrawingRecord {
    std::optional<double> width;
    std::optional<double> height;
    std::optional<RGBA> background;
    std::optional<std::vector<RGBA>> palette;
    std::optional<double> activeInk;
    std::vector<Shape> shapes;
    // Names this save of the drawing ("" for a record written without one), so that changes journaled
    // after it can be replayed over it.
    std::string saveId;
    // The drawing differs from the stored bytes (changes replayed from a journal, or what could be read of
    // a damaged record that has been kept aside): it should be saved.
    bool unsaved = false;
};

// A change of the drawing, told to the store as it is made. A redone step is told as the step was:
// Commit, Clear, Replace or Style.
struct DrawingChange {
    enum class Type : uint8_t { Commit, UndoCommit, Clear, UndoClear, Style, Replace };
    Type type = Type::Commit;
    // Commit: the shapes added; UndoClear: the shapes put back; Replace: the shapes put in, at `at`.
    std::span<const Shape> shapes;
    std::span<const std::string> ids;  // UndoCommit, Replace: the ids of the shapes taken away
    std::size_t at = 0;                // Replace: where the shapes put in start once those are taken away
};

// Where the drawing is kept between runs. Both operations are best effort and complete later.
class DrawingStore {
  public:
    virtual ~DrawingStore() = default;
    // Replaces the stored drawing with the scene's state now. `leaving`: the page is going away, so the
    // write must be complete within this call's event (the host may end the page right after).
    virtual void write(const Scene& scene, bool leaving) = 0;
    // The stored drawing, or none when there is none or it cannot be read.
    virtual void read(std::function<void(std::optional<DrawingRecord>)> done) = 0;
    // Runs `done` once no write is under way: at once when none is, otherwise when the last one has
    // completed or failed. A write waiting for the stored drawing to be read counts as under way; a write
    // whose database never answers keeps it waiting.
    virtual void whenWritten(std::function<void()> done) = 0;
    // Learns each change of the scene as it is made (a store may keep at once what it has not written).
    virtual void changed(const Scene&, const DrawingChange&) {}
    // The page is being hidden or is going away with this scene. True when what the store does not hold
    // yet is kept already (so no write is needed now); false when it must be written at once.
    virtual bool leave(const Scene&) { return false; }

    // Learns the outcome of the newest write once it is known: true when the drawing reached the store,
    // false when the write failed or could not start. A write that completes after a newer one was
    // started is not reported, so a late answer never contradicts a newer one.
    std::function<void(bool saved)> onSaved;
    // The stored drawing could not be read in full and has been copied aside as it was, so that nothing
    // the page saves can replace it: `opened` false when none of it could be read (however often it was
    // tried); otherwise how many of its shapes could not be read, and whether it was cut short or damaged
    // past some point (how many shapes were lost after it is then not known).
    struct KeptAside {
        bool opened = false;
        std::size_t unreadShapes = 0;
        bool cut = false;
        bool mended = false;  // damaged only after its list of shapes: every shape was read
        std::string copyKey;  // where the copy is kept, in the sessions store
    };
    std::function<void(const KeptAside&)> onKeptAside;
    // The stored drawing is too large to open in the memory this program has. It is left as it is, and
    // nothing the page saves may replace it: every later write is refused as a failed save.
    std::function<void()> onTooLarge;
    // The stored drawing could not be read, however often it was tried. It is left as it is and every
    // write is refused as a failed save until the user chooses: to read it again (the next read), or to
    // keep it aside and go on without it (setAsideUnreadable, then the next read). What is drawn
    // meanwhile is kept, to join whatever the next read hands on.
    std::function<void()> onUnreadable;
    // After onUnreadable: the next read copies the stored drawing aside as it is (onKeptAside) and hands
    // on an empty drawing in its place, or, when the copy fails, tells it unreadable again.
    virtual void setAsideUnreadable() {}
};

}  // namespace korvel
