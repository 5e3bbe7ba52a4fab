#include "export/png_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_surface.h"
#include "support/fakes.h"
#include "support/random_scene.h"

namespace korvel {
namespace {

using testing::FakeSurface;

// A clock that moves on by `step` ms each time it is read, as painting takes time.
class TickingScheduler : public testing::ManualScheduler {
  public:
    double step = 0;
    double now() override {
        clock += step;
        return clock;
    }
};

// Keeps what the buffer showed when it was handed over for encoding.
class PictureFiles : public testing::MemoryFiles {
  public:
    std::vector<std::vector<std::string>> encoded;
    void encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) override {
        encoded.push_back(static_cast<FakeSurface&>(surface).calls());
        MemoryFiles::encodePng(surface, std::move(done));
    }
};

struct PngExportTest : ::testing::Test {
    testing::Canvas2DRig rig;
    PictureFiles files;
    TickingScheduler clock;
    PngExport png{rig.renderer, files, clock};
    std::vector<double> shares;
    std::vector<std::string> ends;

    PngExportTest() {
        png.onProgress = [this](double share) { shares.push_back(share); };
        png.onEnded = [this](std::string_view message) { ends.emplace_back(message); };
    }
    // Runs the export's parts, one task each, until it waits for its encoding; returns how many ran.
    int runParts() {
        int tasks = 0;
        while (clock.pendingTimers() > 0) tasks += static_cast<int>(clock.runDueTimers());
        return tasks;
    }
    // The calls of the one-go export of the scene, to compare with.
    std::vector<std::string> wholePicture(const Scene& scene) {
        testing::Canvas2DRig other;
        std::unique_ptr<Surface> out = other.renderer.renderSceneToCanvas(scene, 2);
        return static_cast<FakeSurface&>(*out).calls();
    }
};

TEST_F(PngExportTest, ALargeDrawingIsPaintedInShortTasksIntoTheSamePicture) {
    testing::RandomScene random(5);
    Scene scene = random.scene(6000);
    clock.step = 10;  // so each part stops after a few chunks
    ASSERT_TRUE(png.start(scene, 2));
    EXPECT_TRUE(png.running());
    EXPECT_FALSE(png.start(scene, 2)) << "a second export while one runs";
    const int tasks = runParts();
    EXPECT_GT(tasks, 2);
    ASSERT_EQ(files.encoded.size(), 1u);
    EXPECT_EQ(files.encoded[0], wholePicture(scene));
    // Progress was told once the export had run a while, rising to 1 (encoding).
    ASSERT_FALSE(shares.empty());
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_EQ(shares.back(), 1.0);
    EXPECT_TRUE(ends.empty()) << "ended before its encoding";

    clock.local.second = 4;
    files.finishPng(true);
    ASSERT_EQ(files.saved.size(), 1u);
    EXPECT_EQ(files.saved[0].name, "korvel-20260314-090504.png");
    EXPECT_EQ(files.saved[0].mimeType, "image/png");
    EXPECT_EQ(ends, (std::vector<std::string>{""}));
    EXPECT_FALSE(png.running());
    EXPECT_TRUE(png.start(scene, 2)) << "a new export after the last one ended";
}

TEST_F(PngExportTest, ASmallDrawingTellsNoProgressAndAnEmptyEncodingSaysSo) {
    Scene scene = makeScene(100, 50);
    scene.shapes = testing::RandomScene(2).scene(3).shapes;
    ASSERT_TRUE(png.start(scene, 2));
    EXPECT_EQ(runParts(), 0) << "painted in the task that asked";
    ASSERT_EQ(files.encoded.size(), 1u);
    EXPECT_EQ(files.encoded[0], wholePicture(scene));
    files.finishPng(false);
    EXPECT_TRUE(shares.empty());
    EXPECT_TRUE(files.saved.empty());
    EXPECT_EQ(ends, (std::vector<std::string>{std::string(PNG_FAILED_TEXT)}));
    EXPECT_FALSE(png.running());
}

// Strokes drawn during the export are left out of it; any other change of the drawing ends it unsaved.
TEST_F(PngExportTest, ChangesDuringTheExport) {
    struct Case {
        const char* name;
        void (*change)(Scene&);
        bool ends;
    } cases[] = {
        {"a stroke drawn", [](Scene& s) { s.shapes.push_back(withPath(s.shapes[0], s.shapes[0].path)); },
         false},
        {"the last stroke undone", [](Scene& s) { s.shapes.pop_back(); }, true},
        {"the drawing cleared", [](Scene& s) { s.shapes.clear(); }, true},
        {"the background changed", [](Scene& s) { s.background = rgba(1, 2, 3); }, true},
        {"another sketch shown",
         [](Scene& s) {
             Scene other = testing::RandomScene(99).scene(s.shapes.size());
             s.shapes = std::move(other.shapes);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::Canvas2DRig rig2;
        PictureFiles files2;
        TickingScheduler clock2;
        clock2.step = 10;
        PngExport export2(rig2.renderer, files2, clock2);
        std::vector<std::string> ended;
        export2.onEnded = [&ended](std::string_view m) { ended.emplace_back(m); };
        Scene scene = testing::RandomScene(7).scene(4000);
        const std::vector<std::string> before = wholePicture(scene);
        ASSERT_TRUE(export2.start(scene, 2));
        ASSERT_GT(clock2.pendingTimers(), 0u);
        c.change(scene);
        while (clock2.pendingTimers() > 0) clock2.runDueTimers();
        if (c.ends) {
            EXPECT_TRUE(files2.encoded.empty());
            EXPECT_EQ(ended, (std::vector<std::string>{std::string(PNG_CHANGED_TEXT)}));
            EXPECT_FALSE(export2.running());
            EXPECT_EQ(rig2.factory.made.size(), 2u);  // the layer and the export's buffer, now dropped
        } else {
            ASSERT_EQ(files2.encoded.size(), 1u);
            EXPECT_EQ(files2.encoded[0], before);
        }
    }
}

TEST_F(PngExportTest, NoBufferToDrawOnRaisesAndLeavesNoExportRunning) {
    rig.factory.giveContexts = false;
    Scene scene = makeScene(10, 10);
    try {
        png.start(scene, 2);
        ADD_FAILURE() << "exported without a context";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "export context unavailable");
    }
    EXPECT_FALSE(png.running());
    EXPECT_TRUE(files.encoded.empty());
}

}  // namespace
}  // namespace korvel
