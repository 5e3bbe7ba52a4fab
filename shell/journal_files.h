#pragma once
// The page's journals (the changes no completed save holds yet), kept by the shell as files in Korvel's
// data folder. The page's local storage may lose its last writes when the program is killed; a journal
// handed to the shell is on disk before the shell answers: written to a new file, flushed, renamed over
// the old one, and the folder flushed. The new file carries a header (a magic no journal begins with, the
// length, a CRC-32) ahead of the bytes, so that it counts as soon as write() has returned: a kill before
// the flush or the rename leaves it whole in the kernel's cache, and reading takes a whole new file in
// preference to the journal beside it (it is always the newer one), while a torn one (a power cut before
// the flush) is passed over for the old journal, which is whole. The next start hands every kept journal
// to the page before it reads its drawing.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::shell {

// A journal's file name: its key in hexadecimal (so no key can name another folder or file), ".journal".
// The new file written before the rename has ".part" after that.
std::string journalFileName(std::string_view key);
// The key a file name stands for; empty when the name is not one of ours.
std::string journalKeyOf(std::string_view fileName);

// A new file's bytes: the header, then the journal.
std::string framedJournal(std::string_view bytes);
// The journal a new file holds; none when the file is torn or not framed.
std::optional<std::string> unframedJournal(std::string_view file);

// The script that hands the kept journals to the page at the start of each load, before its own scripts:
// `window.korvelShellJournals`, an object of base64 texts by key.
std::string journalSnapshotScript(const std::map<std::string, std::string>& journals);

class JournalFiles {
  public:
    // Kept in `folder`, made (with its parents, readable only by the user) when first written.
    explicit JournalFiles(std::string folder) : folder_(std::move(folder)) {}

    // Keeps the journal under the key, durably; false when it could not be written in full (the journal
    // kept before, if any, stays as it was).
    bool keep(std::string_view key, std::string_view bytes);
    // Removes the journal of the key (and a new file of it not yet renamed); true when none is left.
    bool drop(std::string_view key);
    // Every journal kept, by key; files that are not ours or cannot be read are left out. A whole new file
    // that a kill left before its rename is the key's journal, and is flushed and renamed into place here;
    // a torn one is removed.
    std::map<std::string, std::string> all();

    // Called in keep() once write() has returned and before the flush: a test kills the process there.
    void afterWrite(std::function<void()> hook) { afterWrite_ = std::move(hook); }

  private:
    std::string folder_;
    std::function<void()> afterWrite_;
};

}  // namespace korvel::shell
