/*
 * Turns the name a page suggests into a free path in a folder. The name is cleaned first, then
 * tried as it stands and with rising numbers until the caller's exists check reports a gap. That
 * check is the only contact with the disk here; nothing is created or reserved, so a file can
 * still appear between the answer and its use.
 */
#include "download_path.h"

#include <stdexcept>

namespace korvel::shell {

namespace {

// File systems allow 255 bytes; leave room for " (9999)".
constexpr size_t kMaxNameBytes = 200;
constexpr int kMaxNumbered = 9999;

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The first `bytes` bytes of text, shortened further so no UTF-8 character is cut.
std::string_view utf8Prefix(std::string_view text, size_t bytes) {
    // Past this test text[bytes] exists: it is the first byte cut off, and while it continues a
    // character the cut moves back. "aé" has 3 bytes; cut at 2 it gives "a".
    if (text.size() <= bytes) return text;
    while (bytes > 0 && isContinuationByte(text[bytes])) --bytes;
    return text.substr(0, bytes);
}

// "name" and ".ext" of a file name; a name without a dot past its first character has no extension.
std::pair<std::string_view, std::string_view> splitExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

}  // namespace

std::string sanitizeFileName(std::string_view suggested) {
    std::string name;
    name.reserve(suggested.size());
    // "../../etc" becomes "._._etc" in this loop and "_._etc" once the leading dot is dropped
    // below.
    for (char c : suggested) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F) c = '_';
        if (c == '.' && !name.empty() && name.back() == '.') continue;
        name.push_back(c);
    }
    const size_t first = name.find_first_not_of(". ");
    if (first == std::string::npos) return "download";
    name.erase(0, first);
    // The first character is no space by now, so there is a last non-space to find.
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.size() > kMaxNameBytes) {
        auto [stem, ext] = splitExtension(name);
        // An extension over 100 bytes is given up, so the stem has at least 100 to use.
        if (ext.size() > kMaxNameBytes / 2) ext = {};
        name = std::string(utf8Prefix(stem, kMaxNameBytes - ext.size())) + std::string(ext);
    }
    return name;
}

std::filesystem::path downloadDestination(const std::filesystem::path& folder, std::string_view suggested,
                                          const std::function<bool(const std::filesystem::path&)>& exists) {
    const std::string name = sanitizeFileName(suggested);
    std::filesystem::path candidate = folder / name;
    if (!exists(candidate)) return candidate;
    const auto [stem, ext] = splitExtension(name);
    for (int n = 1; n <= kMaxNumbered; ++n) {
        // Only the last dot counts: "a.tar.gz" becomes "a.tar (1).gz".
        candidate = folder / (std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext));
        if (!exists(candidate)) return candidate;
    }
    throw std::runtime_error("no free file name for " + name + " in " + folder.string());
}

}  // namespace korvel::shell
