/*
 * Tests the way a drawing takes out of the program and back: a scene is encoded as a record,
 * wrapped as base64 in an SVG's metadata or kept as stored bytes or plain JSON, and then read
 * again by readDrawingFile. Intact files must give back the scene to the bit. Damaged ones must
 * give what is still readable and admit the loss, and the rest must get the right kind and
 * message. The helpers at the top build the scenes and compare them; the later tests edit the
 * bytes of a good file and read the result, so their offsets depend on how the writer lays out the
 * element.
 */
#include "storage/drawing_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "export/svg_export.h"
#include "storage/kept_copies.h"
#include "storage/record_checks.h"
#include "storage/svg_record_text.h"
#include "support/fakes.h"
#include "support/first_form.h"
#include "support/random_scene.h"
#include "util/base64.h"
#include "util/crc32.h"

namespace korvel {
namespace {

using Kind = DrawingFile::Kind;

// Joins the pieces the writer hands to its sink. Each is appended before the sink returns, so no
// view of a piece is kept past its call.
std::string recordElement(const Scene& scene) {
    std::string out;
    writeSvgRecord(scene, [&out](std::string_view piece) { out += piece; });
    return out;
}

// The same numbers, to the bit (0 and -0, every NaN payload a record could hold).
bool sameBits(const void* a, const void* b, std::size_t bytes) {
    // The length is tested first because an empty vector or span may give a null pointer, which
    // memcmp must not be passed even for zero bytes.
    return bytes == 0 || std::memcmp(a, b, bytes) == 0;
}

// Compares elements as raw bytes, so T must be a plain type without padding or pointers; here it
// is used for points and widths.
template <class T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && sameBits(a.data(), b.data(), a.size() * sizeof(T));
}

// Points, spines and widths are compared by their bytes first, because == on doubles takes 0 and
// -0 for the same number. The plain comparison at the end then covers the remaining fields.
void expectSameBits(const Shape& a, const Shape& b) {
    const std::span<const Point> pa = a.path.segments.points(), pb = b.path.segments.points();
    EXPECT_TRUE(pa.size() == pb.size() && sameBits(pa.data(), pb.data(), pa.size() * sizeof(Point))) << a.id;
    EXPECT_EQ(a.variableWidth.has_value(), b.variableWidth.has_value());
    // A spine on one side only has already been reported by the line above; reading the missing
    // one would be undefined, so the bits are compared only when both exist.
    if (a.variableWidth && b.variableWidth) {
        EXPECT_TRUE(sameBits(a.variableWidth->spine, b.variableWidth->spine));
        EXPECT_TRUE(sameBits(a.variableWidth->width, b.variableWidth->width));
    }
    EXPECT_EQ(a, b);
}

// What a file read as a drawing must hold of the scene it was made from: every field the record keeps.
void expectTheScene(const DrawingFile& file, const Scene& scene) {
    // An ASSERT here leaves only this helper, not the test that called it. It still has to come
    // first, as the lines below read through the optional record.
    ASSERT_EQ(file.kind, Kind::Drawing) << file.message;
    ASSERT_TRUE(file.decoded.complete());
    const DrawingRecord& r = *file.decoded.record;
    EXPECT_EQ(r.width, scene.width);
    EXPECT_EQ(r.height, scene.height);
    EXPECT_EQ(r.background, scene.background);
    EXPECT_EQ(r.palette, scene.palette);
    EXPECT_EQ(r.activeInk, scene.activeInk);
    // The sizes must agree before the loop, which uses one index for both lists.
    ASSERT_EQ(r.shapes.size(), scene.shapes.size());
    for (std::size_t i = 0; i < r.shapes.size(); ++i) expectSameBits(r.shapes[i], scene.shapes[i]);
}

// One shape with known values, small enough to be written out by hand: the plain JSON in
// KeptAsideCopiesOpenAsDrawings spells out this same scene, so a change here has to be made there
// too.
Scene smallScene() {
    Scene scene = makeScene(640, 480);
    scene.palette = {BLACK, {200, 40, 40, 0.5}};
    scene.activeInk = 1;
    Shape s;
    s.id = "a";
    // The -0.0 is there for the bit comparison: a writer or reader that dropped the sign would
    // pass a test with == but fail expectSameBits.
    s.path.segments = {PathSegment::M({1, 2}), PathSegment::L({3.25, -0.0}), PathSegment::Z()};
    s.meta = {"speed", 0, 1'765'000'000'000};
    scene.shapes = {s};
    return scene;
}

// The element holds the record's stored form, whole, in lines of 76 characters, with its length and
// checksum; a large one reaches the sink in pieces that each end at the end of a line.
TEST(DrawingFile, TheRecordIsWrittenAsBase64LinesWithItsLengthAndChecksum) {
    const Scene scene = smallScene();
    const std::string record = encodeDrawing(scene);
    const std::string element = recordElement(scene);
    // The opening tag is built from the record's own size and checksum, taken before base64. The
    // checksum is padded to eight hex digits, so its attribute has a fixed width.
    const std::string open = fmt::format(
        "<metadata><korvel:drawing xmlns:korvel=\"https://korvel.app/ns/drawing\" format=\"1\" bytes=\"{}\" "
        "crc32=\"{:08x}\">",
        record.size(), crc32(record));
    ASSERT_TRUE(element.starts_with(open + "\n")) << element;
    ASSERT_TRUE(element.ends_with("\n</korvel:drawing></metadata>")) << element;
    // The 29 is the length of the closing text checked above: a newline, 17 characters of
    // </korvel:drawing> and 11 of </metadata>. The 1 is the newline after the opening tag.
    const std::string body = element.substr(open.size() + 1, element.size() - open.size() - 29 - 1);
    std::string joined;
    std::size_t lines = 0;
    // The last line has no newline after it, so find gives npos and min turns that into the body's
    // end. Then at becomes one more than the size and the loop stops, with that line counted.
    for (std::size_t at = 0; at <= body.size(); ++lines) {
        const std::size_t end = std::min(body.find('\n', at), body.size());
        const std::string line = body.substr(at, end - at);
        if (end < body.size()) {
            EXPECT_EQ(line.size(), 76u) << "line " << lines;
        } else {
            EXPECT_LE(line.size(), 76u);
        }
        joined += line;
        at = end + 1;
    }
    // A full line of 76 characters carries 57 bytes, as base64 writes 3 bytes in 4 characters.
    // Adding 56 rounds up: 57 bytes give 113 / 57 = 1 line, 58 give 114 / 57 = 2.
    EXPECT_EQ(lines, (record.size() + 56) / 57);
    EXPECT_EQ(joined, encodeBase64(record));

    testing::RandomScene random(5);
    const Scene large = random.scene(3000);
    std::vector<std::string> pieces;
    writeSvgRecord(large, [&pieces](std::string_view piece) { pieces.emplace_back(piece); });
    // With fewer than three pieces the loop below would hardly test the joins, so the scene must
    // be large enough to be split.
    ASSERT_GT(pieces.size(), 2u);
    std::string whole;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_LE(pieces[i].size(), SVG_RECORD_PIECE + 256);
        if (i > 0) {
            // The newline opens the next piece instead of closing the one before, so each later
            // piece starting with one shows that the split fell between lines.
            EXPECT_EQ(pieces[i].front(), '\n') << "piece " << i;
        }
        whole += pieces[i];
    }
    EXPECT_EQ(whole, recordElement(large));
}

// Any drawing, exported, opens again as the same drawing: every field, every number to the bit.
TEST(DrawingFile, AnExportedDrawingOpensAsTheSameDrawing) {
    // Zero shapes is included because a scene without any must still open as a whole drawing.
    const std::size_t sizes[] = {0, 1, 2, 7, 60, 400, 3000};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        SCOPED_TRACE(::testing::Message() << sizes[i] << " shapes");
        testing::RandomScene random(100 + i);
        const Scene scene = random.scene(sizes[i]);
        const std::string svg = exportSvg(scene);
        expectTheScene(readDrawingFile("korvel-20260314-090503.svg", svg), scene);
        // By its content alone, under any name; and with its line ends changed on the way.
        expectTheScene(readDrawingFile("drawing", svg), scene);
        if (sizes[i] <= 60) {
            std::string crlf;
            // Line ends inside the base64 change too, so the reader has to pass over the added
            // carriage returns. The length and checksum still have to match for the drawing to
            // count as complete.
            for (char c : svg) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            expectTheScene(readDrawingFile("drawing.svg", crlf), scene);
        }
    }
}

// A file whose record is damaged on the way never opens as whole: what can be read is, what was lost is
// told, and nothing is read outside the file.
TEST(DrawingFile, DamagedRecordsOpenWithWhatCanBeReadAndTellTheLoss) {
    testing::RandomScene random(77);
    const Scene scene = random.scene(40);
    const std::string svg = exportSvg(scene);
    const std::optional<SvgRecordElement> found = findSvgRecord(svg);
    ASSERT_TRUE(found);
    // The content is a view into svg, so subtracting the pointers gives its offset there. The
    // cases below damage copies, which leaves this offset and the length valid for all of them.
    const std::size_t from = static_cast<std::size_t>(found->content.data() - svg.data());
    const std::size_t length = found->content.size();
    const std::string record = encodeDrawing(scene);

    // The file cut inside the record's JSON, which comes last: the whole shapes before the cut are kept.
    const std::size_t geometry = record.find("{\"version\"");
    // The JSON follows the numbers, so the midpoint between its start and the record's end lies
    // inside it. Dividing that byte offset by 57 gives the base64 line that carries it.
    const std::size_t jsonLine = (geometry + record.size()) / 2 / 57;  // a line in the middle of the JSON
    const std::size_t cutAt = from + 1 + jsonLine * 77 + 40;
    ASSERT_LT(cutAt, from + length);
    const DrawingFile cut = readDrawingFile("a.svg", std::string_view(svg).substr(0, cutAt));
    ASSERT_EQ(cut.kind, Kind::Drawing);
    EXPECT_FALSE(cut.decoded.complete());
    ASSERT_LT(cut.decoded.record->shapes.size(), scene.shapes.size());
    // The record counts its shapes: the loss is told exactly.
    EXPECT_EQ(cut.decoded.record->shapes.size() + cut.decoded.skippedShapes, scene.shapes.size());
    // What survives must be the first shapes in their old order, each equal to the original and
    // not merely similar.
    for (std::size_t i = 0; i < cut.decoded.record->shapes.size(); ++i)
        EXPECT_EQ(cut.decoded.record->shapes[i], scene.shapes[i]);

    // Edits the first match in a copy. A lambda that returns a value cannot use ASSERT, so text
    // that is not found is reported by EXPECT and the copy comes back unchanged.
    auto replaced = [&svg](std::string_view what, std::string_view with) {
        std::string out = svg;
        const std::size_t at = out.find(what);
        EXPECT_NE(at, std::string::npos) << what;
        return at == std::string::npos ? out : out.replace(at, what.size(), with);
    };
    const std::string bytesAttr = fmt::format("bytes=\"{}\"", record.size());
    const std::string crcAttr = fmt::format("crc32=\"{:08x}\"", crc32(record));
    std::string oneFlipped = svg;
    // One letter replaces another, so the text keeps its length and its alphabet; the checksum is
    // what gives the change away.
    oneFlipped[from + length - 100] = oneFlipped[from + length - 100] == 'A' ? 'B' : 'A';
    std::string oneGone = svg;
    // Here the text gets shorter by one, which shifts the groups of four after it unless the
    // reader finds its place again at a line end.
    oneGone.erase(from + length / 2, 1);
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"a character changed within the alphabet", oneFlipped},
        {"a character lost", oneGone},
        {"a character outside the alphabet", replaced(svg.substr(from + 10, 1), "*")},
        {"the end tag missing", replaced("</korvel:drawing>", "")},
        {"the base64 cut short before its end tag", svg.substr(0, cutAt) + svg.substr(from + length)},
        {"a length one too many", replaced(bytesAttr, fmt::format("bytes=\"{}\"", record.size() + 1))},
        {"a length one too few", replaced(bytesAttr, fmt::format("bytes=\"{}\"", record.size() - 1))},
        {"a length that is no number", replaced(bytesAttr, "bytes=\"many\"")},
        {"no length", replaced(bytesAttr, "")},
        {"a wrong checksum", replaced(crcAttr, "crc32=\"00000000\"")},
        {"no checksum", replaced(crcAttr, "")},
        {"no format", replaced(" format=\"1\"", "")},
    };
    // Some cases spoil only an attribute or the end tag and leave the record's text as it was.
    // They must still open, but never as complete, because the element no longer vouches for what
    // it holds.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawingFile file = readDrawingFile("a.svg", c.file);
        ASSERT_EQ(file.kind, Kind::Drawing) << file.message;
        EXPECT_FALSE(file.decoded.complete());
        EXPECT_TRUE(file.decoded.altered);
    }

    // A character lost inside the numbers costs its line of them alone, not every byte after it.
    const DrawingFile realigned = readDrawingFile("a.svg", oneGone);
    ASSERT_TRUE(realigned.decoded.record);
    // The loss may reach at most two shapes: of 40, at least 38 must be read.
    EXPECT_GE(realigned.decoded.record->shapes.size() + 2, scene.shapes.size());

    // Cut inside the numbers, before the JSON that tells what they are: nothing can be read.
    const DrawingFile numbersCut = readDrawingFile("a.svg", svg.substr(0, from + length / 4));
    EXPECT_EQ(numbersCut.kind, Kind::Unreadable);
    EXPECT_EQ(numbersCut.message, "a.svg is a Korvel drawing too damaged to open");

    // Bytes changed at random anywhere in the record, and the record cut anywhere: never whole, never a
    // read out of bounds (the sanitizers watch), and Unreadable only with the message that says so.
    std::mt19937_64 gen(9);
    // The engine's seed is fixed and its output is set by the standard, so every run makes the
    // same damage and the round number in a failure is enough to find it again.
    for (int round = 0; round < 300; ++round) {
        std::string damaged = svg;
        const int flips = 1 + static_cast<int>(gen() % 4);
        for (int k = 0; k < flips; ++k) {
            const std::size_t at = from + gen() % length;
            // The mask runs from 1 to 255 and is never 0, so each flip really changes the byte it
            // lands on.
            damaged[at] = static_cast<char>(damaged[at] ^ static_cast<char>(1 + gen() % 255));
        }
        // Every third round also cuts the file somewhere inside the content, so the end tag is
        // lost as well.
        if (round % 3 == 0) damaged.resize(from + gen() % length);
        const DrawingFile file = readDrawingFile("a.svg", damaged);
        if (file.kind == Kind::Drawing) {
            ASSERT_FALSE(file.decoded.complete()) << "round " << round;
        } else if (damaged == svg) {
            ADD_FAILURE() << "the flips undid each other";
        } else {
            ASSERT_EQ(file.kind, Kind::Unreadable) << "round " << round;
            ASSERT_EQ(file.message, "a.svg is a Korvel drawing too damaged to open");
        }
    }
}

// An SVG document with the element of a record whose version or format is later than this build's.
std::string withRecord(std::string_view record, int format = SVG_RECORD_FORMAT) {
    // Length and checksum are taken from the record passed in, so the element itself is consistent
    // even around an empty or senseless record. What the reader objects to is then the record or
    // the format number, not damage on the way. The base64 is written as one unbroken line.
    return fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\">\n<metadata><korvel:drawing "
        "xmlns:korvel=\"https://korvel.app/ns/drawing\" format=\"{}\" bytes=\"{}\" crc32=\"{:08x}\">\n{}\n"
        "</korvel:drawing></metadata>\n</svg>",
        format, record.size(), crc32(record), encodeBase64(record));
}

TEST(DrawingFile, TellsEachKindOfFile) {
    // A shape with few fields: its colour has no alpha and its style no width, join or cap. The
    // check after the loop relies on it being read all the same.
    const std::string shape =
        R"({"id":"g","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"color":{"r":0,"g":0,"b":0}}})";
    const std::string plain = R"({"version":1,"width":9,"shapes":[)" + shape + "]}";
    std::string laterFormat = encodeDrawing(smallScene());
    {
        // The value at bytes 8 to 11 is carried over, and the prelude is rebuilt around it with
        // format 3 by the library's own helper. The rest of the record stays as it was, so the
        // later format is the only difference.
        std::uint32_t numbers = 0;
        std::memcpy(&numbers, laterFormat.data() + 8, 4);
        const auto later = record_checks::checkedPrelude(3, numbers);
        laterFormat.replace(0, later.size(), later.data(), later.size());
    }
    const std::string exported = exportSvg(smallScene());
    // The case with its record stripped resumes 12 characters after the start of </metadata>: the
    // 11 of the tag and the one that follows it.
    const struct {
        const char* what;
        std::string name;
        std::string bytes;
        Kind kind;
        std::string message;
    } cases[] = {
        {"an SVG of another program", "leaf.svg",
         "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><metadata>"
         "<rdf:RDF/></metadata><path d=\"M4 20C4 10 10 4 20 4Z\"/></svg>",
         Kind::NotADrawing, ""},
        {"an SVG with a look-alike in a comment", "leaf.svg",
         "<svg><metadata><!-- <korvel:drawing xmlns:korvel=\"https://korvel.app/ns/drawing\">QUJD"
         "</korvel:drawing> --></metadata></svg>",
         Kind::NotADrawing, ""},
        {"an SVG by its content under another name", "leaf.txt", "<svg><path d=\"M0 0L1 1\"/></svg>",
         Kind::NotADrawing, ""},
        {"text named as an SVG", "leaf.SVG", "not markup", Kind::NotADrawing, ""},
        {"an SVG export with its record stripped", "k.svg",
         exported.substr(0, exported.find("<metadata>")) + exported.substr(exported.find("</metadata>") + 12),
         Kind::NotADrawing, ""},
        {"a record, named as an SVG", "k.svg", encodeDrawing(smallScene()), Kind::Drawing, ""},
        {"an export, named as JSON", "k.json", exported, Kind::Drawing, ""},
        {"plain JSON with a byte-order mark", "k.json", "\xEF\xBB\xBF\n" + plain, Kind::Drawing, ""},
        {"plain JSON of a record without a version", "k.json", R"({"shapes":[]})", Kind::Drawing, ""},
        {"an SVG holding a record of a later version", "k.svg", withRecord(R"({"version":2,"shapes":[]})"),
         Kind::Newer, "This drawing was made by a newer version of Korvel"},
        {"an SVG holding a record of a later embedding", "k.svg", withRecord(encodeDrawing(smallScene()), 2),
         Kind::Newer, "This drawing was made by a newer version of Korvel"},
        {"a stored record of a later format", "k.krvb", laterFormat, Kind::Newer,
         "This drawing was made by a newer version of Korvel"},
        {"plain JSON of a later version", "k.json", R"({"version":7,"shapes":[)" + shape + "]}", Kind::Newer,
         "This drawing was made by a newer version of Korvel"},
        {"an SVG whose record is gone", "k.svg", withRecord(""), Kind::Unreadable,
         "k.svg is a Korvel drawing too damaged to open"},
        {"an SVG whose record is noise", "k.svg", withRecord("\x01\x02 noise"), Kind::Unreadable,
         "k.svg is a Korvel drawing too damaged to open"},
        {"a stored record that is only its magic", "k.krvb", "KRVB", Kind::Unreadable,
         "k.krvb is a Korvel drawing too damaged to open"},
        {"JSON of something else", "notes.json", R"({"title":"notes"})", Kind::Unreadable,
         "notes.json is not a Korvel drawing"},
        {"JSON that is not an object", "list.json", "[1,2,3]", Kind::Unreadable,
         "list.json is not a Korvel drawing"},
        {"JSON damaged past reading", "k.json", "{x", Kind::Unreadable, "k.json is not a Korvel drawing"},
        {"a picture", "photo.png", "\x89PNG\r\n\x1a\n", Kind::Unreadable,
         "photo.png is not a Korvel drawing"},
        {"an empty file", "empty", "", Kind::Unreadable, "empty is not a Korvel drawing"},
        {"no name", "", "text", Kind::Unreadable, "This file is not a Korvel drawing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DrawingFile file = readDrawingFile(c.name, c.bytes);
        EXPECT_EQ(file.kind, c.kind);
        // The message is compared for every kind. Drawings and foreign SVGs carry none, and an
        // unreadable file is called by its name, or "This file" when it has none.
        EXPECT_EQ(file.message, c.message);
        if (file.kind == Kind::Drawing) {
            EXPECT_TRUE(file.decoded.record);
        }
    }
    const DrawingFile newer = readDrawingFile("k.json", R"({"version":7,"shapes":[)" + shape + "]}");
    ASSERT_TRUE(newer.decoded.record) << "what could be read of a newer drawing is kept";
    EXPECT_EQ(newer.decoded.record->shapes.size(), 1u);
}

TEST(DrawingFile, AFileOverTheLimitIsTooLargeWhateverItHolds) {
    std::string big(MAX_DRAWING_FILE_BYTES + 1, ' ');
    const std::string head = exportSvg(smallScene());
    // As many characters go in as come out, so the size stays one over the limit: a good export
    // followed by spaces.
    big.replace(0, head.size(), head);
    const DrawingFile over = readDrawingFile("huge.svg", big);
    EXPECT_EQ(over.kind, Kind::TooLarge);
    EXPECT_EQ(over.message, "huge.svg is too large to open");
    // One byte less and the same content opens, so the limit itself is still allowed and the size
    // alone made the difference above.
    EXPECT_EQ(readDrawingFile("huge.svg", std::string_view(big).substr(0, MAX_DRAWING_FILE_BYTES)).kind,
              Kind::Drawing);
}

// The copies of damaged drawings that Korvel hands out open again, in both forms they are kept in, with
// what could be read of them.
TEST(DrawingFile, KeptAsideCopiesOpenAsDrawings) {
    const Scene scene = smallScene();
    const std::string stored = encodeDrawing(scene);
    // Written by hand to match smallScene field by field. The "y":-0 must be read as negative
    // zero, since the points are compared by their bits.
    const std::string plain =
        R"({"version":1,"width":640,"height":480,"background":{"r":255,"g":255,"b":255,"a":1},)"
        R"("palette":[{"r":17,"g":17,"b":17,"a":1},{"r":200,"g":40,"b":40,"a":0.5}],"activeInk":1,)"
        R"("shapes":[{"id":"a","path":{"segments":[{"t":"M","p":{"x":1,"y":2}},{"t":"L","p":{"x":3.25,"y":-0}},)"
        R"({"t":"Z"}]},"style":{"mode":"stroke","color":{"r":17,"g":17,"b":17,"a":1},"lineWidth":2,)"
        R"("join":"round","cap":"round"},"meta":{"module":"speed","seq":0,"t":1765000000000}}]})";
    // The cuts count from the closing text }]}. Dropping 2 characters removes the list's and the
    // record's brackets and leaves the shape whole, so 1 is read; dropping 3 also takes the
    // shape's own brace, so 0 are. The plain JSON cut by 20 ends inside the shape's meta.
    const struct {
        const char* what;
        std::string bytes;
        const char* extension;
        bool whole;
        std::size_t shapes;  // read of a damaged one
    } cases[] = {
        {"the stored form", stored, ".krvb", true, 1},
        {"the stored form without its closing brackets", stored.substr(0, stored.size() - 2), ".krvb", false,
         1},
        {"the stored form cut inside its shape", stored.substr(0, stored.find("\"meta\"")), ".krvb", false,
         0},
        {"the stored form with its first byte damaged", "k" + stored.substr(1), ".krvb", false, 1},
        {"the first stored form", testing::inFirstForm(stored), ".krvb", true, 1},
        {"the first stored form without its closing brackets",
         testing::inFirstForm(stored).substr(0, testing::inFirstForm(stored).size() - 2), ".krvb", false, 1},
        {"the first stored form cut inside its shape",
         testing::inFirstForm(stored).substr(0, testing::inFirstForm(stored).size() - 3), ".krvb", false, 0},
        {"plain JSON", plain, ".json", true, 1},
        {"plain JSON without its closing brackets", plain.substr(0, plain.size() - 2), ".json", false, 1},
        {"plain JSON cut inside its shape", plain.substr(0, plain.size() - 20), ".json", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MemoryDatabase host;
        const std::string key = keptCopyKey(1700000000000);
        // The bytes go straight into the store under a key of the form kept copies use, so each
        // case controls exactly what is found there.
        host.stores["sessions"][key] = c.bytes;
        KorvelDb db(host);
        testing::MemoryFiles files;
        testing::ManualScheduler clock;
        KeptCopies copies(db, files, clock);
        copies.download(copies.copyAt(key), [](bool done) { ASSERT_TRUE(done); });
        // A callback that never ran would fail nothing by itself; this check catches that. It also
        // shows that the download ends without the manual clock being moved.
        ASSERT_EQ(files.saved.size(), 1u);
        // The extension has to follow the form of the bytes, even when their first byte is
        // damaged, and the name is then handed to the reader as a user's file would be.
        ASSERT_TRUE(files.saved[0].name.ends_with(c.extension)) << files.saved[0].name;
        const DrawingFile file = readDrawingFile(files.saved[0].name, files.saved[0].bytes);
        if (c.whole) {
            expectTheScene(file, scene);
            continue;
        }
        ASSERT_EQ(file.kind, Kind::Drawing);
        EXPECT_FALSE(file.decoded.complete());
        ASSERT_TRUE(file.decoded.record);
        // The expected list is the first c.shapes shapes of the scene, so 0 means an empty list
        // and not a missing record.
        EXPECT_EQ(file.decoded.record->shapes,
                  std::vector<Shape>(scene.shapes.begin(), scene.shapes.begin() + c.shapes));
        // The palette must survive even when the only shape is lost.
        EXPECT_EQ(file.decoded.record->palette, scene.palette);
    }
}

}  // namespace
}  // namespace korvel
