#include "core/indexed_drawing_store.h"

#include <cmath>

#include "core/drawing_record.h"

namespace korvel {

void IndexedDrawingStore::write(const Scene& scene, bool leaving) {
    // The record is built once the connection is there, so it holds the scene as it is at that moment.
    db_.open([&scene, leaving](std::shared_ptr<DbConnection> connection) {
        if (!connection) return;
        connection->put(SESSION_STORE, DRAWING_KEY, encodeDrawing(scene), leaving);
    });
}

void IndexedDrawingStore::read(std::function<void(std::optional<DrawingRecord>)> done) {
    db_.open([this, done = std::move(done)](std::shared_ptr<DbConnection> connection) {
        if (!connection) {
            done(std::nullopt);
            return;
        }
        connection->get(SESSION_STORE, DRAWING_KEY, [this, connection, done](DbRead read) {
            if (!read.ok || !read.value) {
                if (read.ok && !read.readable) {
                    connection->copy(SESSION_STORE, DRAWING_KEY,
                                     "current-unreadable-" + std::to_string(std::llround(clock_.now())));
                }
                done(std::nullopt);
                return;
            }
            DecodedDrawing decoded = decodeDrawing(*read.value);
            if (!decoded.complete()) {
                connection->copy(SESSION_STORE, DRAWING_KEY,
                                 "current-unreadable-" + std::to_string(std::llround(clock_.now())));
            }
            done(std::move(decoded.record));
        });
    });
}

}  // namespace korvel
