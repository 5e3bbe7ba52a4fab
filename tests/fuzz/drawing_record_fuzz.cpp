// Any bytes a damaged store could hand the reader: it must stay within them, and whatever it takes for a
// whole drawing must survive being written and read again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/drawing_record.h"

namespace {

korvel::Scene sceneOf(const korvel::DrawingRecord& r) {
    korvel::Scene s;
    s.width = r.width.value_or(0);
    s.height = r.height.value_or(0);
    s.background = r.background.value_or(korvel::WHITE);
    s.palette = r.palette.value_or(std::vector<korvel::RGBA>{});
    s.shapes = r.shapes;
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    const DecodedDrawing first = decodeDrawing(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!first.record) return 0;
    const Scene scene = sceneOf(*first.record);
    const DecodedDrawing again = decodeDrawing(encodeDrawing(scene));
    if (!again.complete() || again.record->shapes != scene.shapes || again.record->palette != scene.palette ||
        again.record->background != scene.background) {
        std::abort();
    }
    return 0;
}
