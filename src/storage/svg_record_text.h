#pragma once
// Finding a drawing's record in the text of an SVG document without parsing the document: files can be
// large and hostile, and the record needs none of what a parser does (no entity is ever expanded). The
// scan steps over comments, CDATA sections, processing instructions, the document type and attribute
// values as a parser would, so that nothing inside them is taken for markup, and keeps only a count of
// open elements: linear in the text, with no memory beyond its answer.

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvel {

// The namespace of the elements Korvel writes into an SVG document's metadata.
inline constexpr std::string_view KORVEL_DRAWING_NAMESPACE = "https://korvel.app/ns/drawing";

// Whether the text is an SVG document by what it starts with: after an optional UTF-8 byte-order mark,
// whitespace, the XML declaration, processing instructions, comments and a document type, an element
// named `svg` (with any prefix).
bool startsAsSvg(std::string_view text);

struct SvgRecordElement {
    // The text inside the element: up to its end tag, or, when that is missing, up to the markup or the end
    // of the text that stands in its place.
    std::string_view content;
    bool closed = false;  // the end tag follows the text
    // Attribute values as written (no reference in them resolved); none when the attribute is missing.
    std::optional<std::string_view> format;
    std::optional<std::string_view> bytes;
    std::optional<std::string_view> crc32;
};

// The first element named `drawing` in KORVEL_DRAWING_NAMESPACE inside a `metadata` element of the
// document. Its prefix is looked up in the declarations on the element itself, on the `metadata` element
// around it and on the root element (those are where Korvel and the tools that rewrite SVG files put
// them). None when the document has no such element.
std::optional<SvgRecordElement> findSvgRecord(std::string_view svg);

}  // namespace korvel
