#include "geometry/path_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "util/number_text.h"
#include "util/text_buffer.h"

namespace korvel {
namespace {

std::string svgD(const PathData& path) {
    TextBuffer out;
    writeSvgD(out, path);
    return out.take();
}

// The text of one number as path data writes it: the x of a lone move.
std::string fmt(double v) {
    const std::string d = svgD(PathData{{PathSegment::M({v, 0})}});
    return d.substr(1, d.size() - 3);
}

TEST(PathNumberText, RoundsToHundredthsWithHalvesUpAndPrintsShortestPlainText) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        {3, "3"},
        {2.5, "2.5"},
        {30.456, "30.46"},
        {0.125, "0.13"},
        {-0.125, "-0.12"},  // halves go toward +infinity, not away from zero
        {-0.004, "0"},
        {-0.005, "0"},  // rounds to -0, printed without sign
        {-0.0, "0"},
        {0.005, "0.01"},
        {0.015, "0.02"},
        {-0.015, "-0.01"},
        {1.005, "1"},    // 1.005 * 100 is 100.49999999999999 in double precision
        {0.07, "0.07"},  // a leading zero in the hundredths must survive
        {0.1 + 0.2, "0.3"},
        {-1.5, "-1.5"},
        {1234.5678, "1234.57"},
        {0.995, "1"},
        {-0.995, "-0.99"},
        {100, "100"},
        {-250, "-250"},
        {1e-7, "0"},
        {9999999999999.99, "9999999999999.99"},
        {10000000000000.01, "10000000000000.01"},
        {1e20, "100000000000000000000"},
        {NAN, "0"},
        {INFINITY, "0"},
        {-INFINITY, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(fmt(c.v), c.text) << "value " << c.v;
}

TEST(PathNumberText, HundredthsTextAgreesWithTheShortestRoundTripFormatter) {
    // A spread of magnitudes, so the small integer writer is checked against the general one.
    uint64_t state = 0x2545F4914F6CDD1DULL;
    auto next = [&state] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
    };
    for (int e = -4; e <= 15; ++e) {
        for (int i = 0; i < 200; ++i) {
            const double v = (next() * 2 - 1) * std::pow(10.0, e);
            const std::string expected = plainNumberText(roundHalfUp(v * 100) / 100);
            ASSERT_EQ(fmt(v), expected) << "value " << v;
        }
    }
}

TEST(PathNumberText, HugeValuesPrintAsTheirOwnWholeNumberInPlainDigits) {
    // Scaling by 100 and back would turn 1e21 into 999999999999999900000, and overflow near the top.
    EXPECT_EQ(fmt(1e21), "1" + std::string(21, '0'));
    EXPECT_EQ(fmt(-1e21), "-1" + std::string(21, '0'));
    const std::string top = fmt(1.7e308);
    EXPECT_EQ(top.size(), 309u);
    EXPECT_EQ(top.substr(0, 2), "17");
    EXPECT_EQ(top.find_first_not_of("0123456789"), std::string::npos);
}

TEST(PathText, WritesOneTokenPerSegment) {
    PathData example{{PathSegment::M({10, 20.5}), PathSegment::L({30.456, -0.004}), PathSegment::Z()}};
    EXPECT_EQ(svgD(example), "M10 20.5 L30.46 0 Z");

    PathData all{{PathSegment::M({1, 2}), PathSegment::Q({3, 4}, {5, 6}),
                  PathSegment::C({7, 8}, {9, 10}, {11, 12}), PathSegment::L({-1.5, 0.005}), PathSegment::Z(),
                  PathSegment::M({0, 0})}};
    EXPECT_EQ(svgD(all), "M1 2 Q3 4 5 6 C7 8 9 10 11 12 L-1.5 0.01 Z M0 0");

    EXPECT_EQ(svgD(PathData{}), "");
}

TEST(PathText, AppendsToWhatTheBufferHolds) {
    TextBuffer out;
    out.append("d=\"");
    writeSvgD(out, PathData{{PathSegment::M({1, 2}), PathSegment::Z()}});
    EXPECT_EQ(out.take(), "d=\"M1 2 Z");
}

}  // namespace
}  // namespace korvel
