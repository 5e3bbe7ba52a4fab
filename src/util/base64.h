#pragma once
// Base64 with the standard alphabet and padding: bytes carried inside a text document (a drawing's record
// inside its SVG file). The reader is made for text that may have been damaged on the way: it skips
// whitespace, reads what it cannot decode as zero bits so that every byte after keeps its place, says how
// much was damaged, and never reads outside its input.

#include <cstddef>
#include <string>
#include <string_view>

#include "util/text_buffer.h"

namespace korvel {

// The length of the text of `bytes` bytes, padding included.
inline constexpr std::size_t base64Length(std::size_t bytes) {
    return (bytes + 2) / 3 * 4;
}

// Appends the base64 text of `bytes`, padded. Pieces whose lengths are multiples of 3 (all but the last)
// append to the text of the whole.
void appendBase64(TextBuffer& out, std::string_view bytes);
std::string encodeBase64(std::string_view bytes);
// Appends the text in lines of the text of `lineBytes` bytes each (a multiple of 3; the last line may be
// shorter), each line after a line feed: the form of base64 kept inside a text document.
void appendBase64Lines(TextBuffer& out, std::string_view bytes, std::size_t lineBytes);

struct Base64Decoded {
    std::string bytes;
    // Characters outside the alphabet and padding before the end (each read as six zero bits), and an
    // end that is not a whole group of four (the text was cut, or padding is missing or extra).
    std::size_t damage = 0;
    bool damaged() const { return damage != 0; }
};

// The bytes of base64 text; ASCII whitespace anywhere is skipped.
Base64Decoded decodeBase64(std::string_view text);

}  // namespace korvel
