#pragma once
// File-name and address checks that ignore the letter case of ASCII letters (".SVG", ".Png"), whatever the
// locale.

#include <algorithm>
#include <string_view>

namespace korvel {

inline char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` ends in `suffix`, ASCII letters compared without case.
inline bool endsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

// Whether `text` begins with `prefix`, ASCII letters compared without case.
inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return asciiLower(a) == asciiLower(b); });
}

}  // namespace korvel
