/*
 * Pins the generator to exact numbers for seed 1, and checks how odd seeds are reduced and how
 * many numbers a bounded draw takes.
 */
#include "core/rng.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvel {
namespace {

TEST(Rng, Mulberry32FromSeedOne) {
    Rng r = makeRng(1);
    EXPECT_EQ(r.next(), 2693262067.0 / 4294967296.0);
    EXPECT_EQ(r.next(), 11749833.0 / 4294967296.0);
    EXPECT_EQ(r.next(), 2265367787.0 / 4294967296.0);
    EXPECT_DOUBLE_EQ(makeRng(1).next(), 0.6270739405881613);
}

TEST(Rng, SeedsReduceModulo2To32) {
    // Seeds lose their fraction towards zero and then wrap: 1.9 gives 1, -0.5 gives 0, and -1
    // gives 4294967295.
    struct Case {
        double seed;
        double same;
    } cases[] = {
        {4294967297.0, 1}, {-1, 4294967295.0}, {1.9, 1}, {-4294967295.0, 1}, {-0.5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        Rng a = makeRng(c.seed), b = makeRng(c.same);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(a.next(), b.next());
    }
    // NaN has no remainder to take, so it has to behave as seed 0.
    Rng nan = makeRng(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan.next(), makeRng(0).next());
}

TEST(Rng, IntegerCoversTheClosedRangeWithOneDrawEach) {
    Rng zero = makeRng(7);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(zero.integer(0, 0), 0);
    Rng r = makeRng(3);
    bool seen[4] = {};
    for (int i = 0; i < 200; ++i) {
        const double v = r.integer(0, 3);
        ASSERT_GE(v, 0);
        // These bounds stop the test before a bad value could index outside the four flags.
        ASSERT_LE(v, 3);
        seen[static_cast<int>(v)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
    Rng a = makeRng(5), b = makeRng(5);
    a.range(2, 4);
    a.integer(1, 9);
    // Two plain draws must bring b level with a, whatever bounds a was given.
    b.next();
    b.next();
    EXPECT_EQ(a.next(), b.next());
}

}  // namespace
}  // namespace korvel
