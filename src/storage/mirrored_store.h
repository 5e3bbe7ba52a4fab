#pragma once
// Local storage with a durable mirror. A browser keeps what the page puts in local storage in memory first
// and writes it to disk later, so a program killed right after a change may lose it. Where the host offers
// a store that is on disk before it answers (the desktop shell keeps such a store in files), every write
// goes to both, and a read prefers what the mirror held when the page started: it is never older than
// what local storage holds after a kill, and the same otherwise.

#include <map>
#include <optional>
#include <string>

#include "platform/synchronous_store.h"

namespace korvel {

// What the page can write to the host's durable store; its answers come later and are not waited for.
class DurableMirror {
  public:
    virtual ~DurableMirror() = default;
    // The values the mirror held when the page started, by key.
    virtual std::map<std::string, std::string> heldAtStart() = 0;
    // Keeps the bytes under the key (none: removes the key).
    virtual void keep(const std::string& key, const std::optional<std::string>& bytes) = 0;
};

class MirroredStore final : public SynchronousStore {
  public:
    // `mirror` may be null (a browser): the store is `local` alone.
    MirroredStore(SynchronousStore& local, DurableMirror* mirror);

    // True when local storage took the bytes, or when the mirror is there to keep them.
    bool put(const std::string& key, const std::string& bytes) override;
    std::optional<std::string> get(const std::string& key) override;
    void remove(const std::string& key) override;

  private:
    SynchronousStore& local_;
    DurableMirror* mirror_;
    // What the mirror holds for keys local storage does not hold as well: the start's values of keys not
    // written since, and values local storage had no room for.
    std::map<std::string, std::string> atStart_;
};

}  // namespace korvel
