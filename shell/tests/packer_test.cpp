/*
 * Writes a small web page to disk, packs it with packDirectory and checks the request paths, their
 * order, the compressed sizes and the way back through decompress. SetUp gives each test an empty
 * directory of its own with an assets folder in it, and TearDown removes it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "asset_table.h"
#include "pack.h"

namespace korvel::shell {
namespace {

namespace fs = std::filesystem;

class PackerTest : public ::testing::Test {
  protected:
    fs::path dir;
    void SetUp() override {
        // The process id keeps test programs that run at the same time out of each other's
        // directory.
        dir = fs::temp_directory_path() / ("korvel-pack-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "assets");
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& rel, const std::string& body) {
        std::ofstream(dir / rel, std::ios::binary) << body;
    }
};

TEST_F(PackerTest, PacksEveryFileUnderItsRequestPath) {
    write("index.html", "<!doctype html>");
    write("assets/app.js", std::string(10000, 'x'));
    write("assets/empty.css", "");
    const auto files = packDirectory(dir);
    ASSERT_EQ(files.size(), 3u);
    // The list is sorted by path: index.html was written first but comes last.
    EXPECT_EQ(files[0].path, "/assets/app.js");
    EXPECT_EQ(files[1].path, "/assets/empty.css");
    EXPECT_EQ(files[2].path, "/index.html");
    // Ten thousand equal bytes must really shrink; storing them as they are would fail here.
    EXPECT_LT(files[0].compressed.size(), 100u);
    for (const PackedFile& f : files) {
        const AssetEntry e{f.path.c_str(), f.compressed.data(), f.compressed.size(), f.size};
        EXPECT_EQ(decompress(e).size(), f.size) << f.path;
    }
}

TEST_F(PackerTest, RefusesAnOutputWithoutThePage) {
    write("assets/app.js", "1");
    EXPECT_THROW(packDirectory(dir), PackError);
    EXPECT_THROW(packDirectory(dir / "missing"), PackError);
}

}  // namespace
}  // namespace korvel::shell
