/*
 * Keeps the undo steps in one list split by a count, and delays saves through a single timer.
 * Steps before the count are in force and those after it can be redone, so undo and redo only move
 * the count. Saving holds a pointer to the scene, not a copy.
 */
#include "core/session.h"

namespace korvel {

Session::Session(Scheduler& scheduler, DrawingStore& store) : scheduler_(scheduler), store_(store) {}

Session::~Session() {
    // The timer's callback captures this, so it must not fire after the session is gone.
    if (timer_) scheduler_.clearTimeout(timer_);
}

void Session::push(UndoOp op) {
    // Drops the undone steps: with 5 steps and 2 undone, 3 stay and the new one becomes the
    // fourth.
    steps_.resize(done_);
    steps_.push_back(std::move(op));
    if (steps_.size() > MAX_UNDO) {
        steps_.erase(steps_.begin(), steps_.begin() + static_cast<std::ptrdiff_t>(steps_.size() - MAX_UNDO));
    }
    done_ = steps_.size();
    open_ = false;
}

void Session::pushCommit(std::vector<std::string> ids) {
    push({UndoOp::Type::Commit, std::move(ids), {}, {}, {}});
}

void Session::pushClear(std::vector<Shape> shapes) {
    push({UndoOp::Type::Clear, {}, std::move(shapes), {}, {}});
}

void Session::pushReplace(std::vector<Shape> removed, std::vector<std::string> added, std::size_t at) {
    push({UndoOp::Type::Replace, std::move(added), std::move(removed), {}, {}, at});
}

void Session::pushStyle(StyleState before, StyleState after) {
    push({UndoOp::Type::Style, {}, {}, std::move(before), std::move(after)});
    open_ = true;
}

bool Session::amendStyle(const StyleState& after) {
    if (!open_) return false;
    // While open_ is set, the last step is a Style step in force, since push, undo, redo and
    // clearHistory all reset it.
    steps_.back().after = after;
    return true;
}

UndoOp* Session::undo() {
    open_ = false;
    if (done_ == 0) return nullptr;
    return &steps_[--done_];
}

UndoOp* Session::redo() {
    open_ = false;
    if (done_ == steps_.size()) return nullptr;
    return &steps_[done_++];
}

void Session::save(const Scene& scene) {
    if (timer_) scheduler_.clearTimeout(timer_);
    pending_ = &scene;
    scene_ = &scene;
    timer_ = scheduler_.setTimeout(SAVE_DELAY_MS, [this] {
        timer_ = 0;
        writePending(false);
    });
}

void Session::flush(bool leaving) {
    // Asked even when no save is pending, as scene_ stays set after a write.
    if (leaving && scene_ && store_.leave(*scene_)) return;
    if (!timer_) return;
    scheduler_.clearTimeout(timer_);
    timer_ = 0;
    writePending(leaving);
}

void Session::writePending(bool leaving) {
    const Scene* scene = pending_;
    pending_ = nullptr;
    if (scene) store_.write(*scene, leaving);
}

void Session::load(std::function<void(std::optional<DrawingRecord>)> done) {
    store_.read(std::move(done));
}

}  // namespace korvel
