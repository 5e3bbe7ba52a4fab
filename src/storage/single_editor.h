#pragma once
// One drawing, one editor. Pages of the program in a browser may show the same stored drawing, and each
// page that edits it autosaves over it, so two editing pages would silently overwrite each other's
// strokes. Each drawing has its own lock: pages showing different drawings both edit. Only the page that
// holds the editor lock edits; any other page shows the drawing and refuses input until the user continues
// there, which hands the lock over in this order:
//   1. the page continuing here asks the holder for the lock (it has been waiting in line for it);
//   2. the holder stops taking input (a stroke under way is committed), writes its pending save, waits
//      until every write it started has completed, then releases the lock and becomes a viewer;
//   3. the page that is granted the lock reads the stored drawing and replaces its own with it (undo
//      history emptied), and only then takes input.
// Other viewers that hear the request step back in line behind the asking page, so the lock goes to the
// page the user chose (of two pages continuing at once, the later one wins).
// A holder that does not answer within STEAL_AFTER_MS has the lock stolen from it; a page whose lock is
// stolen becomes a viewer at once and writes its pending save, best effort. A viewer waits in line for
// the lock all along, so when the editing page closes, a viewer takes over by itself (reading first), and
// a page that started while the last editor was still closing does not stay a viewer of nobody.
// Without a lock facility the page edits from the start.

#include <functional>
#include <memory>
#include <string>

#include "core/engine.h"
#include "platform/editor_lock.h"
#include "platform/scheduler.h"

namespace korvel {

class SingleEditor {
  public:
    enum class Role {
        Deciding,  // the lock's first answer is not in yet
        Editor,    // this page edits the drawing
        Yielding,  // handing the lock over: writing, then releasing
        Viewer,    // another page edits; this one waits in line
        Claiming,  // the user continues here: waiting for the holder to hand over
        Taking,    // the lock is this page's: reading the stored drawing
    };

    // How long a page continuing here waits for the holder before it steals the lock.
    static constexpr double STEAL_AFTER_MS = 3000;

    SingleEditor(EditorLock& lock, Scheduler& scheduler, Engine& engine);
    ~SingleEditor();
    SingleEditor(const SingleEditor&) = delete;
    SingleEditor& operator=(const SingleEditor&) = delete;

    // Asks for the lock. The engine refuses input until the answer is in; `decided` runs then (at once
    // without a lock facility), and is the moment to restore the drawing: read only now, the read
    // cannot miss a write of a page that held the lock before.
    void start(std::function<void()> decided);
    // The page turns to another drawing, whose lock has this name: the lock of the drawing it had is given
    // up (write what it must first) and the new one asked for as start() does; `decided` runs when the answer
    // is in, and is the moment to read the new drawing.
    void turnTo(const std::string& lockName, std::function<void()> decided);
    // The user continues in this page (a viewer's only way to edit); anything else ignores it.
    void continueHere();

    Role role() const { return role_; }
    // Whether another page edits the drawing, or is handing it over, so this page says so.
    bool editedElsewhere() const { return role_ != Role::Deciding && role_ != Role::Editor; }

    // Called after every change of role.
    std::function<void()> onChange;

  private:
    void granted();
    void refused();
    void lost();
    void asked();
    void yield();
    void becomeViewer();
    void setRole(Role role);
    void cancelSteal();

    EditorLock& lock_;
    Scheduler& scheduler_;
    Engine& engine_;
    Role role_ = Role::Deciding;
    std::function<void()> decided_;
    TimerId stealTimer_ = 0;
    bool askedWhileTaking_ = false;
    // Counts the hand-overs and take-overs begun, so that the completion of one overtaken by a steal
    // does nothing.
    int attempt_ = 0;
    // Cleared when this object goes, so late completions of the engine's work do nothing.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace korvel
