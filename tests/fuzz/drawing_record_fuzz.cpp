// Any bytes a damaged store could hand the reader: it must stay within them, read the same a window of
// numbers at a time as whole, and whatever it takes for a whole drawing must survive being written and read
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "storage/drawing_record.h"
#include "support/windowed_read.h"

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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DecodedDrawing first = decodeDrawing(bytes);
    if (const std::optional<DecodedDrawing> windowed = testing::readInWindows(bytes, 5, 64)) {
        if (windowed->record.has_value() != first.record.has_value() ||
            windowed->skippedShapes != first.skippedShapes || windowed->cut != first.cut ||
            windowed->mended != first.mended ||
            (first.record && windowed->record->shapes != first.record->shapes)) {
            std::abort();
        }
    }
    if (!first.record) return 0;
    const Scene scene = sceneOf(*first.record);
    const DecodedDrawing again = decodeDrawing(encodeDrawing(scene));
    if (!again.complete() || again.record->shapes != scene.shapes || again.record->palette != scene.palette ||
        again.record->background != scene.background) {
        std::abort();
    }
    return 0;
}
