/*
 * Checks the SVG importer from document text through to the glyphs it returns: which elements
 * become glyphs, what their paths look like, how fill and stroke resolve, and what happens at the
 * size limits. The helpers wrap a fragment in a root element, parse it with an Expat-backed parser
 * and hand back either the glyphs or the error message. Most tests are tables of small documents
 * with expected results, run in a loop under a trace name, so a failure reports its row. The last
 * test calls readSvgGlyphs instead, because the flags telling why a walk ended early come back
 * beside the glyphs.
 */
#include "library/svg_import.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/expat_xml_parser.h"
#include "support/geometry_expect.h"

namespace korvel {
namespace {

using S = PathSegment;

// The parser is built anew on each call, so a document that fails to parse cannot affect the next
// row of a table.
std::vector<GlyphSource> glyphsOf(std::string_view svg) {
    testing::ExpatXmlParser xml;
    return parseSvgToGlyphs(svg, xml);
}

// Turns the thrown error into a string that can be compared. Only SvgImportError is caught, so
// another exception type leaves the helper and fails the test. An import that succeeds gives an
// empty string.
std::string errorOf(std::string_view svg) {
    try {
        glyphsOf(svg);
    } catch (const SvgImportError& e) {
        return e.what();
    }
    return "";
}

// Puts the body directly under a root in the SVG namespace. Tests that need attributes on the
// root, a DOCTYPE or a different root write the whole document themselves.
std::string svg(std::string_view body) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\">" + std::string(body) + "</svg>";
}

// The full size is reserved first, since some documents repeat a tag about 100,000 times. With n
// of 0 the result is empty, which nested(1) relies on.
std::string repeat(std::string_view s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// The rows separate three things: where the walk goes (into g and a, but not into defs, symbol,
// the target of a use, or the children of a path), how tags are matched (case is ignored, a prefix
// is not), and when geometry is too little to keep. A lone move gives no glyph, yet a one-point
// polygon does, because its close adds a second segment.
TEST(SvgImport, OnlyGeometryReachedThroughGroupsBecomesGlyphs) {
    struct Case {
        const char* name;
        std::string body;
        size_t glyphs;
    } cases[] = {
        {"inside defs", "<defs><path d='M0 0 L5 5'/></defs>", 0},
        {"inside symbol, used", "<symbol id='s'><path d='M0 0 L5 5'/></symbol><use href='#s'/>", 0},
        {"inside a inside g", "<g><a><path d='M0 0 L5 5'/></a></g>", 1},
        {"a prefixed element", "<svg:path xmlns:svg='http://www.w3.org/2000/svg' d='M0 0 L5 5'/>", 0},
        {"upper-case tags", "<G><PATH d='M0 0 L5 5'/></G>", 1},
        {"hidden elements count",
         "<path display='none' d='M0 0 L5 5'/><path visibility='hidden' d='M0 0 L1 1'/>", 2},
        {"children of a leaf", "<path d='M0 0 L5 5'><path d='M0 0 L1 1'/></path>", 1},
        {"a bare L after M", "<path d='M0 0 L'/>", 0},
        {"a one-point polyline", "<polyline points='1 1'/>", 0},
        {"a one-point polygon", "<polygon points='1 1'/>", 1},
        {"a line with no attributes", "<line/>", 1},
        {"a circle of radius 0", "<circle r='0'/>", 0},
        {"a rect of height 0", "<rect width='10' height='0'/>", 0},
        {"text and images", "<text>Hi</text><image href='x.png' width='5' height='5'/>", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(glyphsOf(svg(c.body)).size(), c.glyphs);
    }
    // A document whose root is a single path gives one glyph; one whose root is of no known kind, none.
    EXPECT_EQ(glyphsOf("<path d='M0 0 L1 1'/>").size(), 1u);
    EXPECT_EQ(glyphsOf("<html><path d='M0 0 L1 1'/></html>").size(), 0u);
}

// Expected points come from applying the element's own transform first and then its ancestors'. In
// the first row (1,1) is scaled to (2,2) and then moved by the group to (12,2); the opposite order
// would give (22,2).
TEST(SvgImport, TransformsAreBakedInFromTheElementUp) {
    struct Case {
        const char* name;
        std::string body;
        PathData expected;
    } cases[] = {
        {"group then element",
         "<g transform='translate(10,0)'><path transform='scale(2)' d='M1 1 L2 2'/></g>",
         {{S::M({12, 2}), S::L({14, 4})}}},
        {"rotate about a point",
         "<path transform='rotate(90 10 10)' d='M10 0 L20 10'/>",
         {{S::M({20, 10}), S::L({10, 20})}}},
        {"rotate with two numbers turns about the origin",
         "<path transform='rotate(90 10)' d='M1 0 L2 0'/>",
         {{S::M({0, 1}), S::L({0, 2})}}},
        {"matrix with five numbers is no transform",
         "<path transform='matrix(1 0 0 1 5)' d='M1 0 L2 0'/>",
         {{S::M({1, 0}), S::L({2, 0})}}},
        {"translate with one number",
         "<path transform='translate(5)' d='M1 1 L2 2'/>",
         {{S::M({6, 1}), S::L({7, 2})}}},
        {"scale with one number",
         "<path transform='scale(2)' d='M1 3 L2 2'/>",
         {{S::M({2, 6}), S::L({4, 4})}}},
        {"right-most acts first",
         "<path transform='translate(10 0) scale(2)' d='M1 1 L0 0'/>",
         {{S::M({12, 2}), S::L({10, 0})}}},
        {"unknown functions and text between are ignored",
         "<path transform='frobnicate(3), translate (1 2) ; skewX(0)' d='M0 0 L1 1'/>",
         {{S::M({1, 2}), S::L({2, 3})}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<GlyphSource> g = glyphsOf(svg(c.body));
        // Guards the g[0] below. A failed ASSERT leaves the whole test function, so the rows after
        // it are not run.
        ASSERT_EQ(g.size(), 1u);
        // Compared within a tolerance because a rotation by 90 degrees goes through floating-point
        // sine and cosine, which need not give exact zeros and ones.
        testing::expectPathNear(g[0].path, c.expected, 1e-9);
    }
    // The root's transform is applied, but its viewBox and width are not: a width of 100 over a
    // one-unit viewBox would otherwise scale the path a hundredfold, and the end point stays at
    // (1,6).
    const auto rooted =
        glyphsOf("<svg transform='translate(0 5)' viewBox='0 0 1 1' width='100'><path d='M0 0 L1 1'/></svg>");
    ASSERT_EQ(rooted.size(), 1u);
    testing::expectPathNear(rooted[0].path, {{S::M({0, 5}), S::L({1, 6})}}, 1e-12);
    // A unit inside a transform is an error, whereas the rect attributes further down read '1px'
    // as 1.
    EXPECT_EQ(errorOf(svg("<path transform='translate(10px, 5)' d='M0 0 L1 1'/>")), INVALID_NUMBER_MESSAGE);
}

TEST(SvgImport, BasicShapesMakeTheirOutlines) {
    // Gives an empty path unless exactly one glyph came back, so comparing with PathData{} below
    // means the shape was not imported.
    auto one = [](std::string_view body) {
        const auto g = glyphsOf(svg(body));
        return g.size() == 1 ? g[0].path : PathData{};
    };
    // rx alone also gives ry, each capped at half its side.
    const PathData rounded = one("<rect width='100' height='50' rx='80'/>");
    // Ten segments are the move, four sides, four corners and the close. The radii start as 80 and
    // 80 and are capped to 50 and 25, so the outline starts at (50,0) and its first corner ends at
    // (100,25). ASSERT keeps the indexing below within bounds.
    ASSERT_EQ(rounded.segments.size(), 10u);
    EXPECT_EQ(rounded.segments[0], S::M({50, 0}));
    EXPECT_EQ(rounded.segments[1], S::L({50, 0})) << "zero-length sides are still written";
    EXPECT_TRUE(testing::pointNear(rounded.segments[2].p, {100, 25}, 1e-9));
    // An rx of 0 that is written out is kept and not replaced by ry, so the corners stay square: a
    // move, three lines and a close.
    EXPECT_EQ(one("<rect width='10' height='10' rx='0' ry='5'/>").segments.size(), 5u);
    EXPECT_EQ(one("<rect x='1' y='2' width='3' height='4'/>"),
              (PathData{{S::M({1, 2}), S::L({4, 2}), S::L({4, 6}), S::L({1, 6}), S::Z()}}));
    // Leading space is skipped and whatever follows the number is dropped without conversion, so
    // 2mm is 2 and 3% is 3. The result equals the plain rect above.
    EXPECT_EQ(one("<rect x='1px' y=' 2mm' width='3%' height='4e0q'/>"),
              (PathData{{S::M({1, 2}), S::L({4, 2}), S::L({4, 6}), S::L({1, 6}), S::Z()}}));
    // The outline starts at the right-most point, cx + r = 6, and its first curve ends at cy + r =
    // 7.
    const PathData circle = one("<circle cx='1' cy='2' r='5'/>");
    ASSERT_EQ(circle.segments.size(), 6u);
    EXPECT_EQ(circle.segments[0], S::M({6, 2}));
    EXPECT_TRUE(testing::pointNear(circle.segments[1].p, {1, 7}, 1e-12)) << "runs first towards +y";
    EXPECT_EQ(one("<ellipse rx='4' ry='2'/>").segments.size(), 6u);
    EXPECT_EQ(one("<line/>"), (PathData{{S::M({0, 0}), S::L({0, 0})}}));
    EXPECT_EQ(one("<polygon points='0,0 4,0 4,4'/>"),
              (PathData{{S::M({0, 0}), S::L({4, 0}), S::L({4, 4}), S::Z()}}));
    // An exponent without digits is left off; a leading plus is read.
    EXPECT_EQ(one("<rect width='1e' height='+5E+'/>"),
              (PathData{{S::M({0, 0}), S::L({1, 0}), S::L({1, 5}), S::L({0, 5}), S::Z()}}));
    // Numbers an attribute cannot hold read as missing.
    EXPECT_EQ(one("<rect width='1e999' height='5'/>"), PathData{});
    EXPECT_EQ(one("<rect width='Infinity' height='5'/>"), PathData{});
    EXPECT_EQ(one("<rect width='+-3' height='5'/>"), PathData{});
}

// strokeOnly needs both a fill that resolves to none and a stroke, each looked up on the element
// first and then on its groups. The keyword none matches in any case, while evenodd must be in
// lower case.
TEST(SvgImport, FillRuleAndStrokeOnlyAreResolvedUpTheTree) {
    struct Case {
        const char* name;
        std::string body;
        bool strokeOnly;
        FillRule rule;
    } cases[] = {
        {"inline style beats the attribute",
         "<path fill='red' style='fill:none' stroke='black' d='M0 0 L1 1'/>", true, FillRule::NonZero},
        {"the first declaration wins", "<path style='fill:none;fill:red' stroke='black' d='M0 0 L1 1'/>",
         true, FillRule::NonZero},
        {"fill none without any stroke is filled", "<path fill='none' d='M0 0 L1 1'/>", false,
         FillRule::NonZero},
        {"group fill none, leaf stroke", "<g fill='none'><path stroke='black' d='M0 0 L1 1'/></g>", true,
         FillRule::NonZero},
        {"the leaf's own fill beats the group's",
         "<g fill='none'><path fill='blue' stroke='black' d='M0 0 L1 1'/></g>", false, FillRule::NonZero},
        {"NONE in capitals", "<path fill='NONE' stroke='#000' d='M0 0 L1 1'/>", true, FillRule::NonZero},
        {"evenodd", "<g fill-rule='evenodd'><path d='M0 0 L1 1'/></g>", false, FillRule::EvenOdd},
        {"EvenOdd is not evenodd", "<path fill-rule='EvenOdd' d='M0 0 L1 1'/>", false, FillRule::NonZero},
        {"a blank style value is passed over",
         "<path style='fill-rule: ' fill-rule=' evenodd ' d='M0 0 L1 1'/>", false, FillRule::EvenOdd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto g = glyphsOf(svg(c.body));
        ASSERT_EQ(g.size(), 1u);
        EXPECT_EQ(g[0].strokeOnly, c.strokeOnly);
        EXPECT_EQ(g[0].fillRule, c.rule);
    }
}

// An element painted with neither fill nor stroke shows nothing in its file (the invisible 24 × 24 boxes of
// outline icon sets): imported, it would be a solid square over every stamp of the set.
TEST(SvgImport, AnElementPaintedWithNothingIsNotImported) {
    // The first path overrides the inherited stroke with none and is dropped. The second sets
    // neither property, takes both from the root and comes out as stroke only.
    const auto g = glyphsOf(
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='currentColor'>"
        "<path stroke='none' d='M0 0h24v24H0z' fill='none'/><path d='M5 12h14'/></svg>");
    ASSERT_EQ(g.size(), 1u);
    EXPECT_TRUE(g[0].strokeOnly);
    // A stroke of none that is written out differs from no stroke at all: the table above has
    // fill='none' without a stroke, and that path is still imported as filled.
    EXPECT_EQ(glyphsOf(svg("<rect width='5' height='5' style='fill:none;stroke:none'/>")).size(), 0u);
}

// Files come from anywhere: every limit holds, every hostile document is imported within its limits or
// refused with its message, and nothing that is not a finite number reaches a path.
TEST(SvgImport, HostileDocumentsStayWithinTheLimits) {
    auto paths = [](size_t n) { return svg(repeat("<path d='M0 0 L1 1'/>", n)); };
    // Depth counts from the root as 0, so nested(800) writes 799 groups and puts the path at 800.
    // The depth must be at least 1, or depth - 1 wraps around in size_t.
    auto nested = [](size_t depth) {  // a path at this depth below the root
        return "<svg>" + repeat("<g>", depth - 1) + "<path d='M0 0 L1 1'/>" + repeat("</g>", depth - 1) +
               "</svg>";
    };
    // The path comes last, so it is found only if the walk gets through all n elements. n must be
    // at least 2 for the subtraction to hold.
    auto elements = [](size_t n) {  // the root and n − 2 empty groups before a path: n elements in all
        return "<svg>" + repeat("<g/>", n - 2) + "<path d='M0 0 L1 1'/></svg>";
    };
    // Neighbouring points stay distinct in the six decimals std::to_string writes: even with
    // 220,000 of them on a radius of 100 the step is about 0.0029.
    auto corners = [](size_t n) {  // n points on a circle
        std::string out;
        for (size_t i = 0; i < n; ++i) {
            const double a = static_cast<double>(i) * 6.283185307179586 / static_cast<double>(n);
            out += std::to_string(std::cos(a) * 100) + "," + std::to_string(std::sin(a) * 100) + " ";
        }
        return out;
    };
    std::string longPath = "M0 0";
    // Adds 3,999 lines to the move, which makes exactly 4,000 segments; the row that appends L2 2
    // goes one over.
    for (int i = 1; i < 4000; ++i) longPath += "L1 1";
    struct Case {
        const char* name;
        std::string text;
        size_t glyphs;
        std::string_view error;
    } cases[] = {
        {"1000 paths give the first 400", paths(1000), 400, {}},
        {"400 glyphs", paths(400), 400, {}},
        {"401 glyphs", paths(401), 400, {}},
        {"depth 800", nested(800), 1, {}},
        {"depth 801", nested(801), 0, {}},
        {"depth 100,000", nested(100'000), 0, {}},
        {"50,001 elements", elements(50'001), 1, {}},
        {"50,002 elements", elements(50'002), 0, {}},
        {"4,000 segments", svg("<path d='" + longPath + "'/>"), 1, {}},
        {"4,001 segments", svg("<path d='" + longPath + "L2 2'/>"), 0, TOO_COMPLEX_MESSAGE},
        // A polygon's close is a segment, as a path's Z is.
        {"a polygon of 3,999 corners", svg("<polygon points='" + corners(3999) + "'/>"), 1, {}},
        {"a polygon of 4,000 corners", svg("<polygon points='" + corners(4000) + "'/>"), 0,
         TOO_COMPLEX_MESSAGE},
        {"a polyline of 4,000 points", svg("<polyline points='" + corners(4000) + "'/>"), 1, {}},
        {"a polyline of 4,001 points", svg("<polyline points='" + corners(4001) + "'/>"), 0,
         TOO_COMPLEX_MESSAGE},
        {"a polygon of 220,000 corners", svg("<polygon points='" + corners(220'000) + "'/>"), 0,
         TOO_COMPLEX_MESSAGE},
        {"a number too large", svg("<path d='M0 0 L1e39 0 L1e999 0'/>"), 0, INVALID_NUMBER_MESSAGE},
        {"a 400-digit integer", svg("<path d='M" + std::string(400, '7') + " 0 L1 1'/>"), 0,
         INVALID_NUMBER_MESSAGE},
        {"radii out of range", svg("<path d='M0 0 A5.7e2857 1 0 0 1 5 5'/>"), 0, INVALID_NUMBER_MESSAGE},
        {"a transform beyond range", svg("<path transform='scale(1e300)' d='M0 0 L1e300 1'/>"), 0,
         INVALID_NUMBER_MESSAGE},
        {"tiny numbers", svg("<path d='M1e-400 0 L1 1e-400'/>"), 1, {}},
        {"end points at ±1e30", svg("<path d='M-1e30 -1e30 A1e-30 1e-30 0 0 1 1e30 1e30'/>"), 1, {}},
        {"billion laughs",
         "<?xml version='1.0'?><!DOCTYPE svg [<!ENTITY a 'aaaaaaaaaa'>" +
             [] {
                 // Each entity from b to k holds ten references to the letter before it. With a at
                 // 10 characters, b expands to 100 and k to 100 billion, so the document must be
                 // refused before the id is expanded in full.
                 std::string defs;
                 for (char c = 'b'; c <= 'k'; ++c) {
                     defs += std::string("<!ENTITY ") + c + " '" +
                             repeat(std::string("&") + static_cast<char>(c - 1) + ";", 10) + "'>";
                 }
                 return defs;
             }() +
             "]><svg><path d='M0 0 L1 1' id='&k;'/></svg>",
         0, INVALID_SVG_MESSAGE},
        {"an external entity",
         "<!DOCTYPE svg [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><svg><path d='M0 0 L1 1'/>&x;</svg>",
         1,
         {}},
        {"an empty file", "", 0, INVALID_SVG_MESSAGE},
        {"not XML", "this is not a drawing", 0, INVALID_SVG_MESSAGE},
        {"invalid UTF-8", svg("<path d='M0 0 L1 1' id='\xff\xfe'/>"), 0, INVALID_SVG_MESSAGE},
        {"a parser error element", svg("<parsererror/><path d='M0 0 L1 1'/>"), 0, INVALID_SVG_MESSAGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<GlyphSource> g;
        std::string error;
        // If the import throws, g keeps its empty value, so rows with an error expect 0 glyphs.
        // The rows past the depth or element limit also expect 0, but with no error: those limits
        // end the walk quietly, while too many segments in one shape raise an error.
        try {
            g = glyphsOf(c.text);
        } catch (const SvgImportError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(g.size(), c.glyphs);
        for (const GlyphSource& glyph : g) {
            for (const PathSegment& s : glyph.path.segments) {
                // The control points are checked for moves and lines too, so the values they hold
                // in such segments must also be finite.
                for (const Point& p : {s.p, s.c1, s.c2})
                    ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            }
        }
    }
}

// The two flags are independent of the glyph count: exactly 400 glyphs set neither, and the glyph
// flag needs a further element that would have given a glyph. An empty path or group after the
// 400th does not set it.
TEST(SvgImport, SaysWhereTheWalkStoppedShort) {
    // Unlike the lambda of the same name in the test above, this one adds no root, so its output
    // can be joined with other elements.
    auto paths = [](size_t n) { return repeat("<path d='M0 0 L1 1'/>", n); };
    // 2,500 repeats of two points make 5,000 corners, over the 4,000-segment limit. Placed after
    // 400 good paths it must set the glyph flag and not raise the error it would cause on its own.
    const std::string tooComplex = "<polygon points='" + repeat("1,2 3,4 ", 2500) + "'/>";
    const struct {
        const char* name;
        std::string text;
        size_t glyphs;
        bool glyphLimit;
        bool walkLimit;
    } cases[] = {
        {"400 glyphs", svg(paths(400)), 400, false, false},
        {"401 glyphs", svg(paths(401)), 400, true, false},
        {"401 glyphs, the last too complex to read", svg(paths(400) + tooComplex), 400, true, false},
        {"empty elements past the 400th glyph", svg(paths(400) + "<path/><g/>"), 400, false, false},
        {"a path at depth 801", "<svg>" + repeat("<g>", 800) + paths(1) + repeat("</g>", 800) + "</svg>", 0,
         false, true},
        {"one path within the depth and one past it",
         "<svg>" + paths(1) + repeat("<g>", 800) + paths(1) + repeat("</g>", 800) + "</svg>", 1, false, true},
        {"50,002 elements", "<svg>" + repeat("<g/>", 50'000) + paths(1) + "</svg>", 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ExpatXmlParser xml;
        // There is no try block here: the rows are expected to import without an error, and a
        // thrown one would fail the test.
        const SvgGlyphs read = readSvgGlyphs(c.text, xml);
        EXPECT_EQ(read.glyphs.size(), c.glyphs);
        EXPECT_EQ(read.glyphLimitReached, c.glyphLimit);
        EXPECT_EQ(read.walkLimitReached, c.walkLimit);
    }
}

}  // namespace
}  // namespace korvel
