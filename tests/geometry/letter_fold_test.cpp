/*
 * Checks foldToAscii, which turns one character into the plain upper-case letters or marks that
 * stand in for it. It has three outcomes: some text, an empty text for marks that add nothing of
 * their own, and no value where there is no fold. The last test follows the folds into the stroke
 * font, to show that each letter of a whole range can really be drawn.
 */
#include "geometry/letter_fold.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "geometry/stroke_font.h"

namespace korvel {
namespace {

TEST(LetterFold, LettersWithDiacriticsFoldToTheirBaseLetters) {
    struct Case {
        const char* what;
        std::u32string in;
        std::string out;  // the folds of each character, one after the other
    } cases[] = {
        {"French, German, Spanish", U"ÉéÈàâçÇëîôûüÿñÑ", "EEEAACCEIOUUYNN"},
        {"letters written with two", U"ßẞæÆœŒĳﬁﬂﬀﬃ", "SSSSAEAEOEOEIJFIFLFFFFI"},
        {"Nordic and Icelandic", U"åÅøØäöÖþÞðÐ", "AAOOAOOTHTHDD"},
        {"Polish", U"ąćęłŁńóśźżŻ", "ACELLNOSZZZ"},
        {"Czech and Slovak", U"čďěňřšťůžĽĺ", "CDENRSTUZLL"},
        {"Turkish", U"ğĞıİşŞ", "GGIISS"},
        {"Romanian, Hungarian, Baltic", U"șțȘȚőűāēīūķļņ", "STSTOUAEIUKLN"},
        {"Vietnamese", U"ệỹơưđ", "EYOUD"},
        {"quotes", U"‘’‚‛“”„‟«»′″‹›", "''''\"\"\"\"\"\"'\"''"},
        {"dashes and minus", U"‐‑‒–—―−", "-------"},
        {"ellipsis, inverted marks, fraction slash", U"…¡¿⁄", "...!?/"},
        {"spaces", U"\u00A0\u2002\u2009\u202F\u3000\t\n", "       "},
        {"full-width forms", U"ＡｚＫ０！", "AZK0!"},
        {"marks that belong to the letter before", U"\u0301\u0308\u200D\uFE0F\u00AD\uFEFF", ""},
    };
    // Folds are joined per row because one character can give several: ﬃ alone gives FFI.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folded;
        for (char32_t ch : c.in) {
            const std::optional<std::string_view> f = foldToAscii(ch);
            // Tells no value from an empty fold, which the last row expects, and stops before the
            // dereference below, which is undefined without a value.
            ASSERT_TRUE(f.has_value()) << "U+" << std::hex << static_cast<unsigned>(ch);
            folded += *f;
        }
        EXPECT_EQ(folded, c.out);
    }
}

TEST(LetterFold, CharactersWithNoAsciiFormAndAsciiItselfGiveNothing) {
    // × and ÷ sit among the Latin-1 letters but are not letters. U+FF00 and U+FF5F lie just
    // outside the full-width forms of ASCII, U+FF01 to U+FF5E, so they catch a range that is one
    // too wide.
    const char32_t none[] = {U'A',      U'z',          U'#',      U' ',     0,     U'\u00D7',
                             U'\u00F7', U'€',          U'α',      U'Д',     U'你', U'\U0001F600',
                             U'\uFFFD', U'\U0010FFFF', U'\uFF00', U'\uFF5F'};
    for (char32_t c : none)
        EXPECT_EQ(foldToAscii(c), std::nullopt) << "U+" << std::hex << static_cast<unsigned>(c);
}

// Every letter of the Latin blocks that European languages write with (Latin-1 Supplement and Latin
// Extended-A) is drawn with the font's own glyphs, none as a gap.
TEST(LetterFold, EveryLetterOfTheEuropeanLatinBlocksHasGlyphs) {
    for (char32_t c = 0xC0; c <= 0x17F; ++c) {
        if (c == 0xD7 || c == 0xF7) continue;  // the multiplication and division signs
        SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<unsigned>(c));
        const std::optional<std::string_view> f = foldToAscii(c);
        ASSERT_TRUE(f.has_value());
        // An empty fold would leave the loop below with nothing to check.
        ASSERT_FALSE(f->empty());
        for (char a : *f) {
            const Glyph* g = glyphFor(static_cast<char32_t>(a));
            ASSERT_NE(g, nullptr) << a;
            // The space has a glyph without strokes, so finding a glyph does not yet prove that
            // something is drawn.
            EXPECT_FALSE(g->strokes().empty()) << a;
        }
    }
}

}  // namespace
}  // namespace korvel
