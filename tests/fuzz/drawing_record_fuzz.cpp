// Any bytes a damaged store could hand the reader: it must stay within them, read the same a window of
// numbers at a time as whole, and whatever it takes for a whole drawing must survive being written and read
// again unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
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

// As the store reads a large record: its JSON text, then windows of a few numbers, each its own allocation.
// None when it reads the record whole.
std::optional<korvel::DecodedDrawing> inWindows(std::string_view bytes) {
    using namespace korvel;
    const std::optional<RecordLayout> layout = recordLayout(bytes.substr(0, RECORD_PRELUDE_BYTES), bytes.size());
    if (!layout) return std::nullopt;
    const std::string json(bytes.substr(layout->jsonAt));
    DrawingDecoder decoder(json, layout->numbers);
    std::string window;
    while (!decoder.advance(64)) {
        const std::optional<DrawingDecoder::Wanted> wanted = decoder.wanted();
        if (!wanted) continue;
        if (wanted->whole) return std::nullopt;
        const std::size_t count = std::min(std::max<std::size_t>(wanted->count, 5), layout->numbers - wanted->first);
        window = std::string(bytes.substr(layout->numbersAt + wanted->first * 8, count * 8));
        decoder.giveNumbers(wanted->first, window);
    }
    return decoder.take();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const DecodedDrawing first = decodeDrawing(bytes);
    if (const std::optional<DecodedDrawing> windowed = inWindows(bytes)) {
        if (windowed->record.has_value() != first.record.has_value() || windowed->skippedShapes != first.skippedShapes ||
            windowed->cut != first.cut || windowed->mended != first.mended ||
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
