// Any text as path data: the parser stays within it, fails only with one of its own messages, keeps to its
// segment bound, and never lets a number that is not finite into a path.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "library/svg_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const PathData path = parsePathD(text);
        if (path.segments.size() > MAX_SEGMENTS) std::abort();
        for (const PathSegment& s : path.segments) {
            for (const Point& p : {s.p, s.c1, s.c2}) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
            }
        }
        for (const Point& p : parsePointList(text)) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) std::abort();
        }
    } catch (const SvgImportError& e) {
        const std::string_view m = e.what();
        if (m != INVALID_NUMBER_MESSAGE && m != INVALID_FLAG_MESSAGE && m != TOO_COMPLEX_MESSAGE)
            std::abort();
    }
    return 0;
}
