#include "journal_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace korvel::shell {
namespace {

struct TempFolder {
    std::string path;
    TempFolder() {
        char name[] = "/tmp/korvel-journal-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
};

TEST(JournalFiles, KeysBecomeHexNamesThatNameNoOtherPlace) {
    const struct {
        std::string key;
        std::string name;
    } cases[] = {
        {"korvel.journal:first", "6b6f7276656c2e6a6f75726e616c3a6669727374.journal"},
        {"../../etc/passwd", "2e2e2f2e2e2f6574632f706173737764.journal"},
        {std::string("a\0b", 3), "610062.journal"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(journalFileName(c.key), c.name);
        EXPECT_EQ(journalKeyOf(c.name), c.key);
    }
    for (const char* other : {"", ".journal", "6b.journal.part", "6.journal", "zz.journal", "6b6f.txt"}) {
        EXPECT_EQ(journalKeyOf(other), "") << other;
    }
}

TEST(JournalFiles, KeptJournalsComeBackWholeAndDropRemovesThem) {
    TempFolder temp;
    JournalFiles files(temp.path + "/data/journals");
    std::string binary(70000, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
    EXPECT_TRUE(files.keep("korvel.journal:a", "first"));
    EXPECT_TRUE(files.keep("korvel.journal:a", "second, longer than the first"));
    EXPECT_TRUE(files.keep("korvel.journal:b", binary));
    struct stat info {};
    ASSERT_EQ(stat((temp.path + "/data/journals").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the folder is the user's alone";

    // A journal half written when the program was killed, and a stranger's file, are not journals.
    std::ofstream(temp.path + "/data/journals/" + journalFileName("korvel.journal:a") + ".part") << "half";
    std::ofstream(temp.path + "/data/journals/notes.txt") << "not ours";
    const auto kept = files.all();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at("korvel.journal:a"), "second, longer than the first");
    EXPECT_EQ(kept.at("korvel.journal:b"), binary);

    EXPECT_TRUE(files.drop("korvel.journal:a"));
    EXPECT_TRUE(files.drop("korvel.journal:a")) << "none left: done";
    EXPECT_EQ(files.all().size(), 1u);
    EXPECT_FALSE(files.keep("", "x")) << "no key, no file";
}

TEST(JournalFiles, TheSnapshotScriptCarriesEveryJournalAsBase64UnderItsKey) {
    EXPECT_EQ(journalSnapshotScript({}),
              "Object.defineProperty(window, 'korvelShellJournals', { enumerable: false, value: "
              "Object.freeze({}) });\n");
    const std::string script = journalSnapshotScript(
        {{"korvel.journal:a", std::string("\0\xff\x10M", 4)}, {"k'\"</script>", "ab"}, {"x", "abc"}});
    EXPECT_NE(script.find("\"korvel.journal:a\": \"AP8QTQ==\""), std::string::npos) << script;
    EXPECT_NE(script.find("\"x\": \"YWJj\""), std::string::npos) << script;
    EXPECT_NE(script.find("\"YWI=\""), std::string::npos) << script;
    EXPECT_EQ(script.find("</script>"), std::string::npos) << "a key cannot end the script";
}

TEST(JournalFiles, AFolderThatCannotBeMadeKeepsNothingAndSaysSo) {
    TempFolder temp;
    std::ofstream(temp.path + "/file") << "a file where the folder would be";
    JournalFiles files(temp.path + "/file/journals");
    EXPECT_FALSE(files.keep("korvel.journal:a", "x"));
    EXPECT_TRUE(files.all().empty());
}

}  // namespace
}  // namespace korvel::shell
