// The windowed read of a large stored drawing against a database whose range reads misbehave: they fail,
// answer short, answer late, are held and answered in another order, or fail for good from some read on.
// Whatever happens, the page either gets the whole drawing, or (its retries spent) is told the drawing is
// unreadable with the stored bytes untouched and no save accepted: never a drawing that shows less while
// the stored record is replaced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "storage/drawing_record.h"
#include "storage/indexed_drawing_store.h"
#include "support/fakes.h"
#include "support/page_stores.h"

namespace korvel {
namespace {

using testing::MemoryDatabase;
using testing::MemorySynchronousStore;
using testing::PageStores;

// A drawing whose numbers fill a little more than two read windows, in shapes of 500 points.
const Scene& largeScene() {
    static const Scene scene = [] {
        Scene s = makeScene(1200, 800);
        const std::size_t shapes = READ_WINDOW_BYTES * 5 / 2 / (500 * 16) + 1;
        for (std::size_t i = 0; i < shapes; ++i) {
            Shape shape;
            shape.id = "g" + std::to_string(i);
            shape.meta.seq = static_cast<double>(i);
            shape.path.segments.push_back(PathSegment::M({1.0 + static_cast<double>(i % 97), 2}));
            for (int k = 1; k < 500; ++k) {
                shape.path.segments.push_back(PathSegment::L({k * 0.25, static_cast<double>(i) + k * 0.5}));
            }
            s.shapes.push_back(std::move(shape));
        }
        return s;
    }();
    return scene;
}

const std::string& largeRecord() {
    static const std::string record = encodeDrawing(largeScene(), "stored");
    return record;
}

// How the page's read ended, and what the database holds afterwards.
struct Outcome {
    std::optional<DrawingRecord> got;
    bool answered = false;
    bool unreadable = false;
    bool keptAside = false;
    std::vector<bool> saves;
};

// Opens the stored drawing under the faults the host was given (running the page's tasks and letting time
// pass, `release` answering any reads the faults hold), then saves what it got, as the page's autosave
// would; checks what must hold whatever the faults were.
Outcome openAndSave(MemoryDatabase& host, const std::function<bool()>& release = {}) {
    MemorySynchronousStore local;
    host.stores["sessions"]["current"] = largeRecord();
    Outcome out;
    PageStores page(host, local);
    page.store.onUnreadable = [&] { out.unreadable = true; };
    page.store.onKeptAside = [&](const DrawingStore::KeptAside&) { out.keptAside = true; };
    page.store.onSaved = [&](bool ok) { out.saves.push_back(ok); };
    page.store.read([&](std::optional<DrawingRecord> r) {
        out.got = std::move(r);
        out.answered = true;
    });
    for (int step = 0; step < 100000 && !out.answered; ++step) {
        if (release && release()) continue;
        if (page.clock.runDueTimers() == 0) page.clock.advance(50);
    }
    EXPECT_TRUE(out.answered) << "the read settles";
    EXPECT_EQ(host.stores["sessions"]["current"], largeRecord()) << "nothing written while it was read";
    Scene shown = makeScene(1200, 800);
    if (out.got) shown.shapes = out.got->shapes;
    page.store.write(shown, false);
    while (page.clock.runDueTimers() > 0) {
    }
    EXPECT_FALSE(out.keptAside) << "nothing is copied unasked";
    EXPECT_EQ(host.stores["sessions"].size(), 1u);
    if (out.got) {
        EXPECT_FALSE(out.unreadable);
        EXPECT_EQ(out.got->saveId, "stored");
        EXPECT_TRUE(out.got->shapes == largeScene().shapes) << "the whole drawing, or none of it";
    } else {
        EXPECT_TRUE(out.unreadable) << "a drawing that could not be read is told";
        EXPECT_EQ(host.stores["sessions"]["current"], largeRecord()) << "and left as it is";
        EXPECT_EQ(out.saves, std::vector<bool>{false}) << "the save is refused, and told so";
    }
    return out;
}

// The range reads a clean read of the record takes.
int cleanReads() {
    MemoryDatabase host;
    openAndSave(host);
    return host.rangeReads;
}

TEST(WindowedReadFaults, EveryReadOfTheRecordMayFail) {
    enum class Fault { Fails, AnswersShort, AnswersLate, FailsFromThenOn, FailsAgainAtEachAttempt };
    struct Case {
        const char* name;
        Fault fault;
        bool whole;  // the drawing comes back whole; otherwise it is told unreadable
    } cases[] = {
        {"the read fails", Fault::Fails, true},
        {"the read answers fewer bytes than asked", Fault::AnswersShort, true},
        {"the read answers after every retry's wait", Fault::AnswersLate, true},
        {"every read fails from this one on", Fault::FailsFromThenOn, false},
        {"the same read fails at every attempt", Fault::FailsAgainAtEachAttempt, false},
    };
    const int reads = cleanReads();
    ASSERT_GE(reads, 5) << "the prelude, the JSON text and at least three windows";
    for (const Case& c : cases) {
        for (int n = 1; n <= reads; ++n) {
            SCOPED_TRACE(::testing::Message() << c.name << ", read " << n << " of " << reads);
            MemoryDatabase host;
            // Reads held to answer late: answered once 5 s have passed, longer than all retries wait.
            std::deque<std::function<void()>> late;
            int count = 0;
            int inAttempt = 0;
            host.onRangeRead = [&](DbRead answer, std::function<void(DbRead)> done) {
                ++count;
                // Each attempt starts with the prelude, the only read RECORD_PRELUDE_BYTES long.
                const bool prelude = answer.value && answer.value->size() == RECORD_PRELUDE_BYTES;
                inAttempt = prelude ? 1 : inAttempt + 1;
                const bool hit = c.fault == Fault::FailsFromThenOn           ? count >= n
                                 : c.fault == Fault::FailsAgainAtEachAttempt ? inAttempt == n
                                                                             : count == n;
                if (!hit) return done(std::move(answer));
                switch (c.fault) {
                    case Fault::Fails:
                    case Fault::FailsFromThenOn:
                    case Fault::FailsAgainAtEachAttempt:
                        return done(DbRead{});
                    case Fault::AnswersShort:
                        answer.value->pop_back();
                        return done(std::move(answer));
                    case Fault::AnswersLate:
                        late.push_back([answer = std::move(answer), done = std::move(done)]() mutable {
                            done(std::move(answer));
                        });
                        return;
                }
            };
            int waited = 0;  // steps of 50 ms (or less) since the last late answer
            const Outcome out = openAndSave(host, [&] {
                if (late.empty() || ++waited < 5000 / 50) return false;
                waited = 0;
                auto answer = std::move(late.front());
                late.pop_front();
                answer();
                return true;
            });
            EXPECT_EQ(out.got.has_value(), c.whole);
        }
    }
}

// Seeded runs of mixed faults: each read answers at once, later, in another order than asked, short, or
// fails, and from some point reads may fail for good.
TEST(WindowedReadFaults, MixedFaultsNeverShowLessAndReplaceTheRecord) {
    int whole = 0;
    int unreadable = 0;
    for (unsigned seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        std::mt19937 random(seed);
        MemoryDatabase host;
        host.failingGets = static_cast<int>(random() % 3);  // the first finds may fail too
        const int brokenFrom = random() % 4 == 0 ? static_cast<int>(2 + random() % 12) : -1;
        std::vector<std::function<void()>> held;
        int count = 0;
        host.onRangeRead = [&](DbRead answer, std::function<void(DbRead)> done) {
            ++count;
            if (brokenFrom > 0 && count >= brokenFrom) return done(DbRead{});
            const unsigned roll = random() % 100;
            if (roll < 8) return done(DbRead{});
            if (roll < 12 && answer.value && !answer.value->empty()) {
                answer.value->resize(answer.value->size() / 2);
                return done(std::move(answer));
            }
            if (roll < 55) return done(std::move(answer));
            held.push_back(
                [answer = std::move(answer), done = std::move(done)]() mutable { done(std::move(answer)); });
        };
        const Outcome out = openAndSave(host, [&] {
            // Now and then, one of the held reads is answered, any of them.
            if (held.empty() || random() % 3 != 0) return false;
            const std::size_t i = random() % held.size();
            auto answer = std::move(held[i]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
            answer();
            return true;
        });
        (out.got ? whole : unreadable) += 1;
    }
    // Both endings were met.
    EXPECT_GT(whole, 0);
    EXPECT_GT(unreadable, 0);
}

}  // namespace
}  // namespace korvel
