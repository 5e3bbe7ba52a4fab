#pragma once
// The browser's own XML parser (DOMParser), its document handed over in one crossing. A document whose
// entities would expand beyond library/xml_entity_bound.h's bound is refused before the browser sees it.

#include "platform/xml_parser.h"

namespace korvel::web {

class WebXmlParser : public XmlParser {
  public:
    std::optional<XmlTree> parse(std::string_view text) override;
};

// Reads the elements the binding lists (see korvel_xml_parse): none when the listing is malformed.
std::optional<XmlTree> readElementListing(std::string_view listing);

}  // namespace korvel::web
