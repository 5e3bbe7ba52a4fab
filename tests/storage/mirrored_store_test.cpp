#include "storage/mirrored_store.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace korvel {
namespace {

// The shell's store of files as the page sees it: what it held at the start, and every write it was given.
struct FakeMirror : DurableMirror {
    std::map<std::string, std::string> held;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept;
    std::map<std::string, std::string> heldAtStart() override { return held; }
    void keep(const std::string& key, const std::optional<std::string>& bytes) override {
        kept.emplace_back(key, bytes);
    }
};

// A kill lost local storage's last write; the mirror had it on disk: the next start reads the mirror's.
TEST(MirroredStore, AStartReadsWhatTheMirrorHeldAndEveryWriteGoesToBoth) {
    testing::MemorySynchronousStore local;
    FakeMirror mirror;
    local.values["korvel.journal:a"] = "older, as local storage had it on disk";
    mirror.held["korvel.journal:a"] = "newer, flushed by the shell";
    mirror.held["korvel.journal:b"] = "only in the mirror";
    MirroredStore store(local, &mirror);
    EXPECT_EQ(store.get("korvel.journal:a"), "newer, flushed by the shell");
    EXPECT_EQ(store.get("korvel.journal:b"), "only in the mirror");
    EXPECT_EQ(store.get("korvel.journal:c"), std::nullopt);

    EXPECT_TRUE(store.put("korvel.journal:a", "this page's"));
    EXPECT_EQ(store.get("korvel.journal:a"), "this page's");
    EXPECT_EQ(local.values["korvel.journal:a"], "this page's");
    store.remove("korvel.journal:b");
    EXPECT_EQ(store.get("korvel.journal:b"), std::nullopt) << "removed here: the start's copy is gone too";
    const decltype(mirror.kept) expected{{"korvel.journal:a", "this page's"},
                                         {"korvel.journal:b", std::nullopt}};
    EXPECT_EQ(mirror.kept, expected);

    // Local storage full: the mirror still keeps the journal, so it counts as kept.
    local.capacity = 4;
    EXPECT_TRUE(store.put("korvel.journal:a", "too long for local storage"));
    EXPECT_EQ(mirror.kept.back().second, "too long for local storage");
    EXPECT_EQ(store.get("korvel.journal:a"), "too long for local storage") << "never the older bytes";
    EXPECT_FALSE(local.values.contains("korvel.journal:a"));
}

TEST(MirroredStore, WithoutAMirrorItIsLocalStorage) {
    testing::MemorySynchronousStore local;
    MirroredStore store(local, nullptr);
    EXPECT_TRUE(store.put("k", "v"));
    EXPECT_EQ(store.get("k"), "v");
    local.capacity = 0;
    EXPECT_FALSE(store.put("k", "longer")) << "no room and no mirror: not kept";
    store.remove("k");
    EXPECT_EQ(store.get("k"), std::nullopt);
}

}  // namespace
}  // namespace korvel
