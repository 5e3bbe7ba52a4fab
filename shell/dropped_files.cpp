/*
 * Decides which dropped or opened files the page gets, holds those until they are collected, and
 * writes the script calls that tell the page's bridge about them. One size and type test serves
 * both the store and the scripts, so a file listed with a token is also one the store accepts.
 * Files have to be added before their script runs, because the bridge asks for them by the tokens
 * in it. Collecting a file, by request path or by token, removes it from the store.
 */
#include "dropped_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace korvel::shell {

namespace {

// Only `text` is lowercased, and only A to Z, so `suffix` has to be given in lower case: "A.SVG"
// matches ".svg", but nothing matches ".SVG".
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = text[text.size() - suffix.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != suffix[i]) return false;
    }
    return true;
}

bool anySuffix(std::string_view name, std::initializer_list<std::string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [&](std::string_view s) { return endsWithNoCase(name, s); });
}

bool isDrawing(const DroppedFile& f) {
    // The prefix test also accepts longer types that begin with image/svg+xml, as compressed SVG
    // may carry.
    return f.mimeType.starts_with("image/svg+xml") || f.mimeType == "application/json" ||
           anySuffix(f.name, {".svg", ".svgz", ".krvb", ".json"});
}

bool isImage(const DroppedFile& f) {
    // SVG types are excluded here so that the type alone does not give a drawing the larger image
    // limit.
    return (f.mimeType.starts_with("image/") && !f.mimeType.starts_with("image/svg+xml")) ||
           anySuffix(f.name, {".png", ".jpg", ".jpeg", ".gif", ".webp", ".bmp", ".avif"});
}

}  // namespace

// Limits are inclusive and belong to the kind: at 300 MiB a .png passes under 512 MiB, while an
// .svg typed image/svg+xml fails the 256 MiB one.
bool pageTakes(const DroppedFile& file) {
    return (isDrawing(file) && file.size <= kPageDrawingBytes) ||
           (isImage(file) && file.size <= kPageImageBytes);
}

void DroppedFiles::add(DroppedFile file) {
    if (pageTakes(file)) files_.push_back(std::move(file));
}

std::optional<DroppedFile> DroppedFiles::take(std::string_view requestPath) {
    if (!requestPath.starts_with(kDroppedPrefix)) return std::nullopt;
    // Everything after the prefix counts as the token, so a query left on the path would prevent a
    // match.
    const std::string_view token = requestPath.substr(kDroppedPrefix.size());
    if (token.empty()) return std::nullopt;
    const auto it =
        std::find_if(files_.begin(), files_.end(), [&](const DroppedFile& f) { return f.token == token; });
    if (it == files_.end()) return std::nullopt;
    // Moved out first, since erasing destroys the element.
    DroppedFile out = std::move(*it);
    files_.erase(it);
    return out;
}

std::vector<DroppedFile> DroppedFiles::takeAll(const std::vector<std::string>& tokens) {
    std::vector<DroppedFile> out;
    for (const std::string& token : tokens) {
        if (token.empty()) continue;
        std::string path(kDroppedPrefix);
        path += token;
        // Unknown, repeated or already served tokens yield nothing and are passed over, so the
        // result can be shorter than `tokens`.
        if (std::optional<DroppedFile> file = take(path)) out.push_back(std::move(*file));
    }
    return out;
}

std::string scriptString(std::string_view utf8) {
    std::string out = "\"";
    for (size_t i = 0; i < utf8.size(); ++i) {
        // Unsigned, because with a signed char the UTF-8 bytes from 0x80 up would be negative and
        // pass for control characters below.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else if (c == 0xe2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(utf8[i + 2]) == 0xa8 ||
                    static_cast<unsigned char>(utf8[i + 2]) == 0xa9)) {
            // U+2028 and U+2029 end a line inside older script parsers' string literals.
            out += static_cast<unsigned char>(utf8[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";
            // Skips the two remaining bytes of the three-byte sequence; the loop's own step passes
            // the first.
            i += 2;
        } else if (c == '<') {
            out += "\\u003c";  // never closes an enclosing script element
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

namespace {

// The files as the bridge takes them, every text a safe literal: those the page takes with token, name and
// type, then the others with name, type and size.
std::string fileLists(const std::vector<DroppedFile>& files) {
    std::string taken = "[";
    std::string skipped = "[";
    for (const DroppedFile& f : files) {
        if (pageTakes(f)) {
            // A length above 1 means an entry already follows the opening bracket.
            if (taken.size() > 1) taken += ',';
            taken += "{token:" + scriptString(f.token) + ",name:" + scriptString(f.name) +
                     ",type:" + scriptString(f.mimeType) + "}";
        } else {
            if (skipped.size() > 1) skipped += ',';
            skipped += "{name:" + scriptString(f.name) + ",type:" + scriptString(f.mimeType) +
                       ",size:" + std::to_string(f.size) + "}";
        }
    }
    // Two arrays joined by a comma, which become the bridge's last two arguments; with no files
    // this is "[],[]".
    return taken + "]," + skipped + "]";
}

}  // namespace

std::string dropDeliveryScript(double x, double y, const std::vector<DroppedFile>& files) {
    auto number = [](double v) {
        char buf[32];
        // NaN and infinity would print as words that are not number literals, so they become 0.
        std::snprintf(buf, sizeof buf, "%.2f", std::isfinite(v) ? v : 0.0);
        return std::string(buf);
    };
    // The guard makes the script do nothing on a page without the bridge.
    return "window.korvelShell && window.korvelShell.deliverDrop(" + number(x) + "," + number(y) + "," +
           fileLists(files) + ");";
}

std::string openDeliveryScript(const std::vector<DroppedFile>& files) {
    return "window.korvelShell && window.korvelShell.openFiles(" + fileLists(files) + ");";
}

}  // namespace korvel::shell
