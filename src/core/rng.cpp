/*
 * Maps uniform draws to whole numbers and reduces any double to a 32-bit seed.
 */
#include "core/rng.h"

#include <cmath>

namespace korvel {

double Rng::integer(double min, double max) {
    // For 1 to 6, a draw of 0.5 gives floor(1 + 6 * 0.5) = 4.
    return std::floor(min + (max - min + 1) * next());
}

Rng makeRng(double seed) {
    if (!std::isfinite(seed)) return Rng(0);
    const double whole = std::trunc(seed);
    double m = std::fmod(whole, 4294967296.0);
    // fmod keeps the sign: -1 becomes 4294967295.
    if (m < 0) m += 4294967296.0;
    return Rng(static_cast<std::uint32_t>(m));
}

}  // namespace korvel
