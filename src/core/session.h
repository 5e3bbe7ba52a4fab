#pragma once
// The undo history (the steps made, newest last, capped, and the steps undone that can be redone) and the
// debounced autosave of the drawing.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/drawing_store.h"
#include "core/scene.h"
#include "platform/scheduler.h"

namespace korvel {

// Steps made and steps undone together: undoing and redoing move steps between the two, so the history
// never holds more than this.
inline constexpr std::size_t MAX_UNDO = 200;
inline constexpr double SAVE_DELAY_MS = 400;

// The drawing's colours as one palette step leaves them.
struct StyleState {
    std::vector<RGBA> palette;
    int activeInk = 0;
    RGBA background;
    friend bool operator==(const StyleState&, const StyleState&) = default;
};

// One step of the history. Each kind says what it holds while it is in force; undoing and redoing it
// keep what the other direction needs.
struct UndoOp {
    enum class Type : uint8_t { Commit, Clear, Replace, Style };
    Type type = Type::Commit;
    // Commit: the ids the commit added, in order. Replace: the ids of the shapes on the drawing's side of
    // the step (those it put in while in force, those it took out while undone).
    std::vector<std::string> ids;
    // Clear: copies of the shapes the clear removed, in paint order. Commit: while undone, the shapes it
    // added. Replace: the shapes on the other side of the step from `ids`, in paint order.
    std::vector<Shape> shapes;
    // Style: the colours before and after the step.
    StyleState before;
    StyleState after;
    // Replace: where the run of `ids` starts in the list (and the other side's, on its side of the step).
    std::size_t at = 0;
};

class Session {
  public:
    Session(Scheduler& scheduler, DrawingStore& store);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A new step; the steps undone before it can no longer be redone.
    void pushCommit(std::vector<std::string> ids);
    void pushClear(std::vector<Shape> shapes);
    // The shapes with `added` ids took the place of `removed` (one run of the list starting at `at`).
    void pushReplace(std::vector<Shape> removed, std::vector<std::string> added, std::size_t at);
    // Later changes of the same gesture (a colour picker dragged) may still join it (amendStyle).
    void pushStyle(StyleState before, StyleState after);
    // Makes `after` the outcome of the newest step when that is a Style step and nothing else has happened
    // to the history since it was pushed; false otherwise.
    bool amendStyle(const StyleState& after);

    // The newest step in force, now counted as undone, for the caller to take back; null when there is
    // none. The step may be changed (to keep what its redo needs) until the history next changes.
    UndoOp* undo();
    // The oldest step undone, now in force again, for the caller to make again; null when there is none.
    UndoOp* redo();
    bool canUndo() const { return done_ > 0; }
    bool canRedo() const { return done_ < steps_.size(); }

    // Schedules a write of the scene SAVE_DELAY_MS after the last call; the write stores the scene as it is
    // then, so the scene must outlive the session.
    void save(const Scene& scene);
    // Writes a pending save at once. `leaving`: the page is being hidden or closed; the store is told first
    // (DrawingStore::leave), and when it has kept the changes already, the pending save stays pending for
    // a page that lives on.
    void flush(bool leaving = true);
    void changed(const Scene& scene, const DrawingChange& change) { store_.changed(scene, change); }
    // Runs `done` once every write started so far has completed or failed (see DrawingStore).
    void whenWritten(std::function<void()> done) { store_.whenWritten(std::move(done)); }
    void load(std::function<void(std::optional<DrawingRecord>)> done);
    // Forgets every step, made or undone (the drawing was replaced by another page's).
    void clearHistory() {
        steps_.clear();
        done_ = 0;
        open_ = false;
    }

  private:
    void push(UndoOp op);
    void writePending(bool leaving);

    Scheduler& scheduler_;
    DrawingStore& store_;
    // The steps in the order they were made; the first `done_` are in force, the rest undone.
    std::vector<UndoOp> steps_;
    std::size_t done_ = 0;
    bool open_ = false;  // the newest step is a Style step that may still be amended
    TimerId timer_ = 0;
    const Scene* pending_ = nullptr;
    const Scene* scene_ = nullptr;  // the scene of the latest save
};

}  // namespace korvel
