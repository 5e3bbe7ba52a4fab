#include "util/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace korvel {
namespace {

TEST(Crc32, KnownValues) {
    EXPECT_EQ(crc32(""), 0u);
    EXPECT_EQ(crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(crc32("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
}

// Eight bytes at a time and one at a time agree: any split of the bytes, continued from the first part's
// checksum, gives the checksum of the whole; and a single flipped bit anywhere changes it.
TEST(Crc32, SplitsContinueAndEveryBitCounts) {
    std::mt19937_64 gen(3);
    for (std::size_t n = 0; n < 70; ++n) {
        std::string bytes(n, '\0');
        for (char& c : bytes) c = static_cast<char>(gen() & 0xff);
        const std::uint32_t whole = crc32(bytes);
        std::uint32_t byByte = 0;
        for (char c : bytes) byByte = crc32(std::string_view(&c, 1), byByte);
        ASSERT_EQ(byByte, whole);
        for (std::size_t split = 0; split <= n; ++split) {
            const std::string_view v(bytes);
            ASSERT_EQ(crc32(v.substr(split), crc32(v.substr(0, split))), whole);
        }
        if (n == 0) continue;
        const std::size_t bit = gen() % (8 * n);
        bytes[bit / 8] = static_cast<char>(bytes[bit / 8] ^ (1 << (bit % 8)));
        ASSERT_NE(crc32(bytes), whole);
    }
}

}  // namespace
}  // namespace korvel
