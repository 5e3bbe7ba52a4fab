#pragma once
// The undo history (commits, clears and re-rolls, newest last, capped) and the debounced autosave of the
// drawing.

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

inline constexpr std::size_t MAX_UNDO = 200;
inline constexpr double SAVE_DELAY_MS = 400;

struct UndoOp {
    enum class Type : uint8_t { Commit, Clear, Reroll };
    Type type = Type::Commit;
    std::vector<std::string> ids;  // commit: the ids the commit added, in order; re-roll: the new roll's
    std::vector<Shape> shapes;     // clear: copies of the shapes the clear removed, in paint order;
                                   // re-roll: the roll it replaced, undone by swapping the two back
};

class Session {
  public:
    Session(Scheduler& scheduler, DrawingStore& store);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void pushCommit(std::vector<std::string> ids);
    void pushClear(std::vector<Shape> shapes);
    void pushReroll(std::vector<std::string> ids, std::vector<Shape> replaced);
    // The newest entry, removed from the history.
    std::optional<UndoOp> undo();
    bool canUndo() const { return !history_.empty(); }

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
    // Forgets every undo entry (the drawing was replaced by another page's).
    void clearHistory() { history_.clear(); }

  private:
    void push(UndoOp op);
    void writePending(bool leaving);

    Scheduler& scheduler_;
    DrawingStore& store_;
    std::vector<UndoOp> history_;
    TimerId timer_ = 0;
    const Scene* pending_ = nullptr;
    const Scene* scene_ = nullptr;  // the scene of the latest save
};

}  // namespace korvel
