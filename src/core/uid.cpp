/*
 * Makes identifier strings: uid passes on the host's UUID if it gets one, and otherwise joins a
 * random fraction and the clock reading, both in base 36.
 */
#include "core/uid.h"

#include <cmath>

#include "platform/randomness.h"

namespace korvel {

namespace {

constexpr char kDigits36[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Digits of a fraction in [0, 1) in base 36, without "0."; eleven digits carry its 53 bits.
std::string fractionBase36(double f) {
    std::string out;
    // 0.5 times 36 is 18, hence "i", and leaves 0, which ends the loop early.
    for (int i = 0; i < 11 && f > 0; ++i) {
        f *= 36;
        const int d = static_cast<int>(std::floor(f));
        out += kDigits36[d];
        f -= d;
    }
    return out.empty() ? "0" : out;
}

std::string integerBase36(double v) {
    // The negated test also catches NaN, which must not reach the integer conversion.
    if (!(v >= 1)) return "0";
    auto n = static_cast<unsigned long long>(v);
    std::string out;
    while (n > 0) {
        out.insert(out.begin(), kDigits36[n % 36]);
        n /= 36;
    }
    return out;
}

}  // namespace

std::string uid(Randomness& random, double nowMs) {
    if (auto id = random.randomUuid()) return *id;
    return "id-" + fractionBase36(random.fraction()) + integerBase36(nowMs);
}

}  // namespace korvel
