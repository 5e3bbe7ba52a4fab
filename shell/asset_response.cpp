/*
 * Turns a request path into a complete answer for the page. The table picks the entry, the entry's
 * own path picks the content type, and the Brotli stream is unpacked into the body on each call;
 * nothing is kept between calls. A failure leaves as AssetError, so the caller needs a catch
 * around respond.
 */
#include "asset_response.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace korvel::shell {

namespace {

struct TypeByExtension {
    std::string_view extension;
    std::string_view type;
};

// Each extension starts with its dot, so no entry is a suffix of another ("/a.mjs" does not end in
// ".js") and the order is free.
constexpr std::array kTypes{
    TypeByExtension{".html", "text/html; charset=utf-8"},
    TypeByExtension{".js", "text/javascript; charset=utf-8"},
    TypeByExtension{".mjs", "text/javascript; charset=utf-8"},
    TypeByExtension{".css", "text/css; charset=utf-8"},
    TypeByExtension{".wasm", "application/wasm"},
    TypeByExtension{".svg", "image/svg+xml"},
    TypeByExtension{".webmanifest", "application/manifest+json"},
    TypeByExtension{".json", "application/json"},
    TypeByExtension{".map", "application/json"},
    TypeByExtension{".png", "image/png"},
    TypeByExtension{".ico", "image/x-icon"},
    TypeByExtension{".txt", "text/plain; charset=utf-8"},
};

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - suffix.size(), [](char a, char b) {
        // tolower is undefined for negative values, which a plain char above 0x7F can be.
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

}  // namespace

std::string_view contentTypeFor(std::string_view path) {
    for (const TypeByExtension& t : kTypes) {
        if (endsWithNoCase(path, t.extension)) return t.type;
    }
    return "application/octet-stream";
}

AssetResponse respond(const AssetTable& table, std::string_view requestPath) {
    const AssetEntry* entry = table.resolve(requestPath);
    if (!entry) throw AssetError("the compiled-in files hold no page");
    AssetResponse r;
    r.path = entry->path;
    // Taken from the entry, not the request: "/about" answered by "/index.html" is still sent as
    // text/html.
    r.contentType = contentTypeFor(r.path);
    r.body = decompress(*entry);
    // Every build carries its own files, so nothing is worth caching across runs.
    r.headers = {
        {"Content-Type", r.contentType},
        {"Content-Security-Policy", kContentSecurityPolicy},
        {"X-Content-Type-Options", "nosniff"},
        {"Cache-Control", "no-cache"},
    };
    return r;
}

}  // namespace korvel::shell
