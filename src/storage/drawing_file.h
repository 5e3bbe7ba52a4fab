#pragma once
// A drawing as a file of its own: the SVG export carries the drawing's record in its metadata, so that
// the same file opens again in Korvel as the drawing it was, while every other program shows its picture.
// Reading a file the user opens tells that SVG from a plain one (imported as shapes), and also opens the
// copies of damaged drawings that Korvel hands out (the record in its stored form or as plain JSON).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/scene.h"
#include "storage/drawing_record.h"

namespace korvel {

// The format of the record's embedding in an SVG document: the stored form of the record (see
// encodeDrawing), in base64 lines of 76 characters.
inline constexpr int SVG_RECORD_FORMAT = 1;

// Writes one `<metadata>` element holding the scene's record:
//   <metadata><korvel:drawing xmlns:korvel="https://korvel.app/ns/drawing" format="1" bytes="N"
//   crc32="XXXXXXXX">, the record's base64 in lines, each after a line feed, then a line feed and
//   </korvel:drawing></metadata>
// N is the length of the record and XXXXXXXX its CRC-32 in hexadecimal, so that a reader can tell a
// record cut short or altered. `sink` receives the element in pieces of about SVG_RECORD_PIECE bytes, each
// ending at the end of a line, so that the base64 of a large record is never whole in memory.
inline constexpr std::size_t SVG_RECORD_PIECE = 1 << 20;
void writeSvgRecord(const Scene& scene, const std::function<void(std::string_view)>& sink);

struct DrawingFile {
    enum class Kind { Drawing, NotADrawing, Newer, TooLarge, Unreadable };
    Kind kind = Kind::NotADrawing;
    // Drawing: what could be read (decoded.complete() is false when anything was damaged or lost). Newer:
    // what this build could read of it, which may miss what the newer one stored.
    DecodedDrawing decoded;
    // Newer, TooLarge, Unreadable: the text the user is shown.
    std::string message;
};

// The largest file opened. The page's program runs in WebAssembly memory of at most 2 GiB, and opening a
// file holds at once the file, its record and the drawing made from it, with the parse of the record's
// header: about three times the file. An SVG export this size holds some five million points of pen
// strokes (a Speed stroke takes about 55 bytes a point, record included), far more than people draw.
inline constexpr std::size_t MAX_DRAWING_FILE_BYTES = std::size_t{256} << 20;

inline constexpr std::string_view NEWER_DRAWING_MESSAGE =
    "This drawing was made by a newer version of Korvel";

// Reads a file the user opens, by its content first and its name after:
// - an SVG document (its first element is `svg`, or, when its content tells nothing else, the name ends in
//   ".svg") with Korvel's record in its metadata: Drawing, with what could be read of the record (a
//   record cut short or altered on the way is read as a damaged stored record is); Unreadable when nothing
//   of it can be read;
// - an SVG document without it: NotADrawing, to be imported as shapes;
// - a record in the stored form, or as plain JSON text (the kept-aside copies of damaged drawings): Drawing;
// - a record written by a newer build: Newer; a file over MAX_DRAWING_FILE_BYTES: TooLarge, whatever it is;
// - anything else: Unreadable ("<name> is not a Korvel drawing").
DrawingFile readDrawingFile(std::string_view fileName, std::string_view bytes);

}  // namespace korvel
