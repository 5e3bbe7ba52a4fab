/*
 * Builds the font table while compiling and answers which glyphs a text is drawn with. Each table
 * entry is a short string parsed into fixed-size arrays, and two static assertions then check the
 * finished table. At run time, UTF-8 bytes are decoded to code points, each code point is searched
 * for directly and then in upper case, and what still has no glyph goes through its ASCII form or
 * becomes the space. The glyph pointers handed out point into the constant table, so callers
 * neither own nor free them.
 */
#include "geometry/stroke_font.h"

#include "geometry/letter_fold.h"

namespace korvel {

namespace {

// Reads one glyph written as in the design table: points "x,y" separated by spaces, strokes separated by
// semicolons. It runs at compile time only; a malformed entry, or one that overflows a glyph's storage,
// stops the build.
constexpr int readNumber(std::string_view s, std::size_t& i) {
    // Reaching a throw during constant evaluation is a compile error. Signs are not accepted, so a
    // negative coordinate is rejected here too.
    if (i >= s.size() || s[i] < '0' || s[i] > '9') throw "glyph: number expected";
    int v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
    return v;
}

// A small state machine over the string: a space is skipped, a semicolon opens the next stroke,
// and anything else must begin a point. For A, "0,14 5,0 10,14 ; 2,8 8,8" gives one stroke of
// three points and one of two. An empty string leaves the count at 0, as the space needs.
constexpr Glyph glyph(char32_t character, int width, std::string_view strokes) {
    Glyph g;
    g.character = character;
    g.width = width;
    std::size_t i = 0;
    while (i < strokes.size()) {
        if (strokes[i] == ' ') {
            ++i;
        } else if (strokes[i] == ';') {
            // Rejects a leading or doubled semicolon. A trailing one gets past this test but
            // leaves a stroke without points, which fontKeepsItsGrid refuses.
            if (g.count == 0 || g.slots[g.count - 1].count == 0) throw "glyph: empty stroke";
            if (g.count == Glyph::kCapacity) throw "glyph: too many strokes";
            ++g.count;
            ++i;
        } else {
            // The first point opens the first stroke implicitly; later strokes are opened by the
            // semicolon before them.
            if (g.count == 0) g.count = 1;
            GlyphStroke& stroke = g.slots[g.count - 1];
            if (stroke.count == GlyphStroke::kCapacity) throw "glyph: stroke too long";
            const int x = readNumber(strokes, i);
            if (i >= strokes.size() || strokes[i] != ',') throw "glyph: comma expected";
            ++i;
            const int y = readNumber(strokes, i);
            stroke.slots[stroke.count++] = {static_cast<std::int8_t>(x), static_cast<std::int8_t>(y)};
        }
    }
    return g;
}

}  // namespace

// The size is written out to match the header's declaration. A surplus entry does not compile,
// while a missing one would leave a default glyph keyed by character 0, so change both sizes when
// adding or removing a glyph.
constexpr std::array<Glyph, 48> STROKE_FONT = {
    glyph(U' ', 8, ""),
    glyph(U'A', 12, "0,14 5,0 10,14 ; 2,8 8,8"),
    glyph(U'B', 12, "0,0 0,14 ; 0,0 6,0 8,1 9,3 8,6 6,7 0,7 ; 0,7 7,7 9,8 10,10 9,13 7,14 0,14"),
    glyph(U'C', 12, "10,3 8,1 5,0 3,1 1,3 0,7 1,11 3,13 5,14 8,13 10,11"),
    glyph(U'D', 12, "0,0 0,14 ; 0,0 5,0 8,2 10,5 10,9 8,12 5,14 0,14"),
    glyph(U'E', 12, "0,0 0,14 ; 0,0 10,0 ; 0,7 8,7 ; 0,14 10,14"),
    glyph(U'F', 12, "0,0 0,14 ; 0,0 10,0 ; 0,7 8,7"),
    glyph(U'G', 12, "10,3 8,1 5,0 3,1 1,3 0,7 1,11 3,13 5,14 8,13 10,11 10,8 ; 6,8 10,8"),
    glyph(U'H', 12, "0,0 0,14 ; 10,0 10,14 ; 0,7 10,7"),
    glyph(U'I', 6, "0,0 4,0 ; 2,0 2,14 ; 0,14 4,14"),
    glyph(U'J', 11, "8,0 8,10 7,13 4,14 2,13 1,11 1,9"),
    glyph(U'K', 12, "0,0 0,14 ; 10,0 0,8 ; 3,6 10,14"),
    glyph(U'L', 12, "0,0 0,14 10,14"),
    glyph(U'M', 14, "0,14 0,0 6,9 12,0 12,14"),
    glyph(U'N', 12, "0,14 0,0 10,14 10,0"),
    glyph(U'O', 12, "5,0 3,1 1,3 0,7 1,11 3,13 5,14 7,13 9,11 10,7 9,3 7,1 5,0"),
    glyph(U'P', 12, "0,0 0,14 ; 0,0 6,0 8,1 9,3 8,6 6,7 0,7"),
    glyph(U'Q', 12, "5,0 3,1 1,3 0,7 1,11 3,13 5,14 7,13 9,11 10,7 9,3 7,1 5,0 ; 6,10 11,15"),
    glyph(U'R', 12, "0,0 0,14 ; 0,0 6,0 8,1 9,3 8,6 6,7 0,7 ; 5,7 10,14"),
    glyph(U'S', 12, "10,3 8,1 5,0 2,1 1,3 2,5 5,6 8,8 9,10 8,13 5,14 2,13 0,11"),
    glyph(U'T', 12, "0,0 10,0 ; 5,0 5,14"),
    glyph(U'U', 12, "0,0 0,10 1,13 3,14 7,14 9,13 10,10 10,0"),
    glyph(U'V', 12, "0,0 5,14 10,0"),
    glyph(U'W', 14, "0,0 3,14 6,5 9,14 12,0"),
    glyph(U'X', 12, "0,0 10,14 ; 10,0 0,14"),
    glyph(U'Y', 12, "0,0 5,7 10,0 ; 5,7 5,14"),
    glyph(U'Z', 12, "0,0 10,0 0,14 10,14"),
    glyph(U'0', 10, "4,0 2,1 1,3 0,7 1,11 2,13 4,14 6,13 7,11 8,7 7,3 6,1 4,0 ; 7,2 1,12"),
    glyph(U'1', 10, "1,3 4,0 4,14 ; 1,14 7,14"),
    glyph(U'2', 10, "0,3 1,1 4,0 7,1 8,3 7,6 0,14 8,14"),
    glyph(U'3', 10, "0,1 5,0 8,2 7,5 4,7 ; 4,7 7,8 8,11 5,14 1,13 0,11"),
    glyph(U'4', 10, "6,0 0,10 8,10 ; 6,0 6,14"),
    glyph(U'5', 10, "7,0 1,0 0,6 4,5 7,7 8,10 6,13 3,14 0,12"),
    glyph(U'6', 10, "7,1 4,0 2,1 0,5 0,10 1,13 4,14 6,13 7,10 6,8 3,7 1,8 0,10"),
    glyph(U'7', 10, "0,0 8,0 3,14"),
    glyph(U'8', 10, "4,7 2,6 1,4 2,1 4,0 6,1 7,4 6,6 4,7 2,8 0,10 1,13 4,14 7,13 8,10 6,8 4,7"),
    glyph(U'9', 10, "1,13 4,14 6,13 8,9 8,4 7,1 4,0 2,1 1,4 2,6 5,7 7,6 8,4"),
    glyph(U'.', 6, "2,13 3,13 3,14 2,14 2,13"),
    glyph(U',', 6, "3,13 3,14 1,17"),
    glyph(U'!', 6, "2,0 2,10 ; 2,13 2,14"),
    glyph(U'?', 10, "0,3 1,1 4,0 7,1 8,3 7,6 4,8 4,10 ; 4,13 4,14"),
    glyph(U'-', 9, "1,7 7,7"),
    glyph(U'\'', 5, "2,0 2,4"),
    glyph(U'"', 7, "2,0 2,4 ; 5,0 5,4"),
    glyph(U':', 5, "2,4 2,5 ; 2,13 2,14"),
    glyph(U'(', 7, "5,0 2,4 1,7 2,10 5,14"),
    glyph(U')', 7, "1,0 4,4 5,7 4,10 1,14"),
    glyph(U'/', 9, "0,14 8,0"),
};

namespace {

// The promises the header makes about the table, checked when it is compiled.
constexpr bool fontKeepsItsGrid() {
    for (const Glyph& g : STROKE_FONT) {
        for (const GlyphStroke& s : g.strokes()) {
            // A single point has no length to draw, so a stroke needs two or more.
            if (s.count < 2) return false;
            for (const GlyphPoint& p : s.points()) {
                if (p.x < 0 || p.x > g.width || p.y < 0) return false;
                // The lowest y allowed, as y grows downward: Q's tail ends at 11,15 and the comma
                // at 1,17, while every other glyph stops at the baseline, 14.
                const int floor = g.character == U'Q' ? 15 : g.character == U',' ? 17 : FONT_CAP;
                if (p.y > floor) return false;
            }
        }
    }
    return true;
}
static_assert(fontKeepsItsGrid());

// lookUp returns the first match, so a second entry for the same character could never be reached.
constexpr bool charactersAreUnique() {
    for (std::size_t i = 0; i < STROKE_FONT.size(); ++i)
        for (std::size_t j = i + 1; j < STROKE_FONT.size(); ++j)
            if (STROKE_FONT[i].character == STROKE_FONT[j].character) return false;
    return true;
}
static_assert(charactersAreUnique());

const Glyph* lookUp(char32_t c) {
    // Iterating by reference matters: the address returned must be that of the table's element,
    // not of a loop copy.
    for (const Glyph& g : STROKE_FONT)
        if (g.character == c) return &g;
    return nullptr;
}

// The full Unicode upper-case mapping, restricted to what can reach the table: the only characters whose
// upper-case form is one of its keys are a-z, U+0131 (dotless i) and U+017F (long s). Any other mapping
// (accented letters, ß to SS, ...) lands outside the table, so leaving those characters as they are gives
// the same answer.
char32_t upperCaseIntoTable(char32_t c) {
    // The letters lie a constant 32 apart, so q (0x71) becomes Q (0x51).
    if (c >= U'a' && c <= U'z') return c - (U'a' - U'A');
    if (c == U'\u0131') return U'I';
    if (c == U'\u017F') return U'S';
    return c;
}

}  // namespace

const Glyph* glyphFor(char32_t c) {
    if (const Glyph* g = lookUp(c)) return g;
    const char32_t upper = upperCaseIntoTable(c);
    // An unchanged character has already been searched for, so a second scan would fail the same
    // way.
    return upper == c ? nullptr : lookUp(upper);
}

std::vector<const Glyph*> glyphsForText(std::string_view utf8) {
    // The space is in the table, so this is not null, and neither is any pointer in the result.
    const Glyph* gap = lookUp(U' ');
    std::vector<const Glyph*> out;
    for (char32_t c : decodeUtf8(utf8)) {
        if (const Glyph* g = glyphFor(c)) {
            // The font's own glyph wins over folding, so folding is tried only for characters the
            // table lacks in either case.
            out.push_back(g);
        } else if (const std::optional<std::string_view> ascii = foldToAscii(c)) {
            // One character may add several glyphs, and an empty form adds none. That differs from
            // having no form at all, which adds a gap below.
            for (char a : *ascii) {
                const Glyph* folded = glyphFor(static_cast<char32_t>(a));
                out.push_back(folded ? folded : gap);
            }
        } else {
            out.push_back(gap);
        }
    }
    return out;
}

std::u32string decodeUtf8(std::string_view text) {
    constexpr char32_t kReplacement = U'\uFFFD';
    std::u32string out;
    // Each code point written consumes at least one byte, so the byte count is enough room and the
    // string never regrows.
    out.reserve(text.size());
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        const auto lead = static_cast<unsigned char>(text[i++]);
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        // The ranges of well-formed sequences (Unicode table 3-7): the second byte's bounds exclude
        // overlong forms, surrogates and values beyond U+10FFFF.
        int trailing = 0;
        // The lead byte's payload bits start the value and each trailing byte shifts in six more:
        // C3 A9 starts at 3 and ends as 3 * 64 + 0x29 = U+00E9.
        char32_t cp = 0;
        unsigned char lo = 0x80;
        unsigned char hi = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            cp = lead & 0x0Fu;
            if (lead == 0xE0) lo = 0xA0;
            if (lead == 0xED) hi = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            cp = lead & 0x07u;
            if (lead == 0xF0) lo = 0x90;
            if (lead == 0xF4) hi = 0x8F;
        } else {
            // A stray continuation byte, C0, C1, or F5 and above cannot start a sequence, so that
            // one byte alone is replaced.
            out.push_back(kReplacement);
            continue;
        }
        bool complete = true;
        for (int k = 0; k < trailing; ++k) {
            // The 0 stands in at the end of the text so that nothing is read past it; the test
            // below then ends the sequence as truncated.
            const auto b = i < n ? static_cast<unsigned char>(text[i]) : 0;
            if (i >= n || b < lo || b > hi) {
                // The offending byte is not consumed: it may start the next character.
                complete = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3Fu);
            ++i;
            // The narrowed bounds hold for the second byte only; later bytes may be anything from
            // 80 to BF.
            lo = 0x80;
            hi = 0xBF;
        }
        // One replacement covers the lead and the trailing bytes accepted so far: E2 82 41 decodes
        // to U+FFFD and then A.
        out.push_back(complete ? cp : kReplacement);
    }
    return out;
}

}  // namespace korvel
