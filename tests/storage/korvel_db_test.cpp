/*
 * Drives KorvelDb against a MemoryDatabase whose mode decides how an opening ends: connected,
 * failed, unavailable or blocked. Callers share one request and then one connection, and the
 * host's opens counter shows when a new request was made. An error or a version change lets the
 * next open ask again; an unavailable database does not.
 */
#include "storage/korvel_db.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace korvel {
namespace {

using testing::MemoryDatabase;

TEST(KorvelDb, OpensOnceForAllCallersAndCreatesBothStores) {
    MemoryDatabase host;
    host.deferOpen = true;
    KorvelDb db(host);
    std::vector<DbConnection*> got;
    db.open([&](auto c) { got.push_back(c.get()); });
    // Joins the request still pending, so opens stays 1 and completeOpen answers both callers.
    db.open([&](auto c) { got.push_back(c.get()); });
    EXPECT_EQ(host.opens, 1);
    host.completeOpen();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_NE(got[0], nullptr);
    EXPECT_EQ(got[0], got[1]);
    EXPECT_EQ(host.created, (std::vector<std::string>{"sessions", "library"}));
    // Open already: answered at once, within the caller's event.
    bool now = false;
    db.open([&](auto c) { now = c != nullptr; });
    EXPECT_TRUE(now);
}

TEST(KorvelDb, UpgradingKeepsExistingStoresAndTheirData) {
    MemoryDatabase host;
    host.stores["sessions"]["current"] = "kept";
    KorvelDb db(host);
    db.open([](auto) {});
    // Only the missing store is created; sessions was there before the opening.
    EXPECT_EQ(host.created, std::vector<std::string>{"library"});
    EXPECT_EQ(host.stores["sessions"]["current"], "kept");
}

TEST(KorvelDb, FailuresDegrade) {
    {  // an error is forgotten: the next call tries again
        MemoryDatabase host;
        host.mode = MemoryDatabase::Mode::Fail;
        KorvelDb db(host);
        bool none = false;
        db.open([&](auto c) { none = c == nullptr; });
        EXPECT_TRUE(none);
        host.mode = MemoryDatabase::Mode::Open;
        db.open([&](auto c) { none = c == nullptr; });
        EXPECT_FALSE(none);
        EXPECT_EQ(host.opens, 2);
    }
    {  // no database at all: remembered, never asked again
        MemoryDatabase host;
        host.mode = MemoryDatabase::Mode::Unavailable;
        KorvelDb db(host);
        int nones = 0;
        db.open([&](auto c) { nones += c == nullptr; });
        // The host could open now, yet the second call also gets null and opens stays 0.
        host.mode = MemoryDatabase::Mode::Open;
        db.open([&](auto c) { nones += c == nullptr; });
        EXPECT_EQ(nones, 2);
        EXPECT_EQ(host.opens, 0);
    }
    {  // blocked: stays pending, neither success nor failure
        MemoryDatabase host;
        host.mode = MemoryDatabase::Mode::Block;
        KorvelDb db(host);
        int answers = 0;
        db.open([&](auto) { ++answers; });
        db.open([&](auto) { ++answers; });
        // The second caller waits on the first one's request: one opening, no answers.
        EXPECT_EQ(answers, 0);
        EXPECT_EQ(host.opens, 1);
    }
}

TEST(KorvelDb, VersionChangeReleasesTheConnection) {
    MemoryDatabase host;
    KorvelDb db(host);
    std::shared_ptr<DbConnection> first;
    // Holding the old connection keeps its address from being reused, so the comparison at the end
    // really tells two objects apart.
    db.open([&](auto c) { first = c; });
    // KorvelDb lets go of its connection here; had it kept it, the next open would be answered
    // from it and opens would stay 1.
    host.announceVersionChange();
    std::shared_ptr<DbConnection> second;
    db.open([&](auto c) { second = c; });
    EXPECT_EQ(host.opens, 2);
    EXPECT_NE(first, second);
}

}  // namespace
}  // namespace korvel
