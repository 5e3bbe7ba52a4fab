#include "journal_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dropped_files.h"
#include "util/base64.h"

namespace korvel::shell {

namespace {

constexpr std::string_view kSuffix = ".journal";
constexpr char kHex[] = "0123456789abcdef";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool makeFolders(const std::string& path) {
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Flushes the folder, so that a rename or a removal in it is on disk.
bool syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

}  // namespace

std::string journalSnapshotScript(const std::map<std::string, std::string>& journals) {
    std::string script =
        "Object.defineProperty(window, 'korvelShellJournals', { enumerable: false, value: "
        "Object.freeze({";
    bool first = true;
    for (const auto& [key, bytes] : journals) {
        if (!first) script += ", ";
        first = false;
        script += scriptString(key) + ": " + scriptString(encodeBase64(bytes));
    }
    script += "}) });\n";
    return script;
}

std::string journalFileName(std::string_view key) {
    std::string name;
    name.reserve(2 * key.size() + kSuffix.size());
    for (unsigned char c : key) {
        name += kHex[c >> 4];
        name += kHex[c & 15];
    }
    name += kSuffix;
    return name;
}

std::string journalKeyOf(std::string_view fileName) {
    if (!fileName.ends_with(kSuffix)) return {};
    const std::string_view hex = fileName.substr(0, fileName.size() - kSuffix.size());
    if (hex.empty() || hex.size() % 2 != 0) return {};
    std::string key;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        key += static_cast<char>(high * 16 + low);
    }
    return key;
}

bool JournalFiles::keep(std::string_view key, std::string_view bytes) {
    if (key.empty() || !makeFolders(folder_)) return false;
    const std::string path = folder_ + "/" + journalFileName(key);
    const std::string part = path + ".part";
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written = writeAll(fd, bytes) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        return false;
    }
    return syncFolder(folder_);
}

bool JournalFiles::drop(std::string_view key) {
    if (key.empty()) return true;
    const std::string path = folder_ + "/" + journalFileName(key);
    if (unlink(path.c_str()) != 0) return errno == ENOENT;
    return syncFolder(folder_);
}

std::map<std::string, std::string> JournalFiles::all() const {
    std::map<std::string, std::string> out;
    DIR* dir = opendir(folder_.c_str());
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const std::string key = journalKeyOf(name);
        if (key.empty()) continue;
        const int fd = open((folder_ + "/" + name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat info {};
        std::string bytes;
        bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        char buffer[1 << 16];
        while (ok) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        close(fd);
        if (ok) out[key] = std::move(bytes);
    }
    closedir(dir);
    return out;
}

}  // namespace korvel::shell
