// Any file, up to the size the page accepts, imported as the page imports it (entity bound, expat, the
// walk, glyph normalising and bounding) into a shape library, saved and read back by a second library: an
// import either adds one set within every bound or adds nothing and says why in one of its own messages,
// and the stored sets read back exactly.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "library/glyph_bound.h"
#include "library/shape_library.h"
#include "library/svg_import.h"
#include "storage/korvel_db.h"
#include "support/expat_xml_parser.h"
#include "support/fakes.h"

namespace {

using namespace korvel;

bool knownMessage(std::string_view m) {
    for (std::string_view known :
         {INVALID_SVG_MESSAGE, INVALID_NUMBER_MESSAGE, INVALID_FLAG_MESSAGE, TOO_COMPLEX_MESSAGE,
          NO_SHAPES_MESSAGE, SVG_TOO_COMPLEX_MESSAGE, COMPRESSED_SVG_MESSAGE, UNREADABLE_SVG_MESSAGE}) {
        if (m == known) return true;
    }
    return false;
}

struct Page {
    explicit Page(testing::MemoryDatabase& host) : db(host), library(db, clock, ids, xml) {
        library.onError = [this](const std::string& m) { errors.push_back(m); };
        library.load();
    }
    KorvelDb db;
    testing::ManualScheduler clock;
    testing::UniqueRandomness ids;
    testing::ExpatXmlParser xml;
    ShapeLibrary library;
    std::vector<std::string> errors;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 2'000'000) return -1;  // the page refuses larger files before reading them
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    testing::MemoryDatabase host;
    std::vector<ShapeSet> imported;
    {
        Page page(host);
        const std::size_t before = page.library.sets().size();
        const std::optional<std::string> id = page.library.addFromSvg(text, "fuzz.svg");
        if (id) {
            if (!page.errors.empty() || page.library.sets().size() != before + 1) std::abort();
            const ShapeSet& set = page.library.sets().back();
            if (set.items.empty() || set.items.size() > MAX_GLYPHS) std::abort();
            for (const ShapeItem& item : set.items) {
                if (item.path.segments.size() > MAX_GLYPH_SEGMENTS) std::abort();
                for (const Point& p : item.path.segments.points()) {
                    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 0.5 + 1e-9 ||
                        std::abs(p.y) > 0.5 + 1e-9)
                        std::abort();
                }
            }
        } else {
            if (page.errors.size() != 1 || !knownMessage(page.errors.front())) std::abort();
            if (page.library.sets().size() != before) std::abort();
        }
        page.clock.advance(LIBRARY_SAVE_DELAY_MS);
        imported.assign(page.library.sets().begin() + 1, page.library.sets().end());
    }
    Page again(host);
    const std::vector<ShapeSet> read(again.library.sets().begin() + 1, again.library.sets().end());
    if (read != imported) std::abort();
    return 0;
}
