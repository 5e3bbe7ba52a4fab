#include "library/svg_path.h"

#include <fast_float/fast_float.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <string>

#include "support/geometry_expect.h"

namespace korvel {
namespace {

using S = PathSegment;

PathData path(SegmentList segments) {
    return {std::move(segments)};
}

std::string errorOf(std::string_view d) {
    try {
        parsePathD(d);
    } catch (const SvgImportError& e) {
        return e.what();
    }
    return "";
}

TEST(SvgPath, ReadsTheCompactSyntaxAndEveryCommand) {
    struct Case {
        const char* d;
        PathData expected;
    } cases[] = {
        {"M10-20", path({S::M({10, -20})})},
        {"M.5.5", path({S::M({0.5, 0.5})})},
        {"M1e-3,2E+1", path({S::M({0.001, 20})})},
        {"M+1+2", path({S::M({1, 2})})},
        {"M0,0L10,10", path({S::M({0, 0}), S::L({10, 10})})},
        {"M0 0 10 10 20 0", path({S::M({0, 0}), S::L({10, 10}), S::L({20, 0})})},
        {"m10 10 5 5", path({S::M({10, 10}), S::L({15, 15})})},
        {"M 1 2 H 5 V 7", path({S::M({1, 2}), S::L({5, 2}), S::L({5, 7})})},
        {"M1 2 h3 v4 h-1", path({S::M({1, 2}), S::L({4, 2}), S::L({4, 6}), S::L({3, 6})})},
        {"M0 0 C1 1 2 2 3 3 S5 5 6 6",
         path({S::M({0, 0}), S::C({1, 1}, {2, 2}, {3, 3}), S::C({4, 4}, {5, 5}, {6, 6})})},
        {"M0 0 L10 0 S20 20 30 0", path({S::M({0, 0}), S::L({10, 0}), S::C({10, 0}, {20, 20}, {30, 0})})},
        // Each implicit repeat reflects the group before it.
        {"M0 0 C0 1 1 1 1 0 S2 -1 2 0 3 1 3 0",
         path({S::M({0, 0}), S::C({0, 1}, {1, 1}, {1, 0}), S::C({1, -1}, {2, -1}, {2, 0}),
               S::C({2, 1}, {3, 1}, {3, 0})})},
        {"M0 0 Q10 10 20 0 T40 0", path({S::M({0, 0}), S::Q({10, 10}, {20, 0}), S::Q({30, -10}, {40, 0})})},
        {"M0 0 T10 10", path({S::M({0, 0}), S::Q({0, 0}, {10, 10})})},
        {"M0 0 Q10 10 20 0 L30 0 T40 0",
         path({S::M({0, 0}), S::Q({10, 10}, {20, 0}), S::L({30, 0}), S::Q({30, 0}, {40, 0})})},
        {"m1 1 c1 1 2 2 3 3 q1 0 2 2",
         path({S::M({1, 1}), S::C({2, 2}, {3, 3}, {4, 4}), S::Q({5, 4}, {6, 6})})},
        {"M0 0 Z 5 5", path({S::M({0, 0}), S::Z()})},
        {"M0 0 z m5 5 l1 1", path({S::M({0, 0}), S::Z(), S::M({5, 5}), S::L({6, 6})})},
        {"M3 3 L4 4 Z l1 1", path({S::M({3, 3}), S::L({4, 4}), S::Z(), S::L({4, 4})})},
        {"10 10 M1 2", path({S::M({1, 2})})},
        {"", path({})},
        {"M1 2 L", path({S::M({1, 2})})},
        {"M0 0 A10 10 0 0 1 0 0", path({S::M({0, 0})})},               // an arc to where it starts: nothing
        {"M0 0 A0 10 0 0 1 5 5", path({S::M({0, 0}), S::L({5, 5})})},  // no radius: a line
        {"M0 0 A1e-30 1e-30 0 0 1 5 5", path({S::M({0, 0}), S::L({5, 5})})},
        {"M1e-400 0", path({S::M({0, 0})})},
        {"M1e5.5 2E-1 1e1", path({S::M({1e5, 0.5}), S::L({0.2, 10})})},
        {"M-.5-.5", path({S::M({-0.5, -0.5})})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        testing::expectPathNear(parsePathD(c.d), c.expected, 1e-12);
    }
}

TEST(SvgPath, ArcsBecomeCurvesThatEndWhereTheArcEnds) {
    const PathData half = parsePathD("M0 0 a25 25 0 11 50 0");  // packed flags: large arc 1, sweep 1
    ASSERT_GE(half.segments.size(), 3u);
    EXPECT_EQ(half.segments.back().t, SegmentType::C);
    EXPECT_TRUE(testing::pointNear(half.segments.back().p, {50, 0}, 1e-9));
    // A half circle of radius 25 from (0, 0) to (50, 0), sweeping through negative y on screen.
    for (size_t i = 1; i < half.segments.size(); ++i) {
        const Point p = half.segments[i].p;
        EXPECT_NEAR(std::hypot(p.x - 25, p.y), 25, 1e-9);
    }
    EXPECT_LT(half.segments[1].p.y, 0);
    // The current point after the arc is its end: a relative line continues from there.
    const PathData after = parsePathD("M0 0 a25 25 0 0 1 50 0 l10 0");
    EXPECT_TRUE(testing::pointNear(after.segments.back().p, {60, 0}, 1e-9));
}

TEST(SvgPath, MalformedDataFailsWithItsMessage) {
    struct Case {
        std::string d;
        std::string_view message;
    } cases[] = {
        {"M0 0 A10 10 0 2 0 10 10", INVALID_FLAG_MESSAGE},
        {"M0 0 A10 10 0 1", INVALID_FLAG_MESSAGE},
        {"M 0 0 L 10", INVALID_NUMBER_MESSAGE},
        {"M0 0 C1 1 2 2 3", INVALID_NUMBER_MESSAGE},
        {"M0\f0", INVALID_NUMBER_MESSAGE},  // a form feed is no separator
        {"M10px 5", INVALID_NUMBER_MESSAGE},
        {"M1e 2", INVALID_NUMBER_MESSAGE},
        {"M- 2", INVALID_NUMBER_MESSAGE},
        {"M. 2", INVALID_NUMBER_MESSAGE},
        {"M1e+ 2", INVALID_NUMBER_MESSAGE},
        {"M+-1 2", INVALID_NUMBER_MESSAGE},
        {"M++1 2", INVALID_NUMBER_MESSAGE},
        // An exponent without digits belongs to its number, so the number fails, not the flag after it.
        {"M0 0 A10 10 1e 1 1 5 5", INVALID_NUMBER_MESSAGE},
        {"M0 0 A10 10 0 1 1 5 5E+", INVALID_NUMBER_MESSAGE},
        // Numbers that do not fit a double, and the words some writers use for them.
        {"M1e39 0 L1e999 0", INVALID_NUMBER_MESSAGE},
        {"M0 0 L1e999999999 0", INVALID_NUMBER_MESSAGE},
        {"M" + std::string(400, '9') + " 0", INVALID_NUMBER_MESSAGE},
        {"M-" + std::string(400, '9') + " 0", INVALID_NUMBER_MESSAGE},
        {"MNaN 0", INVALID_NUMBER_MESSAGE},
        {"MInfinity 0", INVALID_NUMBER_MESSAGE},
        {"M0 0 A5.7e2857 5.7e2857 0 0 1 10 10", INVALID_NUMBER_MESSAGE},
        // Finite numbers whose arc would not be: far ends, tiny radii.
        {"M-1e300 -1e300 A1e-8 1e-8 0 0 1 1e300 1e300", INVALID_NUMBER_MESSAGE},
        {"M1.7e308 0 l1.7e308 0", INVALID_NUMBER_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        EXPECT_EQ(errorOf(c.d), c.message);
    }
    // Ends far apart with tiny radii but within range make a half ellipse and stay finite.
    const PathData far = parsePathD("M0 0 A1e-8 1e-8 0 0 1 1e30 -1e30");
    for (const PathSegment& s : far.segments) EXPECT_TRUE(std::isfinite(s.p.x) && std::isfinite(s.p.y));
}

TEST(SvgPath, APathIsBoundedInSegmentsWhateverMakesThem) {
    std::string d = "M0 0";
    for (int i = 1; i < 4000; ++i) d += " L" + std::to_string(i) + " 0";
    EXPECT_EQ(parsePathD(d).segments.size(), 4000u);
    EXPECT_EQ(errorOf(d + " L1 1"), TOO_COMPLEX_MESSAGE);
    EXPECT_EQ(errorOf(d + " Z"), TOO_COMPLEX_MESSAGE);
    // Arcs count by the curves they make: 999 full-ish arcs of four curves each, after one M, reach 3997.
    std::string arcs = "M0 0";
    for (int i = 0; i < 999; ++i) arcs += (i % 2 ? " A10 10 0 1 1 0 0.001" : " A10 10 0 1 1 0.001 0");
    const PathData made = parsePathD(arcs);
    EXPECT_GT(made.segments.size(), 3000u);
    EXPECT_LE(made.segments.size(), 4000u);
    EXPECT_EQ(errorOf(arcs + " A10 10 0 1 1 50 50 A10 10 0 1 1 0 0"), TOO_COMPLEX_MESSAGE);
}

// The reader converts the common short numbers itself from fast_float's digits; every number must read as
// fast_float's own from_chars reads it, bit for bit: signs, zeros, 2^53 and beyond, powers of ten around 22,
// long fractions, exponents.
TEST(SvgPath, NumbersReadExactlyAsTheConverterReadsThem) {
    std::mt19937 rng(20261216);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto digits = [&](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>('0' + pick(10));
        return s;
    };
    for (int round = 0; round < 200000; ++round) {
        std::string text = pick(3) == 0 ? "-" : "";
        const int shape = pick(4);
        if (shape == 0) {
            // Digits around 2^53 with the point anywhere among them.
            std::string d = std::to_string((1ULL << 53) - 8 + static_cast<unsigned long long>(pick(17)));
            d.insert(static_cast<std::size_t>(pick(static_cast<int>(d.size()) + 1)), ".");
            text += d;
        } else {
            text += digits(pick(shape == 3 ? 24 : 8));
            if (pick(2)) text += "." + digits(pick(shape == 3 ? 24 : 6));
        }
        if (text.find_first_of("0123456789") == std::string::npos) text += "7";
        if (text.back() == '.') text += "5";
        if (pick(3) == 0)
            text += std::string(pick(2) ? "e" : "E") + (pick(2) ? "-" : "") + std::to_string(pick(40));
        double expected = 0;
        const auto result = fast_float::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(result.ptr, text.data() + text.size()) << text;
        SCOPED_TRACE(text);
        const std::string spaced = "," + text + " ";
        NumberReader reader(spaced);
        if (!std::isfinite(expected)) {
            EXPECT_THROW(reader.readNumber(), SvgImportError);
            continue;
        }
        const double read = reader.readNumber();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(read), std::bit_cast<std::uint64_t>(expected));
        EXPECT_FALSE(reader.hasMore());
    }
}

TEST(SvgPath, PointListsAreReadInPairs) {
    EXPECT_EQ(parsePointList("1,2 3,4 5"), (std::vector<Point>{{1, 2}, {3, 4}}));
    EXPECT_EQ(parsePointList(" 1-2.5.5 "), (std::vector<Point>{{1, -2.5}}));
    EXPECT_EQ(parsePointList(""), std::vector<Point>{});
    EXPECT_THROW(parsePointList("1 2 x"), SvgImportError);
}

}  // namespace
}  // namespace korvel
