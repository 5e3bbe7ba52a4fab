/*
 * Runs a ShapeLibrary on an in-memory database, a hand-driven clock and a working XML parser, and
 * follows its sets through normalising, capture, rename, delete, restore, saving, loading and SVG
 * import. A typical test builds a LibraryPage, loads it, edits sets and advances the clock until
 * the delayed write fires. The database outlives its pages, so a second page on it shows what was
 * really stored. Switches on the database hold back or fail reads and writes, and the page's
 * counters and error list show how the library reacted.
 */
#include "library/shape_library.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "geometry/geometry.h"
#include "library/glyph_bound.h"
#include "library/svg_path.h"
#include "storage/korvel_db.h"
#include "support/expat_xml_parser.h"
#include "support/fakes.h"
#include "support/geometry_expect.h"

namespace korvel {
namespace {

using testing::MemoryDatabase;

const std::string FULL = std::string(SAVE_FAILED_FULL_MESSAGE);
const std::string NOT_SAVED = std::string(SAVE_FAILED_MESSAGE);

// One page of the program: its database opener, clock and library over a database that outlives it.
struct LibraryPage {
    explicit LibraryPage(MemoryDatabase& host) : db(host), library(db, clock, ids, xml) {
        // Both callbacks hold this, so a page has to stay where it was built.
        library.onChange = [this] { ++changes; };
        library.onError = [this](const std::string& message) { errors.push_back(message); };
    }

    // Starts the load; true when it has settled by the time this returns.
    bool load() {
        // Comparing counts tells a callback that ran inside the call from one that is still to
        // come, as when the database holds its reads.
        const int before = loadsSettled;
        library.load([this] { ++loadsSettled; });
        return loadsSettled > before;
    }
    // Skips the built-in set at the front. With an empty list begin() + 1 would be out of range,
    // so this relies on that set being there.
    std::vector<ShapeSet> userSets() const { return {library.sets().begin() + 1, library.sets().end()}; }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ShapeSet& s : library.sets()) out.push_back(s.name);
        return out;
    }

    // The library is built from the four members before it, so it has to be declared after them;
    // they are also destroyed after it.
    KorvelDb db;
    testing::ManualScheduler clock;
    testing::UniqueRandomness ids;
    testing::ExpatXmlParser xml;
    ShapeLibrary library;
    int changes = 0;
    int loadsSettled = 0;
    std::vector<std::string> errors;
};

// The names of the sets a fresh page finds stored, after the built-in set.
std::vector<std::string> storedNames(MemoryDatabase& host) {
    // Needs a database that answers reads at once. While reads are held the load would not settle
    // and the check below would fail, so tests lift the hold first.
    LibraryPage page(host);
    EXPECT_TRUE(page.load());
    std::vector<std::string> names = page.names();
    names.erase(names.begin());
    return names;
}

Shape shapeOf(SegmentList segments, ShapeMode mode = ShapeMode::Stroke,
              std::optional<FillRule> rule = std::nullopt) {
    Shape s;
    s.id = "s";
    s.path.segments = std::move(segments);
    s.style.mode = mode;
    s.style.fillRule = rule;
    // Colour and width give the shape more than a captured item has room for, which is the
    // outline, whether it is stroked and its fill rule.
    s.style.color = {200, 10, 10, 0.5};
    s.style.lineWidth = 12;
    return s;
}

// A straight horizontal stroke from (0, 0) to (10, 0).
const Shape LINE = shapeOf({PathSegment::M({0, 0}), PathSegment::L({10, 0})});
// A single point: no extent.
const Shape DOT = shapeOf({PathSegment::M({3, 3}), PathSegment::L({3, 3})});

// ---- the built-in set, normalising and names ----

TEST(ShapeLibraryBuiltin, FiveNormalisedFilledGlyphsUnderAFixedId) {
    MemoryDatabase host;
    LibraryPage page(host);
    const ShapeLibrary& lib = page.library;
    // No load has been called: the built-in set is there as soon as the library is built.
    ASSERT_EQ(lib.list().size(), 1u);
    EXPECT_EQ(lib.list()[0].value, "builtin-basics");
    EXPECT_EQ(lib.list()[0].label, "Basics · 5");
    EXPECT_EQ(lib.firstId(), "builtin-basics");
    const ShapeSet* basics = lib.get("builtin-basics");
    ASSERT_NE(basics, nullptr);
    EXPECT_TRUE(basics->builtin);

    struct Case {
        const char* glyph;
        double w, h;
        size_t segments;
    };
    // The longer side is 1 in each row. A closed polygon of n corners takes n + 1 segments, its
    // start, n − 1 lines and the close, so the triangle has 4 and the star with ten corners has
    // 11.
    const Case cases[] = {
        {"circle", 1, 1, 6},
        {"square", 1, 1, 5},
        {"triangle", 1, 95.0 / 96, 4},
        {"diamond", 0.8, 1, 5},
        {"star", 1, 0.9510565162951538, 11},
    };
    ASSERT_EQ(basics->items.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const ShapeItem& item = basics->items[i];
        SCOPED_TRACE(c.glyph);
        EXPECT_NEAR(item.w, c.w, 1e-12);
        EXPECT_NEAR(item.h, c.h, 1e-12);
        EXPECT_EQ(item.path.segments.size(), c.segments);
        // Centred on the origin: the loose box runs from −w/2 to w/2 and −h/2 to h/2.
        const Bounds b = bbox(item.path);
        EXPECT_NEAR(b.minX, -c.w / 2, 1e-12);
        EXPECT_NEAR(b.maxX, c.w / 2, 1e-12);
        EXPECT_NEAR(b.minY, -c.h / 2, 1e-12);
        EXPECT_NEAR(b.maxY, c.h / 2, 1e-12);
        // Built-in glyphs leave both fields unset, unlike captured ones, whose stroke field is
        // true or false.
        EXPECT_EQ(item.stroke, std::nullopt);
        EXPECT_EQ(item.fillRule, std::nullopt);
        EXPECT_FALSE(item.id.empty());
        for (size_t j = 0; j < i; ++j) EXPECT_NE(item.id, basics->items[j].id);
    }
    // The star starts at its top tip.
    EXPECT_TRUE(testing::pointNear(basics->items[4].path.segments[0].p, {0, -0.9510565162951538 / 2}, 1e-12));
}

TEST(ShapeLibraryNormalize, CentresTheLooseBoxAndScalesItsLongerSideToOne) {
    const PathData rect{
        {PathSegment::M({10, 20}), PathSegment::L({30, 20}), PathSegment::L({30, 60}), PathSegment::Z()}};
    // The box is 20 by 40 around (20, 40), so the scale is 1/40: the width becomes 0.5 and the
    // corner (10, 20) becomes (−10/40, −20/40) = (−0.25, −0.5).
    std::optional<NormalizedGlyph> g = normalizeGlyph(rect);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->w, 0.5);
    EXPECT_EQ(g->h, 1);
    testing::expectPathNear(g->path,
                            {{PathSegment::M({-0.25, -0.5}), PathSegment::L({0.25, -0.5}),
                              PathSegment::L({0.25, 0.5}), PathSegment::Z()}},
                            1e-15);

    // Control points count: the visible arch is lower than the box, and sits off centre.
    g = normalizeGlyph({{PathSegment::M({0, 0}), PathSegment::Q({5, 10}, {10, 0})}});
    // With its control point the box is 10 by 10 around (5, 5), although the curve itself rises no
    // further than y = 5. So h is 1 and not 0.5, and the start (0, 0) becomes (−0.5, −0.5).
    ASSERT_TRUE(g);
    EXPECT_EQ(g->w, 1);
    EXPECT_EQ(g->h, 1);
    EXPECT_TRUE(testing::pointNear(g->path.segments[0].p, {-0.5, -0.5}, 1e-15));
}

TEST(ShapeLibraryNormalize, NothingWithoutAFiniteExtent) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // A box of 5e-7 by 9e-7 has its longer side just under 1e-6. From −1e308 to 1e308 both ends
    // are finite, but the width of 2e308 overflows a double to infinity, so looking at the points
    // alone would not catch it.
    const struct {
        const char* what;
        PathData path;
    } cases[] = {
        {"no segments", {}},
        {"only a close", {{PathSegment::Z()}}},
        {"a single point", {{PathSegment::M({4, 4})}}},
        {"a line of no length", {{PathSegment::M({4, 4}), PathSegment::L({4, 4})}}},
        {"smaller than a millionth", {{PathSegment::M({0, 0}), PathSegment::L({5e-7, 9e-7})}}},
        {"a point that is not a number", {{PathSegment::M({0, 0}), PathSegment::L({10, nan})}}},
        {"too wide to centre", {{PathSegment::M({-1e308, 0}), PathSegment::L({1e308, 1})}}},
    };
    for (const auto& c : cases) EXPECT_FALSE(normalizeGlyph(c.path)) << c.what;
}

TEST(ShapeLibraryNames, CleanNameDropsOneSvgSuffixAndTrims) {
    // A name left empty by the cleaning becomes "Imported", as ".svg" and the blank ones show.
    // Trimming goes beyond ASCII: the no-break space and the ideographic space around "Fern" are
    // removed too.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Logo.SVG", "Logo"},
        {"a.svg.svg", "a.svg"},
        {"x.Svg", "x"},
        {".svg", "Imported"},
        {"    ", "Imported"},
        {"", "Imported"},
        {"  Leaves.svg", "Leaves"},
        {"Leaves.svg  ", "Leaves.svg"},  // the suffix is looked for before trimming
        {"svg", "svg"},
        {"\u00a0Fern\u3000\t", "Fern"},
        {"Two words", "Two words"},
    };
    for (const auto& c : cases) EXPECT_EQ(cleanName(c.in), c.out) << '"' << c.in << '"';
}

// ---- capture ----

TEST(ShapeLibraryCapture, KeepsOnlyTheOutlineAndWhetherItIsStroked) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    // A box of 20 by 40, so the glyph's width comes out as 0.5 below.
    const Shape filled =
        shapeOf({PathSegment::M({0, 0}), PathSegment::L({20, 0}), PathSegment::L({20, 40}), PathSegment::Z()},
                ShapeMode::Fill, FillRule::EvenOdd);
    const std::vector<Shape> stroke{LINE, DOT, filled};
    const std::optional<std::string> id = page.library.captureFromShapes(stroke);
    ASSERT_TRUE(id);
    EXPECT_EQ(page.names(), (std::vector<std::string>{"Basics", "My shapes"}));
    const ShapeSet& mine = page.library.sets().back();
    EXPECT_EQ(mine.id, *id);
    EXPECT_FALSE(mine.builtin);
    ASSERT_EQ(mine.items.size(), 2u);  // the dot has no extent

    const ShapeItem& line = mine.items[0];
    // The line from 0 to 10 is centred on 5 and scaled by 1/10. A height of 0 is allowed as long
    // as the other side has an extent.
    EXPECT_EQ(line.path, (PathData{{PathSegment::M({-0.5, 0}), PathSegment::L({0.5, 0})}}));
    EXPECT_EQ(line.w, 1);
    EXPECT_EQ(line.h, 0);
    EXPECT_EQ(line.stroke, true);
    EXPECT_EQ(line.fillRule, std::nullopt);

    EXPECT_EQ(mine.items[1].stroke, false);
    EXPECT_EQ(mine.items[1].fillRule, FillRule::EvenOdd);
    EXPECT_EQ(mine.items[1].w, 0.5);
    EXPECT_NE(line.id, mine.items[1].id);
    EXPECT_EQ(page.library.list().back().label, "My shapes · 2");
    // Two glyphs and a new set came from one capture, so they are told as one change. The load of
    // an empty store told none.
    EXPECT_EQ(page.changes, 1);
}

TEST(ShapeLibraryCapture, NothingWithExtentChangesNothing) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    // One shape has points but no extent, the other no segments at all; the call after that passes
    // no shapes.
    const std::vector<Shape> dots{DOT, shapeOf({})};
    EXPECT_FALSE(page.library.captureFromShapes(dots));
    EXPECT_FALSE(page.library.captureFromShapes({}));
    EXPECT_EQ(page.library.sets().size(), 1u);
    EXPECT_EQ(page.changes, 0);
    EXPECT_EQ(page.clock.pendingTimers(), 0u);  // nothing to save
    EXPECT_TRUE(page.errors.empty());
}

TEST(ShapeLibraryCapture, ChoosesTheNamedUserSetOrTheFirstMyShapes) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    ShapeLibrary& lib = page.library;
    const std::vector<Shape> line{LINE};
    // Dereferences what get() returns, so the id has to name a set that exists.
    auto itemsOf = [&](const std::string& id) { return lib.get(id)->items.size(); };

    const std::string first = *lib.captureFromShapes(line);
    // An id that cannot be used is no error: the capture goes to the "My shapes" set instead. With
    // the first capture that makes three glyphs in it.
    EXPECT_EQ(lib.captureFromShapes(line, "builtin-basics"), first);  // never into the built-in set
    EXPECT_EQ(lib.captureFromShapes(line, "no-such-set"), first);
    EXPECT_EQ(lib.get("builtin-basics")->items.size(), 5u);
    EXPECT_EQ(itemsOf(first), 3u);

    lib.renameSet(first, "Trees");
    EXPECT_EQ(lib.captureFromShapes(line, first), first);     // a user set named otherwise, asked for by id
    const std::string second = *lib.captureFromShapes(line);  // no "My shapes" left: a new one at the end
    EXPECT_NE(second, first);
    EXPECT_EQ(page.names(), (std::vector<std::string>{"Basics", "Trees", "My shapes"}));

    // Two sets may share a name. The first holds four glyphs by now and takes the fifth, while the
    // second keeps its one.
    lib.renameSet(first, "My shapes");
    EXPECT_EQ(lib.captureFromShapes(line), first);  // of two sets named "My shapes", the first
    EXPECT_EQ(itemsOf(first), 5u);
    EXPECT_EQ(itemsOf(second), 1u);
}

// ---- rename and delete ----

TEST(ShapeLibraryEdit, BuiltInSetAndUnknownIdsAreLeftAlone) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    // A copy, because sets() would show the list as it stands after the calls and the comparison
    // would prove nothing.
    const std::vector<ShapeSet> before = page.library.sets();
    page.library.renameSet("builtin-basics", "Mine");
    page.library.deleteSet("builtin-basics");
    page.library.renameSet("no-such-set", "Mine");
    page.library.deleteSet("no-such-set");
    EXPECT_EQ(page.library.sets(), before);
    EXPECT_EQ(page.changes, 0);
    // No timer means that no write was scheduled either.
    EXPECT_EQ(page.clock.pendingTimers(), 0u);
}

TEST(ShapeLibraryEdit, RenameCleansTheNameAndDeleteRemovesTheSet) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    const std::vector<Shape> line{LINE};
    const std::string a = *page.library.captureFromShapes(line);
    // The trailing space hides the suffix, which is looked for before trimming, so this gives
    // "Birds.svg". It also frees the name "My shapes", and the next capture has to open a new set.
    page.library.renameSet(a, "  Birds.svg ");
    const std::string b = *page.library.captureFromShapes(line);
    // Here the name ends in the suffix, in capitals, so it is dropped and "Birds" remains.
    page.library.renameSet(a, " Birds.SVG");
    EXPECT_EQ(page.names(), (std::vector<std::string>{"Basics", "Birds", "My shapes"}));
    page.library.deleteSet(a);
    EXPECT_EQ(page.library.get(a), nullptr);
    EXPECT_EQ(page.library.firstId(), "builtin-basics");
    EXPECT_EQ(page.library.sets().back().id, b);
    // Two captures, two renames and one delete, each told once.
    EXPECT_EQ(page.changes, 5);
}

// A deleted set comes back where it stood, with every glyph and its id, and is stored again; it is not
// put back twice, and with the sets before it gone it goes after the built-in set.
TEST(ShapeLibraryEdit, ADeletedSetIsRestoredInPlaceAndStoredAgain) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    const std::vector<Shape> line{LINE};
    const std::string a = *page.library.captureFromShapes(line);
    // Renaming after each capture leaves no "My shapes" set behind, so the next capture without an
    // id starts another one.
    page.library.renameSet(a, "A");
    const std::string b = *page.library.captureFromShapes(line);
    // Gives B a second glyph, so the restore has more than one to bring back.
    page.library.captureFromShapes(line, b);
    page.library.renameSet(b, "B");
    const std::string c = *page.library.captureFromShapes(line);
    page.library.renameSet(c, "C");
    const std::vector<ShapeSet> before = page.library.sets();

    std::optional<DeletedSet> gone = page.library.deleteSet(b);
    ASSERT_TRUE(gone.has_value());
    // The index counts the built-in set: Basics is 0, A is 1, B is 2 and C is 3.
    EXPECT_EQ(gone->index, 2u);
    EXPECT_FALSE(page.library.deleteSet(b).has_value());
    // Lets the delete be written first, so the later check shows that the restore itself schedules
    // a write.
    page.clock.advance(400);
    EXPECT_EQ(storedNames(host), (std::vector<std::string>{"A", "C"}));

    const int changes = page.changes;
    EXPECT_TRUE(page.library.restoreSet(*gone));
    // Compares whole sets, so ids, glyphs and order all have to be as they were before the delete.
    EXPECT_EQ(page.library.sets(), before);
    EXPECT_EQ(page.changes, changes + 1);
    EXPECT_FALSE(page.library.restoreSet(*gone));  // already back
    page.clock.advance(400);
    EXPECT_EQ(storedNames(host), (std::vector<std::string>{"A", "B", "C"}));

    // Restored after the sets before it were deleted too: right after the built-in set.
    gone = page.library.deleteSet(c);
    page.library.deleteSet(a);
    page.library.deleteSet(b);
    // C stood at index 3, but the list now holds nothing except the built-in set. The old index is
    // past the end, and the set goes in at position 1.
    ASSERT_TRUE(page.library.restoreSet(*gone));
    EXPECT_EQ(page.names(), (std::vector<std::string>{"Basics", "C"}));
}

// ---- saving ----

TEST(ShapeLibrarySave, ABurstOfEditsIsOneWriteOfTheStateWhenItFires) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    const std::vector<Shape> line{LINE};
    const std::string id = *page.library.captureFromShapes(line);
    page.clock.advance(200);
    page.library.renameSet(id, "Loops");
    page.clock.advance(150);
    page.library.captureFromShapes(line, id);
    // The edits fall at 0, 200 and 350, and each restarts the delay of 400. At 749 nothing has
    // been written, and the single write comes at 750. The 2,000 after that show that no earlier
    // timer is still waiting to fire.
    page.clock.advance(399);
    EXPECT_EQ(host.puts, 0);
    page.clock.advance(1);
    EXPECT_EQ(host.puts, 1);
    page.clock.advance(2000);
    EXPECT_EQ(host.puts, 1);

    LibraryPage next(host);
    ASSERT_TRUE(next.load());
    ASSERT_EQ(next.library.sets().size(), 2u);
    EXPECT_EQ(next.library.list()[1].label, "Loops · 2");
    // A load that brings in stored sets is told as one change, however many edits went into them.
    EXPECT_EQ(next.changes, 1);
}

TEST(ShapeLibrarySave, DeletingTheLastUserSetEmptiesTheStore) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    const std::vector<Shape> line{LINE};
    const std::string id = *page.library.captureFromShapes(line);
    page.clock.advance(400);
    EXPECT_EQ(storedNames(host), std::vector<std::string>{"My shapes"});
    page.library.deleteSet(id);
    page.clock.advance(400);
    // The empty list is written like any other. If the write were skipped, the old record would
    // stay and the deleted set would return with the next load.
    EXPECT_EQ(host.stores["library"]["sets"], "[]");
    EXPECT_EQ(storedNames(host), std::vector<std::string>{});
}

TEST(ShapeLibrarySave, EveryFieldComesBackExactly) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    // Awkward numbers: thirds, tiny and huge scales, curves of both kinds.
    const Shape curvy =
        shapeOf({PathSegment::M({1.0 / 3, -2e-9}), PathSegment::Q({7.1, 0.1 + 0.2}, {1e3, 5}),
                 PathSegment::C({-3.3, 8}, {12.25, -7.5e-5}, {0.7, 1.0 / 7}), PathSegment::Z()},
                ShapeMode::Fill, FillRule::EvenOdd);
    // A circle of size 0.031 out at x = 1e6: subtracting the centre cancels the leading digits, so
    // the scaled numbers carry rounding noise that the stored text has to reproduce exactly.
    const Shape ring = shapeOf(circlePath({1e6, -3}, 0.031).segments, ShapeMode::Fill, FillRule::NonZero);
    const std::vector<Shape> first{curvy, LINE, ring};
    const std::string a = *page.library.captureFromShapes(first);
    // Quotes, a backslash and letters outside ASCII have to survive being written as JSON. The
    // comparison is with what the first page holds after the rename, not with this literal.
    page.library.renameSet(a, "Ünïcode \"quoted\" \\ name\n");
    const std::vector<Shape> second{LINE};
    // The first set has a new name by now, so this opens a second one and the order of sets is
    // compared as well.
    page.library.captureFromShapes(second);
    page.clock.advance(400);

    LibraryPage next(host);
    ASSERT_TRUE(next.load());
    EXPECT_EQ(next.userSets(), page.userSets());
    const ShapeItem& item = next.library.sets()[1].items[0];
    EXPECT_EQ(item.fillRule, FillRule::EvenOdd);
    EXPECT_EQ(item.stroke, false);
    EXPECT_EQ(next.library.sets()[1].items[1].stroke, true);
    // The built-in set is rebuilt, never stored.
    EXPECT_EQ(next.library.firstId(), "builtin-basics");
    EXPECT_EQ(next.library.sets()[0].items.size(), 5u);
    EXPECT_EQ(host.stores["library"]["sets"].find("builtin-basics"), std::string::npos);
}

// The sets' numbers are written by the one writer of record numbers. A glyph's numbers are finite and at
// most 1 in size (normalizeGlyph refuses any other: NaN and infinities never reach the writer, which would
// write them as null); what is left to get right is the sign of zero and the smallest numbers, which must
// come back bit for bit.
TEST(ShapeLibrarySave, ZeroesOfEitherSignAndTheSmallestNumbersComeBackBitForBit) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    const struct {
        const char* what;
        Shape shape;
    } cases[] = {
        // Scaled by 1e-300, x = -2e-30 underflows to -0.
        {"negative zero", shapeOf({PathSegment::M({-2e-30, 0}), PathSegment::L({2e-30, 1e300})})},
        {"tiny", shapeOf({PathSegment::M({0, 0}), PathSegment::L({1e-310, 1})})},
    };
    std::vector<Shape> shapes;
    for (const auto& c : cases) shapes.push_back(c.shape);
    page.library.captureFromShapes(shapes);
    page.clock.advance(400);
    const std::vector<ShapeItem>& items = page.library.sets()[1].items;
    ASSERT_EQ(items.size(), std::size(cases));
    // Makes sure the glyphs really hold a negative zero and a subnormal width, since the
    // comparison below would prove little without them. The width is 1e-310, under the smallest
    // normal double of about 2.2e-308.
    EXPECT_TRUE(std::signbit(items[0].path.segments[0].p.x)) << "the case makes no negative zero";
    EXPECT_LT(items[1].w, std::numeric_limits<double>::min()) << "the case makes no subnormal number";

    LibraryPage next(host);
    ASSERT_TRUE(next.load());
    const std::vector<ShapeItem>& back = next.library.sets()[1].items;
    ASSERT_EQ(back.size(), items.size());
    auto numbers = [](const ShapeItem& item) {
        std::vector<double> out{item.w, item.h};
        for (const Point& p : item.path.segments.points()) out.insert(out.end(), {p.x, p.y});
        return out;
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::vector<double> want = numbers(items[i]), got = numbers(back[i]);
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            // Compares bytes because == calls 0.0 and −0.0 equal and would miss a lost sign.
            EXPECT_EQ(std::memcmp(&got[k], &want[k], sizeof(double)), 0) << got[k] << " for " << want[k];
        }
    }
}

TEST(ShapeLibrarySave, AFailedWriteIsReportedAndTheEditKept) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    // Keeps the write open until finishPuts() settles it, here as failed.
    host.holdPuts = true;
    const std::vector<Shape> line{LINE};
    const std::string id = *page.library.captureFromShapes(line);
    page.clock.advance(400);
    host.finishPuts(false);
    EXPECT_EQ(page.errors, std::vector<std::string>{FULL});
    // The failed write does not undo the edit: the page still has the set while the store has
    // none.
    EXPECT_NE(page.library.get(id), nullptr);
    EXPECT_EQ(storedNames(host), std::vector<std::string>{});

    // The next edit writes the whole list again.
    host.holdPuts = false;
    // A new edit starts a new delay. Because a write holds the whole list, the glyph captured
    // before the failure is stored along with the new name.
    page.library.renameSet(id, "Kept");
    page.clock.advance(400);
    EXPECT_EQ(storedNames(host), std::vector<std::string>{"Kept"});
    EXPECT_EQ(page.errors.size(), 1u);
}

TEST(ShapeLibrarySave, WithoutADatabaseTheLibraryWorksForThisRunOnly) {
    // In both modes the load still settles and the capture succeeds. No write reaches the database
    // and no message appears, unlike the case where a working database refuses a write.
    for (const MemoryDatabase::Mode mode : {MemoryDatabase::Mode::Unavailable, MemoryDatabase::Mode::Fail}) {
        MemoryDatabase host;
        host.mode = mode;
        LibraryPage page(host);
        EXPECT_TRUE(page.load());
        const std::vector<Shape> line{LINE};
        EXPECT_TRUE(page.library.captureFromShapes(line));
        page.clock.advance(400);
        EXPECT_EQ(host.puts, 0);
        EXPECT_TRUE(page.errors.empty());
        EXPECT_EQ(page.library.sets().size(), 2u);
    }
}

// ---- loading ----

// The sets of an earlier page, stored.
void storeTwoSets(MemoryDatabase& host) {
    LibraryPage earlier(host);
    // A failed ASSERT returns from this helper and not from the test that called it.
    ASSERT_TRUE(earlier.load());
    const std::vector<Shape> line{LINE};
    const std::string a = *earlier.library.captureFromShapes(line);
    // With the name "My shapes" free again, the next capture opens a second set at the end of the
    // list, where back() finds it.
    earlier.library.renameSet(a, "Stored one");
    earlier.library.captureFromShapes(line);
    earlier.library.renameSet(earlier.library.sets().back().id, "Stored two");
    earlier.clock.advance(400);
    ASSERT_EQ(storedNames(host), (std::vector<std::string>{"Stored one", "Stored two"}));
}

TEST(ShapeLibraryLoad, StoredValuesThatAreNoListOfSetsChangeNothing) {
    // A value here is either not valid JSON, not a list at its top level, or a list in which no
    // element has a list of items. The exception is "[]", which reads well and is simply empty, so
    // no copy of it is put aside.
    const char* values[] = {
        "42",
        "\"sets\"",
        "{\"sets\":[{\"id\":\"a\",\"name\":\"A\",\"items\":[]}]}",
        "[]",
        "[{\"id\":\"a\",\"name\":\"A\"}]",
        "[{\"id\":\"a\",\"name\":\"A\",\"items\":{}}]",
        "[1,null,\"x\",[]]",
        "[{\"id\":\"a\",\"name\":\"A\",\"items\":[]",  // cut short
        "not JSON at all",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        MemoryDatabase host;
        host.stores["library"]["sets"] = value;
        LibraryPage page(host);
        EXPECT_TRUE(page.load());
        EXPECT_EQ(page.library.sets().size(), 1u);
        EXPECT_EQ(page.changes, 0);
        EXPECT_TRUE(page.errors.empty());
        // What the library cannot read is kept aside as it was before the next write replaces it; the
        // empty list is what deleting the last set writes.
        page.library.captureFromShapes(std::vector<Shape>{LINE});
        page.clock.advance(LIBRARY_SAVE_DELAY_MS);
        EXPECT_EQ(storedNames(host), (std::vector<std::string>{std::string(CAPTURE_SET_NAME)}));
        size_t aside = 0;
        for (const auto& [key, stored] : host.stores["library"]) {
            // The store also holds the main key, which has the new list by now. A key with the
            // prefix is a kept copy and has to equal the old value byte for byte.
            if (!key.starts_with(LIBRARY_ASIDE_PREFIX)) continue;
            ++aside;
            EXPECT_EQ(stored, value);
        }
        EXPECT_EQ(aside, std::string_view(value) == "[]" ? 0u : 1u);
    }
}

TEST(ShapeLibraryLoad, ItemsThatCannotBeReadWholeAreDropped) {
    MemoryDatabase host;
    // Of these ten entries "plain" and "curved" can be read whole. 1e999 and −1e400 are valid JSON
    // numbers but too large for a double. The others have a null, a text in place of a number, an
    // unknown tag or fill rule, no path, or are no object. A bad part costs its own entry, not the
    // set.
    host.stores["library"]["sets"] = R"([{"id":"k","name":"Kept","builtin":true,"items":[
        {"id":"plain","path":{"segments":[{"t":"M","p":{"x":-0.5,"y":0}},{"t":"L","p":{"x":0.5,"y":0}}]},"w":1,"h":0},
        {"id":"huge-w","path":{"segments":[]},"w":1e999,"h":1},
        {"id":"huge-point","path":{"segments":[{"t":"M","p":{"x":-1e400,"y":0}}]},"w":1,"h":1},
        {"id":"null-h","path":{"segments":[]},"w":1,"h":null},
        {"id":"text-x","path":{"segments":[{"t":"M","p":{"x":"NaN","y":0}}]},"w":1,"h":1},
        {"id":"unknown-tag","path":{"segments":[{"t":"A","p":{"x":0,"y":0}}]},"w":1,"h":1},
        {"id":"no-path","w":1,"h":1},
        {"id":"odd-rule","path":{"segments":[]},"w":1,"h":1,"fillRule":"sometimes"},
        {"id":"curved","path":{"segments":[{"t":"M","p":{"x":0,"y":-0.5}},
            {"t":"Q","c":{"x":0.5,"y":-0.5},"p":{"x":0.5,"y":0}},
            {"t":"C","c1":{"x":0.5,"y":0.5},"c2":{"x":0,"y":0.5},"p":{"x":-0.5,"y":0.5}},{"t":"Z"}]},
         "w":1,"h":1,"stroke":false,"fillRule":"evenodd"},
        7
    ]}])";
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    EXPECT_EQ(page.changes, 1);
    ASSERT_EQ(page.library.sets().size(), 2u);
    const ShapeSet& kept = page.library.sets()[1];
    EXPECT_EQ(kept.id, "k");
    // The record says builtin is true, but a loaded set is a user set whatever its record claims.
    EXPECT_FALSE(kept.builtin);
    ASSERT_EQ(kept.items.size(), 2u);
    EXPECT_EQ(kept.items[0].id, "plain");
    EXPECT_EQ(kept.items[0].stroke, std::nullopt);  // absent stays absent
    EXPECT_EQ(kept.items[0].fillRule, std::nullopt);
    const ShapeItem& curved = kept.items[1];
    EXPECT_EQ(curved.id, "curved");
    EXPECT_EQ(curved.path, (PathData{{PathSegment::M({0, -0.5}), PathSegment::Q({0.5, -0.5}, {0.5, 0}),
                                      PathSegment::C({0.5, 0.5}, {0, 0.5}, {-0.5, 0.5}), PathSegment::Z()}}));
    EXPECT_EQ(curved.stroke, false);
    EXPECT_EQ(curved.fillRule, FillRule::EvenOdd);
}

TEST(ShapeLibraryLoad, EverySetCanBeToldApartByItsId) {
    MemoryDatabase host;
    // One set uses the id of the built-in set, two share the id "a" and one has none. All four are
    // kept, and the first to use "a" keeps it.
    host.stores["library"]["sets"] = R"([{"id":"builtin-basics","name":"Impostor","items":[]},
        {"id":"a","name":"A","items":[]},{"id":"a","name":"Again","items":[]},{"name":"Nameless","items":[]}])";
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    ASSERT_EQ(page.names(), (std::vector<std::string>{"Basics", "Impostor", "A", "Again", "Nameless"}));
    EXPECT_EQ(page.library.sets()[2].id, "a");
    for (size_t i = 1; i < page.library.sets().size(); ++i) {
        const std::string id = page.library.sets()[i].id;
        // Compares addresses: with a repeated id, get() would return one set for both and the
        // other could not be reached.
        EXPECT_EQ(page.library.get(id), &page.library.sets()[i]) << id;
    }
    // Works because the impostor was given another id on loading. Under the built-in id the delete
    // would have been ignored.
    page.library.deleteSet(page.library.sets()[1].id);
    EXPECT_EQ(page.names(), (std::vector<std::string>{"Basics", "A", "Again", "Nameless"}));
}

TEST(ShapeLibraryLoad, AnEarlyEditJoinsTheStoredSets) {
    MemoryDatabase host;
    storeTwoSets(host);
    // Storing the two sets already took writes, so later counts are compared with this one.
    const int puts = host.puts;
    LibraryPage page(host);
    host.holdGets = true;
    EXPECT_FALSE(page.load());
    const std::vector<Shape> line{LINE};
    const std::string early = *page.library.captureFromShapes(line);
    page.clock.advance(400);
    // The delay is over, but writing now would replace the two stored sets with the one captured
    // here.
    EXPECT_EQ(host.puts, puts);  // the write waits for the read

    host.finishGets();
    // The stored sets go before the early one, even though they arrived later.
    EXPECT_EQ(page.names(), (std::vector<std::string>{"Basics", "Stored one", "Stored two", "My shapes"}));
    EXPECT_EQ(page.library.sets().back().id, early);
    EXPECT_EQ(page.loadsSettled, 1);
    // One change for the capture and one for the stored sets joining it.
    EXPECT_EQ(page.changes, 2);
    // The waiting write goes out as soon as the read ends, without the clock moving again.
    EXPECT_EQ(host.puts, puts + 1);
    // Has to be lifted before storedNames(), whose new page expects its load to settle at once.
    host.holdGets = false;
    EXPECT_EQ(storedNames(host), (std::vector<std::string>{"Stored one", "Stored two", "My shapes"}));
}

TEST(ShapeLibraryLoad, AWriteBeforeAnyLoadReadsTheStoredSetsFirst) {
    MemoryDatabase host;
    storeTwoSets(host);
    LibraryPage page(host);
    const std::vector<Shape> line{LINE};
    page.library.captureFromShapes(line);
    // When the delay ends the library has not read the store yet, so the due write starts that
    // read itself and joins its own set to what it finds.
    page.clock.advance(400);
    EXPECT_EQ(storedNames(host), (std::vector<std::string>{"Stored one", "Stored two", "My shapes"}));
    EXPECT_EQ(page.names(), (std::vector<std::string>{"Basics", "Stored one", "Stored two", "My shapes"}));
    EXPECT_TRUE(page.load());  // already known: answers at once
    EXPECT_EQ(page.library.sets().size(), 4u);
}

TEST(ShapeLibraryLoad, AnEarlyEditIsWrittenWhenNothingIsStored) {
    MemoryDatabase host;
    LibraryPage page(host);
    host.holdGets = true;
    EXPECT_FALSE(page.load());
    const std::vector<Shape> line{LINE};
    page.library.captureFromShapes(line);
    page.clock.advance(400);
    host.finishGets();
    host.holdGets = false;
    // The capture is the one change: a read that finds nothing adds none.
    EXPECT_EQ(page.changes, 1);
    EXPECT_EQ(storedNames(host), std::vector<std::string>{"My shapes"});
}

TEST(ShapeLibraryLoad, AFailedReadIsTriedAgainBeforeTheFirstWrite) {
    MemoryDatabase host;
    storeTwoSets(host);
    // The first read fails and later ones succeed.
    host.failingGets = 1;
    LibraryPage page(host);
    // Settled does not mean read: the callback runs after a failed read too, and the page then
    // shows just the built-in set.
    EXPECT_TRUE(page.load());
    EXPECT_EQ(page.library.sets().size(), 1u);
    const std::vector<Shape> line{LINE};
    page.library.captureFromShapes(line);
    // The due write needs to know what is stored, so it reads again. This time it succeeds, and
    // the new set is added after the two stored ones.
    page.clock.advance(400);
    EXPECT_TRUE(page.errors.empty());
    EXPECT_EQ(storedNames(host), (std::vector<std::string>{"Stored one", "Stored two", "My shapes"}));
}

TEST(ShapeLibraryLoad, StoredSetsThatCannotBeReadAreNeverWrittenOver) {
    // The failures have to last, because the library reads again before it writes. A count of
    // 1,000 outlives that second try, and a limit of 10 is far below the size of the stored text.
    const struct {
        const char* what;
        void (*spoil)(MemoryDatabase&);
    } cases[] = {
        {"every read fails", [](MemoryDatabase& h) { h.failingGets = 1000; }},
        {"the value has no byte form", [](MemoryDatabase& h) { h.unreadable["library/sets"] = ""; }},
        {"the value does not fit in memory", [](MemoryDatabase& h) { h.memoryForValues = 10; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDatabase host;
        storeTwoSets(host);
        const std::string stored = host.stores["library"]["sets"];
        const int puts = host.puts;
        c.spoil(host);
        LibraryPage page(host);
        EXPECT_TRUE(page.load());
        EXPECT_EQ(page.library.sets().size(), 1u);
        const std::vector<Shape> line{LINE};
        ASSERT_TRUE(page.library.captureFromShapes(line));
        page.clock.advance(400);
        // This page cannot see the two stored sets, so writing its own list would destroy them. It
        // leaves the store alone and reports once that the edit was not saved.
        EXPECT_EQ(host.puts, puts);
        EXPECT_EQ(host.stores["library"]["sets"], stored);
        EXPECT_EQ(page.errors, std::vector<std::string>{NOT_SAVED});
        EXPECT_EQ(page.library.sets().size(), 2u);  // the edit stays for this run
    }
}

// ---- import ----

TEST(ShapeLibraryImport, EachShapeWithExtentBecomesAGlyphOfANewSet) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    // The shift by 100 leaves no trace in the result, since each glyph is centred on its own box.
    const char* svg = R"svg(<svg xmlns="http://www.w3.org/2000/svg">
        <g transform="translate(100 0)">
          <rect width="20" height="10" fill-rule="evenodd"/>
          <polyline points="0 0 10 0" fill="none" stroke="black"/>
        </g>
        <line x1="5" y1="5" x2="5" y2="5"/>
      </svg>)svg";
    const std::optional<std::string> id = page.library.addFromSvg(svg, "Leaves.SVG");
    ASSERT_TRUE(id) << (page.errors.empty() ? "" : page.errors[0]);
    EXPECT_TRUE(page.errors.empty());
    const ShapeSet& set = page.library.sets().back();
    EXPECT_EQ(set.id, *id);
    EXPECT_EQ(set.name, "Leaves");
    EXPECT_FALSE(set.builtin);
    ASSERT_EQ(set.items.size(), 2u);  // the line of no length is dropped
    // The rectangle of 20 by 10 is scaled by 1/20, which gives 1 by 0.5 and puts its first corner
    // at (−0.5, −0.25).
    EXPECT_EQ(set.items[0].w, 1);
    EXPECT_EQ(set.items[0].h, 0.5);
    EXPECT_EQ(set.items[0].fillRule, FillRule::EvenOdd);
    EXPECT_EQ(set.items[0].stroke, false);
    EXPECT_TRUE(testing::pointNear(set.items[0].path.segments[0].p, {-0.5, -0.25}, 1e-15));
    EXPECT_EQ(set.items[1].stroke, true);
    // An SVG shape without a fill-rule attribute gets the nonzero rule, whereas a shape captured
    // without a rule leaves the field unset.
    EXPECT_EQ(set.items[1].fillRule, FillRule::NonZero);
    EXPECT_EQ(page.changes, 1);
    page.clock.advance(400);
    EXPECT_EQ(storedNames(host), std::vector<std::string>{"Leaves"});
}

TEST(ShapeLibraryImport, AFileThatGivesNoGlyphIsReportedAndAddsNothing) {
    // The first two are no XML document. The third has an L with one coordinate instead of two.
    // The last two parse well but give no glyph: a line with no length, and a rectangle inside
    // defs, which is not drawn where it stands.
    const struct {
        const char* svg;
        std::string_view message;
    } cases[] = {
        {"<svg", INVALID_SVG_MESSAGE},
        {"this is not XML", INVALID_SVG_MESSAGE},
        {R"(<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0 L 5"/></svg>)", INVALID_NUMBER_MESSAGE},
        {R"(<svg xmlns="http://www.w3.org/2000/svg"><line x2="0"/></svg>)", NO_SHAPES_MESSAGE},
        {R"(<svg xmlns="http://www.w3.org/2000/svg"><defs><rect width="5" height="5"/></defs></svg>)",
         NO_SHAPES_MESSAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.svg);
        MemoryDatabase host;
        LibraryPage page(host);
        ASSERT_TRUE(page.load());
        EXPECT_FALSE(page.library.addFromSvg(c.svg, "file.svg"));
        EXPECT_EQ(page.errors, std::vector<std::string>{std::string(c.message)});
        EXPECT_EQ(page.library.sets().size(), 1u);
        EXPECT_EQ(page.changes, 0);
        EXPECT_EQ(page.clock.pendingTimers(), 0u);
    }
}

TEST(ShapeLibraryImport, APartialImportSaysWhatItTookAndAWholeOneSaysNothing) {
    // Gives n small squares, each starting one unit further right.
    auto paths = [](size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i) out += "<path d='M" + std::to_string(i) + " 0h5v5z'/>";
        return out;
    };
    std::string open, close;
    for (int i = 0; i < 800; ++i) {
        open += "<g>";
        close += "</g>";
    }
    // 401 shapes are one more than an import takes. In the last case one path stands directly in
    // the svg element and the other inside 800 nested groups, so the first is taken and the second
    // left out.
    const struct {
        const char* name;
        std::string svg;
        size_t glyphs;
        std::string_view note;
    } cases[] = {
        {"400 shapes", "<svg>" + paths(400) + "</svg>", 400, ""},
        {"401 shapes", "<svg>" + paths(401) + "</svg>", 400, GLYPH_LIMIT_MESSAGE},
        {"a shape within the depth and one past it", "<svg>" + paths(1) + open + paths(1) + close + "</svg>",
         1, SVG_PARTLY_IMPORTED_MESSAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDatabase host;
        LibraryPage page(host);
        ASSERT_TRUE(page.load());
        ASSERT_TRUE(page.library.addFromSvg(c.svg, "file.svg"));
        EXPECT_EQ(page.library.sets().back().items.size(), c.glyphs);
        // A partial import is a success with a note. The note is empty when everything was taken,
        // and the error list stays empty in both cases.
        EXPECT_EQ(page.library.importNote(), c.note);
        EXPECT_TRUE(page.errors.empty());
    }
}

TEST(ShapeLibraryImport, ShapesOnlyPastTheLimitsOrTextStillCompressedAreToldAsSuch) {
    std::string deep = "<svg>";
    for (int i = 0; i < 800; ++i) deep += "<g>";
    deep += "<path d='M0 0h5v5z'/>";
    for (int i = 0; i < 800; ++i) deep += "</g>";
    deep += "</svg>";
    std::string wide = "<svg>";
    // The svg element, 50,000 empty groups and the path make 50,002 elements. The path comes last,
    // so the groups use up the limit before it is reached.
    for (int i = 0; i < 50'000; ++i) wide += "<g/>";
    wide += "<path d='M0 0h5v5z'/></svg>";
    // Built from C strings, the gzip texts end before their \x00, so they have to be recognised by
    // their first bytes. In the second one the bytes EF BF BD are U+FFFD, which a UTF-8 decoder
    // puts in place of the invalid 8B.
    const struct {
        const char* name;
        std::string svg;
        std::string_view message;
    } cases[] = {
        {"depth 801", deep, SVG_TOO_COMPLEX_MESSAGE},
        {"50,002 elements", wide, SVG_TOO_COMPLEX_MESSAGE},
        {"gzip bytes", "\x1f\x8b\x08\x00", COMPRESSED_SVG_MESSAGE},
        {"gzip bytes read as UTF-8 text", "\x1f\xEF\xBF\xBD\x08\x00", COMPRESSED_SVG_MESSAGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDatabase host;
        LibraryPage page(host);
        ASSERT_TRUE(page.load());
        EXPECT_FALSE(page.library.addFromSvg(c.svg, "file.svg"));
        EXPECT_EQ(page.errors, std::vector<std::string>{std::string(c.message)});
        EXPECT_EQ(page.library.sets().size(), 1u);
    }
}

// A closed outline of n corners on a circle.
SegmentList ring(size_t n) {
    // One start, n − 1 lines and a close make n + 1 segments, so ring(MAX_GLYPH_SEGMENTS − 1) is
    // exactly at the bound and is not thinned.
    SegmentList s;
    for (size_t i = 0; i < n; ++i) {
        const double a = static_cast<double>(i) * 6.283185307179586 / static_cast<double>(n);
        const Point p{std::cos(a) * 50, std::sin(a) * 50};
        s.push_back(i == 0 ? PathSegment::M(p) : PathSegment::L(p));
    }
    s.push_back(PathSegment::Z());
    return s;
}

TEST(ShapeLibraryGlyphs, AGlyphBeyondTheBoundIsThinnedWhereverItComesFrom) {
    // Captured from a drawn shape.
    MemoryDatabase host;
    {
        LibraryPage page(host);
        ASSERT_TRUE(page.load());
        ASSERT_TRUE(
            page.library.captureFromShapes(std::vector<Shape>{shapeOf(ring(50'000), ShapeMode::Fill)}));
        const PathData& glyph = page.library.sets().back().items.front().path;
        EXPECT_LE(glyph.segments.size(), MAX_GLYPH_SEGMENTS);
        // A lower limit as well, so that thinning does not throw away far more of the outline than
        // the bound asks for.
        EXPECT_GT(glyph.segments.size(), MAX_GLYPH_SEGMENTS / 2);
        EXPECT_EQ(glyph.segments.back().t, SegmentType::Z);
        EXPECT_NEAR(page.library.sets().back().items.front().w, 1, 1e-3) << "the outline keeps its extent";
        page.clock.advance(LIBRARY_SAVE_DELAY_MS);
    }
    // Stored before glyphs were bounded: written here by hand as such a store held it.
    std::string segments;
    for (const PathSegment& s : ring(20'000)) {
        if (!segments.empty()) segments += ",";
        if (s.t == SegmentType::Z) {
            segments += R"({"t":"Z"})";
        } else {
            // The value of the segment type is its letter, which is also its tag in the stored
            // text. The ring has a radius of 50, so dividing by 100 gives points from −0.5 to 0.5,
            // which agrees with the w and h of 1 written below.
            segments += std::string(R"({"t":")") + static_cast<char>(s.t) + R"(","p":{"x":)" +
                        std::to_string(s.p.x / 100) + R"(,"y":)" + std::to_string(s.p.y / 100) + "}}";
        }
    }
    MemoryDatabase old;
    old.stores["library"][LIBRARY_KEY] =
        R"([{"id":"s1","name":"Old","items":[{"id":"i1","w":1,"h":1,"path":{"segments":[)" + segments +
        "]}}]}])";
    LibraryPage page(old);
    ASSERT_TRUE(page.load());
    ASSERT_EQ(page.library.sets().size(), 2u);
    // The bound is applied on loading too, so a glyph of 20,001 segments is cut down without any
    // edit.
    EXPECT_LE(page.library.sets().back().items.front().path.segments.size(), MAX_GLYPH_SEGMENTS);
}

// ---- the stored size of sets ----

// An SVG of `count` paths of MAX_GLYPH_SEGMENTS curves each, every one over half a megabyte once stored.
std::string heavySvg(int count) {
    std::string svg = "<svg>";
    for (int i = 0; i < count; ++i) {
        svg += "<path d='M" + std::to_string(i) + " 0";
        // Counting from 1 leaves room for the start: with it the path has exactly
        // MAX_GLYPH_SEGMENTS segments, so none is thinned and each keeps its full stored size.
        for (std::size_t k = 1; k < MAX_GLYPH_SEGMENTS; ++k)
            svg += " c1.37 " + std::to_string(k % 7) + ".91 2.13 -3.7 4.61 " + std::to_string(k % 5) + ".3";
        svg += "'/>";
    }
    return svg + "</svg>";
}

TEST(ShapeLibraryStoredSize, ImportsTakeTheGlyphsThatFitAndSaySoUntilTheLibraryIsFull) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    const std::string heavy = heavySvg(8);
    std::vector<std::string> notes;
    std::vector<std::size_t> taken;
    // Imports the same file until one is refused. The limit of 12 sets ends the loop if the
    // library never reports that it is full.
    while (page.errors.empty() && page.library.sets().size() < 12) {
        if (!page.library.addFromSvg(heavy, "heavy.svg")) break;
        notes.push_back(page.library.importNote());
        taken.push_back(page.library.sets().back().items.size());
        EXPECT_LE(storedSetBytes(page.library.sets().back()), MAX_SET_STORED_BYTES);
    }
    EXPECT_LE(storedLibraryBytes(page.library.sets()), MAX_LIBRARY_STORED_BYTES);
    // At least two imports have to stop at the bound of a set and one at that of the library, or
    // the comparisons below would cover too little.
    ASSERT_GE(notes.size(), 3u);
    const std::size_t perSet = taken.front();
    EXPECT_GT(perSet, 1u);
    // Fewer than the eight in the file, so each of these imports is a partial one.
    EXPECT_LT(perSet, 8u);
    // The first sets stop at the set's bound, the last one that took anything at the library's.
    for (std::size_t i = 0; i + 1 < notes.size(); ++i) {
        EXPECT_EQ(taken[i], perSet);
        EXPECT_EQ(notes[i],
                  "Imported the first " + std::to_string(perSet) + " shapes" + std::string(SET_FULL_REASON));
    }
    EXPECT_LE(taken.back(), perSet);
    EXPECT_EQ(notes.back(), "Imported the first " + std::to_string(taken.back()) +
                                (taken.back() == 1 ? " shape" : " shapes") +
                                std::string(LIBRARY_FULL_REASON));
    // The import that ended the loop found no room for even one glyph, so it was refused with a
    // message and added no set.
    EXPECT_EQ(page.errors, std::vector<std::string>{std::string(LIBRARY_FULL_MESSAGE)});
    const std::size_t setsWhenFull = page.library.sets().size();

    // A set deleted makes room again; a small file still imports whole while there is room.
    page.library.deleteSet(page.library.sets()[1].id);
    // The message that ended the loop is cleared, so that the list can show new ones.
    page.errors.clear();
    ASSERT_TRUE(page.library.addFromSvg("<svg><path d='M0 0h5v5z'/></svg>", "small.svg"));
    EXPECT_EQ(page.library.importNote(), "");
    // One set was deleted and one added, so the count is the same as when the library was full.
    EXPECT_EQ(page.library.sets().size(), setsWhenFull);

    // What is written is within the bound the sizes were counted against, and reads back whole.
    page.clock.advance(LIBRARY_SAVE_DELAY_MS);
    // The counted size may be higher than the text really written, but not lower, or a library
    // within its bound could still be stored beyond it.
    EXPECT_LE(host.stores["library"][LIBRARY_KEY].size(), storedLibraryBytes(page.library.sets()));
    LibraryPage next(host);
    ASSERT_TRUE(next.load());
    EXPECT_EQ(next.userSets(), page.userSets());
}

TEST(ShapeLibraryStoredSize, CapturesGoToAMyShapesSetWithRoomAndANamedFullSetIsTold) {
    MemoryDatabase host;
    LibraryPage page(host);
    ASSERT_TRUE(page.load());
    // Thirty equal outlines, each exactly at the segment bound, are more than one set can store.
    const std::vector<Shape> heavy(30, shapeOf(ring(MAX_GLYPH_SEGMENTS - 1), ShapeMode::Fill));
    const std::optional<std::string> first = page.library.captureFromShapes(heavy);
    ASSERT_TRUE(first);
    const std::size_t perSet = page.library.get(*first)->items.size();
    EXPECT_LT(perSet, heavy.size());
    EXPECT_EQ(page.library.importNote(),
              "Captured the first " + std::to_string(perSet) + " shapes" + std::string(SET_FULL_REASON));

    // The full set is passed over for a new one of the same name.
    const std::vector<Shape> one(1, heavy.front());
    // No id is given, so the library may choose. The first "My shapes" set has no room for this
    // glyph, and a second one is opened.
    const std::optional<std::string> second = page.library.captureFromShapes(one);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_EQ(page.library.get(*second)->name, CAPTURE_SET_NAME);
    // The note of the partial capture before is gone, since this one took everything.
    EXPECT_EQ(page.library.importNote(), "");
    // Asked for by id, the full set takes nothing and says why.
    EXPECT_FALSE(page.library.captureFromShapes(one, *first));
    EXPECT_EQ(page.errors, std::vector<std::string>{std::string(SET_FULL_MESSAGE)});
    EXPECT_EQ(page.library.get(*first)->items.size(), perSet);
}

TEST(ShapeLibraryStoredSize, ASetStoredLargerByAnEarlierVersionStaysWhole) {
    // Joined by hand past the bound, as a store written before it could hold.
    const std::optional<NormalizedGlyph> glyph = normalizeGlyph({ring(MAX_GLYPH_SEGMENTS - 1)});
    ASSERT_TRUE(glyph);
    ShapeSet joined{"old", "Old", false, {}};
    joined.items.push_back({"i0", glyph->path, glyph->w, glyph->h});
    // The size of the set with a single glyph. Multiplied by the number of glyphs it shows when
    // enough have been added to pass the bound.
    const std::size_t each = storedSetBytes(joined);
    while (joined.items.size() * each <= MAX_SET_STORED_BYTES)
        joined.items.push_back({"i" + std::to_string(joined.items.size()), glyph->path, glyph->w, glyph->h});
    const std::vector<ShapeSet> big = {joined};
    MemoryDatabase old;
    {
        LibraryPage writer(old);
        ASSERT_TRUE(writer.load());
        // Restoring is the way in for such a set, because it puts the set back as it is, where a
        // capture or an import would stop at the bound.
        for (const ShapeSet& s : big) writer.library.restoreSet({s, 1});
        writer.clock.advance(LIBRARY_SAVE_DELAY_MS);
    }
    LibraryPage page(old);
    ASSERT_TRUE(page.load());
    EXPECT_EQ(page.userSets(), big);
    // The rename makes the library write the large set again, which shows that it is not cut down
    // to the bound on saving either.
    page.library.renameSet("old", "Older");
    page.clock.advance(LIBRARY_SAVE_DELAY_MS);
    LibraryPage next(old);
    ASSERT_TRUE(next.load());
    ASSERT_EQ(next.userSets().size(), 1u);
    EXPECT_EQ(next.userSets().front().items, big.front().items);
    EXPECT_TRUE(page.errors.empty());
}

}  // namespace
}  // namespace korvel
