#pragma once
// The autocorrelation of one block of samples, as the pitch detection needs it.

#include <cstddef>

namespace korvel {

// c[lag] = sum of b[i] * b[i + lag] over i < n - lag, for every lag below n. `b` must hold finite numbers.
void autocorrelate(const float* b, std::size_t n, float* c);

}  // namespace korvel
