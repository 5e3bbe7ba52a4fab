/*
 * Builds the one-line message that names the files which were not taken, followed by the given
 * reason.
 */
#include "ui/skipped_files.h"

#include <cstddef>

namespace korvel {

namespace {

constexpr std::size_t kNamed = 3;  // a longer list names the first ones and counts the rest

}  // namespace

std::string skippedFilesText(const std::vector<std::string>& names, std::string_view why) {
    if (names.empty()) return {};
    std::string out = "Skipped ";
    // The tail never reads "and 1 more": four names are all listed, while five give three names
    // and "and 2 more".
    const std::size_t named = names.size() > kNamed + 1 ? kNamed : names.size();
    for (std::size_t i = 0; i < named; ++i) {
        if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
        out += names[i].empty() ? std::string("a file without a name") : names[i];
    }
    if (named < names.size()) out += " and " + std::to_string(names.size() - named) + " more";
    out += ": ";
    out += why;
    return out;
}

}  // namespace korvel
