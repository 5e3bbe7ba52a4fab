#pragma once
// One page of the program's storage (its database opener, clock and drawing store) over a database and a
// local storage that outlive it, as a browser's do.

#include <initializer_list>
#include <optional>

#include "storage/indexed_drawing_store.h"
#include "storage/korvel_db.h"
#include "support/fakes.h"

namespace korvel::testing {

struct PageStores {
    KorvelDb db;
    ManualScheduler clock;
    UniqueRandomness ids;
    IndexedDrawingStore store;
    PageStores(MemoryDatabase& host, MemorySynchronousStore& local)
        : db(host), store(db, clock, ids, &local) {}

    // The stored drawing, when the read answers without waiting on the clock (a large record is read in
    // slices, one task each); none otherwise, or when there is none.
    std::optional<DrawingRecord> read() {
        std::optional<DrawingRecord> got;
        bool answered = false;
        store.read([&](std::optional<DrawingRecord> r) {
            got = std::move(r);
            answered = true;
        });
        while (!answered && clock.runDueTimers() > 0) {
        }
        return got;
    }
};

// A drawing of short strokes with the given ids, for tests that follow shapes by their ids.
inline Scene sceneWithShapes(std::initializer_list<const char*> ids) {
    Scene scene = makeScene(100, 50);
    for (const char* id : ids) {
        Shape s;
        s.id = id;
        s.path.segments = {PathSegment::M({1, 1}), PathSegment::L({9, 9})};
        scene.shapes.push_back(s);
    }
    return scene;
}

}  // namespace korvel::testing
