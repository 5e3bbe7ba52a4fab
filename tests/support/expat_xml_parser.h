#pragma once
// The XML parser of the native tests and tools, on expat: element names as written (no namespace
// processing), attributes with their entities expanded, and no external entity ever loaded. Expat's own
// guard against entity expansion ("billion laughs") stays on, so such a document is not well-formed here.

#include "platform/xml_parser.h"

namespace korvel::testing {

class ExpatXmlParser : public XmlParser {
  public:
    std::optional<XmlTree> parse(std::string_view text) override;
};

}  // namespace korvel::testing
