#pragma once
// The page's journals (the changes no completed save holds yet), kept by the shell as files in Korvel's
// data folder. The page's local storage may lose its last writes when the program is killed; a journal
// handed to the shell is on disk before the shell answers: written to a new file, flushed, renamed over
// the old one, and the folder flushed, so that a kill at any moment leaves either the old journal or the
// new one whole. The next start hands every kept journal to the page before it reads its drawing.

#include <map>
#include <string>
#include <string_view>

namespace korvel::shell {

// A journal's file name: its key in hexadecimal (so no key can name another folder or file), ".journal".
std::string journalFileName(std::string_view key);
// The key a file name stands for; empty when the name is not one of ours.
std::string journalKeyOf(std::string_view fileName);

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
    // Removes the journal of the key; true when none is left.
    bool drop(std::string_view key);
    // Every journal kept, by key; files that are not ours or cannot be read are left out.
    std::map<std::string, std::string> all() const;

  private:
    std::string folder_;
};

}  // namespace korvel::shell
