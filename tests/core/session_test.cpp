#include "core/session.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace korvel {
namespace {

TEST(Session, HistoryKeepsTheNewest200) {
    testing::ManualScheduler clock;
    testing::MemoryStore store;
    Session s(clock, store);
    for (int i = 0; i < 201; ++i) s.pushCommit({std::to_string(i)});
    std::optional<UndoOp> op = s.undo();
    ASSERT_TRUE(op);
    EXPECT_EQ(op->ids, std::vector<std::string>{"200"});
    std::string oldest;
    std::size_t kept = 1;
    for (; auto next = s.undo(); ++kept) oldest = next->ids[0];
    EXPECT_EQ(kept, 200u);
    EXPECT_EQ(oldest, "1");  // the first commit fell off the end
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.undo());
}

TEST(Session, ClearEntriesKeepTheirShapes) {
    testing::ManualScheduler clock;
    testing::MemoryStore store;
    Session s(clock, store);
    Shape a;
    a.id = "a";
    s.pushClear({a});
    auto op = s.undo();
    ASSERT_TRUE(op);
    EXPECT_EQ(op->type, UndoOp::Type::Clear);
    EXPECT_EQ(op->shapes.at(0).id, "a");
}

TEST(Session, BurstOfSavesWritesOnceWithTheLatestState) {
    testing::ManualScheduler clock;
    testing::MemoryStore store;
    Session s(clock, store);
    Scene scene = makeScene(10, 10);
    for (int i = 0; i < 10; ++i) {
        scene.activeInk = i % 5;
        s.save(scene);
        clock.advance(10);
    }
    clock.advance(389);
    EXPECT_EQ(store.writes, 0);  // 399 ms after the last call
    scene.background = BLACK;    // changed before the write: the write holds it
    clock.advance(1);
    ASSERT_EQ(store.writes, 1);
    EXPECT_EQ(store.written[0].activeInk, 4);
    EXPECT_EQ(store.written[0].background, BLACK);
    clock.advance(5000);
    EXPECT_EQ(store.writes, 1);
}

TEST(Session, FlushWritesAPendingSaveAtOnce) {
    testing::ManualScheduler clock;
    testing::MemoryStore store;
    Session s(clock, store);
    s.flush();
    EXPECT_EQ(store.writes, 0);  // nothing pending
    Scene scene = makeScene(10, 10);
    s.save(scene);
    s.flush();
    EXPECT_EQ(store.writes, 1);
    EXPECT_EQ(store.leavingWrites, 1);
    clock.advance(1000);
    EXPECT_EQ(store.writes, 1);
}

}  // namespace
}  // namespace korvel
