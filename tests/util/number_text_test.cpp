/*
 * Pins the exact text of two number formatters on the same kinds of edge values: numberText may
 * use exponents, plainNumberText may not.
 */
#include "util/number_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvel {
namespace {

// Exponents begin at 1e21 and below 1e-6, both as in JavaScript; negative zero loses its sign.
TEST(NumberText, PrintsLikeAScriptEngine) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-2.5, "-2.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-6, "0.000001"},
        {1.5e-7, "1.5e-7"},
        {123456789012, "123456789012"},
        {1e21, "1e+21"},
        {1e20, "100000000000000000000"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const Case& c : cases) EXPECT_EQ(numberText(c.v), c.text);
}

// Infinity has no plain digits and becomes "0", where numberText spells it out.
TEST(NumberText, PlainFormNeverUsesExponents) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {
        {1e21, "1000000000000000000000"},
        {-1.5e-7, "-0.00000015"},
        {123.456, "123.456"},
        {std::numeric_limits<double>::infinity(), "0"},
        {-0.0, "0"},
    };
    for (const Case& c : cases) EXPECT_EQ(plainNumberText(c.v), c.text);
}

}  // namespace
}  // namespace korvel
