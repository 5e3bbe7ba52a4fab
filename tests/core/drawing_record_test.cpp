/*
 * Tests that a drawing survives encoding and decoding exactly, and how much of a damaged one is
 * still returned. sampleScene supplies the drawing for the round trip and for the stored bytes
 * that are then cut or altered. The results tell apart a record that cannot be read at all, a
 * record without a shape list, and a list from which single shapes were skipped.
 */
#include "core/drawing_record.h"

#include <gtest/gtest.h>

#include <limits>

namespace korvel {
namespace {

// Holds values that a careless encoding would change: 0.1 + 0.2 and 1.0 / 3 need all their digits,
// 1e21 and -2e-9 are far apart in size, the id needs escaping, and the gradient offsets lie
// outside 0 to 1. The second shape keeps its default style and has neither gradient nor variable
// width.
Scene sampleScene() {
    Scene scene = makeScene(1280.5, 820);
    scene.background = {250, 249.5, 0.1 + 0.2, 0.75};
    scene.palette.push_back({1, 2, 3, 0.5});
    scene.activeInk = 5;
    Shape a;
    a.id = "a\"b\\c\n";
    a.path.segments = {PathSegment::M({1.0 / 3, -2e-9}), PathSegment::L({1e21, 5}), PathSegment::Q({1, 2}, {3, 4}),
                       PathSegment::C({5, 6}, {7, 8}, {9, 10}), PathSegment::Z()};
    a.style.mode = ShapeMode::Fill;
    a.style.fillRule = FillRule::EvenOdd;
    a.style.join = LineJoin::Miter;
    a.style.cap = LineCap::Square;
    a.style.lineWidth = 0.125;
    a.variableWidth = VariableWidth{{{1, 2}, {3, 4}}, {5.5, 6.25}};
    a.gradient = GradientSpec{{0, 0}, {10, 10}, {{-0.2, BLACK}, {1.3, WHITE}}};
    a.meta = {"speed", 3, 1'765'000'000'123.5};
    Shape b;
    b.id = "b";
    b.path.segments = {PathSegment::M({0, 0}), PathSegment::L({0, 0})};
    b.meta = {"shapes", 4, 1};
    scene.shapes = {a, b};
    return scene;
}

TEST(DrawingRecord, RoundTripsEveryFieldExactly) {
    const Scene scene = sampleScene();
    // The comparisons below are exact, without a tolerance, so a rounded last digit fails.
    DecodedDrawing d = decodeDrawing(encodeDrawing(scene));
    ASSERT_TRUE(d.complete());
    const DrawingRecord& r = *d.record;
    EXPECT_EQ(r.width, 1280.5);
    EXPECT_EQ(r.height, 820);
    EXPECT_EQ(r.background, scene.background);
    EXPECT_EQ(r.palette, scene.palette);
    EXPECT_EQ(r.activeInk, 5);
    EXPECT_EQ(r.shapes, scene.shapes);
}

// Plain JSON text is accepted here as well as the stored form. In "unknown segment" shape x is
// skipped and y kept, hence one shape and one skipped; "no shapes" still gives a record, but with
// shapesListed false.
TEST(DrawingRecord, KeepsWhatCanBeReadOfADamagedRecord) {
    struct Case {
        const char* name;
        const char* json;
        bool record;
        bool listed;
        size_t shapes;
        size_t skipped;
    } cases[] = {
        {"not json", "{\"version\":1,", false, false, 0, 0},
        {"not an object", "[1,2,3]", false, false, 0, 0},
        {"a number", "42", false, false, 0, 0},
        {"no shapes", R"({"palette":[{"r":1,"g":2,"b":3,"a":1}],"activeInk":0})", true, false, 0, 0},
        {"shapes not a list", R"({"shapes":{"0":1}})", true, false, 0, 0},
        {"unknown segment", R"({"shapes":[{"id":"x","path":{"segments":[{"t":"X"}]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}},{"id":"y","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"mode":"fill","color":{"r":0,"g":0,"b":0,"a":1}}}]})",
         true, true, 1, 1},
        {"missing point", R"({"shapes":[{"id":"x","path":{"segments":[{"t":"L"}]},"style":{"color":{"r":0,"g":0,"b":0}}}]})",
         true, true, 0, 1},
        {"shape not an object", R"({"shapes":[null, 3]})", true, true, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedDrawing d = decodeDrawing(c.json);
        EXPECT_EQ(d.record.has_value(), c.record);
        EXPECT_EQ(d.shapesListed, c.listed);
        EXPECT_EQ(d.skippedShapes, c.skipped);
        EXPECT_FALSE(d.complete());
        if (d.record) {
            EXPECT_EQ(d.record->shapes.size(), c.shapes);
        }
    }
    // Index 3 is the "no shapes" case, so inserting a case before it would break this check.
    DecodedDrawing noShapes = decodeDrawing(cases[3].json);
    ASSERT_TRUE(noShapes.record->palette);
    EXPECT_EQ(noShapes.record->palette->at(0), (RGBA{1, 2, 3, 1}));
}

TEST(DrawingRecord, DamagedStoredFormKeepsTheReadableShapes) {
    Scene scene = sampleScene();
    const std::string bytes = encodeDrawing(scene);
    // Bytes 8 to 11 hold the count of 8-byte numbers, lowest byte first, and the numbers start at
    // byte 16. With a count of 2 the header text would begin at 16 + 2 * 8 = 32. The cast to
    // unsigned char keeps bytes above 127 from turning negative.
    size_t numbers = 0;
    for (int i = 0; i < 4; ++i) numbers += static_cast<size_t>(static_cast<unsigned char>(bytes[8 + i])) << (8 * i);
    const std::string header = bytes.substr(16 + numbers * 8);
    // The explicit string lengths are needed because the literals contain NUL bytes. In the first
    // case the header is whole but only two numbers precede it, so the record is read without
    // shapes. In the last the count claims 65535 numbers, far more than the bytes hold.
    struct Case {
        const char* name;
        std::string bytes;
        bool record;
        size_t shapes;
    } cases[] = {
        {"geometry cut short", std::string("KRVB\x01\0\0\0\x02\0\0\0\0\0\0\0", 16) + std::string(16, '\0') + header,
         true, 0},
        {"header cut short", bytes.substr(0, bytes.size() - 20), false, 0},
        {"unknown format", std::string("KRVB\x09\0\0\0", 8) + bytes.substr(8), false, 0},
        {"count beyond the end", bytes.substr(0, 8) + std::string("\xff\xff\0\0", 4) + bytes.substr(12), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DecodedDrawing d = decodeDrawing(c.bytes);
        EXPECT_FALSE(d.complete());
        ASSERT_EQ(d.record.has_value(), c.record);
        if (d.record) {
            EXPECT_EQ(d.record->shapes.size(), c.shapes);
        }
    }
}

TEST(DrawingRecord, NonFiniteNumbersStayValidJson) {
    Scene scene = makeScene(10, 10);
    Shape s;
    s.id = "n";
    // One coordinate is NaN and the other is finite; a single bad number is enough to drop the
    // shape.
    s.path.segments = {PathSegment::M({std::numeric_limits<double>::quiet_NaN(), 1})};
    scene.shapes = {s};
    DecodedDrawing d = decodeDrawing(encodeDrawing(scene));
    ASSERT_TRUE(d.record);
    EXPECT_TRUE(d.shapesListed);
    EXPECT_EQ(d.skippedShapes, 1u);  // the damaged coordinate makes that one shape unreadable, not the file
}

}  // namespace
}  // namespace korvel
