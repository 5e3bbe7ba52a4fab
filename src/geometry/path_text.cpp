#include "geometry/path_text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "util/number_text.h"
#include "util/text_buffer.h"

namespace korvel {

namespace {

// Hundredths written from an integer: for |r| < 1e15 the decimal r/100 has at most 15 significant
// digits, so it is the unique shortest text that reads back as the double r / 100. Writes at most 19 bytes.
char* writeHundredths(char* out, int64_t r) {
    uint64_t m;
    if (r < 0) {
        *out++ = '-';
        m = static_cast<uint64_t>(-r);
    } else {
        m = static_cast<uint64_t>(r);
    }
    uint64_t whole = m / 100;
    const auto frac = static_cast<unsigned>(m % 100);
    char buf[24];
    char* end = buf + sizeof buf;
    char* p = end;
    do {
        *--p = static_cast<char>('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    const auto n = static_cast<size_t>(end - p);
    std::memcpy(out, p, n);
    out += n;
    if (frac != 0) {
        *out++ = '.';
        *out++ = static_cast<char>('0' + frac / 10);
        if (frac % 10 != 0) *out++ = static_cast<char>('0' + frac % 10);
    }
    return out;
}

// Room one path number may need: the integer form, or the plain digits of a huge value.
constexpr size_t kNumberRoom = 340;

// Writes the path number text of v at out, which has kNumberRoom bytes: hundredths, halves rounded up,
// never in exponent form; 0 for a value that is not finite.
char* writeFmt(char* out, double v) {
    if (!std::isfinite(v)) {
        *out++ = '0';
        return out;
    }
    // From 1e21 on, v is a whole number with nothing to round; scaling by 100 and back would only add
    // error (1e21 would come back as 999999999999999900000) or overflow.
    if (std::fabs(v) < 1e21) {
        const double r = roundHalfUp(v * 100);
        if (std::fabs(r) < 1e15) return writeHundredths(out, static_cast<int64_t>(r));  // -0 converts to 0
        v = r / 100;
    }
    const std::string text = plainNumberText(v);
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

void writeSvgD(TextBuffer& out, const PathData& path) {
    bool first = true;
    for (const PathSegment& s : path.segments) {
        // One request per segment: a separator, a letter and up to six numbers with their spaces.
        out.write(2 + 6 * (kNumberRoom + 1), [&](char* p) {
            if (!first) *p++ = ' ';
            auto pt = [&p](const Point& q) {
                p = writeFmt(p, q.x);
                *p++ = ' ';
                p = writeFmt(p, q.y);
            };
            switch (s.t) {
                case SegmentType::M:
                    *p++ = 'M';
                    pt(s.p);
                    break;
                case SegmentType::L:
                    *p++ = 'L';
                    pt(s.p);
                    break;
                case SegmentType::Q:
                    *p++ = 'Q';
                    pt(s.c());
                    *p++ = ' ';
                    pt(s.p);
                    break;
                case SegmentType::C:
                    *p++ = 'C';
                    pt(s.c1);
                    *p++ = ' ';
                    pt(s.c2);
                    *p++ = ' ';
                    pt(s.p);
                    break;
                case SegmentType::Z:
                    *p++ = 'Z';
                    break;
            }
            return p;
        });
        first = false;
    }
}

}  // namespace korvel
