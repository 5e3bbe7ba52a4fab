#pragma once
// Keeps the drawing in the local database: the record under "current" in the store "sessions".

#include "core/korvel_db.h"
#include "core/session.h"
#include "platform/scheduler.h"

namespace korvel {

inline constexpr const char* DRAWING_KEY = "current";

class IndexedDrawingStore : public DrawingStore {
public:
    IndexedDrawingStore(KorvelDb& db, Scheduler& clock) : db_(db), clock_(clock) {}

    void write(const Scene& scene, bool leaving) override;
    // A stored record that could not be read completely is first copied aside, under "current-unreadable-"
    // and the time, so the autosave that follows cannot destroy what it did not understand.
    void read(std::function<void(std::optional<DrawingRecord>)> done) override;

private:
    KorvelDb& db_;
    Scheduler& clock_;
};

}  // namespace korvel
