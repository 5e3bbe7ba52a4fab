#include "ui/sketchbook_panel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/fake_dom.h"
#include "support/fakes.h"

namespace korvel {
namespace {

using testing::fake;
using testing::FakeElement;

constexpr double kMinute = 60'000;
constexpr double kNow = 1'798'812'300'000;  // 1 Jan 2027, 14:05 in the test's time zone (UTC)

// A sketchbook in memory. Lists answer at once unless held; thumbnails wait until the test answers them;
// commands answer at once and report the change, or fail when told to.
class FakeSketchbook final : public SketchbookModel {
  public:
    explicit FakeSketchbook(testing::ManualScheduler& clock) : clock_(clock) {}

    void list(std::function<void(std::optional<std::vector<SketchSummary>>)> done) override {
        ++lists;
        if (holdLists) {
            heldLists.push_back(std::move(done));
            return;
        }
        done(listFails ? std::nullopt : std::optional(sketches));
    }
    void thumbnail(const std::string& id, std::function<void(std::optional<std::string>)> done) override {
        asked.push_back(id);
        pending.push_back({id, std::move(done)});
    }
    std::string openId() const override { return shown; }
    void open(const std::string& id) override {
        calls.push_back("open " + id);
        shown = id;
        changed();
    }
    void create() override { calls.push_back("create"); }
    void rename(const std::string& id, const std::string& name, std::function<void(bool)> done) override {
        calls.push_back("rename " + id + " " + name);
        if (fails("rename", done)) return;
        find(id)->name = name;
        finish(done);
    }
    void duplicate(const std::string& id, std::function<void(bool)> done) override {
        calls.push_back("duplicate " + id);
        if (fails("duplicate", done)) return;
        SketchSummary copy = *find(id);
        copy.id = id + "-copy";
        copy.name += " copy";
        copy.modified = clock_.now();
        sketches.push_back(copy);
        finish(done);
    }
    void remove(const std::string& id, std::function<void(bool)> done) override {
        calls.push_back("remove " + id);
        if (fails("remove", done)) return;
        find(id)->deleted = clock_.now();
        finish(done);
    }
    void restore(const std::string& id, std::function<void(bool)> done) override {
        calls.push_back("restore " + id);
        if (fails("restore", done)) return;
        find(id)->deleted.reset();
        finish(done);
    }
    void purge(const std::string& id, std::function<void(bool)> done) override {
        calls.push_back("purge " + id);
        if (fails("purge", done)) return;
        std::erase_if(sketches, [&](const SketchSummary& s) { return s.id == id; });
        finish(done);
    }

    SketchSummary* find(const std::string& id) {
        for (SketchSummary& s : sketches) {
            if (s.id == id) return &s;
        }
        return nullptr;
    }
    void changed() {
        if (onChange) onChange();
    }
    // Answers the oldest waiting thumbnail request with `url`.
    void answerThumbnail(std::optional<std::string> url) {
        auto next = std::move(pending.front());
        pending.erase(pending.begin());
        next.second(std::move(url));
    }

    std::vector<SketchSummary> sketches;
    std::string shown;
    int lists = 0;
    bool listFails = false;
    bool holdLists = false;
    std::vector<std::function<void(std::optional<std::vector<SketchSummary>>)>> heldLists;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::function<void(std::optional<std::string>)>>> pending;
    std::set<std::string> failing;  // the commands that fail
    std::vector<std::string> calls;

  private:
    bool fails(const std::string& command, const std::function<void(bool)>& done) {
        if (!failing.contains(command)) return false;
        done(false);
        return true;
    }
    void finish(const std::function<void(bool)>& done) {
        done(true);
        changed();
    }
    testing::ManualScheduler& clock_;
};

class SketchbookPanelTest : public ::testing::Test {
  protected:
    SketchbookPanelTest() {
        clock.clock = kNow;
        model.onChange = [this] { ++pageChanges; };
        panel = std::make_unique<SketchbookPanel>(SketchbookPanelHost{dom, clock, [this] { return width; }},
                                                  model);
        container = dom.create("div");
        container->append(panel->el());
        opener = dom.create("button");
        container->append(opener);
        dom.moveFocus(fake(opener));
    }

    // A sketch last changed `minutesAgo` before now; deleted `deletedDaysAgo` before now when given.
    void add(const std::string& id, const std::string& name, double minutesAgo,
             std::optional<double> deletedDaysAgo = std::nullopt) {
        SketchSummary s;
        s.id = id;
        s.name = name;
        s.created = kNow - minutesAgo * kMinute - kMinute;
        s.modified = kNow - minutesAgo * kMinute;
        if (deletedDaysAgo) s.deleted = kNow - *deletedDaysAgo * DAY_MS;
        model.sketches.push_back(s);
    }
    // Sketches s0 (newest) to s{n-1}, one minute apart.
    void addMany(int n) {
        for (int i = 0; i < n; ++i) add("s" + std::to_string(i), "Sketch " + std::to_string(i), i);
    }
    void openPanel() {
        panel->open();
        settle();
    }
    // Lets the panel's zero-delay refresh run.
    void settle() { clock.advance(0); }

    FakeElement& root() { return fake(panel->el()); }
    FakeElement& one(const std::string& className) { return *root().all(className).at(0); }
    std::vector<FakeElement*> tiles() { return root().all("krv-sb-sketch"); }
    FakeElement& tile(size_t i) { return *tiles().at(i); }
    std::string nameOf(FakeElement& t) { return t.all("krv-sb-name").at(0)->textContent(); }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (FakeElement* t : tiles()) out.push_back(nameOf(*t));
        return out;
    }
    FakeElement& tileButton(size_t i, const std::string& verb) {
        return *tile(i).all("krv-sb-icon-btn").at(verb == "Rename" ? 0 : verb == "Duplicate" ? 1 : 2);
    }
    std::vector<FakeElement*> deletedRows() { return root().all("krv-sb-row"); }
    std::string toast() { return one("krv-sb-toast").hidden() ? "" : one("krv-sb-toast-text").textContent(); }
    FakeElement* undoButton() {
        FakeElement& b = one("krv-sb-toast-btn");
        return one("krv-sb-toast").hidden() || b.hidden() ? nullptr : &b;
    }
    std::string status() {
        return one("krv-sb-status").hidden() ? "" : one("krv-sb-status-text").textContent();
    }
    FakeElement* focused() { return dom.focusedFake(); }
    FakeElement* field() {
        auto all = root().all("krv-sb-name-input");
        return all.empty() ? nullptr : all.front();
    }

    testing::FakeDom dom;
    testing::ManualScheduler clock;
    FakeSketchbook model{clock};
    double width = 1280;
    int pageChanges = 0;
    std::unique_ptr<SketchbookPanel> panel;
    ElementPtr container;
    ElementPtr opener;
};

TEST(SketchbookArrange, KeptNewestFirstDeletedLatestFirstWithinTheKeptDays) {
    auto sketch = [](std::string id, double modified, std::optional<double> deleted = std::nullopt) {
        SketchSummary s;
        s.id = std::move(id);
        s.modified = modified;
        s.deleted = deleted;
        return s;
    };
    const double cut = kNow - SKETCH_KEPT_DELETED_DAYS * DAY_MS;
    const SketchbookListing l =
        arrangeSketches({sketch("old", 10), sketch("nan", NAN), sketch("new", 30), sketch("tie-a", 20),
                         sketch("tie-b", 20), sketch("gone", 5, cut - 1), sketch("edge", 5, cut),
                         sketch("fresh", 5, kNow), sketch("mid", 5, kNow - DAY_MS)},
                        kNow);
    std::vector<std::string> kept, deleted;
    for (const auto& s : l.kept) kept.push_back(s.id);
    for (const auto& s : l.deleted) deleted.push_back(s.id);
    // Equal times keep the model's order; a time that is not a number sorts last.
    EXPECT_EQ(kept, (std::vector<std::string>{"new", "tie-a", "tie-b", "old", "nan"}));
    // Deleted exactly the kept days ago is still listed; a millisecond earlier is not.
    EXPECT_EQ(deleted, (std::vector<std::string>{"fresh", "mid", "edge"}));
}

TEST(SketchbookColumns, AsManyAsFitInTheCard) {
    struct Case {
        double width;
        int columns;
    };
    for (const Case& c :
         std::vector<Case>{{500, 2}, {640, 3}, {800, 3}, {1280, 4}, {2560, 4}, {320, 1}, {0, 2}, {NAN, 2}}) {
        EXPECT_EQ(sketchColumns(c.width), c.columns) << c.width;
    }
}

TEST(SketchbookThumbnailAddress, OnlyLocalImages) {
    EXPECT_TRUE(isShowableThumbnail("blob:https://app/4f1c"));
    EXPECT_TRUE(isShowableThumbnail("data:image/png;base64,iVBO"));
    EXPECT_TRUE(isShowableThumbnail("DATA:Image/webp;base64,UklG"));
    EXPECT_FALSE(isShowableThumbnail("https://example.com/a.png"));
    EXPECT_FALSE(isShowableThumbnail("javascript:alert(1)"));
    EXPECT_FALSE(isShowableThumbnail("data:text/html,<b>"));
    EXPECT_FALSE(isShowableThumbnail(""));
}

TEST_F(SketchbookPanelTest, ADialogNamedByItsTitle) {
    EXPECT_TRUE(root().hasClass("krv-sb"));
    EXPECT_TRUE(root().hidden());
    EXPECT_FALSE(panel->isOpen());
    FakeElement& card = one("krv-sb-card");
    EXPECT_EQ(card.attr("role"), "dialog");
    EXPECT_EQ(card.attr("aria-modal"), "true");
    FakeElement& title = one("krv-sb-title");
    EXPECT_EQ(card.attr("aria-labelledby"), title.attr("id"));
    EXPECT_FALSE(title.attr("id").empty());
    EXPECT_EQ(title.textContent(), "Sketchbook");
    EXPECT_EQ(one("krv-sb-new").textContent(), "New sketch");
    EXPECT_EQ(one("krv-sb-close").attr("aria-label"), "Close");
    EXPECT_EQ(model.lists, 0);  // nothing is read before the panel opens
}

TEST_F(SketchbookPanelTest, ListsNewestFirstAndMarksTheOpenSketch) {
    add("a", "Alpha", 90);
    add("b", "Beta", 0);
    add("c", "Gamma", 30);
    model.shown = "c";
    model.holdLists = true;
    panel->open();
    // While the list is read: a line that says so, and the focus on the dialog.
    EXPECT_FALSE(root().hidden());
    EXPECT_EQ(status(), "Loading sketches\u2026");
    EXPECT_EQ(focused(), &one("krv-sb-card"));
    model.heldLists.front()(model.sketches);

    EXPECT_EQ(status(), "");
    EXPECT_EQ(names(), (std::vector<std::string>{"Beta", "Gamma", "Alpha"}));
    EXPECT_EQ(tile(0).all("krv-sb-date").at(0)->textContent(), "1 Jan 2027, 14:05");
    EXPECT_EQ(tile(2).all("krv-sb-date").at(0)->textContent(), "1 Jan 2027, 12:35");
    EXPECT_EQ(tile(0).attr("aria-label"), "Beta, 1 Jan 2027, 14:05");
    EXPECT_EQ(tileButton(0, "Rename").attr("aria-label"), "Rename Beta, 1 Jan 2027, 14:05");
    EXPECT_EQ(tileButton(0, "Duplicate").attr("aria-label"), "Duplicate Beta, 1 Jan 2027, 14:05");
    EXPECT_EQ(tileButton(0, "Delete").attr("aria-label"), "Delete Beta, 1 Jan 2027, 14:05");

    // Only the open sketch is marked, and the focus starts there.
    for (size_t i = 0; i < 3; ++i) {
        const bool isOpen = i == 1;
        EXPECT_EQ(tile(i).attr("aria-current"), isOpen ? "true" : "") << i;
        EXPECT_EQ(tile(i).hasClass("open"), isOpen) << i;
        EXPECT_EQ(tile(i).all("krv-sb-badge").size(), isOpen ? 1u : 0u) << i;
    }
    EXPECT_EQ(one("krv-sb-badge").textContent(), "Open");
    EXPECT_EQ(focused(), &tile(1));
    // One tab stop in the grid: the focused sketch and its buttons.
    for (size_t i = 0; i < 3; ++i) {
        const std::string stop = i == 1 ? "0" : "-1";
        EXPECT_EQ(tile(i).attr("tabindex"), stop) << i;
        for (FakeElement* b : tile(i).all("krv-sb-icon-btn")) EXPECT_EQ(b->attr("tabindex"), stop) << i;
    }
    // Every thumbnail starts as the placeholder.
    for (FakeElement* t : tiles()) EXPECT_TRUE(t->all("krv-sb-img").empty());
}

TEST_F(SketchbookPanelTest, RecentlyDeletedIsCollapsedWithItsCountAndDay) {
    add("k", "Kept", 0);
    add("d1", "Yesterday's", 5, 1.0);
    add("d2", "Today's", 5, 0.0);
    add("d3", "At the edge", 5, 30.0);
    add("d4", "Long gone", 5, 30.5);
    openPanel();
    EXPECT_EQ(names(), (std::vector<std::string>{"Kept"}));
    FakeElement& toggle = one("krv-sb-deleted-toggle");
    EXPECT_FALSE(one("krv-sb-deleted").hidden());
    EXPECT_EQ(toggle.textContent(), "Recently deleted (3)");
    EXPECT_EQ(toggle.attr("aria-expanded"), "false");
    EXPECT_TRUE(one("krv-sb-deleted-list").hidden());
    EXPECT_EQ(toggle.attr("aria-controls"), one("krv-sb-deleted-list").attr("id"));

    dom.click(toggle);
    EXPECT_EQ(toggle.attr("aria-expanded"), "true");
    EXPECT_FALSE(one("krv-sb-deleted-list").hidden());
    const auto rows = deletedRows();
    ASSERT_EQ(rows.size(), 3u);
    const std::vector<std::pair<std::string, std::string>> expect{{"Today's", "Deleted 1 Jan 2027"},
                                                                  {"Yesterday's", "Deleted 31 Dec 2026"},
                                                                  {"At the edge", "Deleted 2 Dec 2026"}};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->all("krv-sb-name").at(0)->textContent(), expect[i].first);
        EXPECT_EQ(rows[i]->all("krv-sb-date").at(0)->textContent(), expect[i].second);
        EXPECT_NE(rows[i]->withText("button", "Restore"), nullptr);
        EXPECT_NE(rows[i]->withText("button", "Delete now"), nullptr);
    }
    EXPECT_EQ(rows[0]->withText("button", "Restore")->attr("aria-label"),
              "Restore Today's, Deleted 1 Jan 2027");

    // Restore brings the sketch back among the kept; Delete now removes it for good.
    dom.click(*rows[0]->withText("button", "Restore"));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Kept", "Today's"}));
    EXPECT_EQ(one("krv-sb-deleted-toggle").textContent(), "Recently deleted (2)");
    EXPECT_EQ(one("krv-sb-deleted-toggle").attr("aria-expanded"), "true");  // stays open while the panel is
    dom.click(*deletedRows()[0]->withText("button", "Delete now"));
    settle();
    EXPECT_EQ(model.calls.back(), "purge d1");
    EXPECT_EQ(toast(), "Sketch deleted for good");
    EXPECT_EQ(deletedRows().size(), 1u);

    // Without deleted sketches the section is not shown; each opening starts collapsed.
    dom.click(*deletedRows()[0]->withText("button", "Delete now"));
    settle();
    EXPECT_TRUE(one("krv-sb-deleted").hidden());
    add("d5", "Again", 5, 2.0);
    panel->close();
    openPanel();
    EXPECT_EQ(one("krv-sb-deleted-toggle").attr("aria-expanded"), "false");
}

TEST_F(SketchbookPanelTest, OpeningASketchClosesThePanelAndGivesTheFocusBack) {
    add("a", "Alpha", 0);
    add("b", "Beta", 1);
    model.shown = "a";

    // By a click on the tile, not on its buttons.
    openPanel();
    dom.click(tileButton(1, "Rename"));
    EXPECT_TRUE(panel->isOpen());
    dom.keyDown(*field(), "Escape");
    dom.click(*tile(1).all("krv-sb-name").at(0));
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(root().hidden());
    EXPECT_EQ(model.calls.back(), "open b");
    EXPECT_EQ(focused(), &fake(opener));

    // By Enter or Space on the focused tile; on one of its buttons the key is the button's.
    for (const std::string key : {"Enter", " "}) {
        model.shown = "b";
        openPanel();
        model.calls.clear();
        EXPECT_FALSE(dom.keyDown(tileButton(0, "Rename"), key).prevented);
        EXPECT_TRUE(panel->isOpen());
        EXPECT_TRUE(dom.keyDown(tile(0), key).prevented);
        EXPECT_FALSE(panel->isOpen());
        EXPECT_EQ(model.calls, (std::vector<std::string>{"open a"})) << key;
    }

    // The sketch already open: the panel just closes.
    model.shown = "a";
    openPanel();
    model.calls.clear();
    dom.click(tile(0));
    EXPECT_FALSE(panel->isOpen());
    EXPECT_TRUE(model.calls.empty());

    // New sketch.
    openPanel();
    dom.click(one("krv-sb-new"));
    EXPECT_FALSE(panel->isOpen());
    EXPECT_EQ(model.calls.back(), "create");

    // Escape, the close button and a click beside the card close; a click on the card does not.
    for (int how = 0; how < 3; ++how) {
        openPanel();
        dom.click(one("krv-sb-card"));
        EXPECT_TRUE(panel->isOpen());
        if (how == 0) {
            EXPECT_TRUE(dom.keyDown(tile(0), "Escape").prevented);
        } else if (how == 1) {
            dom.click(one("krv-sb-close"));
        } else {
            dom.click(root());
        }
        EXPECT_FALSE(panel->isOpen()) << how;
        EXPECT_EQ(focused(), &fake(opener)) << how;
    }
}

TEST_F(SketchbookPanelTest, RenameKeepsCancelsAndRefusesAnEmptyName) {
    add("a", "Alpha", 0);
    add("b", "Beta", 1);
    openPanel();
    int pageKeys = 0;
    ListenerHandle shortcuts = dom.listenWindow("keydown", [&](DomEvent&) { ++pageKeys; }, {});

    // The button turns the name into a field with the focus; Enter keeps the trimmed name.
    dom.click(tileButton(1, "Rename"));
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->value(), "Beta");
    EXPECT_EQ(focused(), field());
    EXPECT_TRUE(field()->within(tile(1)));
    dom.type(*field(), "  Trees ");
    dom.click(*field());  // placing the caret opens nothing
    EXPECT_TRUE(panel->isOpen());
    dom.keyDown(*field(), "z");
    dom.keyDown(*field(), "Delete");
    dom.keyDown(*field(), "ArrowLeft");
    EXPECT_EQ(focused(), field());
    EXPECT_TRUE(dom.keyDown(*field(), "Enter").prevented);
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(model.calls, (std::vector<std::string>{"rename b Trees"}));
    EXPECT_EQ(nameOf(tile(1)), "Trees");
    EXPECT_EQ(focused(), &tile(1));
    settle();
    EXPECT_EQ(nameOf(tile(1)), "Trees");
    EXPECT_EQ(tile(1).attr("aria-label"), "Trees, 1 Jan 2027, 14:04");
    // No key typed in the field reached the page's shortcuts.
    EXPECT_EQ(pageKeys, 0);

    // F2 opens the field; Escape cancels, the panel stays open and the focus returns to the tile.
    dom.keyDown(tile(0), "F2");
    ASSERT_NE(field(), nullptr);
    dom.type(*field(), "Other");
    pageKeys = 0;
    EXPECT_TRUE(dom.keyDown(*field(), "Escape").prevented);
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(nameOf(tile(0)), "Alpha");
    EXPECT_EQ(focused(), &tile(0));
    EXPECT_EQ(model.calls.size(), 1u);
    EXPECT_EQ(pageKeys, 0);

    // An empty name is refused with a message and the field stays for another try.
    dom.keyDown(tile(0), "F2");
    dom.type(*field(), "  \t ");
    dom.keyDown(*field(), "Enter");
    EXPECT_EQ(toast(), "A sketch needs a name");
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(model.calls.size(), 1u);
    // Leaving the field with it empty keeps the old name.
    dom.moveFocus(one("krv-sb-new"));
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(nameOf(tile(0)), "Alpha");
    EXPECT_EQ(model.calls.size(), 1u);

    // Leaving it with a new name keeps that name; the same name asks nothing of the model.
    dom.click(tileButton(0, "Rename"));
    dom.type(*field(), "Alpha");
    dom.moveFocus(one("krv-sb-new"));
    EXPECT_EQ(model.calls.size(), 1u);
    dom.click(tileButton(0, "Rename"));
    dom.type(*field(), "Sea");
    dom.moveFocus(one("krv-sb-new"));
    EXPECT_EQ(model.calls.back(), "rename a Sea");
    EXPECT_EQ(focused(), &one("krv-sb-new"));
}

TEST_F(SketchbookPanelTest, AChangeWhileANameIsEditedWaitsForTheEdit) {
    add("a", "Alpha", 0);
    openPanel();
    dom.keyDown(tile(0), "F2");
    dom.type(*field(), "Half typed");
    const int lists = model.lists;
    add("n", "New elsewhere", -1);
    model.changed();
    settle();
    EXPECT_EQ(model.lists, lists);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->value(), "Half typed");
    // Escape that reaches the document from outside the field still only cancels the edit.
    dom.keyDown(one("krv-sb-card"), "Escape");
    EXPECT_TRUE(panel->isOpen());
    EXPECT_EQ(field(), nullptr);
    EXPECT_EQ(model.lists, lists + 1);
    EXPECT_EQ(names(), (std::vector<std::string>{"New elsewhere", "Alpha"}));
}

TEST_F(SketchbookPanelTest, DuplicateAddsTheCopy) {
    add("a", "Alpha", 10);
    openPanel();
    dom.click(tileButton(0, "Duplicate"));
    EXPECT_EQ(model.calls, (std::vector<std::string>{"duplicate a"}));
    EXPECT_EQ(toast(), "Sketch duplicated");
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Alpha copy", "Alpha"}));
    // The answer and the change notice came together: one list for both.
    EXPECT_EQ(model.lists, 2);
}

TEST_F(SketchbookPanelTest, DeleteMovesToRecentlyDeletedWithAnUndo) {
    addMany(3);
    model.shown = "s0";
    openPanel();
    dom.keyDown(tile(0), "ArrowRight");
    ASSERT_EQ(focused(), &tile(1));

    // The Delete key on the focused sketch (held: it repeats before the new list comes); the focus moves on
    // to the next one.
    EXPECT_TRUE(dom.keyDown(tile(1), "Delete").prevented);
    dom.keyDown(tile(1), "Delete");
    settle();
    EXPECT_EQ(model.calls, (std::vector<std::string>{"remove s1"}));
    EXPECT_EQ(names(), (std::vector<std::string>{"Sketch 0", "Sketch 2"}));
    EXPECT_EQ(focused(), &tile(1));
    EXPECT_EQ(tile(1).attr("tabindex"), "0");
    EXPECT_EQ(one("krv-sb-deleted-toggle").textContent(), "Recently deleted (1)");
    EXPECT_EQ(toast(), "Sketch deleted");
    ASSERT_NE(undoButton(), nullptr);
    EXPECT_EQ(undoButton()->textContent(), "Undo");

    // Undo restores it.
    dom.click(*undoButton());
    settle();
    EXPECT_EQ(model.calls.back(), "restore s1");
    EXPECT_EQ(names(), (std::vector<std::string>{"Sketch 0", "Sketch 1", "Sketch 2"}));
    EXPECT_EQ(toast(), "");
    EXPECT_TRUE(one("krv-sb-deleted").hidden());

    // By its button, the last sketch: the focus moves to the one before. The Undo goes after six seconds,
    // unless the keyboard is on it.
    dom.click(tileButton(2, "Delete"));
    settle();
    EXPECT_EQ(names(), (std::vector<std::string>{"Sketch 0", "Sketch 1"}));
    EXPECT_EQ(focused(), &tile(1));
    clock.advance(SKETCHBOOK_UNDO_MS - 1);
    dom.moveFocus(*undoButton());
    clock.advance(1);
    ASSERT_NE(undoButton(), nullptr);
    dom.moveFocus(tile(0));
    clock.advance(SKETCHBOOK_TOAST_MS);
    EXPECT_EQ(undoButton(), nullptr);
    EXPECT_EQ(toast(), "");

    // The last sketch of all: the focus stays in the dialog.
    dom.keyDown(tile(0), "Delete");
    settle();
    dom.keyDown(tile(0), "Delete");
    settle();
    EXPECT_TRUE(tiles().empty());
    EXPECT_EQ(status(), "No sketches yet \u2014 start one with New sketch");
    EXPECT_EQ(focused(), &one("krv-sb-new"));
}

TEST_F(SketchbookPanelTest, ArrowsMoveInTheGridOrder) {
    addMany(8);
    width = 800;  // three columns: s0 s1 s2 / s3 s4 s5 / s6 s7
    openPanel();
    EXPECT_EQ(one("krv-sb-grid").style["--krv-sb-columns"], "3");
    struct Case {
        size_t from;
        std::string key;
        size_t to;
    };
    const std::vector<Case> cases{
        {0, "ArrowRight", 1}, {2, "ArrowRight", 3}, {7, "ArrowRight", 7}, {3, "ArrowLeft", 2},
        {0, "ArrowLeft", 0},  {1, "ArrowDown", 4},  {4, "ArrowDown", 7},  {5, "ArrowDown", 7},
        {6, "ArrowDown", 6},  {7, "ArrowUp", 4},    {1, "ArrowUp", 1},    {5, "Home", 0},
        {2, "End", 7},
    };
    for (const Case& c : cases) {
        dom.moveFocus(tile(c.from));
        EXPECT_TRUE(dom.keyDown(tile(c.from), c.key).prevented) << c.from << " " << c.key;
        EXPECT_EQ(focused(), &tile(c.to)) << c.from << " " << c.key;
        EXPECT_EQ(tile(c.to).attr("tabindex"), "0");
        if (c.to != c.from) {
            EXPECT_EQ(tile(c.from).attr("tabindex"), "-1");
        }
    }
    // From one of a sketch's buttons too.
    dom.moveFocus(tileButton(4, "Delete"));
    dom.keyDown(tileButton(4, "Delete"), "ArrowUp");
    EXPECT_EQ(focused(), &tile(1));
    // Other keys are left alone.
    EXPECT_FALSE(dom.keyDown(tile(1), "a").prevented);

    // A narrow window has two columns.
    panel->close();
    width = 500;
    openPanel();
    EXPECT_EQ(one("krv-sb-grid").style["--krv-sb-columns"], "2");
    dom.moveFocus(tile(1));
    dom.keyDown(tile(1), "ArrowDown");
    EXPECT_EQ(focused(), &tile(3));
}

TEST_F(SketchbookPanelTest, TabStaysInsideTheDialog) {
    addMany(2);
    add("d", "Deleted", 5, 1.0);
    openPanel();
    std::vector<FakeElement*> traps = root().all("krv-sb-trap");
    ASSERT_EQ(traps.size(), 2u);
    EXPECT_TRUE(traps[0]->within(root()) && !traps[0]->within(one("krv-sb-card")));
    // Past the end: the first control. Before the start: the last one, which follows what is shown.
    dom.moveFocus(*traps[1]);
    EXPECT_EQ(focused(), &one("krv-sb-new"));
    dom.moveFocus(*traps[0]);
    EXPECT_EQ(focused(), &one("krv-sb-deleted-toggle"));
    dom.click(one("krv-sb-deleted-toggle"));
    dom.moveFocus(*traps[0]);
    EXPECT_EQ(focused(), deletedRows()[0]->withText("button", "Delete now"));
    dom.keyDown(tile(0), "Delete");
    dom.moveFocus(*traps[0]);
    EXPECT_EQ(focused(), undoButton());
}

TEST_F(SketchbookPanelTest, AListThatCannotBeReadIsNotAnEmptyBook) {
    addMany(2);
    model.listFails = true;
    openPanel();
    EXPECT_TRUE(tiles().empty());
    EXPECT_EQ(status(), "The sketchbook could not be read");
    EXPECT_TRUE(one("krv-sb-status").hasClass("failed"));
    FakeElement* retry = one("krv-sb-status").withText("button", "Try again");
    ASSERT_NE(retry, nullptr);
    EXPECT_FALSE(retry->hidden());
    EXPECT_EQ(focused(), retry);
    EXPECT_TRUE(one("krv-sb-deleted").hidden());

    model.listFails = false;
    dom.click(*retry);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sketch 0", "Sketch 1"}));
    EXPECT_EQ(status(), "");
    EXPECT_TRUE(retry->hidden());

    // A book that was read and holds nothing says so instead.
    model.sketches.clear();
    panel->refresh();
    EXPECT_EQ(status(), "No sketches yet \u2014 start one with New sketch");
    EXPECT_FALSE(one("krv-sb-status").hasClass("failed"));
}

TEST_F(SketchbookPanelTest, ACommandThatFailsSaysSoAndChangesNothing) {
    struct Case {
        std::string command;
        std::function<void()> act;
        std::string toast;
    };
    add("a", "Alpha", 0);
    add("d", "Deleted", 5, 1.0);
    const std::vector<Case> cases{
        {"rename",
         [&] {
             dom.keyDown(tile(0), "F2");
             dom.type(*field(), "New name");
             dom.keyDown(*field(), "Enter");
         },
         "The sketch could not be renamed"},
        {"duplicate", [&] { dom.click(tileButton(0, "Duplicate")); }, "The sketch could not be duplicated"},
        {"remove", [&] { dom.keyDown(tile(0), "Delete"); }, "The sketch could not be deleted"},
        {"restore",
         [&] {
             dom.click(one("krv-sb-deleted-toggle"));
             dom.click(*deletedRows()[0]->withText("button", "Restore"));
         },
         "The sketch could not be restored"},
        {"purge",
         [&] {
             dom.click(one("krv-sb-deleted-toggle"));
             dom.click(*deletedRows()[0]->withText("button", "Delete now"));
         },
         "The sketch could not be deleted for good"},
    };
    for (const Case& c : cases) {
        openPanel();
        model.failing = {c.command};
        c.act();
        EXPECT_EQ(toast(), c.toast) << c.command;
        EXPECT_EQ(undoButton(), nullptr) << c.command;
        settle();
        EXPECT_EQ(names(), (std::vector<std::string>{"Alpha"})) << c.command;
        EXPECT_EQ(one("krv-sb-deleted-toggle").textContent(), "Recently deleted (1)") << c.command;
        clock.advance(SKETCHBOOK_TOAST_MS);
        EXPECT_EQ(toast(), "") << c.command;
        panel->close();
    }

    // An Undo that fails says so too.
    model.failing = {"restore"};
    openPanel();
    dom.keyDown(tile(0), "Delete");
    dom.click(*undoButton());
    EXPECT_EQ(toast(), "The sketch could not be restored");
}

TEST_F(SketchbookPanelTest, ThumbnailsComeAfterTheListAFewAtATimeNewestFirst) {
    constexpr std::size_t n = THUMBNAILS_AT_ONCE;
    const auto ids = [](std::size_t from, std::size_t to) {
        std::vector<std::string> out;
        for (std::size_t i = from; i < to; ++i) out.push_back("s" + std::to_string(i));
        return out;
    };
    addMany(static_cast<int>(n) + 6);
    openPanel();
    // The list is shown before any thumbnail has come; the first ones are asked for in the order shown.
    EXPECT_EQ(tiles().size(), n + 6);
    EXPECT_EQ(model.asked, ids(0, n));

    model.answerThumbnail("data:image/png;base64,AAAA");
    EXPECT_EQ(model.asked.size(), n + 1);
    EXPECT_EQ(model.asked.back(), "s" + std::to_string(n));
    std::vector<FakeElement*> img = tile(0).all("krv-sb-img");
    ASSERT_EQ(img.size(), 1u);
    EXPECT_EQ(img[0]->tag, "img");
    EXPECT_EQ(img[0]->attr("src"), "data:image/png;base64,AAAA");
    EXPECT_EQ(img[0]->attr("loading"), "lazy");
    EXPECT_EQ(img[0]->attr("alt"), "");
    EXPECT_TRUE(img[0]->within(*tile(0).all("krv-sb-thumb").at(0)));
    // An image that fails to load leaves the placeholder.
    dom.dispatch(*img[0], "error");
    EXPECT_TRUE(img[0]->hidden());

    // None, or an address that reaches out, keeps the placeholder; the next is asked for either way.
    model.answerThumbnail(std::nullopt);
    model.answerThumbnail("https://tracker.example/p.png");
    EXPECT_TRUE(tile(1).all("krv-sb-img").empty());
    EXPECT_TRUE(tile(2).all("krv-sb-img").empty());
    EXPECT_EQ(model.asked.size(), n + 3);

    // A change of one sketch: the new list reuses what came, asks again for that sketch and the rest.
    model.answerThumbnail("blob:s3");
    model.find("s0")->modified = kNow + kMinute;
    model.find("s3")->name = "Renamed";  // same change time: same picture
    model.changed();
    settle();
    EXPECT_EQ(tile(0).all("krv-sb-img").size(), 0u);
    EXPECT_EQ(tile(3).all("krv-sb-img").at(0)->attr("src"), "blob:s3");
    const std::vector<std::string> after(model.asked.begin() + static_cast<std::ptrdiff_t>(n + 4),
                                         model.asked.end());
    std::vector<std::string> expected{"s0", "s1", "s2"};
    for (const std::string& id : ids(4, n + 1)) expected.push_back(id);
    EXPECT_EQ(after, expected);
}

// A long sketchbook is built a batch of tiles a task (the first screens at once): every sketch gets its
// tile, in order, and a closed panel builds no more.
TEST_F(SketchbookPanelTest, ALongSketchbookIsBuiltABatchATimeInOrder) {
    const std::size_t count = 3 * TILES_AT_ONCE + 5;
    addMany(static_cast<int>(count));
    openPanel();
    const std::vector<FakeElement*> shown = tiles();
    ASSERT_EQ(shown.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string label = shown[i]->attr("aria-label");
        EXPECT_TRUE(label.starts_with("Sketch " + std::to_string(i) + ",")) << i << " " << label;
    }
    model.changed();
    panel->close();
    settle();
    EXPECT_TRUE(tiles().empty() || !panel->isOpen());
}

TEST_F(SketchbookPanelTest, LateThumbnailsAreHarmless) {
    constexpr std::size_t n = THUMBNAILS_AT_ONCE;
    addMany(static_cast<int>(n) + 2);
    openPanel();
    ASSERT_EQ(model.pending.size(), n);

    // For a list that was replaced meanwhile: not shown on the new tiles by that request's count, and the
    // new list's own requests go on.
    model.changed();
    settle();
    ASSERT_EQ(model.pending.size(), 2 * n);
    model.answerThumbnail("blob:late-s0");
    EXPECT_EQ(model.asked.size(), 2 * n);

    // For a panel already closed: nothing shown, nothing more asked.
    panel->close();
    model.answerThumbnail("blob:s1");
    EXPECT_EQ(model.asked.size(), 2 * n);
    EXPECT_TRUE(root().all("krv-sb-img").empty());
    // After reopening, the old answers still change nothing.
    openPanel();
    const size_t asked = model.asked.size();
    model.answerThumbnail("blob:s2");
    EXPECT_TRUE(root().all("krv-sb-img").empty());
    EXPECT_EQ(model.asked.size(), asked);

    // For a panel that is gone.
    panel.reset();
    while (!model.pending.empty()) model.answerThumbnail("blob:x");
    SUCCEED();
}

TEST_F(SketchbookPanelTest, ChangesRefreshOnlyAnOpenPanelAndThePageStillHearsThem) {
    add("a", "Alpha", 0);
    model.changed();
    settle();
    EXPECT_EQ(model.lists, 0);
    EXPECT_EQ(pageChanges, 1);
    openPanel();
    add("b", "Beta", -5);
    model.changed();
    model.changed();
    settle();
    EXPECT_EQ(model.lists, 2);
    EXPECT_EQ(pageChanges, 3);
    EXPECT_EQ(names(), (std::vector<std::string>{"Beta", "Alpha"}));

    // A list that answers after the panel closed is dropped.
    model.holdLists = true;
    panel->refresh();
    panel->close();
    model.heldLists.back()(model.sketches);
    EXPECT_TRUE(tiles().empty());

    // Gone, the panel hands the notice back to the page.
    panel.reset();
    model.changed();
    EXPECT_EQ(pageChanges, 4);
}

}  // namespace
}  // namespace korvel
