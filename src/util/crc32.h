#pragma once
// CRC-32 (the polynomial of zlib and PNG, reflected, 0xEDB88320), to tell whether bytes carried through a
// text file came back as they were written.

#include <cstdint>
#include <string_view>

namespace korvel {

// The checksum of `bytes`; pass the checksum of the bytes before them to go on from there.
std::uint32_t crc32(std::string_view bytes, std::uint32_t before = 0);

}  // namespace korvel
