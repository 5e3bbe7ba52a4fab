// Any bytes a user could open as a file, and any text in place of a record's base64 in an SVG document:
// the reader stays within them and never passes damage off as a whole drawing; and a record carried in
// an SVG document with its checks in order reads exactly as the record does on its own.
#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storage/drawing_file.h"
#include "util/base64.h"
#include "util/crc32.h"

namespace {

std::string inSvg(std::string_view content, std::string_view bytes, std::uint32_t checksum) {
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<metadata><korvel:drawing "
        "xmlns:korvel=\"https://korvel.app/ns/drawing\" format=\"1\" bytes=\"{}\" crc32=\"{:08x}\">\n{}\n"
        "</korvel:drawing></metadata>\n</svg>",
        bytes.size(), checksum, content);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readDrawingFile("drawing.svg", bytes);
    readDrawingFile("", bytes);

    // The bytes in place of the base64, under checks made for the one byte "x": whatever they decode to,
    // they never pass for a whole drawing.
    const std::string asText = inSvg(bytes, "x", crc32("x"));
    const DrawingFile file = readDrawingFile("drawing.svg", asText);
    if (file.kind == DrawingFile::Kind::Drawing && file.decoded.complete()) std::abort();

    // The bytes as a record, carried properly: the file reads as the record does.
    const std::string carried = inSvg(encodeBase64(bytes), bytes, crc32(bytes));
    const DrawingFile got = readDrawingFile("drawing.svg", carried);
    const DecodedDrawing direct = decodeDrawing(bytes);
    if (got.decoded.altered) std::abort();
    switch (got.kind) {
        case DrawingFile::Kind::Drawing:
            if (!direct.record || direct.newer() || got.decoded.complete() != direct.complete() ||
                got.decoded.skippedShapes != direct.skippedShapes || got.decoded.cut != direct.cut ||
                got.decoded.record->shapes != direct.record->shapes) {
                std::abort();
            }
            break;
        case DrawingFile::Kind::Newer:
            if (!direct.newer()) std::abort();
            break;
        case DrawingFile::Kind::Unreadable:
            if (direct.record || direct.newer()) std::abort();
            break;
        default:
            std::abort();
    }
    return 0;
}
