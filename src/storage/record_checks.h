#pragma once
// The checks of the stored form that finds damage: the prelude carries the CRC-32 of its first twelve
// bytes, and each entry of the JSON text (the header, each shape, the header's copy at the end) ends with
// a `"check"` member holding the CRC-32 of the entry's text before it (and, for a shape, of its numbers)
// as hexadecimal digits. This file writes and finds those checks; drawing_record reads the entries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::record_checks {

// What starts each check: the entry's text before it is what its first sum covers.
inline constexpr std::string_view CHECK_KEY = ",\"check\":\"";

// One check found in the text: `at` is where CHECK_KEY starts, `end` just after its closing quote.
struct Check {
    std::size_t at = 0;
    std::size_t end = 0;
    std::uint32_t text = 0;
    std::optional<std::uint32_t> numbers;  // a shape's: the sum of the numbers it names
};

// Appends the check of an entry: CHECK_KEY, the sums in hexadecimal, the closing quote.
void appendCheck(std::string& out, std::uint32_t text, std::optional<std::uint32_t> numbers = {});
// The check written as appendCheck writes it (8 or 16 hexadecimal digits) that starts at `at`; none when
// the bytes there are not one.
std::optional<Check> checkAt(std::string_view json, std::size_t at);
// The first check at or after `from`.
std::optional<Check> nextCheck(std::string_view json, std::size_t from);

// The prelude of the checked form: "KRVB", the format, the count of numbers, the CRC-32 of those twelve
// bytes.
inline constexpr std::size_t PRELUDE_BYTES = 16;
std::array<char, PRELUDE_BYTES> checkedPrelude(std::uint32_t format, std::uint32_t numbers);
// Whether the prelude's sum matches its first twelve bytes.
bool preludeSumHolds(std::string_view prelude);
// The prelude as it was written when exactly one bit of it differs from a prelude whose sum holds; none
// when no single bit mends it.
std::optional<std::array<char, PRELUDE_BYTES>> mendedPrelude(std::string_view prelude);

}  // namespace korvel::record_checks
