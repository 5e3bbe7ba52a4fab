/*
 * Writes the sums that guard a stored record and finds them again, in two forms: hexadecimal
 * digits inside the JSON text and little-endian bytes in the binary prelude. The text functions
 * only locate and decode a check; comparing its sums with the entry is left to the caller. For the
 * prelude, preludeSumHolds() does compare, and mendedPrelude() uses it to test each one-bit
 * repair.
 */
#include "storage/record_checks.h"

#include <cstring>

#include "util/crc32.h"

namespace korvel::record_checks {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Fills from the last digit back, so leading zeros are kept: 0x1f becomes "0000001f". checkAt
// relies on this fixed width.
void appendHex(std::string& out, std::uint32_t v) {
    char digits[8];
    for (int i = 7; i >= 0; --i, v >>= 4) digits[i] = kDigits[v & 0xf];
    out.append(digits, 8);
}

// Accepts lowercase digits only, as appendHex writes them. The callers pass eight, which just fill
// the 32 bits; more would push the first ones out.
std::optional<std::uint32_t> readHex(std::string_view s) {
    std::uint32_t v = 0;
    for (char c : s) {
        std::uint32_t d;
        if (c >= '0' && c <= '9') {
            d = static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            d = static_cast<std::uint32_t>(c - 'a' + 10);
        } else {
            return std::nullopt;
        }
        v = v << 4 | d;
    }
    return v;
}

void putU32(char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

std::uint32_t getU32(const char* at) {
    std::uint32_t v = 0;
    // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and set the
    // higher bits too.
    for (int i = 0; i < 4; ++i) v |= std::uint32_t{static_cast<unsigned char>(at[i])} << (8 * i);
    return v;
}

}  // namespace

void appendCheck(std::string& out, std::uint32_t text, std::optional<std::uint32_t> numbers) {
    out.append(CHECK_KEY);
    appendHex(out, text);
    if (numbers) appendHex(out, *numbers);
    out.push_back('"');
}

std::optional<Check> checkAt(std::string_view json, std::size_t at) {
    // `at` must not exceed json.size(), or compare throws.
    if (json.compare(at, CHECK_KEY.size(), CHECK_KEY) != 0) return std::nullopt;
    const std::size_t digits = at + CHECK_KEY.size();
    for (std::size_t n : {std::size_t{8}, std::size_t{16}}) {
        // The closing quote tells the two lengths apart: after 8 digits there is one sum, after 16
        // a second for the numbers.
        if (digits + n >= json.size() || json[digits + n] != '"') continue;
        const std::optional<std::uint32_t> text = readHex(json.substr(digits, 8));
        if (!text) return std::nullopt;
        Check c{at, digits + n + 1, *text, std::nullopt};
        if (n == 16) {
            c.numbers = readHex(json.substr(digits + 8, 8));
            if (!c.numbers) return std::nullopt;
        }
        return c;
    }
    return std::nullopt;
}

std::optional<Check> nextCheck(std::string_view json, std::size_t from) {
    for (std::size_t at = json.find(CHECK_KEY, from); at != std::string_view::npos;
         at = json.find(CHECK_KEY, at + 1)) {
        if (std::optional<Check> c = checkAt(json, at)) return c;
    }
    return std::nullopt;
}

std::array<char, PRELUDE_BYTES> checkedPrelude(std::uint32_t format, std::uint32_t numbers) {
    std::array<char, PRELUDE_BYTES> p{};
    std::memcpy(p.data(), "KRVB", 4);
    putU32(p.data() + 4, format);
    putU32(p.data() + 8, numbers);
    putU32(p.data() + 12, crc32({p.data(), 12}));
    return p;
}

bool preludeSumHolds(std::string_view prelude) {
    return prelude.size() >= PRELUDE_BYTES && crc32(prelude.substr(0, 12)) == getU32(prelude.data() + 12);
}

// Tries all 128 bits, those of the stored sum included; bit 37 is bit 5 of byte 4. A prelude whose
// sum already holds gives none, since a CRC-32 notices any single changed bit, so
// preludeSumHolds() has to be asked first.
std::optional<std::array<char, PRELUDE_BYTES>> mendedPrelude(std::string_view prelude) {
    if (prelude.size() < PRELUDE_BYTES) return std::nullopt;
    std::array<char, PRELUDE_BYTES> p;
    std::memcpy(p.data(), prelude.data(), PRELUDE_BYTES);
    for (std::size_t bit = 0; bit < 8 * PRELUDE_BYTES; ++bit) {
        p[bit / 8] = static_cast<char>(p[bit / 8] ^ (1 << (bit % 8)));
        if (preludeSumHolds({p.data(), PRELUDE_BYTES})) return p;
        // Flipped back, so that each try differs from the given prelude in one bit only.
        p[bit / 8] = static_cast<char>(p[bit / 8] ^ (1 << (bit % 8)));
    }
    return std::nullopt;
}

}  // namespace korvel::record_checks
