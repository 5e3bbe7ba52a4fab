/*
 * Makes, mixes, reads and writes colours, and builds the default style and a scene without shapes.
 * No function keeps state: each works from its arguments alone and returns a new value. Hex text
 * carries no alpha, so colours read from it are opaque, and writing it clamps channels to whole
 * bytes, while the CSS form keeps alpha and only cuts the channels' fractions.
 */
#include "core/scene.h"

#include <algorithm>
#include <cmath>

#include "util/number_text.h"

namespace korvel {

RGBA rgba(double r, double g, double b, double a) {
    return {r, g, b, a};
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate. Alpha is
// mixed like the other channels.
RGBA lerpRgba(const RGBA& a, const RGBA& b, double t) {
    const double u = 1 - t;
    return {a.r * u + b.r * t, a.g * u + b.g * t, a.b * u + b.b * t, a.a * u + b.a * t};
}

namespace {

void appendTruncated(std::string& out, double channel) {
    out += numberText(std::trunc(channel));
}

int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// A pair read as hexadecimal from its first character up to the first non-digit; 0 when it does not
// begin with a digit or is missing.
double readPair(std::string_view s, size_t at) {
    if (at >= s.size()) return 0;
    const int hi = hexDigit(s[at]);
    if (hi < 0) return 0;
    if (at + 1 >= s.size()) return hi;
    const int lo = hexDigit(s[at + 1]);
    return lo < 0 ? hi : hi * 16 + lo;
}

bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

}  // namespace

std::string cssColor(const RGBA& c) {
    std::string out = "rgba(";
    appendTruncated(out, c.r);
    out += ", ";
    appendTruncated(out, c.g);
    out += ", ";
    appendTruncated(out, c.b);
    out += ", ";
    out += numberText(c.a);
    out += ')';
    return out;
}

// Three digits are doubled, so "#f80" is read as ff8800 and gives 255, 136, 0. At any other
// length, missing pairs give 0 and characters after the sixth are ignored.
RGBA parseColor(std::string_view hex) {
    while (!hex.empty() && isSpace(hex.front())) hex.remove_prefix(1);
    while (!hex.empty() && isSpace(hex.back())) hex.remove_suffix(1);
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    std::string text(hex);
    if (text.size() == 3) text = {text[0], text[0], text[1], text[1], text[2], text[2]};
    return {readPair(text, 0), readPair(text, 2), readPair(text, 4), 1};
}

std::string colorToHex(const RGBA& c) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out = "#";
    for (double ch : {c.r, c.g, c.b}) {
        double v = roundHalfUp(ch);
        if (!(v >= 0)) v = 0;  // also catches NaN
        if (v > 255) v = 255;
        // The clamp above keeps both digit indexes within 0 to 15: 214 splits into 13 and 6,
        // written "d6".
        const int n = static_cast<int>(v);
        out += digits[n >> 4];
        out += digits[n & 15];
    }
    return out;
}

RGBA hslToRgba(double h, double s, double l, double a) {
    // The second fmod is for negative hues: -30 stays -30 in the first, then becomes 330.
    const double hue = std::fmod(std::fmod(h, 360.0) + 360.0, 360.0);
    // Hue 210 with s 1 and l 0.5 gives c 1, x 0.5 and m 0, so the channels are 0, 0.5 and 1 before
    // scaling.
    const double c = (1 - std::fabs(2 * l - 1)) * s;
    const double x = c * (1 - std::fabs(std::fmod(hue / 60, 2.0) - 1));
    const double m = l - c / 2;
    double r = 0, g = 0, b = 0;
    if (hue < 60) {
        r = c, g = x;
    } else if (hue < 120) {
        r = x, g = c;
    } else if (hue < 180) {
        g = c, b = x;
    } else if (hue < 240) {
        g = x, b = c;
    } else if (hue < 300) {
        r = x, b = c;
    } else {
        r = c, b = x;
    }
    return {roundHalfUp((r + m) * 255), roundHalfUp((g + m) * 255), roundHalfUp((b + m) * 255), a};
}

ShapeStyle defaultStyle() {
    return ShapeStyle{};
}

Scene makeScene(double width, double height) {
    Scene s;
    s.width = width;
    s.height = height;
    s.background = WHITE;
    s.palette = {BLACK, {214, 40, 120, 1}, {0, 180, 200, 1}, {240, 170, 40, 1}, WHITE};
    s.activeInk = 0;
    return s;
}

}  // namespace korvel
