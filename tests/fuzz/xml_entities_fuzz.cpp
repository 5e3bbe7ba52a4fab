// Any document through the entity bound: it answers for every input without running away, and its count
// is exact at its own limit: allowed with the limit at the count, refused one character below it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "library/xml_entity_bound.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace korvel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    constexpr std::size_t kLimit = 1 << 16;
    const std::optional<std::size_t> count = entityExpansion(text, kLimit);
    if (!count) return 0;
    if (*count > kLimit) std::abort();
    if (entityExpansion(text, *count) != count) std::abort();
    if (*count > 0 && entityExpansion(text, *count - 1)) std::abort();
    return 0;
}
