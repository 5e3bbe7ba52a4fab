#include "core/svg_path.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/geometry.h"

namespace korvel {

namespace {

// Whether the byte is one of the path commands (M L H V C S Q T A Z in either case).
constexpr bool isCommand(char c) {
    switch (c | 0x20) {
        case 'm':
        case 'l':
        case 'h':
        case 'v':
        case 'c':
        case 's':
        case 'q':
        case 't':
        case 'a':
        case 'z':
            return true;
        default:
            return false;
    }
}

[[noreturn]] void fail(std::string_view message) {
    throw SvgImportError(message);
}

bool finite(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The segments of one path as they are read, with the parser's state.
class PathBuilder {
  public:
    void append(const PathSegment& s) {
        if (out_.segments.size() >= MAX_SEGMENTS) fail(TOO_COMPLEX_MESSAGE);
        // Finite numbers can still meet in a point that is not (an arc between far points with tiny radii).
        if (!finite(s.p) || !finite(s.c1) || !finite(s.c2)) fail(INVALID_NUMBER_MESSAGE);
        out_.segments.push_back(s);
    }

    // Z, whose operands are ignored.
    void close() {
        append(PathSegment::Z());
        current_ = start_;
        cubic_.reset();
        quad_.reset();
        previous_ = 'Z';
    }

    // Any other command: its operand groups, read until the reader stands on the next command letter.
    void command(char letter, NumberReader& r) {
        const bool relative = letter >= 'a';
        const char upper = static_cast<char>(relative ? letter - 0x20 : letter);
        bool first = true;
        while (r.hasMore()) {
            group(upper, relative, first, r);
            first = false;
            previous_ = upper;
        }
        previous_ = upper;
    }

    PathData take() { return std::move(out_); }
    // Room for the segments a text of this length usually makes, so the list grows rarely.
    explicit PathBuilder(std::size_t textLength) {
        out_.segments.reserve(std::min(MAX_SEGMENTS, textLength / 10 + 4));
    }

  private:
    Point point(NumberReader& r, const Point& origin, bool relative) {
        const double x = r.readNumber();
        const double y = r.readNumber();
        return relative ? Point{origin.x + x, origin.y + y} : Point{x, y};
    }

    // The group ends at p, leaving the control point a following S or T may mirror (or none).
    void arrive(const Point& p, std::optional<Point> cubic = std::nullopt,
                std::optional<Point> quad = std::nullopt) {
        current_ = p;
        cubic_ = cubic;
        quad_ = quad;
    }

    // The control point mirrored about the current point when the previous command drew the same kind of
    // curve, else the current point itself.
    Point reflected(const std::optional<Point>& memory, char kind, char smooth) const {
        if (!memory || (previous_ != kind && previous_ != smooth)) return current_;
        return {2 * current_.x - memory->x, 2 * current_.y - memory->y};
    }

    void group(char upper, bool relative, bool first, NumberReader& r) {
        const Point o = current_;  // relative pairs count from the group's start
        switch (upper) {
            case 'M': {
                const Point p = point(r, o, relative);
                append(first ? PathSegment::M(p) : PathSegment::L(p));
                if (first) start_ = p;
                arrive(p);
                break;
            }
            case 'L':
            case 'H':
            case 'V': {
                Point p = o;
                if (upper == 'L') {
                    p = point(r, o, relative);
                } else if (upper == 'H') {
                    p.x = r.readNumber() + (relative ? o.x : 0);
                } else {
                    p.y = r.readNumber() + (relative ? o.y : 0);
                }
                append(PathSegment::L(p));
                arrive(p);
                break;
            }
            case 'C':
            case 'S': {
                const Point c1 = upper == 'C' ? point(r, o, relative) : reflected(cubic_, 'C', 'S');
                const Point c2 = point(r, o, relative);
                const Point p = point(r, o, relative);
                append(PathSegment::C(c1, c2, p));
                arrive(p, c2);
                break;
            }
            case 'Q':
            case 'T': {
                const Point c = upper == 'Q' ? point(r, o, relative) : reflected(quad_, 'Q', 'T');
                const Point p = point(r, o, relative);
                append(PathSegment::Q(c, p));
                arrive(p, std::nullopt, c);
                break;
            }
            case 'A': {
                const double rx = r.readNumber();
                const double ry = r.readNumber();
                const double rotation = r.readNumber();
                const bool largeArc = r.readFlag();
                const bool sweep = r.readFlag();
                const Point p = point(r, o, relative);
                PathSegment arc[4];
                const std::size_t n =
                    ellipticalArcToCubics(o.x, o.y, rx, ry, rotation, largeArc, sweep, p.x, p.y, arc);
                for (std::size_t k = 0; k < n; ++k) append(arc[k]);
                arrive(p);
                break;
            }
            default:
                break;
        }
    }

    PathData out_;
    Point current_;
    Point start_;
    std::optional<Point> cubic_;
    std::optional<Point> quad_;
    char previous_ = 0;
};

}  // namespace

bool NumberReader::hasMore() {
    skipSeparators();
    return pos_ < text_.size() && !(commandsEnd_ && isCommand(text_[pos_]));
}

double NumberReader::readNumber() {
    skipSeparators();
    const char* const begin = text_.data();
    const char* const end = begin + text_.size();
    const char* first = begin + pos_;
    // The converter takes no leading plus: it is skipped, and a second sign after it starts nothing.
    if (first < end && *first == '+') {
        ++first;
        if (first < end && (*first == '+' || *first == '-')) fail(INVALID_NUMBER_MESSAGE);
    }
    double value = 0;
    const auto result = fast_float::from_chars(first, end, value);
    // Nothing read; or too large (a number too small to represent reads as zero); or words the converter
    // knows (inf, nan) but path data does not.
    if (result.ptr == first || !std::isfinite(value)) fail(INVALID_NUMBER_MESSAGE);
    if (result.ec != std::errc() && result.ec != std::errc::result_out_of_range) fail(INVALID_NUMBER_MESSAGE);
    // The converter leaves an exponent without digits ("1e", "2E+") unread; path data takes it into the
    // number, which then does not convert.
    if (result.ptr < end && (*result.ptr == 'e' || *result.ptr == 'E')) {
        bool exponent = false;
        for (const char* c = first; c < result.ptr; ++c) exponent = exponent || *c == 'e' || *c == 'E';
        if (!exponent) fail(INVALID_NUMBER_MESSAGE);
    }
    pos_ = static_cast<std::size_t>(result.ptr - begin);
    return value;
}

bool NumberReader::readFlag() {
    skipSeparators();
    if (pos_ >= text_.size()) fail(INVALID_FLAG_MESSAGE);
    const char c = text_[pos_];
    if (c != '0' && c != '1') fail(INVALID_FLAG_MESSAGE);
    ++pos_;
    return c == '1';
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
    // One pass: a command's operands run up to the next command letter, where the reader stops.
    PathBuilder path(d.size());
    NumberReader operands(d, true);
    const std::size_t n = d.size();
    auto nextCommand = [&](std::size_t from) {
        while (from < n && !isCommand(d[from])) ++from;
        return from;
    };
    std::size_t i = nextCommand(0);  // anything before the first command is ignored
    while (i < n) {
        const char letter = d[i];
        if ((letter | 0x20) == 'z') {
            path.close();
            i = nextCommand(i + 1);  // numbers after Z are dropped
            continue;
        }
        operands.seek(i + 1);
        path.command(letter, operands);
        i = operands.position();  // the next command letter, or the end
    }
    return path.take();
}

}  // namespace korvel
