/*
 * Looks up compiled-in files by request path and unpacks them. The map holds views and pointers
 * into the caller's entry array, so that array and its path strings must outlive the table. A
 * lookup hands back the entry still compressed; decompress is a separate step.
 */
#include "asset_table.h"

#include <brotli/decode.h>

#include <string>

namespace korvel::shell {

AssetTable::AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {
    // emplace keeps the first entry when two share a path.
    for (const AssetEntry& e : entries_) byPath_.emplace(e.path, &e);
}

const AssetEntry* AssetTable::find(std::string_view path) const {
    auto it = byPath_.find(path);
    return it == byPath_.end() ? nullptr : it->second;
}

std::string_view stripQuery(std::string_view requestPath) {
    return requestPath.substr(0, requestPath.find_first_of("?#"));
}

const AssetEntry* AssetTable::resolve(std::string_view requestPath) const {
    const std::string_view path = stripQuery(requestPath);
    if (const AssetEntry* e = find(path)) return e;
    std::string withHtml;
    withHtml.reserve(path.size() + 5);
    // "/about?x=1" is looked up as "/about", then as "/about.html".
    withHtml.append(path).append(".html");
    if (const AssetEntry* e = find(withHtml)) return e;
    return find(kPagePath);
}

std::vector<std::uint8_t> decompress(const AssetEntry& entry) {
    // One spare byte: a stream longer than recorded then fails instead of filling the buffer exactly.
    std::vector<std::uint8_t> out(entry.size + 1);
    // Goes in as the room available and comes back as the bytes written: for a recorded size of
    // 100, 101 goes in and exactly 100 must come back.
    size_t decodedSize = out.size();
    const BrotliDecoderResult result =
        BrotliDecoderDecompress(entry.compressedSize, entry.data, &decodedSize, out.data());
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decodedSize != entry.size) {
        throw AssetError(std::string("the compiled-in file ") + entry.path + " is damaged");
    }
    out.resize(decodedSize);
    return out;
}

}  // namespace korvel::shell
