#include "storage/korvel_db.h"

#include <utility>

namespace korvel {

void KorvelDb::open(std::function<void(std::shared_ptr<DbConnection>)> done) {
    switch (state_) {
        case State::Open:
            done(connection_);
            return;
        case State::Unavailable:
            done(nullptr);
            return;
        case State::Pending:
            waiting_.push_back(std::move(done));
            return;
        case State::Idle:
            break;
    }
    state_ = State::Pending;
    waiting_.push_back(std::move(done));
    // Completions of an opening that was forgotten meanwhile (version change) must not touch the new one.
    const int generation = ++*generation_;
    std::weak_ptr<int> current = generation_;
    auto stale = [current, generation] {
        auto g = current.lock();
        return !g || *g != generation;
    };
    DbOpenHandlers handlers;
    handlers.success = [this, stale](std::shared_ptr<DbConnection> connection) {
        if (stale()) return;
        state_ = State::Open;
        settle(std::move(connection));
    };
    handlers.error = [this, stale] {
        if (stale()) return;
        state_ = State::Idle;  // a later call tries again
        settle(nullptr);
    };
    handlers.versionChange = [this, stale] {
        if (stale() || state_ != State::Open) return;
        connection_->close();
        connection_.reset();
        state_ = State::Idle;  // the next call opens afresh
        ++*generation_;
    };
    if (!host_.open(name_, version_, stores_, std::move(handlers))) {
        state_ = State::Unavailable;  // no database facility: every later call answers none at once
        settle(nullptr);
    }
}

void KorvelDb::settle(std::shared_ptr<DbConnection> connection) {
    connection_ = connection;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& fn : waiting) fn(connection);
}

}  // namespace korvel
