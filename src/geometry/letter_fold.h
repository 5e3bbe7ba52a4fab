#pragma once
// How a character is written in a font that has the ASCII capitals only (the stroke font): a letter with
// diacritics as its base letter or letters (É and é as E, ß as SS, æ as AE, ł as L, ş as S), typographic
// quotes, dashes and spaces as their ASCII forms (“ as ", — as -, a no-break space as a space), a
// full-width form as its ASCII character, and a mark that belongs to the letter before it (a combining
// accent, a zero-width joiner, a variation selector) as nothing. A pure table: no locale, no allocation.

#include <optional>
#include <string_view>

namespace korvel {

// The ASCII text the character is written as (letters in capitals; empty for a mark that belongs to the
// letter before it), or nothing for a character with no such form (CJK, Greek, symbols, emoji, U+FFFD).
// ASCII characters themselves are not folded: they give nothing here.
std::optional<std::string_view> foldToAscii(char32_t c);

}  // namespace korvel
