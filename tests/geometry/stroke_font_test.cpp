#include "geometry/stroke_font.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace korvel {
namespace {

std::vector<GlyphPoint> pointsOf(const GlyphStroke& s) {
    return {s.points().begin(), s.points().end()};
}

TEST(StrokeFont, GlyphForLooksUpTheCharacterThenItsUpperCase) {
    // The table's own characters, a-z, the dotless i (U+0131) and the long s (U+017F).
    const std::pair<char32_t, char32_t> found[] = {
        {U'A', U'A'}, {U'a', U'A'}, {U'z', U'Z'},   {U'i', U'I'}, {U'\u0131', U'I'},
        {U'7', U'7'}, {U' ', U' '}, {U'\'', U'\''}, {U'/', U'/'}, {U'\u017F', U'S'},
    };
    for (auto [in, out] : found) {
        const Glyph* g = glyphFor(in);
        ASSERT_NE(g, nullptr) << static_cast<unsigned>(in);
        EXPECT_EQ(g->character, out);
    }
    // Accented letters (e acute and its capital), signs, sharp s (upper-cases to two letters), the capital
    // I with a dot, the Kelvin sign (already upper case), a full-width a, the replacement character, NUL and
    // the last code point have none.
    const char32_t none[] = {U'\u00E9', U'\u00C9', U'#',      U'&', U'\u00DF',    U'\u0130',
                             U'\u212A', U'\uFF41', U'\uFFFD', 0,    U'\U0010FFFF'};
    for (char32_t in : none) EXPECT_EQ(glyphFor(in), nullptr) << static_cast<unsigned>(in);
}

TEST(StrokeFont, LetterAAndTheSpace) {
    const Glyph* a = glyphFor(U'a');
    ASSERT_EQ(a, glyphFor(U'A'));
    EXPECT_EQ(a->width, 12);
    ASSERT_EQ(a->strokes().size(), 2u);
    EXPECT_EQ(pointsOf(a->strokes()[0]), (std::vector<GlyphPoint>{{0, 14}, {5, 0}, {10, 14}}));
    EXPECT_EQ(pointsOf(a->strokes()[1]), (std::vector<GlyphPoint>{{2, 8}, {8, 8}}));

    const Glyph* space = glyphFor(U' ');
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(space->width, 8);
    EXPECT_TRUE(space->strokes().empty());
    EXPECT_EQ(FONT_CAP, 14);
    EXPECT_EQ(FONT_GAP, 4);
}

TEST(StrokeFont, TableHoldsEveryCharacterWithItsWidthAndShape) {
    const std::u32string all = U" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?-'\":()/";
    ASSERT_EQ(all.size(), STROKE_FONT.size());
    for (char32_t c : all) EXPECT_NE(glyphFor(c), nullptr) << static_cast<unsigned>(c);

    // Proportional widths: I is narrow, M and W wide, the marks narrower than the letters.
    const std::pair<char32_t, int> widths[] = {{U'I', 6},  {U'J', 11}, {U'M', 14}, {U'W', 14},
                                               {U'0', 10}, {U'.', 6},  {U'-', 9},  {U'\'', 5},
                                               {U'"', 7},  {U'(', 7},  {U'/', 9}};
    for (auto [c, w] : widths) EXPECT_EQ(glyphFor(c)->width, w) << static_cast<unsigned>(c);

    // A fingerprint of every point in drawing order: any mistyped, dropped, swapped or reordered point
    // changes it.
    int strokes = 0, points = 0, widthSum = 0;
    long fingerprint = 0;
    for (const Glyph& g : STROKE_FONT) {
        widthSum += g.width;
        for (const GlyphStroke& s : g.strokes()) {
            ++strokes;
            int k = 0;
            for (const GlyphPoint& p : s.points()) {
                ++points;
                fingerprint += (++k) * (p.x + 17 * p.y);
            }
        }
    }
    EXPECT_EQ(strokes, 78);
    EXPECT_EQ(points, 346);
    EXPECT_EQ(widthSum, 494);
    EXPECT_EQ(fingerprint, 206546);
}

TEST(StrokeFont, OnlyQAndTheCommaReachBelowTheBaselineAndLoopsClose) {
    for (const Glyph& g : STROKE_FONT) {
        int lowest = 0;
        for (const GlyphStroke& s : g.strokes())
            for (const GlyphPoint& p : s.points()) {
                EXPECT_GE(p.y, 0);
                EXPECT_LE(p.x, g.width);
                lowest = std::max<int>(lowest, p.y);
            }
        const int expected = g.character == U'Q'   ? 15
                             : g.character == U',' ? 17
                             : g.character == U' ' ? 0
                                                   : -1;
        if (expected >= 0) {
            EXPECT_EQ(lowest, expected);
        } else {
            EXPECT_LE(lowest, FONT_CAP) << static_cast<unsigned>(g.character);
        }
    }
    for (char32_t c : {U'O', U'0', U'8', U'.'}) {
        const auto pts = glyphFor(c)->strokes()[0].points();
        EXPECT_EQ(pts.front(), pts.back()) << static_cast<unsigned>(c);
    }
}

TEST(StrokeFont, DecodeUtf8GivesCodePointsAndReplacesBadBytes) {
    constexpr char32_t R = U'\uFFFD';
    struct Case {
        std::string in;
        std::u32string out;
    } cases[] = {
        {"", U""},
        {"Ab 1", U"Ab 1"},
        {"\xC3\xA9", U"\u00E9"},                // two bytes, one letter
        {"\xC4\xB1", U"\u0131"},                // dotless i
        {"type\xE2\x80\xA6", U"type\u2026"},    // three bytes
        {"\xF0\x9F\x98\x80!", U"\U0001F600!"},  // four bytes, beyond 16 bits
        {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},    // the last code point
        {std::string("a\0b", 3), std::u32string(U"a\0b", 3)},
        {"\x80", {R}},            // stray continuation byte
        {"\xFF\xFE", {R, R}},     // bytes that never occur
        {"\xC3", {R}},            // truncated at the end
        {"\xC3\x41", {R, U'A'}},  // truncated before a letter, which survives
        {"\xE2\x80", {R}},        // one maximal subpart, one replacement
        {"\xF0\x9F\x98", {R}},
        {"\xC0\xAF", {R, R}},                // overlong
        {"\xE0\x80\xAF", {R, R, R}},         // overlong
        {"\xED\xA0\x80", {R, R, R}},         // a surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},  // beyond U+10FFFF
        {"A\xFF\x42\xE2\x80\xA6", {U'A', R, U'B', U'\u2026'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(decodeUtf8(c.in), c.out);
    }
}

// Text as the Type pen sets it: each character by its own glyph, its base letters or its ASCII form, a
// combining accent with its letter, and a gap (the space) for each character or bad byte sequence the
// font cannot draw.
TEST(StrokeFont, TextIsSetInGlyphsFoldedLettersAndGaps) {
    struct Case {
        std::string in;
        std::u32string drawn;  // the glyphs' characters
    } cases[] = {
        {"", U""},
        {"Hello, world!", U"HELLO, WORLD!"},
        {"\xC3\x89\xC3\xA9 \xC3\xA0\xC3\xBC \xC3\xB1 \xC3\x9F \xC3\xB8\xC3\xA5 \xC3\xA7 \xE2\x80\x94 "
         "\xE2\x80\x9Cquotes\xE2\x80\x9D \xE4\xBD\xA0\xE5\xA5\xBD",
         U"EE AU N SS OA C - \"QUOTES\"   "},
        {"Stra\xC3\x9F"
         "e",
         U"STRASSE"},
        {"\xC5\x81\xC3\xB3"
         "d\xC5\xBA",
         U"LODZ"},
        {"e\xCC\x81t\xC3\xA9", U"ETE"},  // a decomposed accent adds nothing
        {"a#b", U"A B"},                 // ASCII the font lacks
        {"\xEF\xBC\x83!", U" !"},        // a full-width sign whose ASCII form the font lacks
        {"a\xFF\xFE"
         "b",
         U"A  B"},                   // bytes that never occur: a gap each
        {"a\xE2\x80", U"A "},        // truncated at the end: one gap
        {"\xED\xA0\x80z", U"   Z"},  // a surrogate: a gap per byte
        {"\xF0\x9F\x98\x80", U" "},  // an emoji
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::u32string drawn;
        for (const Glyph* g : glyphsForText(c.in)) drawn.push_back(g->character);
        EXPECT_EQ(drawn, c.drawn);
    }
}

}  // namespace
}  // namespace korvel
