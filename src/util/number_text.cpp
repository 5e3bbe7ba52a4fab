#include "util/number_text.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <string_view>

namespace korvel {

namespace {

// Shortest round-trip digits of a finite, non-zero |v| and the decimal exponent of the first digit:
// v = 0.d1d2d3… × 10^(point). fmt prints either plain ("123.45", "0.0001") or exponent ("1.5e-07") form.
struct Decimal {
    std::string digits;
    int point = 0;  // position of the decimal point relative to the start of `digits`
};

Decimal shortestDigits(double magnitude) {
    // The shortest form of a double is at most 24 characters. Written through a plain pointer, as the
    // record's numbers are, so that the page carries one copy of fmt's writer for both.
    char buf[64];
    char* end = fmt::format_to(buf, FMT_COMPILE("{}"), magnitude);
    std::string_view text(buf, static_cast<size_t>(end - buf));
    Decimal d;
    int exp10 = 0;
    if (auto e = text.find_first_of("eE"); e != std::string_view::npos) {
        exp10 = std::stoi(std::string(text.substr(e + 1)));
        text = text.substr(0, e);
    }
    int intDigits = 0;
    bool seenPoint = false;
    for (char ch : text) {
        if (ch == '.') {
            seenPoint = true;
            continue;
        }
        d.digits.push_back(ch);
        if (!seenPoint) ++intDigits;
    }
    d.point = intDigits + exp10;
    // Normalise: no leading or trailing zeros in the digit string.
    size_t lead = 0;
    while (lead + 1 < d.digits.size() && d.digits[lead] == '0') ++lead;
    d.digits.erase(0, lead);
    d.point -= static_cast<int>(lead);
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

void appendPlain(std::string& out, const Decimal& d) {
    const int n = static_cast<int>(d.digits.size());
    if (d.point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= n) {
        out += d.digits;
        out.append(static_cast<size_t>(d.point - n), '0');
    } else {
        out.append(d.digits, 0, static_cast<size_t>(d.point));
        out += '.';
        out.append(d.digits, static_cast<size_t>(d.point));
    }
}

}  // namespace

std::string numberText(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return "0";
    std::string out;
    if (v < 0) out += '-';
    const Decimal d = shortestDigits(std::fabs(v));
    // Plain notation while the leading digit's exponent k = point - 1 lies in -6 .. 20.
    if (d.point >= -5 && d.point <= 21) {
        appendPlain(out, d);
        return out;
    }
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1);
    }
    const int k = d.point - 1;
    out += k < 0 ? "e-" : "e+";
    out += std::to_string(k < 0 ? -k : k);
    return out;
}

std::string plainNumberText(double v) {
    if (!std::isfinite(v) || v == 0) return "0";
    std::string out;
    if (v < 0) out += '-';
    appendPlain(out, shortestDigits(std::fabs(v)));
    return out;
}

double roundHalfUp(double v) {
    const double f = std::floor(v);
    return (v - f >= 0.5) ? f + 1 : f;
}

}  // namespace korvel
