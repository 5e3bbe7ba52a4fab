#pragma once
// An SVG file read into a flat list of glyph outlines: every geometry element (path, rect, circle,
// ellipse, line, polyline, polygon) reached through g, svg and a becomes one outline with every transform
// up to the root baked in. Only the outline, its fill rule and whether it is painted as a stroke alone are
// kept. The walk is bounded in glyphs, depth and elements visited, and a file whose entities would expand
// beyond the bound of library/xml_entity_bound.h never reaches the XML parser.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/scene.h"
#include "library/svg_path.h"
#include "platform/xml_parser.h"

namespace korvel {

inline constexpr std::size_t MAX_GLYPHS = 400;
inline constexpr std::size_t MAX_DEPTH = 800;
inline constexpr std::size_t MAX_NODES = 50000;

struct GlyphSource {
    PathData path;  // in the user space of the document's root element
    FillRule fillRule = FillRule::NonZero;
    bool strokeOnly = false;
    friend bool operator==(const GlyphSource&, const GlyphSource&) = default;
};

struct SvgGlyphs {
    std::vector<GlyphSource> glyphs;
    bool glyphLimitReached = false;  // the document holds more than MAX_GLYPHS glyphs: the first are kept
    bool walkLimitReached = false;   // elements past MAX_DEPTH or MAX_NODES were not looked at
};

// The glyphs of the document in document order (possibly none), and where the walk stopped short. Raises
// SvgImportError with INVALID_SVG_MESSAGE for text that is not well-formed XML or whose entities expand
// beyond the bound, or the path parser's messages (a polygon or polyline's points are bounded as path
// data is: more than MAX_SEGMENTS segments is TOO_COMPLEX_MESSAGE).
SvgGlyphs readSvgGlyphs(std::string_view svgText, XmlParser& xml);
// The glyphs alone.
std::vector<GlyphSource> parseSvgToGlyphs(std::string_view svgText, XmlParser& xml);

}  // namespace korvel
