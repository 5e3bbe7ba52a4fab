#pragma once
// Reading an XML document (an SVG file) into a flat tree of its elements. Only elements and their
// attributes are kept: text, comments and processing instructions are of no use to the importer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel {

struct XmlElement {
    std::string tag;  // the qualified name as written (a prefix stays: "svg:path")
    std::vector<std::pair<std::string, std::string>> attributes;  // qualified names, in document order
    std::int32_t parent = -1;            // index of the parent element; -1 for the root
    std::vector<std::int32_t> children;  // indices of the element children, in document order

    // The value of the attribute with exactly this name, or none.
    const std::string* attribute(std::string_view name) const {
        for (const auto& [n, v] : attributes) {
            if (n == name) return &v;
        }
        return nullptr;
    }
};

// Elements in document order (a parent before its children); elements[0] is the root. Kept flat so that
// neither reading nor dropping a deeply nested document recurses.
struct XmlTree {
    std::vector<XmlElement> elements;
};

class XmlParser {
  public:
    virtual ~XmlParser() = default;
    // Parses the text as an "image/svg+xml" document. None when the text is not well-formed XML (a parser
    // that reports syntax errors inside the document, as the browser's does with a "parsererror" element,
    // may return that tree instead; the importer refuses any tree holding such an element). Not every
    // host's parser bounds entity expansion: callers bound it first (library/xml_entity_bound.h).
    virtual std::optional<XmlTree> parse(std::string_view text) = 0;
};

}  // namespace korvel
