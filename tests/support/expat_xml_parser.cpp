/*
 * Turns XML text into a flat list of elements linked by index, using expat's callbacks. parse
 * hands a Building to expat as user data; onStart appends an element and descends into it, and
 * onEnd climbs back to its parent. A failure yields nullopt, not a partial tree.
 */
#include "support/expat_xml_parser.h"

#include <expat.h>

#include <limits>
#include <memory>

namespace korvel::testing {

namespace {

struct Building {
    XmlTree tree;
    std::int32_t open = -1;  // the element whose children are being read
    bool tooLarge = false;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& b = *static_cast<Building*>(data);
    if (b.tree.elements.size() >= static_cast<size_t>(std::numeric_limits<std::int32_t>::max())) {
        // Expat goes on calling the handlers after this; parse reads the flag at the end and drops
        // the tree.
        b.tooLarge = true;
        return;
    }
    const auto index = static_cast<std::int32_t>(b.tree.elements.size());
    XmlElement e;
    e.tag = name;
    // Links are indexes because push_back may move the elements. For a root holding two leaves,
    // the root is 0 with parent -1, the leaves are 1 and 2 with parent 0, and the root's children
    // become 1, 2.
    e.parent = b.open;
    for (size_t i = 0; attributes[i]; i += 2) e.attributes.emplace_back(attributes[i], attributes[i + 1]);
    b.tree.elements.push_back(std::move(e));
    if (b.open >= 0) b.tree.elements[static_cast<size_t>(b.open)].children.push_back(index);
    b.open = index;
}

void XMLCALL onEnd(void* data, const XML_Char*) {
    auto& b = *static_cast<Building*>(data);
    if (b.open >= 0) b.open = b.tree.elements[static_cast<size_t>(b.open)].parent;
}

}  // namespace

std::optional<XmlTree> ExpatXmlParser::parse(std::string_view text) {
    std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                        XML_ParserFree);
    if (!parser) return std::nullopt;
    Building b;
    XML_SetUserData(parser.get(), &b);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    // Parameter entities and external subsets are never read.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // XML_Parse takes an int length, so longer text goes in pieces; the last call, even with no
    // text, tells expat that the document ends.
    while (text.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
        if (XML_Parse(parser.get(), text.data(), std::numeric_limits<int>::max(), XML_FALSE) !=
            XML_STATUS_OK) {
            return std::nullopt;
        }
        text.remove_prefix(static_cast<size_t>(std::numeric_limits<int>::max()));
    }
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK ||
        b.tooLarge) {
        return std::nullopt;
    }
    return std::move(b.tree);
}

}  // namespace korvel::testing
