#include "util/crc32.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace korvel {

namespace {

// Sixteen tables, so that sixteen bytes are folded in at a time: the stored drawing's every number is
// checked as it is written and read, in a fraction of the time the rest of the write or the read takes.
// Made at the first use rather than at compile time: 16 KB that compress poorly would otherwise be
// downloaded with the page.
using Tables = std::array<std::array<std::uint32_t, 256>, 16>;

Tables makeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::size_t k = 1; k < 16; ++k) {
        for (std::size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
    }
    return t;
}

const Tables& tables() {
    static const Tables t = makeTables();
    return t;
}

// Four bytes as the word they are in memory: both builds are little-endian, as the sum's order of bytes is.
static_assert(std::endian::native == std::endian::little);
std::uint32_t word(const unsigned char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

std::uint32_t fold(const Tables& t, std::uint32_t w, std::size_t table) {
    return t[table + 3][w & 0xff] ^ t[table + 2][(w >> 8) & 0xff] ^ t[table + 1][(w >> 16) & 0xff] ^
           t[table][w >> 24];
}

}  // namespace

std::uint32_t crc32(std::string_view bytes, std::uint32_t before) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    const Tables& t = tables();
    std::uint32_t c = ~before;
    for (; n >= 16; n -= 16, p += 16) {
        c = fold(t, word(p) ^ c, 12) ^ fold(t, word(p + 4), 8) ^ fold(t, word(p + 8), 4) ^
            fold(t, word(p + 12), 0);
    }
    for (; n > 0; --n, ++p) c = (c >> 8) ^ t[0][(c ^ *p) & 0xff];
    return ~c;
}

}  // namespace korvel
