#pragma once
// Reads a stored record as the store reads a large one: its JSON text, then its numbers a window at a
// time, each window its own allocation (so that a read outside it is seen) and let go when the next is
// given.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "storage/drawing_record.h"

namespace korvel::testing {

// What the record reads as, windows of at least `window` numbers given as the decoder asks, `budget` bytes
// a slice; none when the record is not read that way (not in the stored form, or the decoder asks for the
// whole record).
inline std::optional<DecodedDrawing> readInWindows(std::string_view bytes, std::size_t window,
                                                   std::size_t budget) {
    const std::optional<RecordLayout> layout =
        recordLayout(bytes.substr(0, RECORD_PRELUDE_BYTES), bytes.size());
    if (!layout) return std::nullopt;
    const std::string json(bytes.substr(layout->jsonAt));
    DrawingDecoder decoder(json, *layout);
    std::string numbers;
    while (!decoder.advance(budget)) {
        const std::optional<DrawingDecoder::Wanted> wanted = decoder.wanted();
        if (!wanted) continue;
        if (wanted->whole) return std::nullopt;
        if (wanted->first + wanted->count > layout->numbers)
            throw std::logic_error("numbers wanted past the record");
        const std::size_t count = std::min(std::max(wanted->count, window), layout->numbers - wanted->first);
        numbers = std::string(bytes.substr(layout->numbersAt + wanted->first * 8, count * 8));
        decoder.giveNumbers(wanted->first, numbers);
    }
    return decoder.take();
}

}  // namespace korvel::testing
