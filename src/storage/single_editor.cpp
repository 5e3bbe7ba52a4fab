#include "storage/single_editor.h"

#include <utility>

namespace korvel {

SingleEditor::SingleEditor(EditorLock& lock, Scheduler& scheduler, Engine& engine)
    : lock_(lock), scheduler_(scheduler), engine_(engine) {}

SingleEditor::~SingleEditor() {
    *alive_ = false;
    cancelSteal();
    lock_.listen({});
}

void SingleEditor::start(std::function<void()> decided) {
    if (!lock_.supported()) {
        engine_.setEditable(true);
        setRole(Role::Editor);
        if (decided) decided();
        return;
    }
    decided_ = std::move(decided);
    engine_.setEditable(false);
    lock_.listen({
        .granted = [this] { granted(); },
        .refused = [this] { refused(); },
        .lost = [this] { lost(); },
        .asked = [this] { asked(); },
    });
    lock_.request(EditorLock::Request::IfAvailable);
}

void SingleEditor::turnTo(const std::string& lockName, std::function<void()> decided) {
    cancelSteal();
    ++attempt_;  // a hand-over or take-over of the drawing left behind ends here
    askedWhileTaking_ = false;
    if (lock_.supported()) {
        lock_.withdraw();
        lock_.release();
        lock_.select(lockName);
    }
    role_ = Role::Deciding;
    start(std::move(decided));
}

void SingleEditor::continueHere() {
    if (role_ != Role::Viewer) return;
    setRole(Role::Claiming);
    lock_.ask();
    stealTimer_ = scheduler_.setTimeout(STEAL_AFTER_MS, [this] {
        stealTimer_ = 0;
        if (role_ != Role::Claiming) return;
        // The holder did not hand over (a frozen or hung page). Leave the line first, or that request
        // would be granted to this page again once it gives the lock up.
        lock_.withdraw();
        lock_.request(EditorLock::Request::Steal);
    });
}

void SingleEditor::granted() {
    switch (role_) {
        case Role::Deciding: {
            engine_.setEditable(true);
            setRole(Role::Editor);
            auto decided = std::move(decided_);
            decided_ = nullptr;
            if (decided) decided();
            break;
        }
        case Role::Viewer:
        case Role::Claiming: {
            cancelSteal();
            setRole(Role::Taking);
            const int attempt = ++attempt_;
            std::weak_ptr<bool> alive = alive_;
            engine_.reloadDrawing([this, alive, attempt] {
                if (alive.expired() || attempt != attempt_ || role_ != Role::Taking) return;
                engine_.setEditable(true);
                setRole(Role::Editor);
                if (askedWhileTaking_) {
                    askedWhileTaking_ = false;
                    yield();
                }
            });
            break;
        }
        default:
            break;  // holds the lock already
    }
}

void SingleEditor::refused() {
    if (role_ != Role::Deciding) return;
    becomeViewer();
    auto decided = std::move(decided_);
    decided_ = nullptr;
    if (decided) decided();
}

void SingleEditor::lost() {
    if (role_ != Role::Editor && role_ != Role::Yielding && role_ != Role::Taking) return;
    ++attempt_;  // a hand-over or take-over under way ends here
    askedWhileTaking_ = false;
    engine_.setEditable(false);
    // Best effort: the page that stole the lock may have read the drawing already.
    engine_.flushSave(false);
    becomeViewer();
}

void SingleEditor::asked() {
    switch (role_) {
        case Role::Editor:
            yield();
            break;
        case Role::Taking:
            askedWhileTaking_ = true;  // handed over once this page has the drawing
            break;
        case Role::Viewer:
            // Step back in line behind the page that asks, so the lock goes to the page the user chose.
            lock_.withdraw();
            lock_.request(EditorLock::Request::Wait);
            break;
        case Role::Claiming:
            // Another page was chosen after this one: the later choice wins.
            cancelSteal();
            lock_.withdraw();
            lock_.request(EditorLock::Request::Wait);
            setRole(Role::Viewer);
            break;
        default:
            break;
    }
}

void SingleEditor::yield() {
    engine_.setEditable(false);  // a stroke under way is committed first
    engine_.flushSave(false);
    setRole(Role::Yielding);
    const int attempt = ++attempt_;
    std::weak_ptr<bool> alive = alive_;
    // Also waits for writes that were under way before the flush.
    engine_.whenSaved([this, alive, attempt] {
        if (alive.expired() || attempt != attempt_ || role_ != Role::Yielding) return;
        lock_.release();
        becomeViewer();
    });
}

void SingleEditor::becomeViewer() {
    engine_.setEditable(false);
    lock_.request(EditorLock::Request::Wait);
    setRole(Role::Viewer);
}

void SingleEditor::setRole(Role role) {
    role_ = role;
    if (onChange) onChange();
}

void SingleEditor::cancelSteal() {
    if (stealTimer_ == 0) return;
    scheduler_.clearTimeout(stealTimer_);
    stealTimer_ = 0;
}

}  // namespace korvel
