/*
 * Draws whole scenes or single shapes from one 64-bit Mersenne Twister seeded at construction.
 * scene() builds on shape(), which builds on segment() and the private helpers, and their choices
 * come from below() and number(). Each draw moves the shared generator on, so a result depends on
 * the seed and on the calls made before it. Adding, dropping or reordering a draw changes what
 * follows for the same seed.
 */
#pragma once
// Seeded random drawings with every field of a shape filled in all its forms: ids and module names of any
// length and any bytes, every style field, gradients, variable widths, every segment kind, palettes and
// backgrounds, with numbers from tiny to huge. For round-trip and damage tests, the fuzzer's seeds and the
// benchmarks.

#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "core/scene.h"

namespace korvel::testing {

class RandomScene {
  public:
    explicit RandomScene(std::uint64_t seed) : gen_(seed) {}

    Scene scene(size_t shapes) {
        Scene s = makeScene(number(), number());
        s.background = color();
        s.palette.resize(below(12));
        for (RGBA& c : s.palette) c = color();
        // below(40) gives 0 to 39, so the index runs from -20 to 19 and can be negative or past a
        // palette of at most 11 colors. The cast comes before the subtraction because size_t would
        // wrap below zero.
        s.activeInk = static_cast<int>(below(40)) - 20;
        s.shapes.reserve(shapes);
        for (size_t i = 0; i < shapes; ++i) s.shapes.push_back(shape());
        return s;
    }

    Shape shape() {
        Shape s;
        s.id = below(3) == 0 ? text(below(200)) : uuidLike();
        // One path in four draws up to 399 segments, the rest up to 23. Both can come out empty,
        // and the first segment may be of any kind, not just a move.
        const size_t segments = below(4) == 0 ? below(400) : below(24);
        s.path.segments.reserve(segments);
        for (size_t i = 0; i < segments; ++i) s.path.segments.push_back(segment());
        s.style.mode = below(2) ? ShapeMode::Fill : ShapeMode::Stroke;
        s.style.color = color();
        s.style.lineWidth = number();
        s.style.join = static_cast<LineJoin>(below(3));
        s.style.cap = static_cast<LineCap>(below(3));
        if (below(2)) s.style.fillRule = below(2) ? FillRule::EvenOdd : FillRule::NonZero;
        if (below(2)) {
            VariableWidth vw;
            vw.spine.resize(below(120));
            for (Point& p : vw.spine) p = point();
            vw.width.resize(below(3) == 0 ? below(120) : vw.spine.size());  // unequal lengths happen too
            for (double& w : vw.width) w = number();
            s.variableWidth = std::move(vw);
        }
        if (below(3) == 0) {
            GradientSpec g{point(), point(), {}};
            // Offsets come straight from number(), so stops are neither sorted nor kept between 0
            // and 1, and there may be none.
            g.stops.resize(below(6));
            for (GradientStop& stop : g.stops) stop = {number(), color()};
            s.gradient = std::move(g);
        }
        s.meta = {below(4) == 0 ? text(below(40)) : std::string(kModules[below(std::size(kModules))]),
                  number(), number()};
        return s;
    }

    // A finite number, from the forms drawings hold (whole and fractional pixels) to the extremes.
    double number() {
        // Of ten equally likely cases, one is an extreme, one is huge, one is a whole number from
        // -2000 to 1999, and seven fall between -500 and 2500. The huge range ends at 1e300
        // because its width, 2e300, must itself fit in a double.
        switch (below(10)) {
            case 0:
                return kExtremes[below(std::size(kExtremes))];
            case 1:
                return std::uniform_real_distribution<double>(-1e300, 1e300)(gen_);
            case 2:
                return static_cast<double>(static_cast<std::int64_t>(below(4000)) - 2000);
            default:
                return std::uniform_real_distribution<double>(-500, 2500)(gen_);
        }
    }

    // A value from 0 to n - 1. An n of zero is answered before the modulo, which would divide by
    // zero, and uses up no draw.
    size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(gen_() % n); }

    PathSegment segment() {
        switch (below(5)) {
            case 0:
                return PathSegment::M(point());
            case 1:
                return PathSegment::L(point());
            case 2:
                return PathSegment::Q(point(), point());
            case 3:
                return PathSegment::C(point(), point(), point());
            default:
                return PathSegment::Z();
        }
    }

  private:
    static constexpr const char* kModules[] = {"shapes", "speed", "pressure", "ribbon",
                                               "scrawl", "type",  "evolve"};
    // -0.0 equals 0.0 under ==, so a plain comparison does not notice a lost sign. The last
    // literal is 2^53 + 1, which a double cannot hold, so it is stored as 9007199254740992.
    static constexpr double kExtremes[] = {0.0,
                                           -0.0,
                                           1e21,
                                           -1e21,
                                           0.1 + 0.2,
                                           1.0 / 3,
                                           std::numeric_limits<double>::max(),
                                           std::numeric_limits<double>::lowest(),
                                           std::numeric_limits<double>::min(),
                                           std::numeric_limits<double>::denorm_min(),
                                           1'765'000'000'123.5,
                                           9007199254740993.0};

    Point point() { return {number(), number()}; }
    RGBA color() { return {number(), number(), number(), number()}; }

    // Any bytes: quotes, backslashes, control characters, NUL, and bytes that are not UTF-8.
    std::string text(size_t n) {
        std::string s(n, '\0');
        for (char& c : s) c = static_cast<char>(below(256));
        return s;
    }

    // The hyphens and the 4 stay, and the other 31 places get a random digit. The y may become any
    // of the 16 digits.
    std::string uuidLike() {
        static constexpr char kHex[] = "0123456789abcdef";
        std::string s = "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx";
        for (char& c : s) {
            if (c == 'x' || c == 'y') c = kHex[below(16)];
        }
        return s;
    }

    std::mt19937_64 gen_;
};

}  // namespace korvel::testing
