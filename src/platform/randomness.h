#pragma once
// Randomness for identifiers. Module randomness never comes from here: modules draw from their seeded Rng.

#include <optional>
#include <string>

namespace korvel {

class Randomness {
  public:
    virtual ~Randomness() = default;
    // A cryptographic random version-4 UUID in canonical lower-case form, when the host offers one.
    virtual std::optional<std::string> randomUuid() = 0;
    // A uniformly random fraction in [0, 1) from the host's ordinary generator.
    virtual double fraction() = 0;
};

}  // namespace korvel
