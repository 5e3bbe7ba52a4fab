/*
 * Splits the files the desktop described into entries the page can be handed and refusal lines,
 * then folds those lines into one message. sortNamedFiles puts each file through refusal(), and
 * its refusals list is what refusalMessage takes. The disk is not touched here: the verdict rests
 * on the NamedFile fields alone, so they must be filled in beforehand.
 */
#include "opened_files.h"

#include <cstddef>

namespace korvel::shell {

namespace {

constexpr std::size_t kListedRefusals = 8;

// Why a file cannot be opened, or nothing when it can.
std::optional<std::string> refusal(const NamedFile& f) {
    switch (f.kind) {
        case FileKind::Missing:
            return "does not exist";
        case FileKind::Folder:
            return "is a folder";
        case FileKind::Other:
            return "is not a regular file";
        case FileKind::NotLocal:
            return "is not a file on this computer";
        case FileKind::Unknown:
            return f.error.empty() ? "cannot be looked at" : f.error;
        case FileKind::Regular:
            break;
    }
    // Only a regular file gets this far. The path is tested before readability, so a file without
    // a local path is not reported as a permission problem.
    if (f.path.empty()) return "is not a file on this computer";
    if (!f.readable) return "cannot be read (permission denied)";
    return std::nullopt;
}

}  // namespace

SortedFiles sortNamedFiles(const std::vector<NamedFile>& named,
                           const std::function<std::string()>& newToken) {
    SortedFiles out;
    for (const NamedFile& f : named) {
        if (const std::optional<std::string> why = refusal(f)) {
            out.refusals.push_back(f.shownName + ": " + *why);
            continue;
        }
        // A type the desktop cannot tell is left empty, as a browser leaves it.
        std::string type = f.mimeType == "application/octet-stream" ? std::string() : f.mimeType;
        std::string name = f.displayName.empty() ? f.shownName : f.displayName;
        // A token is drawn only here, so refused files use none up.
        out.files.push_back({newToken(), f.path, std::move(name), std::move(type), f.size});
    }
    return out;
}

std::optional<ShellMessage> refusalMessage(const std::vector<std::string>& refusals) {
    if (refusals.empty()) return std::nullopt;
    ShellMessage message;
    message.title = refusals.size() == 1 ? "A file could not be opened"
                                         : std::to_string(refusals.size()) + " files could not be opened";
    for (std::size_t i = 0; i < refusals.size() && i < kListedRefusals; ++i) {
        if (i) message.detail += '\n';
        message.detail += refusals[i];
    }
    // With 10 refusals the title counts 10, the detail lists 8 and ends "and 2 more"; exactly 8
    // get no such ending.
    if (refusals.size() > kListedRefusals) {
        message.detail += "\nand " + std::to_string(refusals.size() - kListedRefusals) + " more";
    }
    return message;
}

}  // namespace korvel::shell
