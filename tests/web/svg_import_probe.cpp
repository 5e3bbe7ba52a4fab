// The SVG importer and path parser as the page runs them (WebAssembly, the browser's own XML parser), for
// the browser tests: each entry reads the UTF-8 text at `text` and answers with one line,
// "glyphs N", "segments N" or "error MESSAGE", followed by " non-finite" if any point is not finite.
#include <emscripten/emscripten.h>

#include <cmath>
#include <string>
#include <string_view>

#include "library/svg_import.h"
#include "web/web_xml_parser.h"

namespace {

std::string answer;

bool finite(const korvel::PathData& path) {
    for (const korvel::PathSegment& s : path.segments) {
        for (const korvel::Point& p : {s.p, s.c1, s.c2}) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* probe_import(const char* text, int length) {
    korvel::web::WebXmlParser xml;
    try {
        const auto glyphs =
            korvel::parseSvgToGlyphs(std::string_view(text, static_cast<size_t>(length)), xml);
        bool allFinite = true;
        for (const auto& g : glyphs) allFinite = allFinite && finite(g.path);
        answer = "glyphs " + std::to_string(glyphs.size()) + (allFinite ? "" : " non-finite");
    } catch (const korvel::SvgImportError& e) {
        answer = std::string("error ") + e.what();
    }
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* probe_path(const char* text, int length) {
    try {
        const korvel::PathData path = korvel::parsePathD(std::string_view(text, static_cast<size_t>(length)));
        answer = "segments " + std::to_string(path.segments.size()) + (finite(path) ? "" : " non-finite");
    } catch (const korvel::SvgImportError& e) {
        answer = std::string("error ") + e.what();
    }
    return answer.c_str();
}
}
