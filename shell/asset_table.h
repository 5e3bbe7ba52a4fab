#pragma once
// The page's files compiled into the shell: each entry is a request path and the file's contents as a
// Brotli stream. Requests are answered from the table only, never from the file system.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace korvel::shell {

struct AssetEntry {
    const char* path;          // the request path, with a leading slash
    const std::uint8_t* data;  // the Brotli stream
    std::size_t compressedSize;
    std::size_t size;  // length of the file once decompressed
};

// An entry whose stream does not decompress to its recorded length: a broken build, never user input.
class AssetError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The page every unknown path inside the application shows.
inline constexpr std::string_view kPagePath = "/index.html";

class AssetTable {
  public:
    explicit AssetTable(std::span<const AssetEntry> entries);

    // The entry stored under exactly this path, or null.
    const AssetEntry* find(std::string_view path) const;

    // The entry that answers a request path: the path itself, else the path with ".html" appended, else the
    // page. A query or fragment is ignored. Null only when the table has no page at all.
    const AssetEntry* resolve(std::string_view requestPath) const;

    std::span<const AssetEntry> entries() const { return entries_; }

  private:
    std::span<const AssetEntry> entries_;
    std::map<std::string_view, const AssetEntry*, std::less<>> byPath_;
};

// The request path without its query and fragment.
std::string_view stripQuery(std::string_view requestPath);

// The file's exact bytes. Throws AssetError when the stream is corrupt or of another length.
std::vector<std::uint8_t> decompress(const AssetEntry& entry);

// The table linked into the shell (generated from dist/ at build time).
std::span<const AssetEntry> compiledAssets();

}  // namespace korvel::shell
