#include "core/indexed_drawing_store.h"

#include <cmath>
#include <memory>

#include "core/drawing_record.h"

namespace korvel {

void IndexedDrawingStore::write(const Scene& scene, bool leaving) {
    const int n = ++writes_;
    ++underWay_;
    auto done = [this, n](bool ok) { written(n, ok); };
    // A drawing that cannot be encoded is a failed save like any other: told, and not left under way.
    auto encode = [&scene, done] {
        try {
            return encodeDrawing(scene);
        } catch (...) {
            done(false);
            throw;
        }
    };
    if (leaving) {
        std::string bytes = encode();
        if (closing_ && bytes.size() <= CLOSING_COPY_MAX_BYTES && closing_->put(CLOSING_COPY_KEY, bytes)) {
            keepCopyThrough_ = n - 1;
        }
        db_.open([bytes = std::move(bytes), done](std::shared_ptr<DbConnection> connection) {
            if (connection) {
                connection->put(SESSION_STORE, DRAWING_KEY, bytes, true, done);
            } else {
                done(false);
            }
        });
        return;
    }
    // The record is built once the connection is there, so it holds the scene as it is at that moment.
    db_.open([encode, done](std::shared_ptr<DbConnection> connection) {
        if (connection) {
            connection->put(SESSION_STORE, DRAWING_KEY, encode(), false, done);
        } else {
            done(false);
        }
    });
}

void IndexedDrawingStore::written(int write, bool ok) {
    if (ok && closing_ && write > keepCopyThrough_) closing_->remove(CLOSING_COPY_KEY);
    // An older write completing late says nothing about what the store holds now.
    if (write == writes_ && onSaved) onSaved(ok);
    if (--underWay_ > 0) return;
    auto waiting = std::move(whenWritten_);
    whenWritten_.clear();
    for (auto& fn : waiting) fn();
}

void IndexedDrawingStore::whenWritten(std::function<void()> done) {
    if (underWay_ == 0) {
        done();
    } else {
        whenWritten_.push_back(std::move(done));
    }
}

void IndexedDrawingStore::read(std::function<void(std::optional<DrawingRecord>)> done) {
    // The copy is taken now: writes that complete before the database answers must not remove it unseen.
    auto fromCopy = std::make_shared<std::optional<DrawingRecord>>();
    if (std::optional<std::string> copy = closing_ ? closing_->get(CLOSING_COPY_KEY) : std::nullopt) {
        DecodedDrawing decoded = decodeDrawing(*copy);
        if (decoded.complete()) {
            *fromCopy = std::move(decoded.record);
            keepCopyThrough_ = INT_MAX;
        } else {
            closing_->remove(CLOSING_COPY_KEY);  // damaged: the database's record stands
        }
    }
    auto deliver = [this, fromCopy, done = std::move(done)](std::optional<DrawingRecord> stored) {
        if (*fromCopy) {
            keepCopyThrough_ = writes_;
            done(std::move(*fromCopy));
        } else {
            done(std::move(stored));
        }
    };
    db_.open([this, deliver](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            deliver(std::nullopt);
            return;
        }
        connection->get(SESSION_STORE, DRAWING_KEY, [this, connection, deliver](DbRead read) {
            auto keepAside = [&] {
                connection->copy(SESSION_STORE, DRAWING_KEY,
                                 "current-unreadable-" + std::to_string(std::llround(clock_.now())));
            };
            if (!read.ok || !read.value) {
                if (read.ok && !read.readable) keepAside();
                deliver(std::nullopt);
                return;
            }
            DecodedDrawing decoded = decodeDrawing(*read.value);
            if (!decoded.complete()) keepAside();
            deliver(std::move(decoded.record));
        });
    });
}

}  // namespace korvel
