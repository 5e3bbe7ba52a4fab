#include "geometry/letter_fold.h"

#include <algorithm>
#include <array>

namespace korvel {

namespace {

struct FoldRun {
    char32_t first;
    char32_t last;
    std::string_view text;
};

// Runs of consecutive code points written alike, in code point order. Letters fold to their base letter
// as their decomposition gives it (the accents dropped), or, for letters that do not decompose (ø, ł, đ,
// ħ, ß, æ, þ), as their name gives it.
// clang-format off
constexpr FoldRun kFolds[] = {
    {0x0009, 0x000A, " "},  // tab, line feed
    {0x000D, 0x000D, " "},  // carriage return
    {0x00A0, 0x00A0, " "},  // no-break space
    {0x00A1, 0x00A1, "!"},  // ¡
    {0x00AB, 0x00AB, "\""},  // «
    {0x00AD, 0x00AD, ""},  // soft hyphen
    {0x00B4, 0x00B4, "'"},  // ´
    {0x00BB, 0x00BB, "\""},  // »
    {0x00BF, 0x00BF, "?"},  // ¿
    {0x00C0, 0x00C5, "A"},  // À .. Å
    {0x00C6, 0x00C6, "AE"},  // Æ
    {0x00C7, 0x00C7, "C"},  // Ç
    {0x00C8, 0x00CB, "E"},  // È .. Ë
    {0x00CC, 0x00CF, "I"},  // Ì .. Ï
    {0x00D0, 0x00D0, "D"},  // Ð
    {0x00D1, 0x00D1, "N"},  // Ñ
    {0x00D2, 0x00D6, "O"},  // Ò .. Ö
    {0x00D8, 0x00D8, "O"},  // Ø
    {0x00D9, 0x00DC, "U"},  // Ù .. Ü
    {0x00DD, 0x00DD, "Y"},  // Ý
    {0x00DE, 0x00DE, "TH"},  // Þ
    {0x00DF, 0x00DF, "SS"},  // ß
    {0x00E0, 0x00E5, "A"},  // à .. å
    {0x00E6, 0x00E6, "AE"},  // æ
    {0x00E7, 0x00E7, "C"},  // ç
    {0x00E8, 0x00EB, "E"},  // è .. ë
    {0x00EC, 0x00EF, "I"},  // ì .. ï
    {0x00F0, 0x00F0, "D"},  // ð
    {0x00F1, 0x00F1, "N"},  // ñ
    {0x00F2, 0x00F6, "O"},  // ò .. ö
    {0x00F8, 0x00F8, "O"},  // ø
    {0x00F9, 0x00FC, "U"},  // ù .. ü
    {0x00FD, 0x00FD, "Y"},  // ý
    {0x00FE, 0x00FE, "TH"},  // þ
    {0x00FF, 0x00FF, "Y"},  // ÿ
    {0x0100, 0x0105, "A"},  // Ā .. ą
    {0x0106, 0x010D, "C"},  // Ć .. č
    {0x010E, 0x0111, "D"},  // Ď .. đ
    {0x0112, 0x011B, "E"},  // Ē .. ě
    {0x011C, 0x0123, "G"},  // Ĝ .. ģ
    {0x0124, 0x0127, "H"},  // Ĥ .. ħ
    {0x0128, 0x0131, "I"},  // Ĩ .. ı
    {0x0132, 0x0133, "IJ"},  // Ĳ .. ĳ
    {0x0134, 0x0135, "J"},  // Ĵ .. ĵ
    {0x0136, 0x0138, "K"},  // Ķ .. ĸ
    {0x0139, 0x0142, "L"},  // Ĺ .. ł
    {0x0143, 0x0148, "N"},  // Ń .. ň
    {0x0149, 0x0149, "'N"},  // ŉ
    {0x014A, 0x014B, "N"},  // Ŋ .. ŋ
    {0x014C, 0x0151, "O"},  // Ō .. ő
    {0x0152, 0x0153, "OE"},  // Œ .. œ
    {0x0154, 0x0159, "R"},  // Ŕ .. ř
    {0x015A, 0x0161, "S"},  // Ś .. š
    {0x0162, 0x0167, "T"},  // Ţ .. ŧ
    {0x0168, 0x0173, "U"},  // Ũ .. ų
    {0x0174, 0x0175, "W"},  // Ŵ .. ŵ
    {0x0176, 0x0178, "Y"},  // Ŷ .. Ÿ
    {0x0179, 0x017E, "Z"},  // Ź .. ž
    {0x017F, 0x017F, "S"},  // ſ
    {0x0180, 0x0183, "B"},  // ƀ .. ƃ
    {0x0187, 0x0188, "C"},  // Ƈ .. ƈ
    {0x0189, 0x018C, "D"},  // Ɖ .. ƌ
    {0x0191, 0x0192, "F"},  // Ƒ .. ƒ
    {0x0193, 0x0193, "G"},  // Ɠ
    {0x0197, 0x0197, "I"},  // Ɨ
    {0x0198, 0x0199, "K"},  // Ƙ .. ƙ
    {0x019A, 0x019A, "L"},  // ƚ
    {0x019D, 0x019E, "N"},  // Ɲ .. ƞ
    {0x019F, 0x01A1, "O"},  // Ɵ .. ơ
    {0x01A4, 0x01A5, "P"},  // Ƥ .. ƥ
    {0x01AB, 0x01AE, "T"},  // ƫ .. Ʈ
    {0x01AF, 0x01B0, "U"},  // Ư .. ư
    {0x01B2, 0x01B2, "V"},  // Ʋ
    {0x01B3, 0x01B4, "Y"},  // Ƴ .. ƴ
    {0x01B5, 0x01B6, "Z"},  // Ƶ .. ƶ
    {0x01C4, 0x01C6, "DZ"},  // Ǆ .. ǆ
    {0x01C7, 0x01C9, "LJ"},  // Ǉ .. ǉ
    {0x01CA, 0x01CC, "NJ"},  // Ǌ .. ǌ
    {0x01CD, 0x01CE, "A"},  // Ǎ .. ǎ
    {0x01CF, 0x01D0, "I"},  // Ǐ .. ǐ
    {0x01D1, 0x01D2, "O"},  // Ǒ .. ǒ
    {0x01D3, 0x01DC, "U"},  // Ǔ .. ǜ
    {0x01DE, 0x01E1, "A"},  // Ǟ .. ǡ
    {0x01E2, 0x01E3, "AE"},  // Ǣ .. ǣ
    {0x01E4, 0x01E7, "G"},  // Ǥ .. ǧ
    {0x01E8, 0x01E9, "K"},  // Ǩ .. ǩ
    {0x01EA, 0x01ED, "O"},  // Ǫ .. ǭ
    {0x01F0, 0x01F0, "J"},  // ǰ
    {0x01F1, 0x01F3, "DZ"},  // Ǳ .. ǳ
    {0x01F4, 0x01F5, "G"},  // Ǵ .. ǵ
    {0x01F8, 0x01F9, "N"},  // Ǹ .. ǹ
    {0x01FA, 0x01FB, "A"},  // Ǻ .. ǻ
    {0x01FC, 0x01FD, "AE"},  // Ǽ .. ǽ
    {0x01FE, 0x01FF, "O"},  // Ǿ .. ǿ
    {0x0200, 0x0203, "A"},  // Ȁ .. ȃ
    {0x0204, 0x0207, "E"},  // Ȅ .. ȇ
    {0x0208, 0x020B, "I"},  // Ȉ .. ȋ
    {0x020C, 0x020F, "O"},  // Ȍ .. ȏ
    {0x0210, 0x0213, "R"},  // Ȑ .. ȓ
    {0x0214, 0x0217, "U"},  // Ȕ .. ȗ
    {0x0218, 0x0219, "S"},  // Ș .. ș
    {0x021A, 0x021B, "T"},  // Ț .. ț
    {0x021E, 0x021F, "H"},  // Ȟ .. ȟ
    {0x0220, 0x0220, "N"},  // Ƞ
    {0x0221, 0x0221, "D"},  // ȡ
    {0x0224, 0x0225, "Z"},  // Ȥ .. ȥ
    {0x0226, 0x0227, "A"},  // Ȧ .. ȧ
    {0x0228, 0x0229, "E"},  // Ȩ .. ȩ
    {0x022A, 0x0231, "O"},  // Ȫ .. ȱ
    {0x0232, 0x0233, "Y"},  // Ȳ .. ȳ
    {0x0234, 0x0234, "L"},  // ȴ
    {0x0235, 0x0235, "N"},  // ȵ
    {0x0236, 0x0236, "T"},  // ȶ
    {0x0237, 0x0237, "J"},  // ȷ
    {0x023A, 0x023A, "A"},  // Ⱥ
    {0x023B, 0x023C, "C"},  // Ȼ .. ȼ
    {0x023D, 0x023D, "L"},  // Ƚ
    {0x023E, 0x023E, "T"},  // Ⱦ
    {0x023F, 0x023F, "S"},  // ȿ
    {0x0240, 0x0240, "Z"},  // ɀ
    {0x0243, 0x0243, "B"},  // Ƀ
    {0x0244, 0x0244, "U"},  // Ʉ
    {0x0246, 0x0247, "E"},  // Ɇ .. ɇ
    {0x0248, 0x0249, "J"},  // Ɉ .. ɉ
    {0x024B, 0x024B, "Q"},  // ɋ
    {0x024C, 0x024D, "R"},  // Ɍ .. ɍ
    {0x024E, 0x024F, "Y"},  // Ɏ .. ɏ
    {0x02B9, 0x02B9, "'"},  // ʹ
    {0x02BB, 0x02BC, "'"},  // ʻ .. ʼ
    {0x0300, 0x036F, ""},  // combining grave accent .. combining latin small letter x
    {0x1AB0, 0x1AFF, ""},  // combining doubled circumflex accent .. ᫿
    {0x1DC0, 0x1DFF, ""},  // combining dotted grave accent .. combining right arrowhead and down arrowhead below
    {0x1E00, 0x1E01, "A"},  // Ḁ .. ḁ
    {0x1E02, 0x1E07, "B"},  // Ḃ .. ḇ
    {0x1E08, 0x1E09, "C"},  // Ḉ .. ḉ
    {0x1E0A, 0x1E13, "D"},  // Ḋ .. ḓ
    {0x1E14, 0x1E1D, "E"},  // Ḕ .. ḝ
    {0x1E1E, 0x1E1F, "F"},  // Ḟ .. ḟ
    {0x1E20, 0x1E21, "G"},  // Ḡ .. ḡ
    {0x1E22, 0x1E2B, "H"},  // Ḣ .. ḫ
    {0x1E2C, 0x1E2F, "I"},  // Ḭ .. ḯ
    {0x1E30, 0x1E35, "K"},  // Ḱ .. ḵ
    {0x1E36, 0x1E3D, "L"},  // Ḷ .. ḽ
    {0x1E3E, 0x1E43, "M"},  // Ḿ .. ṃ
    {0x1E44, 0x1E4B, "N"},  // Ṅ .. ṋ
    {0x1E4C, 0x1E53, "O"},  // Ṍ .. ṓ
    {0x1E54, 0x1E57, "P"},  // Ṕ .. ṗ
    {0x1E58, 0x1E5F, "R"},  // Ṙ .. ṟ
    {0x1E60, 0x1E69, "S"},  // Ṡ .. ṩ
    {0x1E6A, 0x1E71, "T"},  // Ṫ .. ṱ
    {0x1E72, 0x1E7B, "U"},  // Ṳ .. ṻ
    {0x1E7C, 0x1E7F, "V"},  // Ṽ .. ṿ
    {0x1E80, 0x1E89, "W"},  // Ẁ .. ẉ
    {0x1E8A, 0x1E8D, "X"},  // Ẋ .. ẍ
    {0x1E8E, 0x1E8F, "Y"},  // Ẏ .. ẏ
    {0x1E90, 0x1E95, "Z"},  // Ẑ .. ẕ
    {0x1E96, 0x1E96, "H"},  // ẖ
    {0x1E97, 0x1E97, "T"},  // ẗ
    {0x1E98, 0x1E98, "W"},  // ẘ
    {0x1E99, 0x1E99, "Y"},  // ẙ
    {0x1E9A, 0x1E9A, "A"},  // ẚ
    {0x1E9B, 0x1E9D, "S"},  // ẛ .. ẝ
    {0x1E9E, 0x1E9E, "SS"},  // ẞ
    {0x1EA0, 0x1EB7, "A"},  // Ạ .. ặ
    {0x1EB8, 0x1EC7, "E"},  // Ẹ .. ệ
    {0x1EC8, 0x1ECB, "I"},  // Ỉ .. ị
    {0x1ECC, 0x1EE3, "O"},  // Ọ .. ợ
    {0x1EE4, 0x1EF1, "U"},  // Ụ .. ự
    {0x1EF2, 0x1EF9, "Y"},  // Ỳ .. ỹ
    {0x1EFA, 0x1EFB, "LL"},  // Ỻ .. ỻ
    {0x1EFC, 0x1EFD, "V"},  // Ỽ .. ỽ
    {0x1EFE, 0x1EFF, "Y"},  // Ỿ .. ỿ
    {0x2000, 0x200A, " "},  // en quad .. hair space
    {0x200B, 0x200D, ""},  // zero width space .. zero width joiner
    {0x2010, 0x2015, "-"},  // ‐ .. ―
    {0x2018, 0x201B, "'"},  // ‘ .. ‛
    {0x201C, 0x201F, "\""},  // “ .. ‟
    {0x2024, 0x2024, "."},  // ․
    {0x2026, 0x2026, "..."},  // …
    {0x202F, 0x202F, " "},  // narrow no-break space
    {0x2032, 0x2032, "'"},  // ′
    {0x2033, 0x2033, "\""},  // ″
    {0x2039, 0x203A, "'"},  // ‹ .. ›
    {0x2044, 0x2044, "/"},  // ⁄
    {0x205F, 0x205F, " "},  // medium mathematical space
    {0x2060, 0x2060, ""},  // word joiner
    {0x20D0, 0x20FF, ""},  // combining left harpoon above .. ⃿
    {0x2212, 0x2212, "-"},  // −
    {0x2215, 0x2215, "/"},  // ∕
    {0x3000, 0x3000, " "},  // ideographic space
    {0xFB00, 0xFB00, "FF"},  // ﬀ
    {0xFB01, 0xFB01, "FI"},  // ﬁ
    {0xFB02, 0xFB02, "FL"},  // ﬂ
    {0xFB03, 0xFB03, "FFI"},  // ﬃ
    {0xFB04, 0xFB04, "FFL"},  // ﬄ
    {0xFB05, 0xFB06, "ST"},  // ﬅ .. ﬆ
    {0xFE00, 0xFE0F, ""},  // variation selector-1 .. variation selector-16
    {0xFE20, 0xFE2F, ""},  // combining ligature left half .. combining cyrillic titlo right half
    {0xFEFF, 0xFEFF, ""},  // zero width no-break space
    {0xE0100, 0xE01EF, ""},  // variation selector-17 .. variation selector-256
};
// clang-format on

constexpr bool runsAreOrdered() {
    for (std::size_t i = 0; i < std::size(kFolds); ++i) {
        if (kFolds[i].first > kFolds[i].last) return false;
        if (i > 0 && kFolds[i - 1].last >= kFolds[i].first) return false;
        if (kFolds[i].first < 0x80) {
            // Only the whitespace controls are folded among the ASCII code points.
            if (kFolds[i].last >= 0x20) return false;
        }
        for (char ch : kFolds[i].text)
            if (ch < 0x20 || ch > 0x7E || (ch >= 'a' && ch <= 'z')) return false;
    }
    return true;
}
static_assert(runsAreOrdered());

// The printable ASCII characters, for the full-width forms U+FF01..U+FF5E.
constexpr std::string_view kPrintable =
    "!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`ABCDEFGHIJKLMNOPQRSTUVWXYZ{|}~";
static_assert(kPrintable.size() == 0xFF5E - 0xFF01 + 1);

}  // namespace

std::optional<std::string_view> foldToAscii(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) return kPrintable.substr(c - 0xFF01, 1);
    const auto* end = std::end(kFolds);
    const auto* run = std::upper_bound(std::begin(kFolds), end, c,
                                       [](char32_t v, const FoldRun& r) { return v < r.first; });
    if (run == std::begin(kFolds)) return std::nullopt;
    --run;
    if (c > run->last) return std::nullopt;
    return run->text;
}

}  // namespace korvel
