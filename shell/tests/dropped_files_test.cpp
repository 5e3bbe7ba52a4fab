#include "dropped_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::shell {
namespace {

TEST(DroppedFiles, EachFileIsServedOnceByItsToken) {
    DroppedFiles files;
    files.add({"t1", "/home/u/photo.png", "photo.png", "image/png"});
    files.add({"t2", "/home/u/leaf.svg", "leaf.svg", "image/svg+xml"});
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
              R"([{token:"t1",name:"a\".png",type:"image/png"},{token:"t2",name:"b.svg",type:""}]);)");
}

// Opened files are named by whoever made them: the name is text for the page, never script.
TEST(DroppedFiles, TheOpenScriptCallsTheBridgeWithEveryFileWhateverItsName) {
    const std::vector<DroppedFile> files = {
        {"t1", "/p", "x\");alert(1);(\"\n\xe2\x80\xa8</script>.svg", "image/svg+xml"},
        {"t2", "/q", "b.png", ""}};
    EXPECT_EQ(openDeliveryScript(files),
              R"(window.korvelShell && window.korvelShell.openFiles()"
              R"([{token:"t1",name:"x\");alert(1);(\"\u000a\u2028\u003c/script>.svg",type:"image/svg+xml"},)"
              R"({token:"t2",name:"b.png",type:""}]);)");
}

}  // namespace
}  // namespace korvel::shell
