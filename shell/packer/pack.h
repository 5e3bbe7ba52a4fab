#pragma once
// The build-time packer of the asset table: every file of the page's build output, Brotli-compressed,
// written out as a C++ source file that defines compiledAssets().

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel::shell {

class PackError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

std::vector<std::uint8_t> brotliCompress(std::span<const std::uint8_t> bytes);

struct PackedFile {
    std::string path;  // request path: "/" and the path relative to the output directory
    std::vector<std::uint8_t> compressed;
    std::size_t size = 0;
};

// Every regular file under `dir`, sorted by path. Throws PackError when the directory cannot be read,
// holds something other than files and folders, or has no index.html (the page every request falls back to).
std::vector<PackedFile> packDirectory(const std::filesystem::path& dir);

// The C++ source of the table.
std::string assetTableSource(const std::vector<PackedFile>& files);

}  // namespace korvel::shell
