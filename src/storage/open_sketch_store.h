#pragma once
// The drawing store of the sketch a page has open. It hands everything to the store of that sketch's keys
// and, when the page opens another sketch, to a fresh store for that one's keys. The store left behind
// lives on for its writes still under way; their outcome is no longer told (the sketch it concerns is not
// shown any more, and its journal keeps what a failed write did not store).

#include <functional>
#include <memory>
#include <vector>

#include "core/drawing_store.h"
#include "storage/indexed_drawing_store.h"

namespace korvel {

class OpenSketchStore : public DrawingStore {
  public:
    // `durable`: where the journals are kept besides `journal`, or null (see IndexedDrawingStore).
    OpenSketchStore(KorvelDb& db, Scheduler& clock, Randomness& random, SynchronousStore* journal,
                    DrawingKeys keys = {}, JournalDatabase* durable = nullptr);

    // From now on the store is the one of the drawing under `keys`; the next read reads it, after
    // `beforeRead` (see IndexedDrawingStore::beforeRead).
    void open(DrawingKeys keys,
              std::function<void(std::function<void(std::optional<DrawingKeys>)>)> beforeRead = {});
    const DrawingKeys& keys() const { return current_->keys(); }

    void write(const Scene& scene, bool leaving) override { current_->write(scene, leaving); }
    void read(std::function<void(std::optional<DrawingRecord>)> done) override {
        current_->read(std::move(done));
    }
    void whenWritten(std::function<void()> done) override { current_->whenWritten(std::move(done)); }
    void changed(const Scene& scene, const DrawingChange& change) override {
        current_->changed(scene, change);
    }
    bool leave(const Scene& scene) override { return current_->leave(scene); }

    // Each write that reached the store, before onSaved hears of it.
    std::function<void()> onStored;

  private:
    std::unique_ptr<IndexedDrawingStore> make(DrawingKeys keys);

    KorvelDb& db_;
    Scheduler& clock_;
    Randomness& random_;
    SynchronousStore* journal_;
    JournalDatabase* durable_;
    std::unique_ptr<IndexedDrawingStore> current_;
    std::vector<std::unique_ptr<IndexedDrawingStore>> left_;
};

}  // namespace korvel
