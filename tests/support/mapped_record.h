#pragma once
// A small stored record with the byte ranges that hold each of its shapes, for tables of damage at every
// byte.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "storage/drawing_record.h"
#include "support/random_scene.h"

namespace korvel::testing {

// The count of numbers a stored record's prelude announces.
inline size_t numbersOf(const std::string& bytes) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes.data() + 8, 4);
    return n;
}

// A small drawing with every part a record can hold (gradients, variable widths, ids of any bytes) and
// the byte ranges its record keeps each shape in: the entry's text (from its brace to its check's closing
// quote) and its numbers.
struct MappedRecord {
    Scene scene;
    std::string bytes;
    struct Range {
        size_t from, to;
    };
    std::vector<Range> text, numbers;

    // The shape whose bytes hold `at`, or none.
    std::optional<size_t> shapeAt(size_t at) const {
        for (size_t i = 0; i < text.size(); ++i) {
            if ((at >= text[i].from && at < text[i].to) || (at >= numbers[i].from && at < numbers[i].to))
                return i;
        }
        return std::nullopt;
    }
};

inline MappedRecord mappedRecord(std::uint64_t seed, size_t shapes) {
    MappedRecord m;
    testing::RandomScene random(seed);
    m.scene = random.scene(shapes);
    for (size_t i = 0; i < m.scene.shapes.size(); ++i) {
        Shape& s = m.scene.shapes[i];
        s.path.segments.truncate(5);
        if (s.variableWidth) {
            s.variableWidth->spine.resize(std::min<size_t>(s.variableWidth->spine.size(), 3));
            s.variableWidth->width.resize(std::min<size_t>(s.variableWidth->width.size(), 3));
        }
        // Short ids, one of them empty and one with bytes that are escaped: the entries stay small enough for
        // every bit of them to be tried.
        s.id = i == 1 ? "" : i == 2 ? std::string("q\"\\\n\x01\xff", 6) : "s" + std::to_string(i);
        s.meta.module = "pen";
        if (s.gradient) s.gradient->stops.resize(std::min<size_t>(s.gradient->stops.size(), 2));
    }
    m.scene.palette.resize(std::min<size_t>(m.scene.palette.size(), 2));
    m.bytes = encodeDrawing(m.scene, "save-9");
    const size_t jsonAt = 16 + numbersOf(m.bytes) * 8;
    size_t line = m.bytes.find('\n', jsonAt) + 1;
    size_t numbersAt = 16;
    for (size_t i = 0; i < m.scene.shapes.size(); ++i) {
        Scene first = m.scene;
        first.shapes.resize(i + 1);
        const size_t numbersEnd = 16 + numbersOf(encodeDrawing(first)) * 8;
        const size_t checkEnd = m.bytes.find("\"}", m.bytes.find(",\"check\":\"", line)) + 1;
        m.text.push_back({line, checkEnd});
        m.numbers.push_back({numbersAt, numbersEnd});
        line = m.bytes.find('\n', checkEnd) + 1;
        numbersAt = numbersEnd;
    }
    return m;
}

}  // namespace korvel::testing
