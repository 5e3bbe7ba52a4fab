#pragma once
// The record of a drawing as the first stored format wrote it (no checks, no lines, no copy of the
// drawing's fields), made from one this build writes: the reader must go on reading the records kept
// before.

#include <cstring>
#include <string>
#include <string_view>

#include "storage/record_checks.h"

namespace korvel::testing {

inline std::string inFirstForm(std::string_view checked) {
    std::uint32_t numbers = 0;
    std::memcpy(&numbers, checked.data() + 8, 4);
    const std::size_t jsonAt = 16 + std::size_t{numbers} * 8;
    std::string json(checked.substr(jsonAt));
    json.erase(json.rfind("],\"header\":") + 1);
    json += '}';
    std::string out(checked.substr(0, jsonAt));
    out[4] = 1;
    std::memset(out.data() + 12, 0, 4);
    for (std::size_t i = 0; i < json.size();) {
        if (json[i] == '\n') {
            ++i;
        } else if (json.compare(i, record_checks::CHECK_KEY.size(), record_checks::CHECK_KEY) == 0) {
            i = json.find('"', i + record_checks::CHECK_KEY.size()) + 1;
        } else if (json.compare(i, 13, ",\"shapeCount\"") == 0) {
            i = json.find_first_of(",}", i + 1);
        } else {
            out += json[i++];
        }
    }
    return out;
}

}  // namespace korvel::testing
