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
    const std::u32string all = U" ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,!?-':()/";
    ASSERT_EQ(all.size(), STROKE_FONT.size());
    for (char32_t c : all) EXPECT_NE(glyphFor(c), nullptr) << static_cast<unsigned>(c);

    // Proportional widths: I is narrow, M and W wide, the marks narrower than the letters.
    const std::pair<char32_t, int> widths[] = {{U'I', 6}, {U'J', 11}, {U'M', 14}, {U'W', 14}, {U'0', 10},
                                               {U'.', 6}, {U'-', 9},  {U'\'', 5}, {U'(', 7},  {U'/', 9}};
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
    EXPECT_EQ(strokes, 76);
    EXPECT_EQ(points, 342);
    EXPECT_EQ(widthSum, 487);
    EXPECT_EQ(fingerprint, 206253);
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

}  // namespace
}  // namespace korvel
