/*
 * Checks how journals are kept on disk under names made from their keys, and how they are read
 * back after an interrupted write. The tests work on real files in a temporary folder of their
 * own, and many put a journal and its ".part" file in place by hand before calling all(). That
 * call both reads and settles: a whole ".part" replaces the journal, a torn one is removed. One
 * test kills a forked child in the middle of keep() to reach such a state for real. The last ones
 * cover the script that carries the journals to the page and a folder that cannot be made.
 */
#include "journal_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace korvel::shell {
namespace {

struct TempFolder {
    std::string path;
    TempFolder() {
        // mkdtemp() writes the chosen name over the X's, so it needs a writable array and not a
        // string literal.
        char name[] = "/tmp/korvel-journal-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

void writeFile(const std::string& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the caller goes on.
    std::ofstream(path, std::ios::binary) << bytes;
}

bool exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

TEST(JournalFiles, KeysBecomeHexNamesThatNameNoOtherPlace) {
    const struct {
        std::string key;
        std::string name;
    } cases[] = {
        {"korvel.journal:first", "6b6f7276656c2e6a6f75726e616c3a6669727374.journal"},
        {"../../etc/passwd", "2e2e2f2e2e2f6574632f706173737764.journal"},
        {std::string("a\0b", 3), "610062.journal"},
    };
    // The name is the key's bytes in hex, so the zero byte in the third key survives as 00: 61 00
    // 62. Both directions are checked, since all() has to get the key back from the name.
    for (const auto& c : cases) {
        EXPECT_EQ(journalFileName(c.key), c.name);
        EXPECT_EQ(journalKeyOf(c.name), c.key);
    }
    // In turn: no name, no key, a new file's suffix, an odd number of digits, digits that are not
    // hex, and another extension. The empty string means "not a journal", which fits with keep()
    // refusing an empty key.
    for (const char* other : {"", ".journal", "6b.journal.part", "6.journal", "zz.journal", "6b6f.txt"}) {
        EXPECT_EQ(journalKeyOf(other), "") << other;
    }
}

TEST(JournalFiles, KeptJournalsComeBackWholeAndDropRemovesThem) {
    TempFolder temp;
    JournalFiles files(temp.path + "/data/journals");
    std::string binary(70000, '\0');
    // 7 is odd, so i * 7 runs through all 256 byte values before it repeats; zero bytes, newlines
    // and bytes above 0x7f all have to come back unchanged.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(files.keep("korvel.journal:a", "first"));
    EXPECT_TRUE(files.keep("korvel.journal:a", "second, longer than the first"));
    EXPECT_TRUE(files.keep("korvel.journal:b", binary));
    struct stat info {};
    ASSERT_EQ(stat((temp.path + "/data/journals").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is the user's alone";

    // A new file torn by a power cut before its flush, and a stranger's file, are not journals.
    std::ofstream(temp.path + "/data/journals/" + journalFileName("korvel.journal:a") + ".part") << "half";
    std::ofstream(temp.path + "/data/journals/notes.txt") << "not ours";
    const auto kept = files.all();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at("korvel.journal:a"), "second, longer than the first");
    EXPECT_EQ(kept.at("korvel.journal:b"), binary);

    EXPECT_TRUE(files.drop("korvel.journal:a"));
    EXPECT_TRUE(files.drop("korvel.journal:a")) << "none left: done";
    EXPECT_EQ(files.all().size(), 1u);

    // A new file a kill left before its rename goes with the journal it would have replaced.
    const std::string b = temp.path + "/data/journals/" + journalFileName("korvel.journal:b");
    // This new file is whole, so if drop() removed only the journal, the next all() would take it
    // for the journal and bring the dropped key back.
    writeFile(b + ".part", framedJournal("newer"));
    EXPECT_TRUE(files.drop("korvel.journal:b"));
    EXPECT_FALSE(exists(b + ".part"));
    EXPECT_FALSE(exists(b));
    EXPECT_TRUE(files.all().empty());
    EXPECT_FALSE(files.keep("", "x")) << "no key, no file";
}

// What a start reads from each state a kill or a power cut can leave the files of one key in.
TEST(JournalFiles, ANewFileIsTheJournalWhenWholeAndPassedOverWhenTorn) {
    const std::string older = "{\"older\":1}";
    const std::string newer = "{\"newer\":2, \"longer\": true}";
    const std::string framed = framedJournal(newer);
    std::string flipped = framed;
    // The length still matches here, so only a check of the bytes themselves can tell that the
    // file is damaged.
    flipped.back() ^= 0x10;
    std::string wrongLength = framed;
    // Here the bytes are intact and only the length in the frame is off.
    wrongLength[8] ^= 1;
    struct Case {
        std::string what;
        std::optional<std::string> journal, part;  // the files' bytes; none: no such file
        std::optional<std::string> read;           // what all() gives for the key
    };
    // The two places follow different rules: bytes without a frame are accepted as a journal,
    // since earlier builds wrote them so, but never as a new file, where nothing would show
    // whether they are complete. A damaged new file falls back to the journal beside it; with no
    // journal there, the key is absent and not empty.
    std::vector<Case> cases = {
        {"only the journal (framed)", framedJournal(older), std::nullopt, older},
        {"a journal of an earlier build (the bytes alone)", older, std::nullopt, older},
        {"an empty journal of an earlier build", "", std::nullopt, ""},
        {"a whole new file beside the journal", framedJournal(older), framed, newer},
        {"a whole new file beside an earlier build's journal", older, framed, newer},
        {"a whole new file alone", std::nullopt, framed, newer},
        {"a new file with a flipped byte", framedJournal(older), flipped, older},
        {"a new file whose length is wrong", framedJournal(older), wrongLength, older},
        {"a new file longer than its length says", framedJournal(older), framed + "x", older},
        {"a new file of the bytes alone", framedJournal(older), newer, older},
        {"a torn new file alone", std::nullopt, framed.substr(0, 10), std::nullopt},
        {"a framed journal with a flipped byte (no other)", flipped, std::nullopt, std::nullopt},
    };
    // Every proper prefix is tried, from an empty file to one byte short. The full length is left
    // out because that file is whole and would read as the newer journal.
    for (std::size_t length = 0; length < framed.size(); ++length) {
        cases.push_back({"a new file torn at " + std::to_string(length), framedJournal(older),
                         framed.substr(0, length), older});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        JournalFiles files(temp.path);
        const std::string path = temp.path + "/" + journalFileName("k");
        if (c.journal) writeFile(path, *c.journal);
        if (c.part) writeFile(path + ".part", *c.part);
        for (int start = 0; start < 2; ++start) {  // and again: the first settled what it found
            const auto kept = files.all();
            if (c.read) {
                ASSERT_EQ(kept.size(), 1u);
                EXPECT_EQ(kept.at("k"), *c.read);
            } else {
                EXPECT_TRUE(kept.empty());
            }
        }
        // Holds for the torn files too: whatever all() decides, no new file stays behind to be
        // judged again at a later start.
        EXPECT_FALSE(exists(path + ".part")) << "settled or removed";
    }
}

// The process killed once write() has returned, before the flush and the rename: the new journal is read.
TEST(JournalFiles, AKillAfterTheWriteKeepsTheNewJournal) {
    TempFolder temp;
    JournalFiles files(temp.path);
    const std::string older(5000, 'o');
    const std::string newer(90000, 'n');
    ASSERT_TRUE(files.keep("k", older));
    // fork() copies stdio's buffers, so output still waiting in them could be written by both
    // processes.
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Set after the fork, so the hook exists only in the child's copy of files; the parent can
        // call keep() below without being killed.
        files.afterWrite([] { raise(SIGKILL); });
        files.keep("k", newer);
        // If the kill ever failed to come, the child would have to stop here: returning would run
        // the TempFolder destructor and delete the folder the parent is about to inspect. The
        // parent would then see a normal exit and fail its check of the signal.
        _exit(0);  // not reached: the kill came first
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "killed where the test means";
    const std::string path = temp.path + "/" + journalFileName("k");
    ASSERT_TRUE(exists(path + ".part")) << "killed before the rename";
    EXPECT_EQ(files.all().at("k"), newer);
    EXPECT_FALSE(exists(path + ".part"));
    // A second JournalFiles shares no memory with the first, so the bytes can only come from the
    // disk.
    EXPECT_EQ(JournalFiles(temp.path).all().at("k"), newer) << "renamed into place";
    ASSERT_TRUE(files.keep("k", older)) << "and written over as usual";
    EXPECT_EQ(files.all().at("k"), older);
}

TEST(JournalFiles, TheSnapshotScriptCarriesEveryJournalAsBase64UnderItsKey) {
    EXPECT_EQ(journalSnapshotScript({}),
              "Object.defineProperty(window, 'korvelShellJournals', { enumerable: false, value: "
              "Object.freeze({}) });\n");
    // The explicit length 4 keeps the leading zero byte, which would otherwise end the string. The
    // three values also cover each base64 ending: 4 bytes give two '=', 2 bytes give one and 3
    // bytes give none.
    const std::string script = journalSnapshotScript(
        {{"korvel.journal:a", std::string("\0\xff\x10M", 4)}, {"k'\"</script>", "ab"}, {"x", "abc"}});
    EXPECT_NE(script.find("\"korvel.journal:a\": \"AP8QTQ==\""), std::string::npos) << script;
    EXPECT_NE(script.find("\"x\": \"YWJj\""), std::string::npos) << script;
    EXPECT_NE(script.find("\"YWI=\""), std::string::npos) << script;
    EXPECT_EQ(script.find("</script>"), std::string::npos) << "a key cannot end the script";
}

TEST(JournalFiles, AFolderThatCannotBeMadeKeepsNothingAndSaysSo) {
    TempFolder temp;
    // A regular file in the path makes creating the folder fail for any user, root included, which
    // permission bits would not.
    std::ofstream(temp.path + "/file") << "a file where the folder would be";
    JournalFiles files(temp.path + "/file/journals");
    EXPECT_FALSE(files.keep("korvel.journal:a", "x"));
    EXPECT_TRUE(files.all().empty());
}

}  // namespace
}  // namespace korvel::shell
