/*
 * Checks how records set aside in the sessions store are listed, handed over as files and removed.
 * Each case fills a MemoryDatabase, then puts a Copies page over it whose helpers turn callback
 * answers into return values. A copy is found by list or named by copyAt, then passed to download
 * or remove; the effect is read from the host's stores and the saved files.
 */
#include "storage/kept_copies.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace korvel {
namespace {

using testing::MemoryDatabase;

// The host belongs to the caller and must outlive this. KeptCopies is built from db, files and
// clock, so they stay declared above it: members are initialised in the order of declaration.
struct Copies {
    explicit Copies(MemoryDatabase& host) : db(host) {}
    KorvelDb db;
    testing::MemoryFiles files;
    testing::ManualScheduler clock;
    KeptCopies copies{db, files, clock};

    // The callback writes to a local, so it has to run before this returns. No value stands for an
    // answer without a list, and also for no answer.
    std::optional<std::vector<KeptCopy>> listed() {
        std::optional<std::vector<KeptCopy>> out;
        copies.list([&](std::optional<std::vector<KeptCopy>> got) { out = std::move(got); });
        return out;
    }
    bool downloaded(const KeptCopy& copy) {
        bool ok = false;
        copies.download(copy, [&](bool done) { ok = done; });
        return ok;
    }
    bool removed(const KeptCopy& copy) {
        bool ok = false;
        copies.remove(copy, [&](bool done) { ok = done; });
        return ok;
    }
};

std::vector<std::string> keysOf(const std::vector<KeptCopy>& copies) {
    std::vector<std::string> out;
    for (const KeptCopy& c : copies) out.push_back(c.key);
    return out;
}

TEST(KeptCopies, AreListedNewestFirstWithTheTimeTheirKeySays) {
    MemoryDatabase host;
    host.stores["sessions"]["current"] = "the drawing";
    host.stores["sessions"][keptCopyKey(1600000000000)] = "oldest";
    host.stores["sessions"][keptCopyKey(1700000000000.4)] = "newest";
    // Takes the last place, with time 0. Reversed key order alone would put it first, as letters
    // sort after digits.
    host.stores["sessions"]["current-unreadable-x"] = "no time";
    host.stores["sessions"][keptCopyKey(1650000000000)] = "between";
    Copies page(host);
    const std::optional<std::vector<KeptCopy>> listed = page.listed();
    ASSERT_TRUE(listed);
    EXPECT_EQ(keysOf(*listed), (std::vector<std::string>{
                                   "current-unreadable-1700000000000", "current-unreadable-1650000000000",
                                   "current-unreadable-1600000000000", "current-unreadable-x"}));
    EXPECT_EQ(listed->front().keptAt, 1700000000000);
    EXPECT_EQ(listed->back().keptAt, 0) << "a key that names no time";

    MemoryDatabase none;
    none.mode = MemoryDatabase::Mode::Unavailable;
    Copies without(none);
    EXPECT_FALSE(without.listed());
}

// A copy comes back as a file byte for byte, named after the local time it was kept aside, as the binary
// record or the plain one it is.
TEST(KeptCopies, DownloadHandsOverTheBytesAsStoredUnderANameOfTheirKind) {
    // The length is given because the literal holds zero bytes: 4 letters, \x01 and 3 zeros make
    // 8. Without it the string would end after \x01.
    const std::string binary = std::string("KRVB\x01\0\0\0", 8) + "rest";
    // Both cases share one key, so only the bytes can decide the extension and type. The plain
    // record breaks off inside its array and must still go out unchanged.
    const struct {
        const char* what;
        std::string bytes;
        const char* name;
        const char* mimeType;
    } cases[] = {
        {"plain record", R"({"version":1,"shapes":[)", "korvel-kept-20231114-221320.json",
         "application/json"},
        {"binary record", binary, "korvel-kept-20231114-221320.krvb", "application/octet-stream"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryDatabase host;
        // Milliseconds since the epoch; in UTC this gives the 20231114-221320 of the expected
        // names.
        const std::string key = keptCopyKey(1700000000000);
        host.stores["sessions"][key] = c.bytes;
        Copies page(host);
        ASSERT_TRUE(page.downloaded(page.copies.copyAt(key)));
        ASSERT_EQ(page.files.saved.size(), 1u);
        EXPECT_EQ(page.files.saved[0].bytes, c.bytes);
        EXPECT_EQ(page.files.saved[0].name, c.name);
        EXPECT_EQ(page.files.saved[0].mimeType, c.mimeType);
    }
}

TEST(KeptCopies, ACopyGoneOrNotRemovedIsToldAsSuch) {
    MemoryDatabase host;
    const std::string key = keptCopyKey(1600000000000);
    host.stores["sessions"][key] = "oldest";
    Copies page(host);
    const KeptCopy copy = page.copies.copyAt(key);
    host.failRemovals = true;
    // A failed removal leaves the record in place, so the same KeptCopy serves for the second try.
    EXPECT_FALSE(page.removed(copy));
    EXPECT_TRUE(host.stores["sessions"].contains(key));
    host.failRemovals = false;
    EXPECT_TRUE(page.removed(copy));
    EXPECT_FALSE(host.stores["sessions"].contains(key));
    // The KeptCopy outlives its record; download looks in the store when called, finds nothing and
    // saves no file.
    EXPECT_FALSE(page.downloaded(copy)) << "gone meanwhile";
    EXPECT_TRUE(page.files.saved.empty());
}

}  // namespace
}  // namespace korvel
