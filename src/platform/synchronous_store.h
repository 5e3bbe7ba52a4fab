#pragma once
// A small key-value store whose writes the host has taken in full when the call returns (the browser's
// local storage). It holds little, but what a page writes in its last moment is not lost with the page.

#include <optional>
#include <string>

namespace korvel {

class SynchronousStore {
  public:
    virtual ~SynchronousStore() = default;
    // False when the host cannot keep the bytes (no room, no storage at all); nothing is kept then.
    virtual bool put(const std::string& key, const std::string& bytes) = 0;
    virtual std::optional<std::string> get(const std::string& key) = 0;
    virtual void remove(const std::string& key) = 0;
};

}  // namespace korvel
