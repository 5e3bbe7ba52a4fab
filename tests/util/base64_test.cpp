#include "util/base64.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace korvel {
namespace {

std::string randomBytes(std::mt19937_64& gen, std::size_t n) {
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xff);
    return s;
}

TEST(Base64, StandardVectorsBothWays) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\0", 3), "//4A"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encodeBase64(bytes), text);
        const Base64Decoded back = decodeBase64(text);
        EXPECT_EQ(back.bytes, bytes) << text;
        EXPECT_FALSE(back.damaged()) << text;
    }
}

// Every length and byte value, written whole, in pieces of whole groups or in lines, reads back with no
// damage however the text is broken into lines.
TEST(Base64, RoundTripsInPiecesAndLines) {
    std::mt19937_64 gen(7);
    for (std::size_t n = 0; n < 200; ++n) {
        const std::string bytes = randomBytes(gen, n);
        TextBuffer pieces, lines;
        std::string expectedLines;
        for (std::size_t at = 0; at < n; at += 57) {
            appendBase64(pieces, std::string_view(bytes).substr(at, 57));
            expectedLines += "\n" + encodeBase64(std::string_view(bytes).substr(at, 57));
        }
        const std::string whole = encodeBase64(bytes);
        ASSERT_EQ(pieces.view(), whole);
        appendBase64Lines(lines, bytes, 57);
        ASSERT_EQ(lines.view(), expectedLines);
        ASSERT_EQ(whole.size(), base64Length(n));
        std::string wrapped;
        for (std::size_t at = 0; at < whole.size(); at += 1 + n % 7) {
            wrapped += whole.substr(at, 1 + n % 7);
            wrapped += n % 2 ? "\r\n" : " \t\n";
        }
        const Base64Decoded back = decodeBase64(wrapped);
        ASSERT_EQ(back.bytes, bytes) << wrapped;
        ASSERT_FALSE(back.damaged());
    }
}

// Damage is counted and read as zero bits in its place, so the bytes around it keep theirs.
TEST(Base64, ReadsDamageAsZeroBitsAndCountsIt) {
    struct Case {
        const char* name;
        std::string text;
        std::string sameBytesAs;  // undamaged text that decodes to the bytes expected
        std::size_t damage;
    } cases[] = {
        {"a character outside the alphabet", "Zm9v*mFy", "Zm9vAmFy", 1},
        {"a byte that is not ASCII", "Zm9v\xc3\xa9mF", "Zm9vAAmF", 2},
        {"a NUL", std::string("Zm\0vYmFy", 8), "ZmAvYmFy", 1},
        {"padding inside the text", "Zm=vYmFy", "ZmAvYmFy", 1},
        {"cut after two characters of a group", "Zm9vYm", "Zm9vYg==", 1},
        {"cut after three", "Zm9vYmF", "Zm9vYmE=", 1},
        {"cut after one", "Zm9vY", "Zm9v", 1},
        {"padding short", "Zm9vYg=", "Zm9vYg==", 1},
        {"padding after a whole group", "Zm9v==", "Zm9v", 1},
        {"a lone character", "Z", "", 1},
        {"padding alone", "==", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Base64Decoded expected = decodeBase64(c.sameBytesAs);
        ASSERT_FALSE(expected.damaged());
        const Base64Decoded got = decodeBase64(c.text);
        EXPECT_EQ(got.bytes, expected.bytes);
        EXPECT_EQ(got.damage, c.damage);
    }
}

// Whatever characters a whole number of groups is made of, it reads as three bytes a group, and every
// group that holds no damaged character reads as it was written.
TEST(Base64, AnyDamageKeepsEveryOtherGroupInPlace) {
    std::mt19937_64 gen(11);
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = randomBytes(gen, 3 * (1 + gen() % 40));
        std::string text = encodeBase64(bytes);
        std::vector<bool> hit(text.size() / 4);
        for (std::size_t k = gen() % 6; k > 0; --k) {
            const std::size_t at = gen() % text.size();
            char c;
            do c = static_cast<char>(gen() & 0xff);
            while (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v');
            text[at] = c;
            hit[at / 4] = true;
        }
        const Base64Decoded got = decodeBase64(text);
        ASSERT_EQ(got.bytes.size(), bytes.size()) << text;
        for (std::size_t g = 0; g < hit.size(); ++g) {
            if (!hit[g]) {
                ASSERT_EQ(got.bytes.substr(3 * g, 3), bytes.substr(3 * g, 3)) << text;
            }
        }
    }
}

}  // namespace
}  // namespace korvel
