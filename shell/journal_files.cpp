#include "journal_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dropped_files.h"
#include "util/base64.h"
#include "util/crc32.h"

namespace korvel::shell {

namespace {

constexpr std::string_view kSuffix = ".journal";
constexpr std::string_view kPartSuffix = ".part";
constexpr char kHex[] = "0123456789abcdef";
// A new file's header: the magic, the journal's length (8 bytes) and its CRC-32 (4 bytes), little-endian.
// The page's journals are text, which never begins with a NUL byte nor holds 0xff.
constexpr std::string_view kMagic{"\0\xffKVJ1\r\n", 8};
constexpr std::size_t kHeaderSize = kMagic.size() + 8 + 4;

void putLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::uint64_t readLittleEndian(std::string_view in, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
}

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

// A regular file's bytes; none when it cannot be read (a link is not followed).
std::optional<std::string> readFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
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
    if (!ok) return std::nullopt;
    return bytes;
}

// Makes a whole new file the key's journal: flushed (a kill left it in the kernel's cache only), renamed
// over the journal, the folder flushed. False when that failed; the file is still read first next time.
bool settle(const std::string& folder, const std::string& part, const std::string& path) {
    const int fd = open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    close(fd);
    return synced && rename(part.c_str(), path.c_str()) == 0 && syncFolder(folder);
}

}  // namespace

std::string framedJournal(std::string_view bytes) {
    std::string out;
    out.reserve(kHeaderSize + bytes.size());
    out += kMagic;
    putLittleEndian(out, bytes.size(), 8);
    putLittleEndian(out, crc32(bytes), 4);
    out += bytes;
    return out;
}

std::optional<std::string> unframedJournal(std::string_view file) {
    if (file.size() < kHeaderSize || !file.starts_with(kMagic)) return std::nullopt;
    const std::uint64_t length = readLittleEndian(file.substr(kMagic.size()), 8);
    const auto crc = static_cast<std::uint32_t>(readLittleEndian(file.substr(kMagic.size() + 8), 4));
    const std::string_view bytes = file.substr(kHeaderSize);
    if (bytes.size() != length || crc32(bytes) != crc) return std::nullopt;
    return std::string(bytes);
}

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
    const std::string part = path + std::string(kPartSuffix);
    const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Once written, the new file outlives a kill (all() reads it first); the flush is for a power cut.
    bool written = writeAll(fd, framedJournal(bytes));
    if (written && afterWrite_) afterWrite_();
    written = written && fsync(fd) == 0;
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
    // The new file first: left alone, it would be read as the journal once the journal is gone.
    bool removed = false;
    for (const std::string& name : {path + std::string(kPartSuffix), path}) {
        if (unlink(name.c_str()) == 0) {
            removed = true;
        } else if (errno != ENOENT) {
            return false;
        }
    }
    return !removed || syncFolder(folder_);
}

std::map<std::string, std::string> JournalFiles::all() {
    std::map<std::string, std::string> out;
    std::map<std::string, std::string> parts;  // key → file name, of the new files not yet renamed
    DIR* dir = opendir(folder_.c_str());
    if (!dir) return out;
    while (const dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        const bool part = name.ends_with(kPartSuffix);
        if (part) name.remove_suffix(kPartSuffix.size());
        const std::string key = journalKeyOf(name);
        if (key.empty()) continue;
        if (part) {
            parts[key] = entry->d_name;
            continue;
        }
        const auto bytes = readFile(folder_ + "/" + entry->d_name);
        if (!bytes) continue;
        // Written by this shell, the journal is framed (and was flushed before its rename, so whole);
        // earlier ones hold the bytes alone.
        if (bytes->starts_with(kMagic)) {
            if (auto journal = unframedJournal(*bytes)) out[key] = std::move(*journal);
        } else {
            out[key] = std::move(*bytes);
        }
    }
    closedir(dir);
    for (const auto& [key, name] : parts) {
        const std::string part = folder_ + "/" + name;
        const std::string path = folder_ + "/" + journalFileName(key);
        const auto file = readFile(part);
        auto journal = file ? unframedJournal(*file) : std::nullopt;
        if (journal) {
            out[key] = std::move(*journal);
            settle(folder_, part, path);
        } else if (file) {
            // Torn by a power cut before its flush: the journal beside it is the one kept.
            unlink(part.c_str());
        }
    }
    return out;
}

}  // namespace korvel::shell
