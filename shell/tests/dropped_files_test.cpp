#include "dropped_files.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace korvel::shell {
namespace {

TEST(DroppedFiles, EachFileIsServedOnceByItsToken) {
    DroppedFiles files;
    files.add({"t1", "/home/u/photo.png", "photo.png", "image/png"});
    files.add({"t2", "/home/u/leaf.svg", "leaf.svg", "image/svg+xml"});
    // A token must match whole and with its prefix. A successful take removes the entry, so these
    // misses must leave both in place.
    for (const char* path :
         {"/dropped/", "/dropped/t3", "/dropped/t1x", "/index.html", "/droppedt1", "dropped/t1", ""}) {
        EXPECT_FALSE(files.take(path)) << path;
    }
    const auto second = files.take("/dropped/t2");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, "/home/u/leaf.svg");
    EXPECT_FALSE(files.take("/dropped/t2"));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(files.take("/dropped/t1")->name, "photo.png");
}

TEST(DroppedFiles, FilesHandedOverByTheirTokensAreNeverServedAfter) {
    DroppedFiles files;
    files.add({"t1", "/home/u/photo.png", "photo.png", "image/png"});
    files.add({"t2", "/home/u/leaf.svg", "leaf.svg", "image/svg+xml"});
    files.add({"t3", "/home/u/movie.mp4", "movie.mp4", "video/mp4", 600});  // never registered
    // In the tokens' order; unknown, empty, path-like and repeated tokens give nothing.
    const std::vector<DroppedFile> taken =
        files.takeAll({"t2", "", "nope", "../t1", "/dropped/t1", "t3", "t2", "t1", "t1"});
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].path, "/home/u/leaf.svg");
    EXPECT_EQ(taken[1].path, "/home/u/photo.png");
    EXPECT_FALSE(files.take("/dropped/t1"));
    EXPECT_FALSE(files.take("/dropped/t2"));
    EXPECT_EQ(files.size(), 0u);
    EXPECT_TRUE(files.takeAll({"t1", "t2"}).empty());
}

TEST(DroppedFiles, NamesFromDiskCannotBreakOutOfTheScript) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"photo.png", R"("photo.png")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"line\nbreak\r\t", R"("line\u000abreak\u000d\u0009")"},
        {"x\xe2\x80\xa8y\xe2\x80\xa9", R"("x\u2028y\u2029")"},
        {"</script><script>alert(1)</script>", R"("\u003c/script>\u003cscript>alert(1)\u003c/script>")"},
        {"Blätter \xe2\x80\x94 舞.svg", "\"Blätter \xe2\x80\x94 舞.svg\""},
        {"\x7f", R"("\u007f")"},
    };
    for (const auto& [name, literal] : cases) EXPECT_EQ(scriptString(name), literal) << name;
}

TEST(DroppedFiles, TheDeliveryScriptCallsTheBridgeWithEveryFile) {
    const std::vector<DroppedFile> files = {{"t1", "/p", "a\".png", "image/png"}, {"t2", "/q", "b.svg", ""}};
    EXPECT_EQ(dropDeliveryScript(640, 410.5, files),
              R"(window.korvelShell && window.korvelShell.deliverDrop(640.00,410.50,)"
              R"([{token:"t1",name:"a\".png",type:"image/png"},{token:"t2",name:"b.svg",type:""}],[]);)");
}

// Opened files are named by whoever made them: the name is text for the page, never script.
TEST(DroppedFiles, TheOpenScriptCallsTheBridgeWithEveryFileWhateverItsName) {
    const std::vector<DroppedFile> files = {
        {"t1", "/p", "x\");alert(1);(\"\n\xe2\x80\xa8</script>.svg", "image/svg+xml"},
        {"t2", "/q", "b.png", ""}};
    EXPECT_EQ(openDeliveryScript(files),
              R"(window.korvelShell && window.korvelShell.openFiles()"
              R"([{token:"t1",name:"x\");alert(1);(\"\u000a\u2028\u003c/script>.svg",type:"image/svg+xml"},)"
              R"({token:"t2",name:"b.png",type:""}],[]);)");
}

// What the page could never use is not read: judged by name, type and size before anything is served.
TEST(DroppedFiles, OnlyFilesThePageCanUseAreHandedOver) {
    constexpr std::uint64_t MB = 1 << 20;
    struct Case {
        const char* name;
        const char* type;
        std::uint64_t size;
        bool taken;
    };
    const std::vector<Case> cases{
        {"movie.mp4", "video/mp4", 600 * MB, false},
        {"small clip.mp4", "video/mp4", 10, false},
        {"notes.txt", "text/plain", 12, false},
        {"archive.zip", "application/zip", 1 * MB, false},
        {"no-extension", "", 100, false},
        {"photo.png", "image/png", 3 * MB, true},
        {"scan.JPG", "", 3 * MB, true},         // the name tells when the type does not
        {"empty.png", "text/plain", 0, true},   // the desktop calls an empty file text: the page says why
        {"photo", "image/jpeg", 3 * MB, true},  // the type tells when the name does not
        {"huge.png", "image/png", 513 * MB, false},  // more than the page decodes
        {"just.png", "image/png", 512 * MB, true},
        {"leaf.svg", "image/svg+xml", 1 * MB, true},
        {"leaf.svgz", "image/svg+xml-compressed", 1 * MB, true},
        {"LEAF.SVG", "", 1 * MB, true},
        {"poster.svg", "image/svg+xml", 257 * MB, false},  // more than the page opens
        {"korvel-kept-1.krvb", "", 200 * MB, true},
        {"korvel-kept-1.json", "application/json", 2 * MB, true},
        {"movie.mp4.png", "image/png", 100 * MB,
         true},  // named a picture: the page reads its header and refuses
    };
    DroppedFiles served;
    for (const Case& c : cases) {
        const DroppedFile f{std::string("t-") + c.name, "/home/u/" + std::string(c.name), c.name, c.type,
                            c.size};
        EXPECT_EQ(pageTakes(f), c.taken) << c.name;
        const std::size_t before = served.size();
        served.add(f);
        EXPECT_EQ(served.size(), before + (c.taken ? 1 : 0)) << c.name;
        EXPECT_EQ(served.take(std::string(kDroppedPrefix) + f.token).has_value(), c.taken) << c.name;
    }
}

// The page is told what it was not handed, by name, type and size, and fetches only the rest.
TEST(DroppedFiles, TheScriptsNameTheSkippedFilesApart) {
    const std::vector<DroppedFile> files = {{"t1", "/m", "movie \"1\".mp4", "video/mp4", 629145600},
                                            {"t2", "/p", "photo.png", "image/png", 2048},
                                            {"t3", "/z", "</script>.zip", "", 7}};
    EXPECT_EQ(dropDeliveryScript(10, 20, files),
              R"(window.korvelShell && window.korvelShell.deliverDrop(10.00,20.00,)"
              R"([{token:"t2",name:"photo.png",type:"image/png"}],)"
              R"([{name:"movie \"1\".mp4",type:"video/mp4",size:629145600},)"
              R"({name:"\u003c/script>.zip",type:"",size:7}]);)");
    EXPECT_EQ(openDeliveryScript({files[0]}),
              R"(window.korvelShell && window.korvelShell.openFiles([],)"
              R"([{name:"movie \"1\".mp4",type:"video/mp4",size:629145600}]);)");
}

}  // namespace
}  // namespace korvel::shell
