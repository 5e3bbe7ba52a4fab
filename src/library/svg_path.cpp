#include "library/svg_path.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "geometry/geometry.h"

namespace korvel {

namespace {

// What a byte is to path data: a separator, a command letter (M L H V C S Q T A Z in either case), or
// anything else (a number's characters, or junk the number reader refuses).
enum : unsigned char { kSeparator = 1, kCommand = 2 };

constexpr std::array<unsigned char, 256> kByteClass = [] {
    std::array<unsigned char, 256> table{};
    for (const char c : std::string_view(" ,\n\r\t")) table[static_cast<unsigned char>(c)] = kSeparator;
    for (const char c : std::string_view("MLHVCSQTAZmlhvcsqtaz"))
        table[static_cast<unsigned char>(c)] = kCommand;
    return table;
}();

bool is(char c, unsigned char kind) {
    return (kByteClass[static_cast<unsigned char>(c)] & kind) != 0;
}

[[noreturn]] void fail(std::string_view message) {
    throw SvgImportError(message);
}

void skipSeparators(const char*& p, const char* end) {
    while (p < end && is(*p, kSeparator)) ++p;
}

// The number that starts at p (after any plus sign), leaving p after it, read whole by fast_float.
double readNumberWhole(const char* first, const char*& p, const char* end) {
    double value = 0;
    const auto result = fast_float::from_chars(first, end, value);
    // Nothing read; or too large (a number too small to represent reads as zero); or words the converter
    // knows (inf, nan) but path data does not.
    if (result.ptr == first || !std::isfinite(value) ||
        (result.ec != std::errc() && result.ec != std::errc::result_out_of_range)) {
        fail(INVALID_NUMBER_MESSAGE);
    }
    // The converter leaves an exponent without digits ("1e", "2E+") unread; path data takes it into the
    // number, which then does not convert.
    if (result.ptr < end && (*result.ptr | 0x20) == 'e') {
        bool exponent = false;
        for (const char* c = first; c < result.ptr; ++c) exponent = exponent || (*c | 0x20) == 'e';
        if (!exponent) fail(INVALID_NUMBER_MESSAGE);
    }
    p = result.ptr;
    return value;
}

// The number at p, leaving p after it; inlined where a path reads its numbers. fast_float reads the
// digits; the common case (at most 2^53 in its digits, a power of ten up to 22, nothing after it that could
// be an exponent) is converted as fast_float's from_chars does in round-to-nearest, without asking the
// rounding mode at each number: it is always to nearest here, the only mode WebAssembly has, and the asking
// was a third of the parse in the page. Everything else is read whole by from_chars.
[[gnu::always_inline]] inline double readNumberHere(const char*& p, const char* end) {
    using Format = fast_float::binary_format<double>;
    const char* first = p;
    // The converter takes no leading plus: it is skipped, and a second sign after it starts nothing.
    if (first < end && *first == '+') {
        ++first;
        if (first < end && (*first == '+' || *first == '-')) fail(INVALID_NUMBER_MESSAGE);
    }
    if (first < end) {
        const fast_float::parsed_number_string n =
            fast_float::parse_number_string(first, end, fast_float::parse_options{});
        if (n.valid && !n.too_many_digits && n.mantissa <= Format::max_mantissa_fast_path() &&
            n.exponent >= Format::min_exponent_fast_path() &&
            n.exponent <= Format::max_exponent_fast_path() &&
            !(n.lastmatch < end && (*n.lastmatch | 0x20) == 'e')) {
            double value = static_cast<double>(n.mantissa);
            value = n.exponent < 0 ? value / Format::exact_power_of_ten(-n.exponent)
                                   : value * Format::exact_power_of_ten(n.exponent);
            p = n.lastmatch;
            return n.negative ? -value : value;
        }
    }
    return readNumberWhole(first, p, end);
}

// The number after any separators at p, leaving p after it.
double readNumberAt(const char*& p, const char* end) {
    skipSeparators(p, end);
    return readNumberHere(p, end);
}

// An arc flag (0 or 1, one character) as 0 or 1 with p after it, or -1 when there is none.
int readFlagAt(const char*& p, const char* end) {
    skipSeparators(p, end);
    if (p >= end || (*p != '0' && *p != '1')) return -1;
    return *p++ - '0';
}

// The room one path is read into: at most MAX_SEGMENTS segments of at most three points, so it is fixed
// and reused from path to path, and the path is copied out once at the end in its final size.
struct PathScratch {
    std::array<SegmentType, MAX_SEGMENTS> tags;
    std::array<Point, 3 * MAX_SEGMENTS> points;
};

// Whether the points [first, last) are all finite. They are checked once, at the end: numbers are finite
// as read, but a relative point can overflow and an arc between far ends can make points that are not.
bool allFinite(const Point* first, const Point* last) {
    return std::all_of(first, last, finitePoint);
}

// A failure found further on: a point already read that is not finite is what the path fails on.
[[noreturn]] void failAfter(std::string_view message, const Point* first, const Point* last) {
    fail(allFinite(first, last) ? message : INVALID_NUMBER_MESSAGE);
}

// How many numbers an operand group of each command but the arc takes (an arc, with its flags, is read
// apart).
constexpr int operandsOf(char upper) {
    switch (upper) {
        case 'H':
        case 'V':
            return 1;
        case 'S':
        case 'Q':
            return 4;
        case 'C':
            return 6;
        default:
            return 2;
    }
}

}  // namespace

bool NumberReader::hasMore() {
    const char* p = text_.data() + pos_;
    skipSeparators(p, text_.data() + text_.size());
    pos_ = static_cast<std::size_t>(p - text_.data());
    return pos_ < text_.size();
}

double NumberReader::readNumber() {
    const char* p = text_.data() + pos_;
    const char* const end = text_.data() + text_.size();
    const double value = readNumberAt(p, end);
    pos_ = static_cast<std::size_t>(p - text_.data());
    return value;
}

std::vector<Point> parsePointList(std::string_view text) {
    std::vector<Point> out;
    NumberReader r(text);
    while (r.hasMore()) {
        const double x = r.readNumber();
        if (!r.hasMore()) break;
        out.push_back({x, r.readNumber()});
    }
    return out;
}

PathData parsePathD(std::string_view d) {
    static thread_local PathScratch room;
    SegmentType* tag = room.tags.data();
    Point* point = room.points.data();
    const char* p = d.data();
    const char* const end = p + d.size();
    auto add = [&](SegmentType t) {
        if (tag == room.tags.data() + MAX_SEGMENTS) failAfter(TOO_COMPLEX_MESSAGE, room.points.data(), point);
        *tag++ = t;
    };
    // Whether another operand group follows: the reader stands on its first number; at the end of the text
    // or on a command letter the command is over.
    auto more = [&] {
        skipSeparators(p, end);
        return p < end && !is(*p, kCommand);
    };

    Point current;
    Point start;
    // The last group's control point a following S or T mirrors, when that group drew the same kind of curve,
    // and the command before the current one.
    Point cubic;
    Point quad;
    bool hasCubic = false;
    bool hasQuad = false;
    char previous = 0;
    // The control point mirrored about the current point when the previous command drew the same kind of
    // curve, else the current point itself.
    auto reflected = [&](bool has, const Point& memory, char kind, char smooth) {
        if (!has || (previous != kind && previous != smooth)) return current;
        return Point{2 * current.x - memory.x, 2 * current.y - memory.y};
    };

    while (p < end && !is(*p, kCommand)) ++p;  // anything before the first command is ignored
    while (p < end) {
        const char letter = *p++;
        const bool relative = letter >= 'a';
        const char upper = static_cast<char>(relative ? letter - 0x20 : letter);
        if (upper == 'Z') {
            add(SegmentType::Z);
            current = start;
            hasCubic = hasQuad = false;
            previous = 'Z';
            while (p < end && !is(*p, kCommand)) ++p;  // numbers after Z are dropped
            continue;
        }
        const int count = operandsOf(upper);
        for (bool first = true; more(); first = false) {
            // The group's numbers, read in one place for every command; relative pairs count from the
            // group's start.
            double v[7];
            if (upper == 'A') {
                for (int i = 0; i < 3; ++i) v[i] = readNumberAt(p, end);
                for (int i = 3; i < 5; ++i) {
                    const int flag = readFlagAt(p, end);
                    if (flag < 0) failAfter(INVALID_FLAG_MESSAGE, room.points.data(), point);
                    v[i] = flag;
                }
                for (int i = 5; i < 7; ++i) v[i] = readNumberAt(p, end);
            } else {
                // more() left the reader on the first number.
                v[0] = readNumberHere(p, end);
                for (int i = 1; i < count; ++i) {
                    skipSeparators(p, end);
                    v[i] = readNumberHere(p, end);
                }
            }
            const Point o = current;
            auto at = [&](int i) {
                return relative ? Point{o.x + v[i], o.y + v[i + 1]} : Point{v[i], v[i + 1]};
            };
            // Every group but a curve's forgets the control points.
            switch (upper) {
                case 'M':
                    current = at(0);
                    add(first ? SegmentType::M : SegmentType::L);
                    *point++ = current;
                    if (first) start = current;
                    hasCubic = hasQuad = false;
                    break;
                case 'L':
                    current = at(0);
                    add(SegmentType::L);
                    *point++ = current;
                    hasCubic = hasQuad = false;
                    break;
                case 'H':
                    current.x = v[0] + (relative ? o.x : 0);  // an absolute -0 reads as 0
                    add(SegmentType::L);
                    *point++ = current;
                    hasCubic = hasQuad = false;
                    break;
                case 'V':
                    current.y = v[0] + (relative ? o.y : 0);
                    add(SegmentType::L);
                    *point++ = current;
                    hasCubic = hasQuad = false;
                    break;
                case 'C':
                case 'S':
                    add(SegmentType::C);
                    *point++ = upper == 'C' ? at(0) : reflected(hasCubic, cubic, 'C', 'S');
                    cubic = at(count - 4);
                    current = at(count - 2);
                    *point++ = cubic;
                    *point++ = current;
                    hasCubic = true;
                    hasQuad = false;
                    break;
                case 'Q':
                case 'T':
                    quad = upper == 'Q' ? at(0) : reflected(hasQuad, quad, 'Q', 'T');
                    current = at(count - 2);
                    add(SegmentType::Q);
                    *point++ = quad;
                    *point++ = current;
                    hasQuad = true;
                    hasCubic = false;
                    break;
                case 'A': {
                    current = at(5);
                    if (!finitePoint(o) || !finitePoint(current)) fail(INVALID_NUMBER_MESSAGE);
                    PathSegment arc[4];
                    const std::size_t n = ellipticalArcToCubics(o.x, o.y, v[0], v[1], v[2], v[3] != 0,
                                                                v[4] != 0, current.x, current.y, arc);
                    for (std::size_t k = 0; k < n; ++k) {
                        add(arc[k].t);
                        if (arc[k].t == SegmentType::C) *point++ = arc[k].c1, *point++ = arc[k].c2;
                        *point++ = arc[k].p;
                    }
                    hasCubic = hasQuad = false;
                    break;
                }
                default:
                    break;
            }
            previous = upper;
        }
        previous = upper;
    }
    if (!allFinite(room.points.data(), point)) fail(INVALID_NUMBER_MESSAGE);
    PathData out;
    const std::span<Point> points =
        out.segments.appendRoom({room.tags.data(), static_cast<std::size_t>(tag - room.tags.data())});
    std::copy(room.points.data(), point, points.begin());
    return out;
}

}  // namespace korvel
