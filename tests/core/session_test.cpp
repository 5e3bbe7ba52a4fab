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
    UndoOp* op = s.undo();
    ASSERT_TRUE(op);
    EXPECT_EQ(op->ids, std::vector<std::string>{"200"});
    std::string oldest;
    std::size_t kept = 1;
    for (; UndoOp* next = s.undo(); ++kept) oldest = next->ids[0];
    EXPECT_EQ(kept, 200u);
    EXPECT_EQ(oldest, "1");  // the first commit fell off the end
    EXPECT_FALSE(s.canUndo());
    EXPECT_FALSE(s.undo());

    // Every step undone can be redone, oldest first, and undone again: the 200 stay across both.
    std::size_t redone = 0;
    for (; UndoOp* next = s.redo(); ++redone) EXPECT_EQ(next->ids[0], std::to_string(redone + 1));
    EXPECT_EQ(redone, 200u);
    EXPECT_FALSE(s.canRedo());
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(s.undo());
    s.pushCommit({"new"});  // a new step drops the 50 undone
    EXPECT_FALSE(s.canRedo());
    EXPECT_FALSE(s.redo());
    kept = 0;
    while (s.undo()) ++kept;
    EXPECT_EQ(kept, 151u);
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

// A colour picker dragged is one step: each colour of the drag joins the newest Style step, until anything
// else happens to the history.
TEST(Session, OnlyTheNewestStyleStepTakesLaterColoursOfItsGesture) {
    testing::ManualScheduler clock;
    testing::MemoryStore store;
    Session s(clock, store);
    const StyleState a{{BLACK}, 0, WHITE}, b{{WHITE}, 0, WHITE}, c{{RGBA{1, 2, 3, 1}}, 0, WHITE};
    EXPECT_FALSE(s.amendStyle(b)) << "no step yet";
    s.pushStyle(a, b);
    EXPECT_TRUE(s.amendStyle(c));
    ASSERT_EQ(s.undo()->after, c);
    EXPECT_FALSE(s.amendStyle(b)) << "undone";
    s.redo();
    EXPECT_FALSE(s.amendStyle(b)) << "redone: a later change is a step of its own";
    s.pushStyle(c, a);
    s.pushCommit({"x"});
    EXPECT_FALSE(s.amendStyle(b)) << "a commit came after it";
    s.pushStyle(a, b);
    s.clearHistory();
    EXPECT_FALSE(s.amendStyle(c));
    EXPECT_FALSE(s.canUndo());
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
    // The last save came at 90 ms and the clock stands at 100, so 389 more make 489; the write is
    // due at 490.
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
    // Running well past the 400 ms shows that flush also ended the delayed write.
    clock.advance(1000);
    EXPECT_EQ(store.writes, 1);
}

}  // namespace
}  // namespace korvel
