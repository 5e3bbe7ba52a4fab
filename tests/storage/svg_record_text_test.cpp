/*
 * Checks the two steps of reading a drawing out of SVG text: startsAsSvg tells whether the text is
 * an SVG document at all, and findSvgRecord looks for the embedded record and returns its content
 * and attributes. Both are given tables of small documents, each beside the answer expected, with
 * look-alikes among them. The search hands back text as it stands in the document, so nothing here
 * decodes the content or compares it with the stated size and checksum. The last test feeds the
 * search very large input.
 */
#include "storage/svg_record_text.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel {
namespace {

TEST(SvgRecordText, TellsAnSvgDocumentByItsFirstElement) {
    // What may come before the first element is a byte order mark, white space, processing
    // instructions, comments and a document type. In the document type with an entity, the ]>
    // inside the comment and the >] inside the quoted value must not end it; only the last ]>
    // does. A prefix on the name is allowed, but the name has to end after svg: <svgz> is another
    // element, while a text that stops right after <svg still counts.
    const std::pair<std::string, bool> cases[] = {
        {R"(<svg xmlns="http://www.w3.org/2000/svg" width="4"/>)", true},
        {"\xEF\xBB\xBF \r\n<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- made by hand -->\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
         "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n"
         "<?xml-stylesheet href=\"a.css\"?><svg>",
         true},
        {R"(<!DOCTYPE svg [<!ENTITY a "x>]"> <!-- ]> --> ]><svg/>)", true},
        {R"(<svg:svg xmlns:svg="http://www.w3.org/2000/svg">)", true},
        {"<svg", true},  // cut short after its name: still an SVG document, read as one
        {"<svg\n>", true},
        {"<svgz>", false},
        {"<sv", false},
        {"<html><svg>", false},
        {"text <svg>", false},
        {"<!-- never closed <svg>", false},
        {"<!DOCTYPE svg [ <svg>", false},
        {"</svg>", false},
        {R"({"version":1,"shapes":[]})", false},
        {"KRVB\x01", false},
        {"", false},
        {"< svg>", false},
    };
    for (const auto& [text, svg] : cases) EXPECT_EQ(startsAsSvg(text), svg) << text;
}

// Where the record is taken from, and where a look-alike is not: only an element in Korvel's namespace
// inside a metadata element counts, and nothing inside a comment, CDATA section, processing instruction
// or attribute value is ever taken for markup.
TEST(SvgRecordText, FindsTheRecordOnlyInsideMetadata) {
    // The quotes are part of the string, so it can be put straight after xmlns= in the documents
    // below.
    const std::string ns = "\"https://korvel.app/ns/drawing\"";
    // Declares its own prefix, so it is a valid start of a record wherever it is pasted; in the
    // rows that expect nothing, its position alone rules it out.
    const std::string el = "<korvel:drawing xmlns:korvel=" + ns + " format=\"1\" bytes=\"3\" crc32=\"a\">";
    const std::string real = "<metadata>" + el + "QUJD</korvel:drawing></metadata>";
    // No content means that no record was found, while an empty string means one was found with
    // nothing in it, as for the element that closes itself. Content ends at the first < after the
    // start tag, and closed tells whether the record's own end tag stood there: QU<!-- x -->JD
    // gives QU and not closed. Line breaks in the content are kept, and a space before the > of
    // the end tag does no harm.
    struct Case {
        const char* name;
        std::string svg;
        std::optional<std::string> content;  // none: no record found
        bool closed = true;
    } cases[] = {
        {"as Korvel writes it", "<svg>\n" + real + "\n<rect/></svg>", "QUJD"},
        {"declared on the root",
         "<svg xmlns:korvel=" + ns + "><metadata><korvel:drawing>QUJD</korvel:drawing></metadata></svg>",
         "QUJD"},
        {"declared on the metadata",
         "<svg><metadata xmlns:k=" + ns + "><k:drawing>QUJD</k:drawing></metadata></svg>", "QUJD"},
        {"as the default namespace",
         "<svg><metadata><drawing xmlns=" + ns + ">QUJD</drawing></metadata></svg>", "QUJD"},
        {"deeper inside the metadata",
         "<svg><metadata><rdf:RDF><x>" + el + "QUJD</korvel:drawing></x></rdf:RDF></metadata></svg>", "QUJD"},
        {"prefixed metadata",
         "<svg:svg><svg:metadata>" + el + "QUJD</korvel:drawing></svg:metadata></svg:svg>", "QUJD"},
        {"after look-alikes",
         "<svg><metadata><!-- " + el + "Ym9ndXM= --><![CDATA[" + el + "Ym9ndXM=]]><?pi " + el +
             "?><desc title='" + el + "'>&lt;korvel:drawing&gt;</desc>" + el +
             "QUJD</korvel:drawing></metadata></svg>",
         "QUJD"},
        {"a > inside an attribute value",
         "<svg><metadata><korvel:drawing xmlns:korvel=" + ns +
             " note=\"a>b\">QUJD</korvel:drawing ></metadata>",
         "QUJD"},
        {"its end tag missing", "<svg><metadata>" + el + "QUJD</metadata></svg>", "QUJD", false},
        {"its end tag misspelled", "<svg><metadata>" + el + "QU\nJD</korvel:drawin></metadata>", "QU\nJD",
         false},
        {"the text cut short", "<svg><metadata>" + el + "QU", "QU", false},
        {"a comment inside it", "<svg><metadata>" + el + "QU<!-- x -->JD</korvel:drawing>", "QU", false},
        {"empty", "<svg><metadata><korvel:drawing xmlns:korvel=" + ns + "/></metadata></svg>", ""},
        {"outside metadata", "<svg>" + el + "QUJD</korvel:drawing></svg>", std::nullopt},
        {"after the metadata closed", "<svg><metadata></metadata>" + el + "QUJD</korvel:drawing></svg>",
         std::nullopt},
        {"after an empty metadata", "<svg><metadata/>" + el + "QUJD</korvel:drawing></svg>", std::nullopt},
        {"after the root closed", "<svg></svg>" + real, std::nullopt},
        {"in a comment", "<svg><metadata><!--" + el + "QUJD</korvel:drawing>--></metadata></svg>",
         std::nullopt},
        {"in CDATA", "<svg><metadata><![CDATA[" + el + "QUJD</korvel:drawing>]]></metadata></svg>",
         std::nullopt},
        {"in an attribute value", "<svg><metadata><desc t=\"" + el + "\"/></metadata></svg>", std::nullopt},
        {"in the document type", "<!DOCTYPE svg [<!ENTITY e '" + real + "'>]><svg></svg>", std::nullopt},
        {"another namespace",
         "<svg><metadata><korvel:drawing xmlns:korvel=\"https://korvel.app/ns/other\">QUJD</korvel:drawing>"
         "</metadata></svg>",
         std::nullopt},
        {"its prefix undeclared", "<svg><metadata><korvel:drawing>QUJD</korvel:drawing></metadata></svg>",
         std::nullopt},
        {"unprefixed in the SVG namespace", "<svg><metadata><drawing>QUJD</drawing></metadata></svg>",
         std::nullopt},
        {"a tag never closed", "<svg><metadata><korvel:drawing xmlns:korvel=" + ns + " a=\"", std::nullopt},
        {"a comment never closed", "<svg><metadata><!-- " + real, std::nullopt},
        {"no markup at all", "QUJD", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<SvgRecordElement> found = findSvgRecord(c.svg);
        // Has to be an ASSERT: were a record found where none is expected, the lines below would
        // read an empty content.
        ASSERT_EQ(found.has_value(), c.content.has_value());
        if (!found) continue;
        EXPECT_EQ(found->content, *c.content);
        EXPECT_EQ(found->closed, c.closed);
    }
    // The values are views of the document.
    const std::string svg = "<svg>" + real;
    // The document is a named string because it must outlive the result; a temporary passed here
    // would be gone by the next statement, leaving the views dangling.
    const std::optional<SvgRecordElement> found = findSvgRecord(svg);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->format, "1");
    EXPECT_EQ(found->bytes, "3");
    EXPECT_EQ(found->crc32, "a");
    const std::string bareSvg = "<svg><metadata><drawing xmlns=" + ns + " format='2'>x</drawing></metadata>";
    const std::optional<SvgRecordElement> bare = findSvgRecord(bareSvg);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->format, "2");
    // An attribute that is not there is told apart from one with an empty value. This element also
    // shows single quotes and an unprefixed name being read.
    EXPECT_EQ(bare->bytes, std::nullopt);
}

// Large hostile documents: nesting far deeper than any parser allows, and long runs of what looks like
// markup, are scanned in one pass without recursion.
TEST(SvgRecordText, HostileDocumentsAreScannedInOnePass) {
    std::string deep = "<svg><metadata>";
    // None of these elements is closed, so the record lies 200,000 levels down with the metadata
    // still open around it. A call for each level could exhaust the stack.
    for (int i = 0; i < 200000; ++i) deep += "<g>";
    deep += "<drawing xmlns=\"https://korvel.app/ns/drawing\">QUJD</drawing>";
    const std::optional<SvgRecordElement> found = findSvgRecord(deep);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->content, "QUJD");

    std::string runs = "<svg>";
    // After the root's start tag there is no > at all, so looking for the end of any of these
    // constructs runs to the end of 1.4 million characters. Starting such a search afresh at every
    // < would make the work grow with the square of the length. No time is measured, so a slow
    // scan shows only as a test that takes long.
    for (int i = 0; i < 100000; ++i) runs += "<<!<?<![CDATA[";
    EXPECT_FALSE(findSvgRecord(runs));
    EXPECT_FALSE(findSvgRecord(std::string(1 << 20, '<')));
}

}  // namespace
}  // namespace korvel
