// Any file as an SVG document, read through expat: the importer keeps to its glyph bound, fails only with
// one of its own messages, and never lets a number that is not finite into a glyph.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/svg_import.h"
#include "support/expat_xml_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    testing::ExpatXmlParser xml;
    try {
        const std::vector<GlyphSource> glyphs =
            parseSvgToGlyphs(std::string_view(reinterpret_cast<const char*>(data), size), xml);
        if (glyphs.size() > MAX_GLYPHS) std::abort();
        for (const GlyphSource& g : glyphs) {
            if (g.path.segments.size() < 2) std::abort();
            for (const PathSegment& s : g.path.segments) {
                for (const Point& p : {s.p, s.c1, s.c2}) {
                    if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
                }
            }
        }
    } catch (const SvgImportError& e) {
        const std::string_view m = e.what();
        if (m != INVALID_SVG_MESSAGE && m != INVALID_NUMBER_MESSAGE && m != INVALID_FLAG_MESSAGE &&
            m != TOO_COMPLEX_MESSAGE) {
            std::abort();
        }
    }
    return 0;
}
