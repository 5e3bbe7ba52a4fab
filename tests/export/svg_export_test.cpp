/*
 * Checks exportSvg by comparing its output with whole documents written out by hand, so a change
 * of a single byte in number formatting, attribute order or line breaks fails a test. The expected
 * text leaves out the drawing's record; withRecord adds the one that writeSvgRecord makes for the
 * same scene, so the record's own bytes are not spelled out here. The last test instead cuts the
 * record out of an export and compares what parseSvgToGlyphs finds with and without it.
 */
#include "export/svg_export.h"

#include <gtest/gtest.h>

#include <string>

#include "library/svg_import.h"
#include "storage/drawing_file.h"
#include "support/expat_xml_parser.h"

namespace korvel {
namespace {

// The document's lines with the drawing's record after the first (the root's start tag), as every export
// carries it.
std::string withRecord(const Scene& scene, std::string_view lines) {
    std::string record;
    writeSvgRecord(scene, [&record](std::string_view piece) { record += piece; });
    // The line break at `first` is used twice, once before the record and once after it: "a\nb"
    // with record R becomes "a\nR\nb". The text must hold a line break, as otherwise substr(npos)
    // throws std::out_of_range.
    const std::size_t first = lines.find('\n');
    return std::string(lines.substr(0, first + 1)) + record + std::string(lines.substr(first));
}

// Leaves the style at its defaults, which the expected text below relies on: a stroke with round
// join and cap, in rgba(17, 17, 17, 1).
Shape strokeShape(SegmentList segs) {
    Shape s;
    s.id = "s";
    s.path.segments = std::move(segs);
    return s;
}

TEST(SvgExport, EmptySceneIsThreeLinesAndTheRecord) {
    Scene scene = makeScene(1280, 820);
    EXPECT_EQ(exportSvg(scene),
              withRecord(scene,
                         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1280\" height=\"820\" "
                         "viewBox=\"0 0 1280 820\">\n"
                         "<rect width=\"100%\" height=\"100%\" fill=\"rgba(255, 255, 255, 1)\"/>\n"
                         "</svg>"));
    // Sizes are written as they are, with no minimum and no rounding to whole pixels. The record
    // is built from the scene too, so withRecord has to run again after these changes.
    scene.width = 0;
    scene.height = 0.5;
    scene.background.a = 0.5;
    EXPECT_EQ(
        exportSvg(scene),
        withRecord(
            scene,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0.5\" viewBox=\"0 0 0 0.5\">\n"
            "<rect width=\"100%\" height=\"100%\" fill=\"rgba(255, 255, 255, 0.5)\"/>\n"
            "</svg>"));
}

TEST(SvgExport, KnownDrawingMatchesByteForByte) {
    Scene scene = makeScene(640, 480);
    // Path coordinates are rounded to two decimals: 30.456 becomes 30.46, and -0.004 becomes 0
    // rather than -0.
    Shape line =
        strokeShape({PathSegment::M({10, 20.5}), PathSegment::L({30.456, -0.004}), PathSegment::Z()});
    line.style.lineWidth = 2.5;
    // Colour channels lose their fraction instead of being rounded, so 214.9 is written as 214.
    line.style.color = {214.9, 40, 120, 0.45};
    line.gradient = GradientSpec{{0, 0}, {1, 1}, {}};  // no stops: plain colour, no definition
    Shape filled = strokeShape({PathSegment::M({0, 0}), PathSegment::Q({1, 2}, {3, 4}),
                                PathSegment::C({5, 6}, {7, 8}, {9, 10}), PathSegment::Z()});
    filled.style.mode = ShapeMode::Fill;
    // Nonzero is SVG's default rule, so no fill-rule attribute is expected for this shape; the
    // even-odd copy below does get one.
    filled.style.fillRule = FillRule::NonZero;
    Shape holes = filled;
    holes.style.fillRule = FillRule::EvenOdd;
    // Gradient end points keep their full precision, unlike path coordinates, while stop offsets
    // are held to 0..1: -0.2 becomes 0 and 1.5 becomes 1.
    holes.gradient = GradientSpec{{10.123456, 0}, {-3, 1e-7}, {{-0.2, BLACK}, {1.5, WHITE}}};
    Shape stroked = line;
    stroked.style.join = LineJoin::Bevel;
    stroked.style.cap = LineCap::Butt;
    stroked.gradient = GradientSpec{{0, 0}, {4, 0}, {{0.25, {1, 2, 3, 0.5}}}};
    // The order matters: a gradient's id carries its shape's index, so the shapes at 2 and 3 give
    // krv-grad-2 and krv-grad-3.
    scene.shapes = {line, filled, holes, stroked};

    const std::string expected =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"480\" viewBox=\"0 0 640 480\">\n"
        "<defs><linearGradient id=\"krv-grad-2\" gradientUnits=\"userSpaceOnUse\" x1=\"10.123456\" y1=\"0\" "
        "x2=\"-3\" y2=\"1e-7\"><stop offset=\"0\" stop-color=\"rgba(17, 17, 17, 1)\"/><stop offset=\"1\" "
        "stop-color=\"rgba(255, 255, 255, 1)\"/></linearGradient><linearGradient id=\"krv-grad-3\" "
        "gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"4\" y2=\"0\"><stop offset=\"0.25\" "
        "stop-color=\"rgba(1, 2, 3, 0.5)\"/></linearGradient></defs>\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"rgba(255, 255, 255, 1)\"/>\n"
        "<path d=\"M10 20.5 L30.46 0 Z\" fill=\"none\" stroke=\"rgba(214, 40, 120, 0.45)\" "
        "stroke-width=\"2.5\" "
        "stroke-linejoin=\"round\" stroke-linecap=\"round\"/>\n"
        "<path d=\"M0 0 Q1 2 3 4 C5 6 7 8 9 10 Z\" fill=\"rgba(17, 17, 17, 1)\"/>\n"
        "<path d=\"M0 0 Q1 2 3 4 C5 6 7 8 9 10 Z\" fill=\"url(#krv-grad-2)\" fill-rule=\"evenodd\"/>\n"
        "<path d=\"M10 20.5 L30.46 0 Z\" fill=\"none\" stroke=\"url(#krv-grad-3)\" stroke-width=\"2.5\" "
        "stroke-linejoin=\"bevel\" stroke-linecap=\"butt\"/>\n"
        "</svg>";
    EXPECT_EQ(exportSvg(scene), withRecord(scene, expected));
}

// The record is where SVG programs look past it: another program's import of the document (Korvel's own
// shape-set import here) finds exactly the paths it found before the record was there.
TEST(SvgExport, TheRecordChangesNothingAnImportFinds) {
    Scene scene = makeScene(800, 600);
    for (int i = 0; i < 30; ++i) {
        Shape s = strokeShape({PathSegment::M({10.0 * i, 20}), PathSegment::Q({5, 7.5 * i}, {300, 400}),
                               PathSegment::C({1, 2}, {3, 4}, {i * 0.25, 6}), PathSegment::Z()});
        if (i % 2) s.style.mode = ShapeMode::Fill;
        scene.shapes.push_back(s);
    }
    const std::string svg = exportSvg(scene);
    const std::size_t from = svg.find("\n<metadata>"), to = svg.find("</metadata>");
    ASSERT_NE(from, std::string::npos);
    // The tag's "<" is at from + 1, so a search from from + 2 can only find a second record.
    ASSERT_EQ(svg.find("<metadata>", from + 2), std::string::npos) << "one record";
    testing::ExpatXmlParser xml;
    // The 11 is the length of "</metadata>". The cut starts at the line break before the record,
    // so the break after it still parts the neighbouring lines.
    const std::vector<GlyphSource> before = parseSvgToGlyphs(svg.substr(0, from) + svg.substr(to + 11), xml);
    ASSERT_EQ(before.size(), 31u) << "the background and every path";
    EXPECT_EQ(parseSvgToGlyphs(svg, xml), before);
}

}  // namespace
}  // namespace korvel
