/*
 * Builds one IndexedDrawingStore per opened sketch and passes on the events of the current one
 * alone. Each store's callbacks compare its address with current_ when they fire, so a store falls
 * silent as soon as it is replaced.
 */
#include "storage/open_sketch_store.h"

#include <utility>

namespace korvel {

OpenSketchStore::OpenSketchStore(KorvelDb& db, Scheduler& clock, Randomness& random,
                                 SynchronousStore* journal, DrawingKeys keys, JournalDatabase* durable)
    : db_(db),
      clock_(clock),
      random_(random),
      journal_(journal),
      durable_(durable),
      current_(make(std::move(keys))) {}

std::unique_ptr<IndexedDrawingStore> OpenSketchStore::make(DrawingKeys keys) {
    auto store =
        std::make_unique<IndexedDrawingStore>(db_, clock_, random_, journal_, std::move(keys), durable_);
    IndexedDrawingStore* self = store.get();
    // Only the open sketch's store speaks for the page.
    auto isOpen = [this, self] { return current_.get() == self; };
    store->onSaved = [this, isOpen](bool saved) {
        if (!isOpen()) return;
        if (saved && onStored) onStored();
        if (onSaved) onSaved(saved);
    };
    store->onKeptAside = [this, isOpen](const KeptAside& kept) {
        if (isOpen() && onKeptAside) onKeptAside(kept);
    };
    store->onTooLarge = [this, isOpen] {
        if (isOpen() && onTooLarge) onTooLarge();
    };
    return store;
}

void OpenSketchStore::open(DrawingKeys keys,
                           std::function<void(std::function<void(std::optional<DrawingKeys>)>)> beforeRead) {
    // Moved, not destroyed: its callbacks and writes under way may still use the store. current_
    // is null until the next line, so the old store already counts as not open while the new one
    // is made.
    left_.push_back(std::move(current_));
    current_ = make(std::move(keys));
    current_->beforeRead = std::move(beforeRead);
}

}  // namespace korvel
