#include "storage/mirrored_store.h"

namespace korvel {

MirroredStore::MirroredStore(SynchronousStore& local, DurableMirror* mirror)
    : local_(local), mirror_(mirror) {
    if (mirror_) atStart_ = mirror_->heldAtStart();
}

bool MirroredStore::put(const std::string& key, const std::string& bytes) {
    if (!mirror_) return local_.put(key, bytes);
    // The mirror first: it is the copy that outlives a kill, and the local write (milliseconds for a
    // large journal) would otherwise come before it reaches the shell.
    mirror_->keep(key, bytes);
    const bool local = local_.put(key, bytes);
    if (local) {
        atStart_.erase(key);
    } else {
        // Local storage has no room: the mirror alone holds the bytes, and local storage no older ones.
        local_.remove(key);
        atStart_[key] = bytes;
    }
    return true;
}

std::optional<std::string> MirroredStore::get(const std::string& key) {
    if (auto held = atStart_.find(key); held != atStart_.end()) return held->second;
    return local_.get(key);
}

void MirroredStore::remove(const std::string& key) {
    local_.remove(key);
    if (!mirror_) return;
    atStart_.erase(key);
    mirror_->keep(key, std::nullopt);
}

}  // namespace korvel
