/*
 * Pins the exact text of dates and times, including months outside 1 to 12, and checks two-digit
 * padding against snprintf.
 */
#include "util/date_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace korvel {
namespace {

TEST(DateText, DayUnpaddedMonthNamedTimePadded) {
    EXPECT_EQ(dateTimeText(2027, 1, 1, 14, 5), "1 Jan 2027, 14:05");
    EXPECT_EQ(dateTimeText(1999, 12, 31, 0, 0), "31 Dec 1999, 00:00");
    EXPECT_EQ(dateTimeText(2026, 13, 3, 9, 30), "3 ? 2026, 09:30");  // no month: still a readable line
    EXPECT_EQ(dateText(2027, 1, 1), "1 Jan 2027");
    EXPECT_EQ(dateText(2026, 0, 28), "28 ? 2026");
}

TEST(DateText, TwoDigitsAsPrintfPadsThem) {
    // The minus sign counts towards the width of two, so -5 gains no zero; 100 and 2027 are wider
    // and print whole.
    for (int n : {0, 5, 9, 10, 14, 59, 100, 2027, -1, -5, -10, -2027}) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%02d", n);
        EXPECT_EQ(twoDigits(n), expected) << n;
    }
}

}  // namespace
}  // namespace korvel
