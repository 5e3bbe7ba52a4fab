/*
 * Runs the shape set panel against a real engine and shape library, with a fake DOM, fake files
 * and a manual clock. The fixture wires them as a loop: the panel changes the library, the
 * library's onChange updates the Stamp tool's configuration, and that reaction refreshes the
 * panel. File reads answer through the scheduler, so a test calls settle() before it looks at the
 * result of an import. Rows are rebuilt on a refresh and must be looked up again, while the toast
 * and the undo bar lie outside the list and stay.
 */
#include "ui/library_panel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "modules/registry.h"
#include "support/engine_fixture.h"
#include "support/fake_dom.h"
#include "support/fake_surface.h"
#include "support/fake_user_file.h"
#include "support/library_fixture.h"
#include "ui/library_reaction.h"

namespace korvel {
namespace {

using testing::fake;
using testing::FakeElement;
using testing::fakeFile;

// Preview canvases of the fake document whose drawing the test can read afterwards.
class FakeElementSurfaces final : public ElementSurfaces {
  public:
    FakeElementSurfaces(testing::FakeDom& dom) : dom_(dom) {}
    Made make(int w, int h) override {
        // Each surface sits behind its own pointer, so its address holds while the vector grows,
        // and the test can later read what the panel drew through the view.
        surfaces.push_back(std::make_unique<testing::FakeSurface>(giveContexts));
        testing::FakeSurface& s = *surfaces.back();
        s.setSize(w, h);
        return {dom_.create("canvas"), std::make_unique<SurfaceView>(s)};
    }
    void show() override { ++shows; }

    // Read when a surface is made, so a change affects the canvases of the next refresh and not
    // those already there.
    bool giveContexts = true;
    // Grows with each refresh and is not cleared, in the order the previews were made. Tests
    // therefore count from the back to find the latest ones.
    std::vector<std::unique_ptr<testing::FakeSurface>> surfaces;
    int shows = 0;

  private:
    testing::FakeDom& dom_;
};

// A path `depth` levels below the root.
std::string nestedPaths(int depth) {
    std::string open, close;
    // Starts at 1 because the path itself is the last level: a depth of 3 gives two groups around
    // the path, and a depth of 1 gives none.
    for (int i = 1; i < depth; ++i) {
        open += "<g>";
        close += "</g>";
    }
    return "<svg>" + open + "<path d='M0 0h5v5z'/>" + close + "</svg>";
}

// Builds n separate paths, each starting one unit further right, which import as n shapes:
// svgOfPaths(2) holds M0 0h5v5z and M1 0h5v5z.
std::string svgOfPaths(int n) {
    std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)";
    for (int i = 0; i < n; ++i) {
        svg += "<path d=\"M" + std::to_string(i) + " 0h5v5z\"/>";
    }
    return svg + "</svg>";
}

// Holds the whole loop of library, modules, engine and panel, plus a container standing in for the
// page around the panel.
class LibraryPanelTest : public ::testing::Test {
  protected:
    LibraryPanelTest() {
        creates = createModules(&library);
        // The engine starts with the first module as its active tool. Every module then gets its
        // configuration, so the Stamp tool's "set" can be read and written although that tool is
        // not active.
        engine = std::make_unique<Engine>(page.engineHost(), *creates.front(), 800, 600, 1);
        for (auto& m : creates) {
            engine->ensureConfig(m->manifest);
            if (m->manifest.id == "stamp") stamp = m.get();
        }
        panel = buildLibraryPanel({dom, page.scheduler, previews}, library, *engine);
        // Connected after the panel exists, because the reaction calls panel->refresh(). A library
        // change before this point would not reach the panel.
        library.onChange = [this] {
            reactToLibraryChange(*engine, stamp, library, [this] { panel->refresh(); });
        };
        container = dom.create("div");
        // With the panel inside the container, an event on the panel that nobody stops also
        // reaches the container's drop handler. `windowDrops` counts those that get that far.
        container->append(panel->el());
        // The window-wide drop, as start-up installs it on the container.
        container->listen("drop", [this](DomEvent& e) {
            ++windowDrops;
            panel->offerDrop(e.files());
        });
    }

    FakeElement& root() { return fake(panel->el()); }
    // at(0) throws when no element has the class, so a missing part fails the test instead of
    // reading past the end.
    FakeElement& one(const std::string& className) { return *root().all(className).at(0); }
    std::vector<FakeElement*> rows() { return root().all("krv-lib-set"); }
    // A hidden toast reads as empty text, so comparing with a message also checks that the message
    // is on show.
    std::string toast() { return one("krv-lib-toast").hidden() ? "" : one("krv-lib-toast").textContent(); }
    std::string stampSet() { return cfgStr(engine->getConfig("stamp"), "set", ""); }
    std::shared_ptr<testing::FakeUserFile> svg(const std::string& name, std::string content,
                                               const std::string& type = "image/svg+xml") {
        return fakeFile(page.scheduler, name, type, std::move(content));
    }
    // Lets every pending file read answer, one after another.
    void settle() {
        // One read may start the next, so a single round is not enough. Advancing by 0 leaves the
        // time unchanged, and the toast and undo delays do not run down meanwhile.
        for (int i = 0; i < 20; ++i) page.scheduler.advance(0);
    }
    void drawStroke() {
        InputSample s;
        s.x = 100;
        s.y = 100;
        engine->pointerDown(s);
        s.x = 300;
        engine->pointerMove(s);
        engine->pointerUp(s);
    }

    // The order of these members matters. They are built from the top, so `dom` exists before
    // `previews` refers to it, and destroyed from the bottom, so the panel goes before the engine,
    // the engine before the modules, and the modules before the library they were given.
    testing::LibraryFixture lib;
    ShapeLibrary& library = lib.library;
    testing::Host page;
    testing::FakeDom dom;
    FakeElementSurfaces previews{dom};
    std::vector<std::unique_ptr<CreateModule>> creates;
    CreateModule* stamp = nullptr;
    std::unique_ptr<Engine> engine;
    std::unique_ptr<LibraryPanel> panel;
    ElementPtr container;
    int windowDrops = 0;
};

TEST_F(LibraryPanelTest, BuiltHiddenWithEveryPartInOrder) {
    FakeElement& overlay = root();
    EXPECT_TRUE(overlay.hasClass("krv-lib"));
    EXPECT_TRUE(overlay.hidden());
    FakeElement& card = overlay.child(0);
    EXPECT_TRUE(card.hasClass("krv-lib-card"));
    const std::vector<std::string> order{"krv-lib-header", "krv-lib-drop", "krv-lib-sets",
                                         "krv-lib-footer", "krv-lib-undo", "krv-lib-toast"};
    // Asserted rather than expected, because the loop below indexes the children by this size.
    ASSERT_EQ(card.children.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_TRUE(card.child(i).hasClass(order[i])) << order[i];
    EXPECT_EQ(one("krv-lib-title").textContent(), "Shape sets");
    EXPECT_EQ(one("krv-lib-close").textContent(), "\u00d7");
    EXPECT_EQ(one("krv-lib-close").attr("aria-label"), "Close");
    FakeElement& drop = one("krv-lib-drop");
    EXPECT_EQ(drop.tag, "label");
    EXPECT_EQ(drop.textContent(), "Import SVG — drop files here or click");
    FakeElement& chooser = one("krv-lib-file");
    // The chooser lies inside a label, and a click on a label activates the control it contains.
    // That is how a click on the drop zone opens the file dialog.
    EXPECT_TRUE(chooser.within(drop));
    EXPECT_EQ(chooser.attr("accept"), ".svg,.svgz,image/svg+xml");
    EXPECT_TRUE(chooser.attributes.contains("multiple"));
    EXPECT_EQ(one("krv-lib-footer").child(0).textContent(), "Capture last stroke → set");
    EXPECT_TRUE(one("krv-lib-toast").hidden());
    EXPECT_TRUE(one("krv-lib-undo").hidden());
}

TEST_F(LibraryPanelTest, RowsShowNamesCountsAndAtMostSixPreviews) {
    // Puts an empty set into storage before loading, since importing and capturing produce sets
    // that have shapes. The advance(0) after load() lets the stored data arrive.
    lib.host.stores["library"]["sets"] = R"([{"id":"e1","name":"Empty","items":[]}])";
    library.load();
    lib.clock.advance(0);
    ASSERT_TRUE(library.addFromSvg(svgOfPaths(9), "nine.svg"));
    lib.captureLine();
    panel->open();
    EXPECT_FALSE(root().hidden());
    const auto r = rows();
    ASSERT_EQ(r.size(), 4u);
    struct Expect {
        std::string count;
        size_t previews;
        bool builtin;
    };
    // In row order: the built-in set, the stored empty one, the import and the captured line.
    // Previews are the smaller of the shape count and 6, so 9 shapes show 6. The built-in row has
    // a plain name and no Delete button, while the others have a name field.
    const std::vector<Expect> expect{
        {"5 shapes", 5, true}, {"0 shapes", 0, false}, {"9 shapes", 6, false}, {"1 shape", 1, false}};
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_EQ(r[i]->all("krv-lib-count").at(0)->textContent(), expect[i].count);
        EXPECT_EQ(r[i]->all("krv-lib-previews").at(0)->children.size(), expect[i].previews);
        EXPECT_EQ(r[i]->all("krv-lib-name").size(), expect[i].builtin ? 1u : 0u);
        EXPECT_EQ(r[i]->all("krv-lib-name-input").size(), expect[i].builtin ? 0u : 1u);
        EXPECT_EQ(r[i]->withText("button", "Delete") != nullptr, !expect[i].builtin);
        EXPECT_NE(r[i]->withText("button", "Use"), nullptr);
    }
    EXPECT_EQ(r[0]->all("krv-lib-name").at(0)->textContent(), "Basics");
    EXPECT_EQ(r[2]->all("krv-lib-name-input").at(0)->value(), "nine");
    EXPECT_GE(previews.shows, 1);

    // A filled glyph is drawn centred at 23.4 pixels per unit in the preview colour; a stroked one with a
    // line of 0.06 units.
    const auto& filled = previews.surfaces.at(previews.surfaces.size() - 7)->calls();  // nine's first
    EXPECT_EQ(filled.front(), "save()");
    EXPECT_NE(std::find(filled.begin(), filled.end(), "translate(15, 15)"), filled.end());
    EXPECT_NE(std::find(filled.begin(), filled.end(), "scale(23.4, 23.4)"), filled.end());
    EXPECT_NE(std::find(filled.begin(), filled.end(), "fillStyle=#e8e8ea"), filled.end());
    EXPECT_NE(std::find(filled.begin(), filled.end(), "fill(nonzero)"), filled.end());
    const auto& stroked = previews.surfaces.back()->calls();
    EXPECT_NE(std::find(stroked.begin(), stroked.end(), "lineWidth(0.06)"), stroked.end());
    EXPECT_NE(std::find(stroked.begin(), stroked.end(), "stroke()"), stroked.end());
    // The canvas is 30 wide, which is why the glyph is moved to 15 to be centred.
    EXPECT_EQ(previews.surfaces.back()->width, 30);

    // Without a drawing context the blank preview is still shown.
    previews.giveContexts = false;
    // The set with nine shapes must still get six canvases, so a failed context leaves the row's
    // layout as it was. The empty set has none either way.
    panel->refresh();
    EXPECT_EQ(rows()[1]->all("krv-lib-previews").at(0)->children.size(), 0u);
    EXPECT_EQ(rows()[2]->all("krv-lib-previews").at(0)->children.size(), 6u);
}

TEST_F(LibraryPanelTest, UseRenameAndDelete) {
    const std::string mine = lib.captureLine();
    panel->open();
    // Row 0 is the built-in set, so the first set of the user's own is row 1.
    dom.click(*rows()[1]->withText("button", "Use"));
    EXPECT_EQ(stampSet(), mine);
    EXPECT_EQ(toast(), "Stamping with \u201cMy shapes\u201d \u2014 pick the Stamp tool");
    EXPECT_NE(&engine->activeCreate(), stamp);  // the tool is not changed

    // Renaming to nothing stores "Imported", which the rebuilt list shows.
    FakeElement& field = *rows()[1]->all("krv-lib-name-input").at(0);
    // A "change" event commits the name, and the library's reaction rebuilds the rows. `field`
    // then belongs to the old list, so the next lines fetch the input again.
    dom.type(field, "   ", "change");
    EXPECT_EQ(library.get(mine)->name, "Imported");
    EXPECT_EQ(rows()[1]->all("krv-lib-name-input").at(0)->value(), "Imported");
    // Spaces around a name are trimmed before it is stored. The name of spaces above trims to
    // nothing, which is why it fell back to "Imported".
    dom.type(*rows()[1]->all("krv-lib-name-input").at(0), " Leaves ", "change");
    EXPECT_EQ(library.get(mine)->name, "Leaves");

    // Deleting the Stamp tool's set hands the tool the first set.
    dom.click(*rows()[1]->withText("button", "Delete"));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(library.get(mine), nullptr);
    EXPECT_EQ(stampSet(), BUILTIN_SET_ID);
}

// Deleting keeps the panel open and offers Undo for a while; Undo brings back the latest deleted set in
// its place, again the Stamp tool's when it was, and the one deleted before it after a second Undo.
TEST_F(LibraryPanelTest, ADeletedSetComesBackWithUndo) {
    const std::string first = lib.captureLine();
    library.renameSet(first, "First");
    const std::string second = lib.captureLine();
    // A copy of the sets in their order. Comparing with it at the end proves that each set
    // returned to its place with its contents, not merely that it exists.
    const std::vector<ShapeSet> before = library.sets();
    engine->setParam("stamp", "set", second);
    panel->open();
    // This reference is kept through all the refreshes below, which works because the bar is not
    // part of the rebuilt list.
    FakeElement& undoBar = one("krv-lib-undo");

    // Row 2 is `second`, the Stamp tool's set, so this deletion also moves the tool to the
    // built-in set. Undoing it later has to restore both.
    dom.click(*rows()[2]->withText("button", "Delete"));
    EXPECT_TRUE(panel->isOpen());
    EXPECT_FALSE(undoBar.hidden());
    EXPECT_EQ(undoBar.textContent(), "Set deletedUndo");
    EXPECT_EQ(rows().size(), 2u);
    EXPECT_EQ(stampSet(), BUILTIN_SET_ID);
    dom.click(*rows()[1]->withText("button", "Delete"));
    EXPECT_EQ(rows().size(), 1u);

    // Deletions are undone newest first. This brings back `first`, and the bar stays because
    // `second` is still waiting. The next Undo returns `second` and with it the tool's choice.
    dom.click(*undoBar.withText("button", "Undo"));
    EXPECT_TRUE(panel->isOpen());
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_NE(library.get(first), nullptr);
    EXPECT_FALSE(undoBar.hidden()) << "one more deletion to undo";
    dom.click(*undoBar.withText("button", "Undo"));
    EXPECT_EQ(library.sets(), before);
    EXPECT_EQ(stampSet(), second);
    EXPECT_TRUE(undoBar.hidden());

    // The chance goes after a few seconds; the set stays deleted.
    dom.click(*rows()[1]->withText("button", "Delete"));
    // Checks the limit from both sides: the offer is still there 1 ms before the delay ends and
    // gone when it is reached.
    page.scheduler.advance(LIBRARY_UNDO_MS - 1);
    EXPECT_FALSE(undoBar.hidden());
    page.scheduler.advance(1);
    EXPECT_TRUE(undoBar.hidden());
    EXPECT_EQ(library.get(first), nullptr);
    EXPECT_TRUE(panel->isOpen());
}

TEST_F(LibraryPanelTest, ImportTellsWhatHappenedToEachFile) {
    struct Case {
        std::string name;
        std::string type;
        std::string content;
        // The size the fake file reports, apart from its content. The two large values go with
        // tiny documents, so they show that the limit is judged by the reported size: 2,000,000
        // passes and 3,000,000 does not.
        double size;
        std::string toast;
        bool added;
    };
    // An empty type is accepted when the name ends in .svg, in either case of letters. Too many
    // paths cut the import short but still add a set, while nesting that is too deep refuses the
    // file. 1e999 is beyond the range of a double, so that path has no usable number.
    const std::vector<Case> cases{
        {"Logo.SVG", "", svgOfPaths(2), -1, "Imported Logo", true},
        {"big.svg", "image/svg+xml", svgOfPaths(1), 3'000'000, "big.svg is too large", false},
        {"edge.svg", "image/svg+xml", svgOfPaths(1), 2'000'000, "Imported edge", true},
        {"broken.svg", "image/svg+xml", "<svg><path d='M0 0L5 5'/>", -1, "Invalid SVG", false},
        {"empty.svg", "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'><g/></svg>", -1,
         "No shapes found in that SVG", false},
        {"nan.svg", "", "<svg><path d='M0 0L1e999 5'/></svg>", -1, "Invalid SVG path number", false},
        {"many.svg", "", svgOfPaths(401), -1, "Imported the first 400 shapes", true},
        {"nested.svg", "", nestedPaths(801), -1, "That SVG is too complex to import", false},
    };
    for (const Case& c : cases) {
        const size_t before = library.sets().size();
        auto file = svg(c.name, c.content, c.type);
        file->sizeOverride = c.size;
        panel->importFiles({file});
        settle();
        EXPECT_EQ(toast(), c.toast) << c.name;
        EXPECT_EQ(library.sets().size(), before + (c.added ? 1 : 0)) << c.name;
        if (c.added) {
            // New sets go to the end of the list, and the Stamp tool switches to the one just
            // imported.
            EXPECT_EQ(stampSet(), library.sets().back().id) << c.name;
        }
        if (c.size > MAX_SVG_BYTES) {
            // A file over the limit is refused before its content is read, so a huge one is not
            // loaded just to be rejected.
            EXPECT_EQ(file->reads, 0);
        }
    }

    // Other files are skipped without a word.
    const size_t before = library.sets().size();
    // Given to importFiles directly, a file of another kind leaves the toast alone. The message
    // still showing is the one from the last case above, and the clock has not moved since, so
    // 2599 ms and 1 ms more reach its end exactly.
    panel->importFiles({fakeFile(page.scheduler, "photo.png", "image/png")});
    settle();
    EXPECT_EQ(library.sets().size(), before);

    // The toast hides 2600 ms after the last message.
    page.scheduler.advance(2599);
    EXPECT_FALSE(one("krv-lib-toast").hidden());
    page.scheduler.advance(1);
    EXPECT_TRUE(one("krv-lib-toast").hidden());
}

TEST_F(LibraryPanelTest, CompressedFilesAreReadUnpackedWithinTheSizeOfAPlainFile) {
    // Begins with the gzip signature 1f 8b. What the file unpacks to is set apart from this,
    // through `gunzipped`.
    const std::string packed = "\x1f\x8b\x08\x00";
    // One byte over the limit, so the unpacked size is held to the same bound as a plain file. A
    // small packed file cannot get round it.
    const std::string tooLarge(static_cast<size_t>(MAX_SVG_BYTES) + 1, ' ');
    const std::string unreadable =
        "Could not read that compressed SVG: it is damaged or unpacks to more than 2 MB";
    struct Case {
        std::string name;
        std::string content;
        // No value means that unpacking fails.
        std::optional<std::string> unpacked;
        std::string toast;
        bool added;
    };
    // Compression is recognised by content as well as by name: "packed.svg" is unpacked for its
    // first bytes. In "read as text.svg" the bytes EF BF BD are the UTF-8 replacement character,
    // which takes the place of 8b when binary data is decoded as text. A .svgz that is not
    // compressed is reported as unreadable.
    const std::vector<Case> cases{
        {"Map.SVGZ", packed, svgOfPaths(3), "Imported Map", true},
        {"packed.svg", packed, svgOfPaths(2), "Imported packed", true},
        {"read as text.svg", "\x1f\xEF\xBF\xBD\x08", svgOfPaths(2), "Imported read as text", true},
        {"damaged.svgz", packed, std::nullopt, unreadable, false},
        {"bomb.svgz", packed, tooLarge, unreadable, false},
        {"plain.svgz", svgOfPaths(1), std::nullopt, unreadable, false},
    };
    for (const Case& c : cases) {
        const size_t before = library.sets().size();
        auto file = svg(c.name, c.content, "");
        file->gunzipped = c.unpacked;
        panel->importFiles({file, svg("next.svg", svgOfPaths(1))});
        settle();
        // The second file adds one set in either case, so the total grows by 2 or by 1. Failing to
        // unpack does not end the batch, unlike a failed read.
        EXPECT_EQ(library.sets().size(), before + (c.added ? 2 : 1))
            << c.name << ": the next file is imported too";
        if (c.added) {
            // `before` is the index of the first new set. Its name is the file name up to the last
            // dot, so "Map.SVGZ" gives "Map".
            EXPECT_EQ(library.sets()[before].name, c.name.substr(0, c.name.rfind('.'))) << c.name;
        }
        // The toast of the compressed file shows before the next one's replaces it.
        panel->importFiles({file});
        settle();
        EXPECT_EQ(toast(), c.toast) << c.name;
    }
}

TEST_F(LibraryPanelTest, FilesArriveByChooserAndByDrops) {
    // Two files picked: both imported in order, the second is the Stamp tool's; the chooser is cleared.
    FakeElement& chooser = one("krv-lib-file");
    dom.choose(chooser, {svg("a.svg", svgOfPaths(1)), svg("b.svg", svgOfPaths(2))});
    // A file input fires no change event when the same file is picked again, so the value has to
    // be cleared for a repeated import to work.
    EXPECT_EQ(chooser.value(), "");
    settle();
    ASSERT_EQ(library.sets().size(), 3u);
    EXPECT_EQ(library.sets()[1].name, "a");
    EXPECT_EQ(library.sets()[2].name, "b");
    EXPECT_EQ(stampSet(), library.sets()[2].id);
    EXPECT_EQ(toast(), "Imported b");

    // A drop on the zone imports once: the window-wide handler never sees it.
    FakeElement& zone = one("krv-lib-drop");
    // Browsers allow a drop just where dragover has been cancelled, so without this the zone would
    // never receive the files.
    EXPECT_TRUE(dom.dispatch(zone, "dragover").prevented);
    EXPECT_TRUE(zone.hasClass("over"));
    dom.dispatch(zone, "dragleave");
    EXPECT_FALSE(zone.hasClass("over"));
    const auto ev =
        dom.drop(zone, {svg("c.svg", svgOfPaths(1)), fakeFile(page.scheduler, "p.png", "image/png")});
    EXPECT_TRUE(ev.prevented);
    EXPECT_FALSE(zone.hasClass("over"));
    settle();
    // The zone must stop the event. If it travelled on to the container, offerDrop would import
    // c.svg a second time and the count below would be 5.
    EXPECT_EQ(windowDrops, 0);
    EXPECT_EQ(library.sets().size(), 4u);

    // A drop elsewhere opens the panel when it holds an SVG file, and imports it.
    panel->close();
    // The panel is closed first, so its state tells whether the drop opened it. A picture alone
    // must not, while an SVG file known by its name alone does.
    dom.drop(fake(container), {fakeFile(page.scheduler, "p.png", "image/png")});
    EXPECT_TRUE(root().hidden());
    dom.drop(fake(container), {svg("d.svg", svgOfPaths(1), "")});
    EXPECT_FALSE(root().hidden());
    settle();
    EXPECT_EQ(library.sets().size(), 5u);
    EXPECT_EQ(rows().size(), 5u);
}

// Files of other kinds dropped on the zone are named, not passed over in silence.
TEST_F(LibraryPanelTest, FilesDroppedOnTheZoneThatAreNoSvgAreNamedAsSkipped) {
    panel->open();
    const std::size_t sets = library.sets().size();
    dom.drop(one("krv-lib-drop"), {fakeFile(page.scheduler, "p.png", "image/png"),
                                   fakeFile(page.scheduler, "movie.mp4", "video/mp4")});
    settle();
    // The zone invites SVG files, so dropping others there gets an answer, whereas importFiles
    // passes over them silently. The names are joined with "and".
    EXPECT_EQ(toast(), "Skipped p.png and movie.mp4: shape sets are made from SVG files");
    EXPECT_EQ(library.sets().size(), sets);
    // The zone keeps the drop to itself even when it holds nothing to import.
    EXPECT_EQ(windowDrops, 0);
}

TEST_F(LibraryPanelTest, AFailedReadStopsThatImport) {
    auto unreadable = svg("a.svg", svgOfPaths(1));
    unreadable->failReads = true;
    auto next = svg("b.svg", svgOfPaths(1));
    panel->importFiles({unreadable, next});
    settle();
    EXPECT_EQ(toast(), "Could not read that SVG");
    // Files are read one at a time, and a failed read ends the batch before the next one is
    // touched. The single set left is the built-in one.
    EXPECT_EQ(next->reads, 0);
    EXPECT_EQ(library.sets().size(), 1u);
}

TEST_F(LibraryPanelTest, CaptureTakesTheLatestStrokeStillInTheDrawing) {
    panel->open();
    FakeElement& capture = *one("krv-lib-footer").withText("button", "Capture last stroke → set");
    // Nothing has been drawn yet, so there is no stroke to take, and the click must answer with a
    // hint instead of adding an empty set.
    dom.click(capture);
    EXPECT_EQ(toast(), "Draw a mark first, then capture it");
    drawStroke();
    dom.click(capture);
    EXPECT_EQ(toast(), "Captured your last stroke into a set");
    ASSERT_EQ(library.sets().size(), 2u);
    EXPECT_EQ(library.sets()[1].name, "My shapes");
    EXPECT_EQ(stampSet(), library.sets()[1].id);
    EXPECT_EQ(rows().size(), 2u);  // the open panel follows the library
    // Undo takes the stroke out of the drawing, so there is again nothing to capture although a
    // stroke was made and captured before.
    engine->undo();
    dom.click(capture);
    EXPECT_EQ(toast(), "Draw a mark first, then capture it");
}

TEST_F(LibraryPanelTest, ClosedByEscapeTheOverlayOrTheCloseButton) {
    panel->open();
    // Clicks inside the card travel up to the overlay, whose own click closes the panel. The
    // overlay has to tell a click on itself from one that came from a child.
    dom.click(one("krv-lib-card"));
    dom.click(one("krv-lib-title"));
    EXPECT_FALSE(root().hidden());
    dom.keyDown(one("krv-lib-title"), "a");
    EXPECT_FALSE(root().hidden());
    // The key is pressed on an element inside the panel and has to travel up to be noticed, so
    // Escape works wherever in the panel the focus is.
    dom.keyDown(one("krv-lib-title"), "Escape");
    EXPECT_TRUE(root().hidden());
    panel->open();
    dom.click(root());
    EXPECT_TRUE(root().hidden());
    panel->open();
    dom.click(one("krv-lib-close"));
    EXPECT_TRUE(root().hidden());
}

}  // namespace
}  // namespace korvel
