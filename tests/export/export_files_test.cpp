/*
 * Exports scenes to an in-memory file store and checks the file name, the type and the bytes,
 * which must equal the document built in one go. For a large scene it also checks where the pieces
 * were cut.
 */
#include "export/export_files.h"

#include <gtest/gtest.h>

#include "export/svg_export.h"
#include "support/fakes.h"
#include "support/random_scene.h"

namespace korvel {
namespace {

// The year is not padded, unlike the other fields: 987 with month 1 and day 2 gives "9870102".
TEST(ExportFiles, NamesCarryThePaddedLocalTime) {
    struct Case {
        LocalTime t;
        const char* ext;
        const char* name;
    } cases[] = {
        {{2026, 3, 14, 9, 5, 3}, "svg", "korvel-20260314-090503.svg"},
        {{2026, 12, 31, 23, 59, 59}, "png", "korvel-20261231-235959.png"},
        {{987, 1, 2, 0, 0, 0}, "svg", "korvel-9870102-000000.svg"},
    };
    for (const Case& c : cases) EXPECT_EQ(exportFileName(c.t, c.ext), c.name);
}

TEST(ExportFiles, SvgIsSavedAtOnce) {
    testing::MemoryFiles files;
    testing::ManualScheduler clock;
    Scene scene = makeScene(10, 10);
    // The clock is never advanced, so the save has to be complete when the call returns.
    exportSvgFile(scene, files, clock);
    ASSERT_EQ(files.saved.size(), 1u);
    EXPECT_EQ(files.saved[0].name, "korvel-20260314-090503.svg");
    EXPECT_EQ(files.saved[0].mimeType, "image/svg+xml");
    EXPECT_EQ(files.saved[0].bytes, exportSvg(scene));
}

// A large drawing's document goes to the download in pieces of whole elements, never whole in memory; the
// file is the same document.
TEST(ExportFiles, ALargeSvgIsHandedOnInPieces) {
    testing::MemoryFiles files;
    testing::ManualScheduler clock;
    testing::RandomScene random(11);
    Scene scene = random.scene(3000);
    exportSvgFile(scene, files, clock);
    ASSERT_EQ(files.saved.size(), 1u);
    const std::string whole = exportSvg(scene);
    // This equality is what lets the piece lengths below serve as offsets into the whole document.
    EXPECT_EQ(files.saved[0].bytes, whole);
    const std::vector<std::size_t>& pieces = files.saved[0].pieces;
    ASSERT_GT(pieces.size(), 2u) << whole.size() << " bytes";
    std::size_t at = 0;
    // The last piece is left out because it ends at the end of the document, where no next
    // character exists to check.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        // The running sum is the index of the next piece's first character.
        at += pieces[i];
        EXPECT_TRUE(whole[at] == '\n' || whole[at] == '<') << "piece " << i << " ends inside an element";
    }
}

}  // namespace
}  // namespace korvel
