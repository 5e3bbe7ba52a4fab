#pragma once
// Where a download from the page is saved: in the user's download folder, under the name the page
// suggests, made safe to use as one file name, and never over an existing file.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace korvel::shell {

// A single, visible file name: path separators and control characters become "_", runs of dots become
// one dot, leading dots and surrounding spaces are dropped, and the length is capped (the extension kept,
// UTF-8 characters never cut). An empty result becomes "download".
std::string sanitizeFileName(std::string_view suggested);

// The first of "name.ext", "name (1).ext", "name (2).ext", ... inside `folder` that does not exist yet.
// Throws std::runtime_error when every candidate is taken.
std::filesystem::path downloadDestination(const std::filesystem::path& folder, std::string_view suggested,
                                          const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace korvel::shell
