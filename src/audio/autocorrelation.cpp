// Compiled with -ffinite-math-only (CMakeLists.txt): complex products then skip the library call that
// rescues infinities and NaNs, which would cost more than the transform itself. The callers hand it finite
// samples only.
#include "audio/autocorrelation.h"

#include <algorithm>
#include <complex>
#include <kissfft/kissfft.hh>
#include <memory>
#include <vector>

namespace korvel {

// c[lag] = sum of b[i] * b[i + lag] over i < n - lag, for every lag below n: the autocorrelation of the
// block zero-padded to at least twice its length, through a real FFT in double precision (power spectrum,
// then back). Two transforms of 4,096 points instead of two million products; the sums agree with the
// plain ones far below the float precision they are kept in.
void autocorrelate(const float* b, std::size_t n, float* c) {
    std::size_t half = 1;  // complex points of the transform: the padded length is 2 × half ≥ 2n
    while (half < n) half *= 2;
    using Fft = kissfft<double>;
    thread_local std::size_t plannedFor = 0;
    thread_local std::unique_ptr<Fft> forward, inverse;
    if (plannedFor != half) {
        forward = std::make_unique<Fft>(half, false);
        inverse = std::make_unique<Fft>(half, true);
        plannedFor = half;
    }
    thread_local std::vector<double> real;
    thread_local std::vector<std::complex<double>> spectrum;
    real.assign(2 * half, 0.0);
    std::copy(b, b + n, real.begin());
    spectrum.resize(half);
    forward->transform_real(real.data(), spectrum.data());
    // The power spectrum as real numbers, bin k and bin 2·half − k alike; bin 0 holds the sum in its real
    // part and the middle bin in its imaginary part.
    real[0] = spectrum[0].real() * spectrum[0].real();
    real[half] = spectrum[0].imag() * spectrum[0].imag();
    for (std::size_t k = 1; k < half; ++k) {
        const double p = std::norm(spectrum[k]);
        real[k] = p;
        real[2 * half - k] = p;
    }
    inverse->transform_real(real.data(), spectrum.data());
    const double scale = 1.0 / static_cast<double>(2 * half);
    c[0] = static_cast<float>(spectrum[0].real() * scale);
    for (std::size_t lag = 1; lag < n; ++lag) c[lag] = static_cast<float>(spectrum[lag].real() * scale);
}

}  // namespace korvel
