#include "core/session.h"

namespace korvel {

Session::Session(Scheduler& scheduler, DrawingStore& store) : scheduler_(scheduler), store_(store) {}

Session::~Session() {
    if (timer_) scheduler_.clearTimeout(timer_);
}

void Session::push(UndoOp op) {
    history_.push_back(std::move(op));
    if (history_.size() > MAX_UNDO) {
        history_.erase(history_.begin(),
                       history_.begin() + static_cast<std::ptrdiff_t>(history_.size() - MAX_UNDO));
    }
}

void Session::pushCommit(std::vector<std::string> ids) {
    push({UndoOp::Type::Commit, std::move(ids), {}});
}

void Session::pushClear(std::vector<Shape> shapes) {
    push({UndoOp::Type::Clear, {}, std::move(shapes)});
}

void Session::pushReroll(std::vector<std::string> ids, std::vector<Shape> replaced) {
    push({UndoOp::Type::Reroll, std::move(ids), std::move(replaced)});
}

std::optional<UndoOp> Session::undo() {
    if (history_.empty()) return std::nullopt;
    UndoOp op = std::move(history_.back());
    history_.pop_back();
    return op;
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
