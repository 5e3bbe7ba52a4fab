#pragma once
// The seeded generator every module draws from (Mulberry32), so the same seed replays the same marks.

#include <cstdint>

namespace korvel {

class Rng {
  public:
    explicit Rng(std::uint32_t seed) : s_(seed) {}

    // A number in [0, 1).
    double next() {
        s_ += 0x6D2B79F5u;
        std::uint32_t t = (s_ ^ (s_ >> 15)) * (s_ | 1u);
        t = (t + ((t ^ (t >> 7)) * (t | 61u))) ^ t;
        return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
    }
    double range(double min, double max) { return min + (max - min) * next(); }
    // Every whole number from min to max inclusive, for whole min <= max.
    double integer(double min, double max);

  private:
    std::uint32_t s_;
};

// The seed reduced modulo 2^32: negative and fractional seeds wrap as in integer arithmetic on their
// whole part (ToUint32), and non-finite seeds give 0.
Rng makeRng(double seed);

}  // namespace korvel
