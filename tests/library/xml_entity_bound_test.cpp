/*
 * Checks the bound on how much text the XML entities of a document may expand to, from the raw
 * count up to the SVG importer. Small builders assemble documents with an internal DTD subset, and
 * a table compares the counted characters, or a refusal, with totals worked out by hand. Later
 * tests pin how the limit follows from the file's length, then hand the importer one document over
 * the bound and one within it. For general entities the totals count the text finally produced,
 * not the references that lead to it.
 */
#include "library/xml_entity_bound.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "library/svg_import.h"
#include "support/expat_xml_parser.h"

namespace korvel {
namespace {

std::string repeat(std::string_view s, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += s;
    return out;
}

// A document with this internal subset and body.
std::string withSubset(std::string_view subset, std::string_view body = "<svg/>") {
    // The subset goes in verbatim, so a case can leave a literal open and let it swallow the
    // closing bracket and the body. The default body refers to no entity, so whatever such a
    // document counts comes from the subset alone.
    return "<?xml version='1.0'?>\n<!DOCTYPE svg [" + std::string(subset) + "]>" + std::string(body);
}

// Ten entities, each ten references to the one before: 10^10 characters from one reference.
std::string laughs(size_t levels) {
    // The base holds 10 characters and each further level multiplies by ten, so laughs(3) yields
    // 1000. levels must be at least 1, because levels - 1 names the entity used and would wrap at
    // 0.
    std::string subset = "<!ENTITY e0 'aaaaaaaaaa'>";
    for (size_t i = 1; i < levels; ++i) {
        subset +=
            "<!ENTITY e" + std::to_string(i) + " '" + repeat("&e" + std::to_string(i - 1) + ";", 10) + "'>";
    }
    return withSubset(subset, "<svg><path d='M0 0 L1 1' id='&e" + std::to_string(levels - 1) + ";'/></svg>");
}

// An entity that names the next one, `depth` deep.
std::string chain(size_t depth) {
    // Each link names just one other, so the chain yields the single character x at any depth. Its
    // size stays far below the limit, which leaves nesting as the only ground for refusal. depth
    // must be at least 1.
    std::string subset = "<!ENTITY c0 'x'>";
    for (size_t i = 1; i < depth; ++i)
        subset += "<!ENTITY c" + std::to_string(i) + " '&c" + std::to_string(i - 1) + ";'>";
    return withSubset(subset, "<svg id='&c" + std::to_string(depth - 1) + ";'/>");
}

TEST(XmlEntityBound, CountsWhatTheReferencesExpandToAndRefusesWhatItCannotFollow) {
    // Forty uses of the 22-character style make 880 and pass, while eleven uses of a 100-character
    // entity make 1100 and are refused. The 5000-character values pass because no reference ever
    // reaches them.
    constexpr size_t kLimit = 1000;
    // An empty optional means refusal: the total passes the limit, an entity recurses or nests too
    // deeply, or the subset cannot be followed. It is distinct from 0, which means that the
    // references yield no text.
    const std::optional<size_t> refused;
    const struct {
        const char* name;
        std::string document;
        // Parameter entities are charged where they are read. With p = 'abc', the value '%p;%p;'
        // costs 6 in the declaration and the resulting text another 6 when &a; is used. Read as
        // declarations, <!ENTITY a 'zzz'> costs its own 17 characters and &a; then adds 3;
        // reaching it through a value that spells %q; costs 3 more.
        std::optional<size_t> expansion;
    } cases[] = {
        {"no DOCTYPE", "<svg xmlns='http://www.w3.org/2000/svg'>&amp;</svg>", 0},
        {"an external DTD only",
         "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd'><svg/>",
         0},
        {"namespace entities as a design tool writes them",
         "\xEF\xBB\xBF<?xml version='1.0'?><!-- made by hand -->\n<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG "
         "1.1//EN' "
         "'http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd' [\n"
         "  <!ENTITY ns_svg \"http://www.w3.org/2000/svg\">\n  <!ENTITY ns_xlink "
         "\"http://www.w3.org/1999/xlink\">\n"
         "]>\n<svg xmlns=\"&ns_svg;\" xmlns:xlink=\"&ns_xlink;\"><path d='M0 0 L1 1'/></svg>",
         26 + 28},
        {"a style entity used on every element",
         withSubset("<!ENTITY st0 'fill:none;stroke:#000;'>", repeat("<path style='&st0;'/>", 40)), 40 * 22},
        {"unused entities cost nothing", withSubset("<!ENTITY big '" + std::string(5000, 'x') + "'>"), 0},
        {"nested references", withSubset("<!ENTITY a 'xx'><!ENTITY b '&a;-&a;'>", "<svg>&b;&b;</svg>"), 10},
        {"the first declaration of a name wins",
         withSubset("<!ENTITY a 'x'><!ENTITY a '" + std::string(5000, 'y') + "'>", "<svg>&a;</svg>"), 1},
        {"a declaration inside a comment is none",
         withSubset("<!-- <!ENTITY a 'x'> --><!ENTITY a 'yyyy'>", "<svg>&a;</svg>"), 4},
        {"brackets and quotes inside literals, comments and instructions",
         withSubset("<?pi ]> ?><!-- ]> --><!ENTITY a \"q]>'q\"><!ELEMENT svg ANY><!ATTLIST svg x CDATA ']>'>",
                    "<svg>&a;</svg>"),
         5},
        {"a character reference that makes a reference",
         withSubset("<!ENTITY b 'xxxxxxxxxx'><!ENTITY c '&#38;b;&#x26;b;'>", "<svg>&c;</svg>"), 20},
        {"a parameter entity inside an entity value",
         withSubset("<!ENTITY % p 'abc'><!ENTITY a '%p;%p;'>", "<svg>&a;</svg>"), 6 + 6},
        {"a parameter entity read as declarations",
         withSubset("<!ENTITY % p \"<!ENTITY a 'zzz'>\">%p;", "<svg>&a;</svg>"), 17 + 3},
        {"a character reference that makes a parameter reference",
         withSubset("<!ENTITY % q \"<!ENTITY a 'zzz'>\"><!ENTITY % p '&#37;q;'>%p;", "<svg>&a;</svg>"),
         3 + 17 + 3},
        {"an external entity is never fetched",
         withSubset(
             "<!ENTITY x SYSTEM 'file:///etc/passwd'><!ENTITY % y PUBLIC 'id' 'http://example.invalid/'>%y;",
             "<svg>&x;&x;</svg>"),
         0},
        {"an unparsed entity",
         withSubset("<!NOTATION png SYSTEM 'image/png'><!ENTITY i SYSTEM 'i.png' NDATA png>"), 0},
        {"a default value counts for every element",
         withSubset("<!ENTITY a 'xxxxxxxxxx'><!ATTLIST path id CDATA '&a;'>", "<svg><path/><path/></svg>"),
         40},
        {"billion laughs", laughs(10), refused},
        {"many references to one long entity",
         withSubset("<!ENTITY a '" + std::string(100, 'x') + "'>", repeat("<g id='&a;'/>", 11)), refused},
        {"parameter entities that multiply",
         withSubset("<!ENTITY % a '" + std::string(100, 'x') + "'><!ENTITY % b '" + repeat("%a;", 11) + "'>"),
         refused},
        {"a recursive entity", withSubset("<!ENTITY a '&b;'><!ENTITY b '&a;'>", "<svg>&a;</svg>"), refused},
        {"a parameter entity that names itself", withSubset("<!ENTITY % a '&#37;a;'>%a;"), refused},
        {"nesting within the bound", chain(MAX_ENTITY_NESTING - 1), 1},
        {"nesting past the bound", chain(MAX_ENTITY_NESTING + 1), refused},
        {"an unterminated subset", "<!DOCTYPE svg [<!ENTITY a 'x'>", refused},
        {"an unterminated literal", withSubset("<!ENTITY a 'x>"), refused},
        {"a conditional section", withSubset("<![INCLUDE[<!ENTITY a 'x'>]]>"), refused},
        {"a parameter reference inside a declaration", withSubset("<!ENTITY % n 'a'><!ENTITY %n; 'x'>"),
         refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entityExpansion(c.document, kLimit), c.expansion);
    }
}

TEST(XmlEntityBound, TheLimitIsAFewTimesTheFileBetweenAFloorAndACeiling) {
    EXPECT_EQ(entityExpansionLimit(0), ENTITY_EXPANSION_FLOOR);
    // Four times 584 is only 2336, so the floor decides.
    EXPECT_EQ(entityExpansionLimit(584), ENTITY_EXPANSION_FLOOR);
    EXPECT_EQ(entityExpansionLimit(1'000'000), 4'000'000u);
    EXPECT_EQ(entityExpansionLimit(2'000'000), 8'000'000u);
    // Four times this length would be 12,000,000, so the ceiling takes over. It must also hold for
    // SIZE_MAX, whose fourfold does not fit in a size_t.
    EXPECT_EQ(entityExpansionLimit(3'000'000), ENTITY_EXPANSION_CEILING);
    EXPECT_EQ(entityExpansionLimit(SIZE_MAX), ENTITY_EXPANSION_CEILING);
    // A file may use its entities up to the limit, not one character more.
    const std::string a = "<!ENTITY a '" + std::string(1000, 'x') + "'>";
    // Each use adds three characters to the file but 1000 to the expansion, so the file's own
    // limit stays at the floor, which this check depends on. The division rounds down: this many
    // uses fit, and one more goes past.
    const size_t uses = ENTITY_EXPANSION_FLOOR / 1000;
    EXPECT_TRUE(entityExpansionWithinBound(withSubset(a, "<svg>" + repeat("&a;", uses) + "</svg>")));
    EXPECT_FALSE(entityExpansionWithinBound(withSubset(a, "<svg>" + repeat("&a;", uses + 1) + "</svg>")));
}

TEST(XmlEntityBound, TheImporterRefusesAFileOverTheBoundAndReadsOneWithinIt) {
    testing::ExpatXmlParser xml;
    try {
        parseSvgToGlyphs(laughs(10), xml);
        // Reached only if the import returns normally. An exception of another type is not caught
        // below and fails the test as well.
        ADD_FAILURE() << "billion laughs imported";
    } catch (const SvgImportError& e) {
        EXPECT_EQ(std::string(e.what()), INVALID_SVG_MESSAGE);
    }
    // The SVG namespace itself comes from an entity, so the paths are recognised only if
    // references are really expanded. The total is small: 26 characters for the namespace and 9
    // for each of the two paths.
    const std::string declared =
        withSubset("<!ENTITY ns_svg 'http://www.w3.org/2000/svg'><!ENTITY d 'M0 0 L5 5'>",
                   "<svg xmlns='&ns_svg;'><path d='&d;'/><path d='&d;'/></svg>");
    EXPECT_EQ(parseSvgToGlyphs(declared, xml).size(), 2u);
}

}  // namespace
}  // namespace korvel
