#include "storage/drawing_record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "storage/record_checks.h"
#include "support/first_form.h"
#include "support/mapped_record.h"
#include "support/random_scene.h"
#include "support/windowed_read.h"

namespace korvel {
namespace {

// The count of geometry numbers the prelude of a stored record announces.
size_t geometryCount(const std::string& bytes) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 8, 4);
    return n;
}

// The record of a scene as the first stored format (no checks) wrote it.
std::string firstForm(const Scene& scene, std::string_view saveId = {}) {
    return testing::inFirstForm(encodeDrawing(scene, saveId));
}

Scene sampleScene() {
    Scene scene = makeScene(1280.5, 820);
    scene.background = {250, 249.5, 0.1 + 0.2, 0.75};
    scene.palette.push_back({1, 2, 3, 0.5});
    scene.activeInk = 5;
    Shape a;
    a.id = "a\"b\\c\n";
    a.path.segments = {PathSegment::M({1.0 / 3, -2e-9}), PathSegment::L({1e21, 5}),
                       PathSegment::Q({1, 2}, {3, 4}), PathSegment::C({5, 6}, {7, 8}, {9, 10}),
                       PathSegment::Z()};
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

// The fields a stored drawing reads back as, all but the save's name.
void expectSameRecord(const DrawingRecord& x, const DrawingRecord& y) {
    EXPECT_EQ(x.width, y.width);
    EXPECT_EQ(x.height, y.height);
    EXPECT_EQ(x.background, y.background);
    EXPECT_EQ(x.palette, y.palette);
    EXPECT_EQ(x.activeInk, y.activeInk);
    EXPECT_EQ(x.shapes, y.shapes);
}

TEST(DrawingRecord, RoundTripsEveryFieldExactly) {
    const Scene scene = sampleScene();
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

TEST(DrawingRecord, KeepsWhatCanBeReadOfADamagedRecord) {
    struct Case {
        const char* name;
        const char* json;
        bool record;
        bool listed;
        size_t shapes;
        size_t skipped;
    } cases[] = {
        {"not json", "x{\"version\":1}", false, false, 0, 0},
        {"cut inside the first field", "{\"version\":", true, false, 0, 0},
        {"cut after a field", "{\"version\":1,", true, false, 0, 0},
        {"not an object", "[1,2,3]", false, false, 0, 0},
        {"a number", "42", false, false, 0, 0},
        {"no shapes", R"({"palette":[{"r":1,"g":2,"b":3,"a":1}],"activeInk":0})", true, false, 0, 0},
        {"shapes not a list", R"({"shapes":{"0":1}})", true, false, 0, 0},
        {"unknown segment",
         R"({"shapes":[{"id":"x","path":{"segments":[{"t":"X"}]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}},{"id":"y","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"mode":"fill","color":{"r":0,"g":0,"b":0,"a":1}}}]})",
         true, true, 1, 1},
        {"missing point",
         R"({"shapes":[{"id":"x","path":{"segments":[{"t":"L"}]},"style":{"color":{"r":0,"g":0,"b":0}}}]})",
         true, true, 0, 1},
        {"shape not an object", R"({"shapes":[null, 3]})", true, true, 0, 2},
        {"number just past the largest double",
         R"({"shapes":[{"id":"x","path":{"segments":[]},"style":{"color":{"r":1.7976931348623177e+308,"g":0,"b":0}}}]})",
         true, true, 0, 1},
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
    DecodedDrawing noShapes = decodeDrawing(cases[5].json);
    ASSERT_TRUE(noShapes.record->palette);
    EXPECT_EQ(noShapes.record->palette->at(0), (RGBA{1, 2, 3, 1}));
}

// Records of the first stored format, damaged.
TEST(DrawingRecord, DamagedStoredFormKeepsTheReadableShapes) {
    Scene scene = sampleScene();
    const std::string bytes = firstForm(scene);
    EXPECT_EQ(decodeDrawing(bytes).record->shapes, scene.shapes) << "the first format reads as ever";
    const std::string header = bytes.substr(16 + geometryCount(bytes) * 8);
    struct Case {
        const char* name;
        std::string bytes;
        bool record;
        size_t shapes;
    } cases[] = {
        {"geometry cut short",
         std::string("KRVB\x01\0\0\0\x02\0\0\0\0\0\0\0", 16) + std::string(16, '\0') + header, true, 0},
        {"header cut short: the whole shapes before the cut", bytes.substr(0, bytes.size() - 20), true, 1},
        {"unknown format", std::string("KRVB\x09\0\0\0", 8) + bytes.substr(8), false, 0},
        {"count beyond the end", bytes.substr(0, 8) + std::string("\xff\xff\0\0", 4) + bytes.substr(12),
         false, 0},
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
    s.path.segments = {PathSegment::M({std::numeric_limits<double>::quiet_NaN(), 1})};
    scene.shapes = {s};
    DecodedDrawing d = decodeDrawing(encodeDrawing(scene));
    ASSERT_TRUE(d.record);
    EXPECT_TRUE(d.shapesListed);
    EXPECT_EQ(d.skippedShapes, 1u);  // the damaged coordinate makes that one shape unreadable, not the file
}

// Every number of the header goes through the one writer of record numbers. Each finite one, -0, the
// largest and the smallest included, reads back as it was. One that is not finite is written as null and
// the record is still made, in one go or in slices alike; it reads back as any null there does: a shape
// holding it is counted unread and the others come back, a field of the drawing is absent, a time is left
// at its default.
TEST(DrawingRecord, EveryFiniteHeaderNumberReadsBackAndOneThatIsNotReadsAsNull) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        double v;
    } values[] = {
        {"NaN", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", inf},
        {"minus infinity", -inf},
        {"negative zero", -0.0},
        {"huge", -std::numeric_limits<double>::max()},
        {"tiny", std::numeric_limits<double>::denorm_min()},
    };
    const struct {
        const char* what;
        void (*set)(Scene&, double);
        double (*get)(const DrawingRecord&);
        // What a null there makes of the record read back otherwise.
        void (*asNull)(DrawingRecord&);
        std::size_t unread;  // shapes a null there leaves unread
    } places[] = {
        {"width", [](Scene& s, double v) { s.width = v; }, [](const DrawingRecord& r) { return *r.width; },
         [](DrawingRecord& r) { r.width.reset(); }, 0},
        {"background", [](Scene& s, double v) { s.background.g = v; },
         [](const DrawingRecord& r) { return r.background->g; },
         [](DrawingRecord& r) { r.background.reset(); }, 0},
        {"palette", [](Scene& s, double v) { s.palette[1].a = v; },
         [](const DrawingRecord& r) { return r.palette->at(1).a; },
         [](DrawingRecord& r) { r.palette.reset(); }, 0},
        {"line width", [](Scene& s, double v) { s.shapes[0].style.lineWidth = v; },
         [](const DrawingRecord& r) { return r.shapes[0].style.lineWidth; },
         [](DrawingRecord& r) { r.shapes.erase(r.shapes.begin()); }, 1},
        {"colour", [](Scene& s, double v) { s.shapes[1].style.color.r = v; },
         [](const DrawingRecord& r) { return r.shapes[1].style.color.r; },
         [](DrawingRecord& r) { r.shapes.erase(r.shapes.begin() + 1); }, 1},
        {"gradient", [](Scene& s, double v) { s.shapes[0].gradient->stops[1].offset = v; },
         [](const DrawingRecord& r) { return r.shapes[0].gradient->stops[1].offset; },
         [](DrawingRecord& r) { r.shapes.erase(r.shapes.begin()); }, 1},
        {"time", [](Scene& s, double v) { s.shapes[1].meta.t = v; },
         [](const DrawingRecord& r) { return r.shapes[1].meta.t; },
         [](DrawingRecord& r) { r.shapes[1].meta.t = ShapeMeta{}.t; }, 0},
    };
    const DecodedDrawing whole = decodeDrawing(encodeDrawing(sampleScene()));
    ASSERT_TRUE(whole.complete());
    for (const auto& place : places) {
        for (const auto& value : values) {
            SCOPED_TRACE(::testing::Message() << value.what << " as the " << place.what);
            Scene scene = sampleScene();
            place.set(scene, value.v);
            const std::string bytes = encodeDrawing(scene);
            DrawingEncoder slices;
            while (!slices.advance(scene, 1)) {
            }
            EXPECT_EQ(slices.finish(scene), bytes);
            const DecodedDrawing d = decodeDrawing(bytes);
            ASSERT_TRUE(d.record);
            if (std::isfinite(value.v)) {
                ASSERT_TRUE(d.complete());
                EXPECT_EQ(d.record->shapes, scene.shapes);
                const double back = place.get(*d.record);
                EXPECT_EQ(back, value.v);
                EXPECT_EQ(std::signbit(back), std::signbit(value.v));
                continue;
            }
            EXPECT_TRUE(d.shapesListed);
            EXPECT_FALSE(d.cut);
            EXPECT_EQ(d.skippedShapes, place.unread);
            DrawingRecord want = *whole.record;
            place.asNull(want);
            expectSameRecord(*d.record, want);
        }
    }
}

// Null stands for a number that was not finite (the writers store it so): null in a shape loses that shape
// (told as unread), null in a field of the drawing leaves it absent, in a shape's meta at its default.
TEST(DrawingRecord, RecordsHoldingNullForANumberStillRead) {
    const char* json =
        R"({"version":1,"width":null,"height":820,"background":{"r":null,"g":0,"b":0,"a":1},)"
        R"("palette":[{"r":1,"g":2,"b":3,"a":1}],"activeInk":null,"shapes":[)"
        R"({"id":"w","path":{"segments":[]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1},"lineWidth":null}},)"
        R"({"id":"c","path":{"segments":[]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":null}}},)"
        R"({"id":"t","path":{"segments":[]},"style":{"mode":"fill","color":{"r":0,"g":0,"b":0,"a":1}},"meta":{"module":"pen","seq":null,"t":null}}]})";
    const DecodedDrawing d = decodeDrawing(json);
    ASSERT_TRUE(d.record);
    EXPECT_TRUE(d.shapesListed);
    EXPECT_EQ(d.skippedShapes, 2u);
    EXPECT_FALSE(d.complete());
    const DrawingRecord& r = *d.record;
    EXPECT_FALSE(r.width);
    EXPECT_EQ(r.height, 820);
    EXPECT_FALSE(r.background);
    EXPECT_EQ(r.palette, (std::vector<RGBA>{{1, 2, 3, 1}}));
    EXPECT_FALSE(r.activeInk);
    ASSERT_EQ(r.shapes.size(), 1u);
    EXPECT_EQ(r.shapes[0].id, "t");
    EXPECT_EQ(r.shapes[0].meta, (ShapeMeta{"pen", -1, 0}));
}

// ---- at the size of real use, with every field in every form ----

void expectSameDrawing(const DecodedDrawing& d, const Scene& scene) {
    ASSERT_TRUE(d.complete()) << d.skippedShapes << " of " << scene.shapes.size() << " shapes unreadable";
    const DrawingRecord& r = *d.record;
    EXPECT_EQ(r.width, scene.width);
    EXPECT_EQ(r.height, scene.height);
    EXPECT_EQ(r.background, scene.background);
    EXPECT_EQ(r.palette, scene.palette);
    EXPECT_EQ(r.activeInk, scene.activeInk);
    ASSERT_EQ(r.shapes.size(), scene.shapes.size());
    for (size_t i = 0; i < r.shapes.size(); ++i) {
        ASSERT_EQ(r.shapes[i], scene.shapes[i]) << "shape " << i;
    }
}

// The header outgrowing every estimate (long ids, many variable widths) once moved the geometry being
// written; sizes from empty to a long evening's drawing.
TEST(DrawingRecord, RandomDrawingsOfEverySizeReadBackEqual) {
    const size_t sizes[] = {0, 1, 2, 5, 20, 60, 200, 700, 2500};
    std::uint64_t seed = 1;
    for (size_t n : sizes) {
        for (int round = 0; round < 3; ++round, ++seed) {
            SCOPED_TRACE(::testing::Message() << n << " shapes, seed " << seed);
            testing::RandomScene random(seed);
            const Scene scene = random.scene(n);
            expectSameDrawing(decodeDrawing(encodeDrawing(scene)), scene);
        }
    }
}

// A record built a slice at a time while the drawing changes between slices (commits, undos, a clear and
// its undo, a merge that renumbers, a new background) is the record of the drawing as it is at the end.
TEST(DrawingRecord, ARecordBuiltInSlicesHoldsTheDrawingAsItIsWhenFinished) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        testing::RandomScene random(seed);
        std::mt19937_64 gen(seed);
        Scene scene = random.scene(gen() % 300);
        std::vector<Shape> cleared;
        DrawingEncoder encoder;
        // Another encoder hands its bytes on as it goes, to a receiver that keeps them as the store does.
        DrawingEncoder handing;
        std::string geometry, json;
        size_t shapesHanded = 0;
        handing.handOver({[&](std::string_view g, std::string_view j, size_t first) {
                              EXPECT_EQ(first, shapesHanded);
                              geometry += g;
                              json += j;
                              shapesHanded = handing.encodedShapes();
                          },
                          [&](size_t shapes, size_t g, size_t j) {
                              EXPECT_LE(g, geometry.size());
                              EXPECT_LE(j, json.size());
                              geometry.resize(g);
                              json.resize(j);
                              shapesHanded = shapes;
                          }});
        for (int step = 0; step < 30; ++step) {
            const size_t budget = 1 + gen() % 400;
            encoder.advance(scene, budget);
            handing.advance(scene, budget);
            std::vector<Shape>& shapes = scene.shapes;
            switch (gen() % 7) {
                case 0:
                case 1:
                    for (size_t k = 1 + gen() % 3; k > 0; --k) shapes.push_back(random.shape());
                    break;
                case 2:
                    shapes.resize(shapes.size() - std::min<size_t>(shapes.size(), 1 + gen() % 3));
                    break;
                case 3:
                    if (gen() % 4 == 0) {
                        std::swap(cleared, shapes);
                        shapes.clear();
                    } else if (!cleared.empty()) {
                        shapes = cleared;
                    }
                    break;
                case 4:
                    for (size_t i = shapes.size() / 2; i < shapes.size(); ++i) shapes[i].meta.seq += 1;
                    break;
                case 5:
                    scene.background = random.scene(0).background;
                    scene.palette.push_back(WHITE);
                    break;
                default:
                    break;  // no change between two slices
            }
        }
        const std::string sliced = encoder.finish(scene, "save-1");
        EXPECT_EQ(sliced, encodeDrawing(scene, "save-1"));
        const DrawingEncoder::Frame frame = handing.finishHandedOver(scene, "save-1");
        EXPECT_EQ(frame.prelude + geometry + frame.head + json + frame.tail, sliced);
        expectSameDrawing(decodeDrawing(sliced), scene);
        // Finished, it starts afresh.
        EXPECT_EQ(encoder.finish(scene), encodeDrawing(scene));
    }
}

// Whatever a damaged store hands back is read within its bytes (the sanitizers watch every read) and
// never taken for the whole drawing.
TEST(DrawingRecord, DamagedBytesAreReadWithinBoundsAndNeverPassForComplete) {
    for (const bool first : {false, true}) {
        SCOPED_TRACE(first ? "the first format" : "the checked format");
        auto encode = [first](const Scene& s) { return first ? firstForm(s) : encodeDrawing(s); };
        testing::RandomScene random(99);
        const Scene small = random.scene(3);
        const std::string bytes = encode(small);
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            const std::string truncated = bytes.substr(0, cut);  // its own allocation: reads past it are seen
            EXPECT_FALSE(decodeDrawing(truncated).complete()) << "cut at " << cut;
        }

        const Scene scene = random.scene(40);
        const std::string whole = encode(scene);
        const size_t geometryEnd = 16 + geometryCount(whole) * 8;
        std::mt19937_64 gen(7);
        for (int round = 0; round < 750; ++round) {
            std::string damaged = whole;
            const size_t flips = 1 + gen() % 4;
            bool headerTouched = false;
            for (size_t k = 0; k < flips; ++k) {
                const size_t at = gen() % damaged.size();
                damaged[at] = static_cast<char>(damaged[at] ^ static_cast<char>(1 + gen() % 255));
                headerTouched = headerTouched || at < 16 || at >= geometryEnd;
            }
            const DecodedDrawing d = decodeDrawing(damaged);
            if (!headerTouched || !first) {
                // Changed coordinates (anything, in the checked form): every shape is still accounted for,
                // read or skipped.
                ASSERT_TRUE(d.record) << "round " << round;
                EXPECT_EQ(d.record->shapes.size() + d.skippedShapes, scene.shapes.size())
                    << "round " << round;
            }
            if (!first && !d.cut) {
                EXPECT_FALSE(d.complete()) << "round " << round;
            }
        }
    }
}

TEST(DrawingRecord, WrongCountsAreRefusedOrCostOnlyTheirShape) {
    Scene scene = makeScene(100, 100);
    Shape s;
    s.id = "a";
    s.path.segments = {PathSegment::M({1, 2}), PathSegment::L({3, 4})};
    s.variableWidth = VariableWidth{{{1, 1}, {2, 2}}, {3, 4}};
    scene.shapes = {s, s};
    scene.shapes[1].id = "b";
    // The first format: the checked one finds each of these by its checks.
    const std::string bytes = firstForm(scene);
    const size_t geometryEnd = 16 + geometryCount(bytes) * 8;
    const std::string geometry = bytes.substr(0, geometryEnd);
    const std::string header = bytes.substr(geometryEnd);
    auto withCount = [&](std::uint32_t n) {
        std::string b = bytes;
        std::memcpy(b.data() + 8, &n, 4);
        return b;
    };
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string h = header;
        const size_t at = h.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return geometry + h.replace(at, from.size(), to);
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool record;
        size_t shapes;
    } cases[] = {
        {"geometry count past the end", withCount(0xffffffffu), false, 0},
        {"geometry count one too many", withCount(static_cast<std::uint32_t>(geometryCount(bytes) + 1)),
         false, 0},
        {"geometry count one too few", withCount(static_cast<std::uint32_t>(geometryCount(bytes) - 1)), false,
         0},
        {"segments from past the end", replaced("\"from\":0", "\"from\":1000"), true, 1},
        {"segments from negative", replaced("\"from\":0", "\"from\":-4"), true, 1},
        {"segments from fractional", replaced("\"from\":0", "\"from\":0.5"), true, 1},
        {"segments from not a number", replaced("\"from\":0", "\"from\":\"0\""), true, 1},
        {"more tags than numbers", replaced("\"tags\":\"ML\"", "\"tags\":\"MLCCCCCCCCCCCCC\""), true, 1},
        {"spine count huge", replaced("\"count\":2", "\"count\":1e300"), true, 1},
        {"spine count past the end", replaced("\"count\":2", "\"count\":4000000000"), true, 1},
        {"spine count negative", replaced("\"count\":2", "\"count\":-1"), true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDrawing d = decodeDrawing(c.bytes);
        EXPECT_FALSE(d.complete());
        ASSERT_EQ(d.record.has_value(), c.record);
        if (d.record) {
            EXPECT_EQ(d.record->shapes.size(), c.shapes);
            EXPECT_EQ(d.skippedShapes, 2 - c.shapes);
        }
    }
}

TEST(DrawingRecord, DeeplyNestedHeaderIsRefusedWithoutExhaustingTheStack) {
    const std::string nested = "{\"shapes\":" + std::string(200000, '[') + std::string(200000, ']') + "}";
    const DecodedDrawing d = decodeDrawing(nested);
    ASSERT_TRUE(d.record);
    EXPECT_EQ(d.skippedShapes, 1u);
    EXPECT_FALSE(decodeDrawing(std::string(200000, '[')).record);
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// Where each shape's text ends in the header of a record of `scene`: a record of the first k shapes has
// the same header up to the end of shape k - 1, then closes its list ("]}").
std::vector<size_t> shapeEnds(const Scene& scene) {
    std::vector<size_t> ends;
    for (size_t k = 1; k <= scene.shapes.size(); ++k) {
        Scene first = scene;
        first.shapes.resize(k);
        const std::string bytes = firstForm(first);
        ends.push_back(bytes.size() - 16 - geometryCount(bytes) * 8 - 2);
    }
    return ends;
}

size_t wholeShapesBefore(const std::vector<size_t>& ends, size_t headerBytes) {
    return static_cast<size_t>(
        std::count_if(ends.begin(), ends.end(), [&](size_t e) { return e <= headerBytes; }));
}

// A record of the first format cut short anywhere keeps every shape whose text and numbers are all there:
// none when the cut falls in the numbers (the header comes after them), every whole shape before the cut when
// it falls in the header. A byte damaged in the header costs the shapes from the one it falls in; the ones
// before come back unchanged. Nothing is read outside the bytes (each damaged copy is its own allocation).
TEST(DrawingRecord, SalvagesEveryWholeShapeBeforeTheDamage) {
    testing::RandomScene random(5);
    Scene scene = random.scene(4);
    for (size_t i = 0; i < scene.shapes.size(); ++i) {
        Shape& s = scene.shapes[i];
        s.id = "shape-" + std::to_string(i);
        s.path.segments.truncate(6);  // small: every byte is tried
        if (s.variableWidth) {
            s.variableWidth->spine.resize(std::min<size_t>(s.variableWidth->spine.size(), 3));
            s.variableWidth->width.resize(std::min<size_t>(s.variableWidth->width.size(), 3));
        }
    }
    const std::string bytes = firstForm(scene, "save-1");
    const size_t headerAt = 16 + geometryCount(bytes) * 8;
    // The ends as they fall in this record (its header names the save, the probes' headers do not).
    std::vector<size_t> ends = shapeEnds(scene);
    const size_t shift = (bytes.size() - headerAt) - (firstForm(scene).size() - headerAt);
    for (size_t& e : ends) e += shift;

    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(::testing::Message() << "cut at " << cut);
        const std::string truncated = bytes.substr(0, cut);
        const DecodedDrawing d = decodeDrawing(truncated);
        EXPECT_FALSE(d.complete());
        const size_t expected = cut < headerAt ? 0 : wholeShapesBefore(ends, cut - headerAt);
        const size_t got = d.record ? d.record->shapes.size() : 0;
        ASSERT_EQ(got, expected);
        for (size_t i = 0; i < got; ++i) ASSERT_EQ(d.record->shapes[i], scene.shapes[i]) << "shape " << i;
        if (got > 0) {
            // Nothing that could hold a shape was lost only when nothing but the closing brackets was.
            EXPECT_NE(d.cut, d.mended);
            if (d.mended) {
                EXPECT_EQ(got, scene.shapes.size());
            }
            EXPECT_EQ(d.record->saveId, "save-1");
            EXPECT_EQ(d.record->palette, scene.palette);
        }
    }

    for (size_t at = headerAt; at < bytes.size(); ++at) {
        for (unsigned char flip : {0x20, 0xff}) {
            std::string damaged = bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ static_cast<char>(flip));
            const DecodedDrawing d = decodeDrawing(damaged);
            const size_t intact = wholeShapesBefore(ends, at - headerAt);
            if (intact == 0) continue;
            ASSERT_TRUE(d.record) << "byte " << at;
            ASSERT_GE(d.record->shapes.size(), intact) << "byte " << at;
            for (size_t i = 0; i < intact; ++i)
                ASSERT_EQ(d.record->shapes[i], scene.shapes[i]) << "byte " << at;
        }
    }
}

// Plain records: a number too large for a double costs only its shape (or field); the text cut short
// keeps the shapes before the cut.
TEST(DrawingRecord, NumbersOutOfRangeCostOnlyTheirShape) {
    const std::string good =
        R"({"id":"g","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}})";
    auto withX = [](const std::string& x) {
        return R"({"id":"bad","path":{"segments":[{"t":"M","p":{"x":)" + x +
               R"(,"y":2}}]},"style":{"mode":"stroke","color":{"r":0,"g":0,"b":0,"a":1}}})";
    };
    const std::string huge = "1" + std::string(400, '0');
    for (const std::string& x :
         {std::string("1e999"), std::string("-1e999"), std::string("1E+400"), huge, "-" + huge}) {
        SCOPED_TRACE(x);
        const std::string json = R"({"version":1,"palette":[{"r":1e999,"g":0,"b":0}],"shapes":[)" + good +
                                 "," + withX(x) + "," + good + R"(],"activeInk":1})";
        const DecodedDrawing d = decodeDrawing(json);
        ASSERT_TRUE(d.record);
        EXPECT_FALSE(d.cut);
        EXPECT_EQ(d.skippedShapes, 1u);
        ASSERT_EQ(d.record->shapes.size(), 2u);
        EXPECT_EQ(d.record->activeInk, 1) << "fields after the shapes are read too";
        EXPECT_FALSE(d.record->palette) << "the palette with the huge channel is unreadable";
    }
    // Strings that look like huge numbers are left alone.
    const DecodedDrawing named = decodeDrawing(
        R"({"shapes":[{"id":"1e999","path":{"segments":[]},"style":{"color":{"r":0,"g":0,"b":0}}}]})");
    ASSERT_TRUE(named.record);
    ASSERT_EQ(named.record->shapes.size(), 1u);
    EXPECT_EQ(named.record->shapes[0].id, "1e999");

    const std::string plain = R"({"version":1,"shapes":[)" + good + "," + good + "," + good + "]}";
    for (size_t cut = 0; cut < plain.size(); ++cut) {
        const DecodedDrawing d = decodeDrawing(plain.substr(0, cut));
        const size_t whole = cut < 22 ? 0 : (cut - 22) / (good.size() + 1);
        ASSERT_EQ(d.record ? d.record->shapes.size() : 0, std::min<size_t>(whole, 3)) << "cut at " << cut;
    }
}

void expectSameDecoded(const DecodedDrawing& a, const DecodedDrawing& b) {
    EXPECT_EQ(a.shapesListed, b.shapesListed);
    EXPECT_EQ(a.skippedShapes, b.skippedShapes);
    EXPECT_EQ(a.cut, b.cut);
    EXPECT_EQ(a.mended, b.mended);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.laterFormat, b.laterFormat);
    ASSERT_EQ(a.record.has_value(), b.record.has_value());
    if (!a.record) return;
    expectSameRecord(*a.record, *b.record);
    EXPECT_EQ(a.record->saveId, b.record->saveId);
}

// Read a slice at a time, a record gives what one parse of its whole text gives: whole records of every
// size in random slices, records with damage anywhere (bytes changed, cut short, the list's layout changed)
// and the plain JSON form.
TEST(DrawingRecord, ReadingInSlicesGivesWhatOneParseGives) {
    std::mt19937_64 gen(2026);
    const auto inSlices = [&gen](std::string_view bytes) {
        DrawingDecoder decoder(bytes);
        const std::size_t budget = 1 + gen() % 4000;
        while (!decoder.advance(budget)) {
        }
        return decoder.take();
    };
    // As the store reads a large record, a random window of numbers at a time.
    const auto inWindows = [&gen, &inSlices](const std::string& bytes) {
        const std::size_t window = 1 + gen() % 3000, budget = 1 + gen() % 4000;
        const std::optional<DecodedDrawing> read = testing::readInWindows(bytes, window, budget);
        return read ? *read : inSlices(bytes);
    };
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        testing::RandomScene random(seed);
        const Scene scene = random.scene(gen() % 150);
        const std::string checked = encodeDrawing(scene, seed % 2 ? "save-7" : "");
        const std::string whole = seed % 3 ? checked : testing::inFirstForm(checked);
        expectSameDrawing(inSlices(whole), scene);
        expectSameDrawing(inWindows(whole), scene);
        for (int round = 0; round < 15; ++round) {
            std::string damaged = whole;
            const size_t flips = 1 + gen() % 3;
            for (size_t k = 0; k < flips; ++k) {
                const size_t at = gen() % damaged.size();
                damaged[at] = static_cast<char>(damaged[at] ^ static_cast<char>(1 + gen() % 255));
            }
            if (round % 5 == 0) damaged.resize(gen() % damaged.size());
            const DecodedDrawing atOnce = decodeDrawingAtOnce(damaged);
            expectSameDecoded(inSlices(damaged), atOnce);
            expectSameDecoded(inWindows(damaged), atOnce);
        }
    }
    const std::string good =
        R"({"id":"g","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"color":{"r":0,"g":0,"b":0}}})";
    const std::string plain[] = {
        R"({"version":1,"shapes":[)" + good + "," + good + R"(],"activeInk":2})",
        R"( { "shapes" : [ )" + good + R"( , 5 , )" + good + R"( ] , "width" : 9 } trailing)",
        R"({"width":3,"palette":[{"r":1,"g":2,"b":3}],"shapes":[]})",
        R"({"shapes":[)" + good + R"(,]})",                   // a comma too many
        R"({"shapes":[)" + good + R"( x,)" + good + R"(]})",  // something after a shape
        R"({"shapes":[)" + good + R"(]})",                    // an escaped name
        R"({"shapes":5,"width":1})",
        R"({"shapes":[)" + good + R"(],"shapes":[]})",
        R"({"shapes":[{"id":"a"],}","path":{"segments":[]},"style":{"color":{"r":0,"g":0,"b":0}}}]})",
    };
    for (const std::string& text : plain) {
        SCOPED_TRACE(text);
        expectSameDecoded(inSlices(text), decodeDrawingAtOnce(text));
    }

    // Shapes that take their numbers out of order (not how this program writes them) are read whole.
    Scene swapped = makeScene(10, 10);
    for (const char* id : {"a", "b"}) {
        Shape s;
        s.id = id;
        for (int i = 0; i < 100; ++i) {
            const Point p{static_cast<double>(i), static_cast<double>(id[0])};
            s.path.segments.push_back(i ? PathSegment::L(p) : PathSegment::M(p));
        }
        swapped.shapes.push_back(s);
    }
    std::string bytes = firstForm(swapped);
    const size_t first = bytes.find("\"from\":0}"), second = bytes.find("\"from\":200}");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    bytes.replace(second, 11, "\"from\":0}").replace(first, 9, "\"from\":200}");
    const DecodedDrawing read = inWindows(bytes);
    ASSERT_TRUE(read.complete());
    EXPECT_EQ(read.record->shapes[0].path.segments.back(), PathSegment::L({99, 'b'}));
    expectSameDecoded(read, decodeDrawingAtOnce(bytes));
}

// A first-form record has no checks: when its prelude is damaged, the numbers found before its text may be
// anything, so what is read of it is never passed off as whole, read at once or a slice at a time.
TEST(DrawingRecord, AFirstFormRecordPastADamagedPreludeIsNeverWhole) {
    const std::string whole = firstForm(makeScene(5, 5));
    for (size_t at = 0; at < 12; ++at) {
        for (const char flip : {'\x01', '\x80', '\xff'}) {
            SCOPED_TRACE(::testing::Message()
                         << "byte " << at << " ^ " << int(static_cast<unsigned char>(flip)));
            std::string damaged = whole;
            damaged[at] = static_cast<char>(damaged[at] ^ flip);
            const DecodedDrawing atOnce = decodeDrawingAtOnce(damaged);
            EXPECT_FALSE(atOnce.complete());
            DrawingDecoder decoder(damaged);
            while (!decoder.advance(64)) {
            }
            EXPECT_FALSE(decoder.take().complete());
        }
    }
}

// The record says which build wrote it: this one's records read as version 1, and one from a newer build
// is told apart (its version, or a stored form of a later format) while what can be read of it still is,
// as before; read in slices or at once alike.
TEST(DrawingRecord, TellsARecordFromANewerBuild) {
    const std::string good =
        R"({"id":"g","path":{"segments":[{"t":"M","p":{"x":1,"y":2}}]},"style":{"color":{"r":0,"g":0,"b":0}}})";
    std::string laterFormat = encodeDrawing(sampleScene());
    const auto later =
        record_checks::checkedPrelude(3, static_cast<std::uint32_t>(geometryCount(laterFormat)));
    laterFormat.replace(0, later.size(), later.data(), later.size());
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<double> version;
        bool newer;
        std::size_t shapes;
    } cases[] = {
        {"this build's", encodeDrawing(sampleScene()), 1, false, 2},
        {"a later version", R"({"version":2,"shapes":[)" + good + "]}", 2, true, 1},
        {"a later fraction", R"({"version":1.5,"shapes":[)" + good + "]}", 1.5, true, 1},
        {"an earlier version", R"({"version":0,"shapes":[)" + good + "]}", 0, false, 1},
        {"no version", R"({"shapes":[)" + good + "]}", std::nullopt, false, 1},
        {"a version that is not a number", R"({"version":"2","shapes":[)" + good + "]}", std::nullopt, false,
         1},
        {"a later version, cut short", R"({"version":3,"shapes":[)" + good + ",", 3, true, 1},
        {"a later stored format", laterFormat, std::nullopt, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedDrawing d = decodeDrawing(c.bytes);
        EXPECT_EQ(d.version, c.version);
        EXPECT_EQ(d.newer(), c.newer);
        EXPECT_EQ(d.record ? d.record->shapes.size() : 0, c.shapes);
        DrawingDecoder slices(c.bytes);
        while (!slices.advance(1)) {
        }
        expectSameDecoded(slices.take(), d);
    }
}

}  // namespace
}  // namespace korvel

namespace korvel {
namespace {

// Every single bit of a record flipped, one at a time, read at once, in slices and a window of numbers at
// a time: the drawing read holds every shape whose bytes are intact, unchanged and in order, and never the
// shape the flip fell in; the drawing's fields come back whole wherever the flip falls (they are kept
// twice); and the damage is always told: the shape counted as unread, or the record taken for mended.
TEST(DrawingRecord, EverySingleBitFlipCostsOnlyWhatItTouchesAndIsTold) {
    const testing::MappedRecord m = testing::mappedRecord(31, 4);
    ASSERT_TRUE(std::any_of(m.scene.shapes.begin(), m.scene.shapes.end(), [](const Shape& s) {
        return s.variableWidth && s.gradient;
    })) << "the drawing should hold every part a shape can have";
    std::mt19937_64 gen(4);
    for (size_t at = 0; at < m.bytes.size(); ++at) {
        const std::optional<size_t> touched = m.shapeAt(at);
        std::vector<Shape> intact = m.scene.shapes;
        if (touched) intact.erase(intact.begin() + static_cast<std::ptrdiff_t>(*touched));
        for (int bit = 0; bit < 8; ++bit) {
            std::string damaged = m.bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            SCOPED_TRACE(::testing::Message() << "byte " << at << " of " << m.bytes.size() << ", bit " << bit
                                              << (touched ? " in shape " + std::to_string(*touched) : ""));
            const DecodedDrawing atOnce = decodeDrawingAtOnce(damaged);
            // The readers a slice at a time meet each byte's damage with one of its bits.
            std::optional<DecodedDrawing> sliced, windows;
            if (bit == static_cast<int>(at % 8)) {
                DrawingDecoder slices(damaged);
                while (!slices.advance(1 + gen() % 600)) {
                }
                sliced = slices.take();
                windows = testing::readInWindows(damaged, 1 + gen() % 40, 300);
            }
            for (const DecodedDrawing* d : std::initializer_list<const DecodedDrawing*>{
                     &atOnce, sliced ? &*sliced : nullptr, windows ? &*windows : nullptr}) {
                if (!d) continue;
                ASSERT_TRUE(d->record);
                ASSERT_EQ(d->record->shapes, intact);
                EXPECT_EQ(d->record->palette, m.scene.palette);
                EXPECT_EQ(d->record->background, m.scene.background);
                EXPECT_EQ(d->record->width, m.scene.width);
                EXPECT_EQ(d->record->activeInk, m.scene.activeInk);
                EXPECT_EQ(d->record->saveId, "save-9");
                EXPECT_FALSE(d->complete());
                EXPECT_FALSE(d->cut);
                EXPECT_EQ(d->skippedShapes, touched ? 1u : 0u);
                EXPECT_EQ(d->mended, !touched);
            }
        }
    }
}

}  // namespace
}  // namespace korvel
