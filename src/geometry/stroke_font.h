#pragma once
// The single-stroke (monoline) upper-case display font the Type pen sets text in. Each glyph is a few open
// polylines on an integer grid with an advance width; there are no outlines, no kerning and no lower case.
//
// Grid: origin at the top-left of the glyph cell, x to the right, y downward; the cap line is y = 0 and the
// baseline y = FONT_CAP. Only the tail of Q (y = 15) and the comma (y = 17) reach below the baseline,
// nothing rises above the cap line, and no point lies right of the glyph's advance width.
//
// The table is a compile-time constant: it needs no start-up work and is safe to read from anywhere.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

struct GlyphPoint {
    std::int8_t x = 0;
    std::int8_t y = 0;
    friend constexpr bool operator==(const GlyphPoint&, const GlyphPoint&) = default;
};

// One pen stroke, drawn from its first point through the others in order. A stroke whose last point
// repeats its first closes a loop (O, 0, 8, the full stop).
struct GlyphStroke {
    static constexpr std::size_t kCapacity = 17;  // the longest stroke, the figure 8
    std::array<GlyphPoint, kCapacity> slots{};
    std::uint8_t count = 0;

    constexpr std::span<const GlyphPoint> points() const { return {slots.data(), count}; }
};

struct Glyph {
    static constexpr std::size_t kCapacity = 4;  // the most strokes of any glyph, E
    char32_t character = 0;
    int width = 0;  // advance in grid units, before the extra gap
    std::array<GlyphStroke, kCapacity> slots{};
    std::uint8_t count = 0;

    // In drawing order; empty for the space.
    constexpr std::span<const GlyphStroke> strokes() const { return {slots.data(), count}; }
};

// Baseline-to-cap height in grid units; also the cell height the Type pen scales by.
inline constexpr int FONT_CAP = 14;
// The recommended extra spacing between glyphs, in grid units.
inline constexpr int FONT_GAP = 4;

// The 48 glyphs: the space, A to Z, 0 to 9 and the marks . , ! ? - ' " : ( ) /
extern const std::array<Glyph, 48> STROKE_FONT;

// The glyph of a character, or null. The character itself is looked up first, then its full Unicode
// upper-case form, so a-z find A-Z, the dotless i finds I and the long s finds S; everything else outside
// the table (accented letters, other symbols) has no glyph.
const Glyph* glyphFor(char32_t c);

// The code points of UTF-8 text. Each maximal ill-formed subsequence (a stray continuation byte, a
// truncated, overlong or surrogate sequence, a value beyond U+10FFFF) becomes one U+FFFD, so any bytes at
// all decode without failing.
std::u32string decodeUtf8(std::string_view text);

// The glyphs UTF-8 text is set in, in order. A character is drawn with its own glyph (as glyphFor finds
// it), else with the glyphs of its ASCII form (foldToAscii: É as E, ß as S S, “ as "); a mark that belongs
// to the letter before it (a combining accent) adds nothing. Each character the font cannot draw, and
// each character of an ASCII form it lacks, is the space: a gap where it stands, so that nothing typed
// vanishes without a trace. Malformed UTF-8 reads as U+FFFD, one such gap per bad sequence.
std::vector<const Glyph*> glyphsForText(std::string_view utf8);

}  // namespace korvel
