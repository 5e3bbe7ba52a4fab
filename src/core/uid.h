#pragma once
// Identifiers for shapes, shape sets and glyph items. Opaque: nothing parses them.

#include <string>

namespace korvel {

class Randomness;

// A random version-4 UUID when the host offers one; otherwise "id-", a random base-36 fraction and the
// time in base 36.
std::string uid(Randomness& random, double nowMs);

}  // namespace korvel
