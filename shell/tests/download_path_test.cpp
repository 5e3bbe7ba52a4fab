/*
 * Checks how a suggested name becomes a path: sanitizeFileName makes one plain file name of it,
 * and downloadDestination picks a free place for that name in the folder. Whether a path is taken
 * is asked through a callback, so a set of paths stands in for the disk.
 */
#include "download_path.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel::shell {
namespace {

TEST(DownloadPath, SuggestedNamesBecomeOneVisibleFileName) {
    // Separators and control characters turn into '_', runs of dots shrink to one and leading dots
    // go: "../../.bashrc" ends as "_._.bashrc". A name with nothing left becomes "download".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"korvel-2024.svg", "korvel-2024.svg"},
        {"drawing one.png", "drawing one.png"},
        {"zeichnung-ä.svg", "zeichnung-ä.svg"},
        {"../../.bashrc", "_._.bashrc"},
        {"/etc/passwd", "_etc_passwd"},
        {"a\\b.svg", "a_b.svg"},
        {"..", "download"},
        {".", "download"},
        {"...", "download"},
        {"", "download"},
        {"   ", "download"},
        {".hidden", "hidden"},
        {"name..svg", "name.svg"},
        {" padded.svg  ", "padded.svg"},
        {std::string("nul\0byte.svg", 12), "nul_byte.svg"},
        {"line\nbreak.svg", "line_break.svg"},
    };
    for (const auto& [suggested, expected] : cases) {
        EXPECT_EQ(sanitizeFileName(suggested), expected) << suggested;
    }
}

TEST(DownloadPath, LongNamesKeepTheirExtensionAndWholeCharacters) {
    std::string stem;
    // The stem is 300 bytes, 304 with ".svg", against a limit of 200. A cut inside an "é" would
    // fail the ends_with check.
    for (int i = 0; i < 150; ++i) stem += "é";  // two bytes each
    const std::string name = sanitizeFileName(stem + ".svg");
    EXPECT_LE(name.size(), 200u);
    EXPECT_TRUE(name.ends_with("é.svg")) << name;
    EXPECT_EQ(sanitizeFileName(std::string(100000, 'x')).size(), 200u);
}

TEST(DownloadPath, ExistingFilesAreNeverReplaced) {
    const std::filesystem::path folder = "/home/user/Downloads";
    std::set<std::filesystem::path> taken;
    // Holds taken by reference, so each assignment below changes its answers.
    auto exists = [&](const std::filesystem::path& p) { return taken.count(p) > 0; };

    EXPECT_EQ(downloadDestination(folder, "korvel.svg", exists), folder / "korvel.svg");
    taken = {folder / "korvel.svg", folder / "korvel (1).svg"};
    EXPECT_EQ(downloadDestination(folder, "korvel.svg", exists), folder / "korvel (2).svg");
    taken = {folder / "README"};
    EXPECT_EQ(downloadDestination(folder, "README", exists), folder / "README (1)");
    taken = {folder / "download"};
    EXPECT_EQ(downloadDestination(folder, "..", exists), folder / "download (1)");

    // With no free name the search has to end in an exception, not run forever.
    auto everything = [](const std::filesystem::path&) { return true; };
    EXPECT_THROW(downloadDestination(folder, "korvel.svg", everything), std::runtime_error);
}

}  // namespace
}  // namespace korvel::shell
