/*
 * Checks how files named to the shell are sorted into those handed to the page and those refused,
 * and how the refusals become one message. The inputs are hand-written NamedFile records, so no
 * real file is touched and each kind of failure can be stated directly. Tokens come from a counter
 * passed in by the test, which makes them predictable. The refusal lines that sorting yields have
 * the same form as those the message test feeds to refusalMessage().
 */
#include "opened_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::shell {
namespace {

// Each call returns a function with its own counter, so the tokens start at t1 in every test.
std::function<std::string()> counting() {
    return [n = 0]() mutable { return "t" + std::to_string(++n); };
}

// The path fills two fields, what was named and where it is on this computer, so it is copied
// while name and type can be moved.
NamedFile regular(std::string path, std::string name, std::string type) {
    return {path, FileKind::Regular, path, std::move(name), std::move(type), true, ""};
}

TEST(OpenedFiles, OnlyReadableRegularFilesAreHandedOverEachUnderItsOwnToken) {
    const std::vector<NamedFile> named = {
        regular("/home/u/leaf.svg", "leaf.svg", "image/svg+xml"),
        {"/home/u/gone.svg", FileKind::Missing, "/home/u/gone.svg", "", "", false,
         "No such file or directory"},
        {"/home/u/Pictures", FileKind::Folder, "/home/u/Pictures", "Pictures", "inode/directory", true, ""},
        {"/home/u/pipe", FileKind::Other, "/home/u/pipe", "pipe", "", true, ""},
        {"sftp://host/a.svg", FileKind::NotLocal, "", "", "", false, ""},
        {"/root/x.svg", FileKind::Unknown, "/root/x.svg", "", "", false, "Permission denied"},
        {"/home/u/locked.svg", FileKind::Regular, "/home/u/locked.svg", "locked.svg", "image/svg+xml", false,
         ""},
        regular("/home/u/photo", "photo", "image/png"),
        regular("/home/u/blob.bin", "blob.bin", "application/octet-stream"),
    };
    // A token is drawn only for an accepted file: photo is eighth in the list and still gets t2.
    const SortedFiles sorted = sortNamedFiles(named, counting());

    ASSERT_EQ(sorted.files.size(), 3u);
    EXPECT_EQ(sorted.files[0].token, "t1");
    EXPECT_EQ(sorted.files[0].path, "/home/u/leaf.svg");
    EXPECT_EQ(sorted.files[0].name, "leaf.svg");
    EXPECT_EQ(sorted.files[0].mimeType, "image/svg+xml");
    // The type comes from the content, not the name; one the desktop cannot tell stays empty.
    EXPECT_EQ(sorted.files[1].token, "t2");
    EXPECT_EQ(sorted.files[1].mimeType, "image/png");
    // application/octet-stream is the desktop's way of saying it does not know, so it is passed on
    // as no type.
    EXPECT_EQ(sorted.files[2].mimeType, "");

    // Refusals keep the order of the input. A missing file gets fixed wording even though it
    // carries an error text, an unknown one shows its error text, and an unreadable one without
    // any gets a reason supplied.
    EXPECT_EQ(sorted.refusals, (std::vector<std::string>{
                                   "/home/u/gone.svg: does not exist",
                                   "/home/u/Pictures: is a folder",
                                   "/home/u/pipe: is not a regular file",
                                   "sftp://host/a.svg: is not a file on this computer",
                                   "/root/x.svg: Permission denied",
                                   "/home/u/locked.svg: cannot be read (permission denied)",
                               }));
}

TEST(OpenedFiles, ARegularFileWithoutAPathOnThisComputerIsRefused) {
    // The file is regular and readable; the empty local path alone is enough to refuse it.
    const SortedFiles sorted = sortNamedFiles(
        {{"dav://h/a.svg", FileKind::Regular, "", "a.svg", "image/svg+xml", true, ""}}, counting());
    EXPECT_TRUE(sorted.files.empty());
    EXPECT_EQ(sorted.refusals, std::vector<std::string>{"dav://h/a.svg: is not a file on this computer"});
}

TEST(OpenedFiles, TheMessageNamesEachRefusedFileUpToAFewAndCountsTheRest) {
    EXPECT_FALSE(refusalMessage({}));

    const auto one = refusalMessage({"/a.svg: does not exist"});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->title, "A file could not be opened");
    EXPECT_EQ(one->detail, "/a.svg: does not exist");

    std::vector<std::string> many;
    // Eleven is past the limit of eight lines: f1 to f8 are listed and the other 11 - 8 = 3 are
    // only counted, while the title still gives the full number.
    for (int i = 1; i <= 11; ++i) many.push_back("/f" + std::to_string(i) + ": does not exist");
    const auto eleven = refusalMessage(many);
    ASSERT_TRUE(eleven);
    EXPECT_EQ(eleven->title, "11 files could not be opened");
    EXPECT_EQ(
        eleven->detail,
        "/f1: does not exist\n/f2: does not exist\n/f3: does not exist\n/f4: does not exist\n"
        "/f5: does not exist\n/f6: does not exist\n/f7: does not exist\n/f8: does not exist\nand 3 more");

    // Exactly at the limit every file is listed, so there must be no closing line such as "and 0
    // more".
    many.resize(8);
    EXPECT_EQ(refusalMessage(many)->title, "8 files could not be opened");
    EXPECT_EQ(refusalMessage(many)->detail.find("more"), std::string::npos);
}

}  // namespace
}  // namespace korvel::shell
