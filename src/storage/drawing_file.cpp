#include "storage/drawing_file.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "storage/svg_record_text.h"
#include "util/ascii_case.h"
#include "util/base64.h"
#include "util/crc32.h"
#include "util/text_buffer.h"

namespace korvel {

namespace {

// 57 bytes make a line of 76 characters, the length that mail and most tools that wrap base64 use.
constexpr std::size_t kLineBytes = 57;

// A whole number written in decimal (or, `hex`, in hexadecimal) digits alone; none otherwise.
std::optional<std::uint64_t> wholeNumber(std::optional<std::string_view> text, bool hex = false) {
    if (!text || text->empty() || text->size() > (hex ? 16 : 19)) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : *text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        n = n * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    return n;
}

std::string displayName(std::string_view fileName) {
    return fileName.empty() ? std::string("This file") : std::string(fileName);
}

DrawingFile failure(DrawingFile::Kind kind, std::string message) {
    DrawingFile out;
    out.kind = kind;
    out.message = std::move(message);
    return out;
}

std::string notADrawing(std::string_view fileName) {
    return displayName(fileName) + " is not a Korvel drawing";
}

std::string pastReading(std::string_view fileName) {
    return displayName(fileName) + " is a Korvel drawing too damaged to open";
}

std::string_view withoutBom(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
}

bool startsAsJsonObject(std::string_view text) {
    const std::size_t at = text.find_first_not_of(" \t\r\n");
    return at != std::string_view::npos && text[at] == '{';
}

// A record, read as the store reads one. `ours`: the file is known to hold Korvel's record (a stored
// form, or an SVG document's); otherwise a JSON object is taken for one only when it reads like one.
DrawingFile fromRecord(std::string_view fileName, std::string_view record, bool ours, bool altered) {
    DrawingFile out;
    out.decoded = decodeDrawing(record);
    out.decoded.altered = out.decoded.altered || altered;
    if (out.decoded.newer()) {
        out.kind = DrawingFile::Kind::Newer;
        out.message = NEWER_DRAWING_MESSAGE;
        return out;
    }
    const bool readsLikeOne = out.decoded.record && (out.decoded.shapesListed || out.decoded.version);
    if (!out.decoded.record || (!ours && !readsLikeOne))
        return failure(DrawingFile::Kind::Unreadable, ours ? pastReading(fileName) : notADrawing(fileName));
    out.kind = DrawingFile::Kind::Drawing;
    return out;
}

bool isBase64Space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// The record's base64 read a line at a time, each line's bytes put where its place among the lines puts
// them, for text whose lines are not all of one length: a character lost or added on the way then damages
// its line alone instead of shifting every byte after it. The length is the one most lines have (the
// writer's, or that of a tool that wrapped the text again). None when the lines are even.
std::optional<Base64Decoded> decodeByLines(std::string_view text) {
    constexpr std::size_t kLongest = 1024;
    std::vector<std::string_view> lines;
    std::vector<std::size_t> counts(kLongest + 1);
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        const auto spaces = static_cast<std::size_t>(std::count_if(line.begin(), line.end(), isBase64Space));
        if (spaces == line.size()) continue;  // a blank line holds nothing
        lines.push_back(line);
        ++counts[std::min(line.size() - spaces, kLongest)];
    }
    if (lines.size() < 3) return std::nullopt;
    const std::size_t width =
        static_cast<std::size_t>(std::max_element(counts.begin() + 1, counts.end() - 1) - counts.begin());
    if (width % 4 != 0 || counts[width] == lines.size() ||
        (counts[width] == lines.size() - 1 && lines.back().size() <= width)) {
        return std::nullopt;
    }
    Base64Decoded out;
    out.bytes.reserve(lines.size() * width / 4 * 3);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        Base64Decoded line = decodeBase64(lines[k]);
        const auto chars = static_cast<std::size_t>(
            lines[k].size() - std::count_if(lines[k].begin(), lines[k].end(), isBase64Space));
        const std::size_t whole = std::max<std::size_t>(1, (chars + width / 2) / width) * width;
        if (k + 1 < lines.size() && chars != whole) {
            line.bytes.resize(whole / 4 * 3);
            ++out.damage;
        } else {
            out.damage += line.damage;
        }
        out.bytes += line.bytes;
    }
    return out;
}

DrawingFile fromSvg(std::string_view fileName, std::string_view svg) {
    const std::optional<SvgRecordElement> element = findSvgRecord(svg);
    if (!element) return {};
    const std::optional<std::uint64_t> format = wholeNumber(element->format);
    if (format && *format > static_cast<std::uint64_t>(SVG_RECORD_FORMAT))
        return failure(DrawingFile::Kind::Newer, std::string(NEWER_DRAWING_MESSAGE));
    // Every check the writer made possible must hold; a missing one cannot vouch for the bytes either.
    const std::optional<std::uint64_t> length = wholeNumber(element->bytes);
    const std::optional<std::uint64_t> checksum = wholeNumber(element->crc32, true);
    const bool marked =
        element->closed && format == static_cast<std::uint64_t>(SVG_RECORD_FORMAT) && length && checksum;
    auto altered = [&](const Base64Decoded& record) {
        return !marked || record.damaged() || *length != record.bytes.size() ||
               *checksum != crc32(record.bytes);
    };
    const Base64Decoded record = decodeBase64(element->content);
    const bool damaged = altered(record);
    DrawingFile plain = fromRecord(fileName, record.bytes, true, damaged);
    if (!damaged || plain.kind == DrawingFile::Kind::Newer) return plain;
    const std::optional<Base64Decoded> byLines = decodeByLines(element->content);
    if (!byLines) return plain;
    DrawingFile aligned = fromRecord(fileName, byLines->bytes, true, altered(*byLines));
    auto shapes = [](const DrawingFile& f) {
        return f.decoded.record ? static_cast<std::ptrdiff_t>(f.decoded.record->shapes.size()) : -1;
    };
    return shapes(aligned) > shapes(plain) ? std::move(aligned) : std::move(plain);
}

}  // namespace

void writeSvgRecord(const Scene& scene, const std::function<void(std::string_view)>& sink) {
    const std::string record = encodeDrawing(scene);
    // Whole lines of about a piece's worth of text at a time.
    constexpr std::size_t kPieceBytes = SVG_RECORD_PIECE / 77 * kLineBytes;
    TextBuffer out;
    out.reserve(std::min(record.size(), kPieceBytes) / kLineBytes * 77 + 512);
    out.append(fmt::format(
        FMT_COMPILE(
            "<metadata><korvel:drawing xmlns:korvel=\"{}\" format=\"{}\" bytes=\"{}\" crc32=\"{:08x}\">"),
        KORVEL_DRAWING_NAMESPACE, SVG_RECORD_FORMAT, record.size(), crc32(record)));
    const std::string_view bytes(record);
    for (std::size_t at = 0; at < bytes.size(); at += kPieceBytes) {
        if (at > 0) {
            sink(out.view());
            out.truncate(0);
        }
        appendBase64Lines(out, bytes.substr(at, kPieceBytes), kLineBytes);
    }
    out.append("\n</korvel:drawing></metadata>");
    sink(out.view());
}

DrawingFile readDrawingFile(std::string_view fileName, std::string_view bytes) {
    if (bytes.size() > MAX_DRAWING_FILE_BYTES)
        return failure(DrawingFile::Kind::TooLarge, displayName(fileName) + " is too large to open");
    if (inStoredForm(bytes)) return fromRecord(fileName, bytes, true, false);
    if (startsAsSvg(bytes)) return fromSvg(fileName, bytes);
    const std::string_view text = withoutBom(bytes);
    if (startsAsJsonObject(text)) return fromRecord(fileName, text, false, false);
    if (endsWithIgnoringCase(fileName, ".svg")) return fromSvg(fileName, bytes);
    return failure(DrawingFile::Kind::Unreadable, notADrawing(fileName));
}

}  // namespace korvel
