#pragma once
// Files the user asks Korvel to open: named on the command line (`korvel FILE…`), by the file manager
// through the desktop entry, or dragged onto the window. What the desktop says about each is sorted here
// into the files the page is handed (dropped_files.h) and a message naming the ones it cannot be.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dropped_files.h"

namespace korvel::shell {

enum class FileKind { Regular, Folder, Other, Missing, NotLocal, Unknown };

// What the desktop says about one named file.
struct NamedFile {
    std::string shownName;  // as the user knows it: the path, or the address of a file elsewhere
    FileKind kind = FileKind::Unknown;
    std::string path;         // on this computer; empty for a file elsewhere
    std::string displayName;  // the name the page sees
    std::string mimeType;     // as the desktop tells the file's type
    bool readable = false;
    std::string error;       // the system's own words when the file could not be looked at
    std::uint64_t size = 0;  // in bytes
};

struct SortedFiles {
    std::vector<DroppedFile> files;     // each under a fresh token from `newToken`
    std::vector<std::string> refusals;  // one line per file that cannot be opened, with why
};

SortedFiles sortNamedFiles(const std::vector<NamedFile>& named, const std::function<std::string()>& newToken);

struct ShellMessage {
    std::string title;
    std::string detail;
};

// The message for the refusals, or none when there are none. A long list is cut after a few lines.
std::optional<ShellMessage> refusalMessage(const std::vector<std::string>& refusals);

}  // namespace korvel::shell
