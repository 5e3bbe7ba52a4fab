#include "audio/audio_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio_input.h"

namespace korvel {

namespace {

// Two doubles side by side: one SIMD register in WebAssembly (SSE2 natively).
typedef double Double2 __attribute__((vector_size(16)));

Double2 load2(const double* p) {
    Double2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// c[lag] = sum of b[i] * b[i + lag] over i < n - lag, for every lag below n, in double precision. Four
// lags share each load of b[i] and every lane sums its own half of the products, so a block of 2048
// samples (two million products) takes a fraction of a frame. `bd` holds b as doubles followed by at
// least four zeros, which let every lag run to the same end: products with those zeros add nothing.
void autocorrelate(const double* bd, std::size_t n, float* c) {
    std::size_t lag = 0;
    for (; lag + 4 <= n; lag += 4) {
        const std::size_t m = n - lag;  // the longest of the four sums
        Double2 a0{0, 0}, a1{0, 0}, a2{0, 0}, a3{0, 0};
        const double* q = bd + lag;
        std::size_t i = 0;
        for (; i + 2 <= m; i += 2) {
            const Double2 x = load2(bd + i);
            a0 += x * load2(q + i);
            a1 += x * load2(q + i + 1);
            a2 += x * load2(q + i + 2);
            a3 += x * load2(q + i + 3);
        }
        double s0 = a0[0] + a0[1], s1 = a1[0] + a1[1], s2 = a2[0] + a2[1], s3 = a3[0] + a3[1];
        for (; i < m; ++i) {
            s0 += bd[i] * q[i];
            s1 += bd[i] * q[i + 1];
            s2 += bd[i] * q[i + 2];
            s3 += bd[i] * q[i + 3];
        }
        c[lag] = static_cast<float>(s0);
        c[lag + 1] = static_cast<float>(s1);
        c[lag + 2] = static_cast<float>(s2);
        c[lag + 3] = static_cast<float>(s3);
    }
    for (; lag < n; ++lag) {
        double sum = 0;
        for (std::size_t i = 0; i + lag < n; ++i) sum += bd[i] * bd[i + lag];
        c[lag] = static_cast<float>(sum);
    }
}

double rmsOf(const float* x, std::size_t n) {
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(n));
}

}  // namespace

std::optional<double> detectPitch(const float* x, std::size_t n, double sampleRate) {
    if (n == 0 || rmsOf(x, n) < 0.01) return std::nullopt;
    std::size_t r1 = 0;
    for (std::size_t i = 0; i < n / 2; ++i) {
        if (std::fabs(x[i]) < 0.2f) {
            r1 = i;
            break;
        }
    }
    std::size_t r2 = n - 1;
    for (std::size_t j = n - 1; j > n / 2; --j) {
        if (std::fabs(x[j]) < 0.2f) {
            r2 = j;
            break;
        }
    }
    if (r2 <= r1 + 1) return std::nullopt;
    const std::size_t len = r2 - r1;
    // Scratch kept between calls: the analysis runs every frame.
    thread_local std::vector<double> bd;
    thread_local std::vector<float> c;
    bd.assign(len + 4, 0.0);
    std::copy(x + r1, x + r2, bd.begin());
    c.resize(len);
    autocorrelate(bd.data(), len, c.data());
    std::size_t d = 0;
    while (d + 1 < len && c[d] > c[d + 1]) ++d;
    double best = -1;
    std::size_t T = 0;
    bool found = false;
    for (std::size_t i = d; i < len; ++i) {
        if (c[i] > best) {
            best = c[i];
            T = i;
            found = true;
        }
    }
    if (!found || T == 0) return std::nullopt;
    const double x1 = c[T - 1];
    const double x2 = c[T];
    const double x3 = T + 1 < len ? c[T + 1] : 0.0;
    const double a = (x1 + x3 - 2 * x2) / 2;
    const double bb = (x3 - x1) / 2;
    double period = static_cast<double>(T);
    if (a != 0) period -= bb / (2 * a);
    const double f = sampleRate / period;
    if (!(f >= 50 && f <= 2000)) return std::nullopt;
    return f;
}

void AudioEngine::enable(std::function<void(bool)> done) {
    if (enabled_ || enabling_) {
        if (done) done(enabled_);
        return;
    }
    enabling_ = true;
    input_.start([this, done = std::move(done)](bool ok) {
        if (ok) {
            timeBuf_.assign(AUDIO_BLOCK, 0.0f);
            enabled_ = true;
        } else {
            enabled_ = false;
        }
        enabling_ = false;
        if (done) done(enabled_);
    });
}

void AudioEngine::update() {
    if (!enabled_ || timeBuf_.empty()) return;
    if (!input_.latestSamples(timeBuf_.data(), timeBuf_.size())) return;
    const double frame = std::clamp(4 * rmsOf(timeBuf_.data(), timeBuf_.size()), 0.0, 1.0);
    vol_ = 0.6 * vol_ + 0.4 * frame;
    pitch_ = detectPitch(timeBuf_.data(), timeBuf_.size(), input_.sampleRate());
}

}  // namespace korvel
