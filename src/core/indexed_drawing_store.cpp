#include "core/indexed_drawing_store.h"

#include <cmath>
#include <memory>

#include "core/drawing_record.h"

namespace korvel {

void IndexedDrawingStore::write(const Scene& scene, bool leaving) {
    if (stored_ == Stored::Reading) {
        if (!leaving) deferred_ = &scene;
        return;
    }
    const int n = ++writes_;
    ++underWay_;
    auto done = [this, n](bool ok) { written(n, ok); };
    if (stored_ == Stored::Protected) {
        done(false);
        return;
    }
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
    --underWay_;
    answerWhenWritten();
}

// Runs the waiting whenWritten callbacks once nothing is under way or waiting for the read.
void IndexedDrawingStore::answerWhenWritten() {
    if (underWay_ > 0 || deferred_) return;
    auto waiting = std::move(whenWritten_);
    whenWritten_.clear();
    for (auto& fn : waiting) fn();
}

void IndexedDrawingStore::whenWritten(std::function<void()> done) {
    if (underWay_ == 0 && !deferred_) {
        done();
    } else {
        whenWritten_.push_back(std::move(done));
    }
}

void IndexedDrawingStore::keepAside(DbConnection& connection, std::function<void(bool)> done) {
    connection.copy(SESSION_STORE, DRAWING_KEY, "current-unreadable-" + std::to_string(std::llround(clock_.now())),
                    std::move(done));
}

void IndexedDrawingStore::settle(bool protect) {
    if (protect) {
        stored_ = Stored::Protected;
    } else if (stored_ != Stored::Protected) {
        stored_ = Stored::Known;
    }
    if (const Scene* scene = deferred_) {
        deferred_ = nullptr;
        write(*scene, false);
    }
    answerWhenWritten();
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
    if (stored_ != Stored::Protected) stored_ = Stored::Reading;
    auto deliver = [this, fromCopy, done = std::move(done)](std::optional<DrawingRecord> stored) {
        if (*fromCopy) {
            keepCopyThrough_ = writes_;
            done(std::move(*fromCopy));
        } else {
            done(std::move(stored));
        }
    };
    const bool haveCopy = fromCopy->has_value();
    db_.open([this, haveCopy, deliver](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            deliver(std::nullopt);
            settle(false);  // nothing can be written either; each save is told as failed
            return;
        }
        readAttempt(connection, 0, haveCopy, deliver);
    });
}

void IndexedDrawingStore::readAttempt(std::shared_ptr<DbConnection> connection, size_t attempt, bool haveCopy,
                                      std::function<void(std::optional<DrawingRecord>)> deliver) {
    connection->get(SESSION_STORE, DRAWING_KEY, [this, connection, attempt, haveCopy, deliver](DbRead read) {
        if (!read.ok && haveCopy) {
            // The closing copy is the drawing as the last page left it, newer than the database's.
            deliver(std::nullopt);
            settle(false);
            return;
        }
        if (!read.ok) {
            if (attempt < std::size(READ_RETRY_DELAYS_MS)) {
                clock_.setTimeout(READ_RETRY_DELAYS_MS[attempt], [this, connection, attempt, deliver] {
                    readAttempt(connection, attempt + 1, false, deliver);
                });
                return;
            }
            // Still unreadable. Whatever is stored stays: copied aside first, or never written over.
            keepAside(*connection, [this, deliver](bool copied) {
                deliver(std::nullopt);
                settle(!copied);
                if (copied && onKeptAside) onKeptAside();
            });
            return;
        }
        if (!read.value) {
            if (!read.readable) keepAside(*connection);
            deliver(std::nullopt);
            settle(false);
            return;
        }
        DecodedDrawing decoded = decodeDrawing(*read.value);
        if (!decoded.complete()) keepAside(*connection);
        deliver(std::move(decoded.record));
        settle(false);
    });
}

}  // namespace korvel
