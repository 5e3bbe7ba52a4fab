#pragma once
// What the shell sends for a request of its scheme: the file from the asset table, its content type and the
// response headers. WebAssembly streaming compilation reads the content type from the headers, so it is
// sent there as well as on the response.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_table.h"

namespace korvel::shell {

// The page may run its own scripts and WebAssembly and load its own files; nothing remote, no plugins,
// no frames. Dropped images arrive as data: or blob: URLs.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; "
    "script-src 'self' 'wasm-unsafe-eval'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; "
    "connect-src 'self' data: blob:; "
    "media-src 'self' blob: mediastream:; "
    "worker-src 'self' blob:; "
    "font-src 'self' data:; "
    "object-src 'none'; "
    "frame-src 'none'; "
    "base-uri 'none'; "
    "form-action 'none'";

// The content type for a file path, by its extension (case-insensitive); unknown ones are binary.
std::string_view contentTypeFor(std::string_view path);

struct AssetResponse {
    std::string path;  // the table entry that answers
    std::string_view contentType;
    std::vector<std::pair<std::string_view, std::string_view>> headers;
    std::vector<std::uint8_t> body;
};

// The answer to a request path. Throws AssetError when the table holds no page or a damaged entry.
AssetResponse respond(const AssetTable& table, std::string_view requestPath);

}  // namespace korvel::shell
