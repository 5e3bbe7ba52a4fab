#pragma once
// JSON documents whose memory runs out by throwing std::bad_alloc. rapidjson's own allocator hands back
// a null pointer when memory runs out, and parts of the parser write through it; under WebAssembly that
// is a valid address, so a drawing too large for memory would silently overwrite the program's memory
// instead of failing.

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include <cstdlib>
#include <new>

namespace korvel {

struct ThrowingJsonAllocator {
    static const bool kNeedFree = true;
    void* Malloc(size_t size) {
        if (size == 0) return nullptr;
        void* p = std::malloc(size);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void* Realloc(void* original, size_t, size_t newSize) {
        if (newSize == 0) {
            std::free(original);
            return nullptr;
        }
        void* p = std::realloc(original, newSize);
        if (!p) throw std::bad_alloc();
        return p;
    }
    static void Free(void* p) { std::free(p); }
};

using JsonDocument =
    rapidjson::GenericDocument<rapidjson::UTF8<>, rapidjson::MemoryPoolAllocator<ThrowingJsonAllocator>,
                               ThrowingJsonAllocator>;
using JsonNode = JsonDocument::ValueType;
using JsonReader = rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, ThrowingJsonAllocator>;

}  // namespace korvel
