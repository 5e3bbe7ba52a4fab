#include "ui/trace_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/registry.h"
#include "support/engine_fixture.h"
#include "support/fake_dom.h"
#include "support/fake_user_file.h"
#include "ui/skipped_files.h"

namespace korvel {
namespace {

using testing::fake;
using testing::FakeElement;
using testing::fakeFile;

TEST(TraceImage, RasterFilesByMediaTypeOrElseByName) {
    struct Case {
        const char* name;
        const char* type;
        bool raster;
    };
    // A media type, when given, decides alone, so a .png sent as application/octet-stream is
    // refused. Without one, the last extension decides, in upper or lower case: photo.png.txt
    // counts as txt, and a bare "png" has no extension.
    const std::vector<Case> cases{
        {"photo.png", "image/png", true},
        {"scan.JPG", "", true},  // the platform gave no media type
        {"IMAGE.JPEG", "", true},
        {"pic.avif", "", true},
        {"any-name", "image/heic", true},
        {"logo.svg", "image/svg+xml", false},
        {"logo.png", "image/svg+xml", false},  // the media type decides when there is one
        {"logo.svg", "", false},
        {"pic.png", "application/octet-stream", false},
        {"notes.txt", "", false},
        {"photo.png.txt", "", false},
        {"png", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isRasterImageFile(c.name, c.type), c.raster) << c.name << " " << c.type;
}

std::string be32(std::uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
            static_cast<char>(v)};
}

// The first bytes of a PNG of that size, then `rest` (its chunks, here any bytes).
std::string png(std::uint32_t w, std::uint32_t h, std::string rest = std::string(64, 'd')) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + be32(13) + "IHDR" + be32(w) + be32(h) + "\x08\x02\0\0\0" +
           rest;
}

TEST(TraceImage, DecodesWithinTheLongestSideInProportionNeverEnlarged) {
    struct Case {
        std::uint32_t w, h;
        int dw, dh;
        bool scaled;
    };
    const std::vector<Case> cases{
        {12000, 9000, 2560, 1920, true}, {9000, 12000, 1920, 2560, true}, {2560, 100, 2560, 100, false},
        {400, 200, 400, 200, false},     {100000, 1, 2560, 1, true},      {1, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        const TraceDecodeSize d = traceDecodeSize(c.w, c.h);
        EXPECT_EQ(d.width, c.dw) << c.w << "x" << c.h;
        EXPECT_EQ(d.height, c.dh) << c.w << "x" << c.h;
        EXPECT_EQ(d.scaled, c.scaled) << c.w << "x" << c.h;
    }
}

class TraceWiring : public ::testing::Test {
  protected:
    TraceWiring() {
        creates = createModules();
        engine = std::make_unique<Engine>(page.engineHost(), *creates.front(), 800, 600, 1);
        for (auto& m : creates) {
            engine->ensureConfig(m->manifest);
            if (m->manifest.id == "trace") trace = m.get();
        }
        container = dom.create("div");
        chooser = std::make_unique<TraceImageChooser>(dom, *container, *engine, page.images, trace,
                                                      [this](std::string_view m) { said.emplace_back(m); });
        clear = std::make_unique<ClearTraceButton>(dom, *container, *engine);
        engine->onChange = [this] { clear->refresh(); };
        acceptFileDrops(
            *container, *chooser, [this](const UserFiles& files) { offered.push_back(files); },
            [this](std::string_view m) { said.emplace_back(m); });
    }

    FakeElement& input() { return fake(container).child(0); }
    FakeElement& progress() { return *fake(container).all("krv-trace-progress").front(); }
    FakeElement& button() { return *fake(container).all("krv-trace-clear").front(); }
    // Reads answer on the clock; each decode the test answers itself.
    void settle() { page.scheduler.advance(0); }

    // An image already traced over, to show that a file refused later leaves it.
    void traceOver(const std::string& url) {
        dom.choose(input(), {fakeFile(page.scheduler, "before.png", "image/png", png(40, 30))});
        settle();
        page.images.decodedFile(page.images.pendingFiles.size() - 1, url);
        ASSERT_EQ(engine->getTraceImage(), url);
    }

    testing::Host page;
    testing::FakeDom dom;
    std::vector<std::unique_ptr<CreateModule>> creates;
    CreateModule* trace = nullptr;
    std::unique_ptr<Engine> engine;
    ElementPtr container;
    std::unique_ptr<TraceImageChooser> chooser;
    std::unique_ptr<ClearTraceButton> clear;
    std::vector<std::string> said;
    std::vector<UserFiles> offered;
};

TEST_F(TraceWiring, AChosenImageBecomesTheTraceImageOnceDecodedAndSelectsTrace) {
    ASSERT_NE(trace, nullptr);
    FakeElement& in = input();
    EXPECT_EQ(in.tag, "input");
    EXPECT_EQ(in.attr("type"), "file");
    EXPECT_EQ(in.attr("accept"), "image/*");
    EXPECT_EQ(in.style["display"], "none");
    chooser->open();
    EXPECT_EQ(in.activated, 1);
    EXPECT_TRUE(progress().hidden());

    auto photo = fakeFile(page.scheduler, "photo.png", "image/png", png(400, 200));
    dom.choose(in, {photo});
    EXPECT_EQ(in.value(), "");  // cleared at once, so the same choice is reported again
    EXPECT_FALSE(progress().hidden());
    EXPECT_EQ(progress().textContent(), "Opening photo.png\u2026");
    EXPECT_EQ(progress().attr("role"), "status");
    settle();
    // Only the first bytes were read; the host decodes the file at its own size and keeps its own bytes.
    EXPECT_EQ(photo->sliceReads, 1);
    EXPECT_EQ(photo->reads, 0);
    ASSERT_EQ(page.images.pendingFiles.size(), 1u);
    const auto& job = page.images.pendingFiles[0];
    EXPECT_EQ(job.name, "photo.png");
    EXPECT_EQ(job.width, 0);  // its own size
    EXPECT_EQ(job.height, 0);
    EXPECT_FALSE(job.encodeAgain);
    EXPECT_FALSE(engine->getTraceImage());
    EXPECT_NE(&engine->activeCreate(), trace);

    page.images.decodedFile(0, "data:image/png;base64,AAAA", 400, 200);
    EXPECT_EQ(engine->getTraceImage(), "data:image/png;base64,AAAA");
    ASSERT_TRUE(page.renderer.traceImage);
    EXPECT_EQ(page.renderer.traceImage->width(), 400);
    EXPECT_TRUE(page.images.pending.empty());  // decoded once, never again from the URL
    EXPECT_EQ(&engine->activeCreate(), trace);
    EXPECT_TRUE(progress().hidden());
    EXPECT_FALSE(button().hidden());

    // An empty choice (the dialog cancelled) reads nothing.
    dom.choose(in, {});
    EXPECT_EQ(photo->sliceReads, 1);
    EXPECT_TRUE(said.empty());
}

// A very large picture is decoded at a size that fits, and kept as that picture encoded again; so is a
// small picture in a very large file.
TEST_F(TraceWiring, ALargeImageIsDecodedSmallerAndKeptAsWhatWasDecoded) {
    dom.choose(input(), {fakeFile(page.scheduler, "big.png", "image/png", png(12000, 9000))});
    auto padded = fakeFile(page.scheduler, "padded.png", "", png(300, 300));
    padded->sizeOverride = 40.0 * 1024 * 1024;
    settle();
    dom.choose(input(), {padded});
    settle();
    ASSERT_EQ(page.images.pendingFiles.size(), 2u);
    EXPECT_EQ(page.images.pendingFiles[0].width, 2560);
    EXPECT_EQ(page.images.pendingFiles[0].height, 1920);
    EXPECT_TRUE(page.images.pendingFiles[0].encodeAgain);
    EXPECT_EQ(page.images.pendingFiles[1].width, 0);
    EXPECT_TRUE(page.images.pendingFiles[1].encodeAgain);

    // The first answer comes after the second choice: it is no longer wanted.
    page.images.decodedFile(0, "data:image/webp;base64,BIG");
    EXPECT_FALSE(engine->getTraceImage());
    EXPECT_FALSE(progress().hidden());
    page.images.decodedFile(1, "data:image/webp;base64,PADDED");
    EXPECT_EQ(engine->getTraceImage(), "data:image/webp;base64,PADDED");
}

// JPEG keeps its size after metadata of any length: the reader reads on until it finds it.
TEST_F(TraceWiring, ReadsOnWhereTheSizeFollowsLongMetadata) {
    std::string jpeg = "\xff\xd8";
    for (int i = 0; i < 3; ++i) jpeg += std::string("\xff\xe2\xff\xfe", 4) + std::string(65532, 'm');
    jpeg += std::string("\xff\xc0\x00\x11\x08\x0b\xb8\x0f\xa0", 9) + std::string(12, 'c');
    auto photo = fakeFile(page.scheduler, "scan.jpg", "image/jpeg", jpeg);
    dom.choose(input(), {photo});
    for (int i = 0; i < 6; ++i) settle();
    EXPECT_GE(photo->sliceReads, 2);
    ASSERT_EQ(page.images.pendingFiles.size(), 1u);
    EXPECT_EQ(page.images.pendingFiles[0].width, 2560);  // 4000 × 3000
    EXPECT_EQ(page.images.pendingFiles[0].height, 1920);
    EXPECT_TRUE(said.empty());
}

// Each file that cannot be traced over is told, by chooser and by drop alike; Trace is not switched on,
// and the image shown before stays.
TEST_F(TraceWiring, EveryFileThatCannotBeOpenedIsToldAndLeavesThePreviousImage) {
    struct Case {
        std::string name;
        std::string content;
        std::string said;
        double size = -1;
        bool unreadable = false;
        bool undecodable = false;
    };
    std::string noIhdr = png(10, 10);
    noIhdr.replace(12, 4, "IDAT");
    const std::vector<Case> cases{
        {"empty.png", "", "Could not open that image: empty.png is empty"},
        {"notes.png", "just some text, named as a picture",
         "Could not open that image: notes.png is not a PNG, JPEG, GIF, WebP, BMP or AVIF image"},
        {"drawing.png", "<svg xmlns=\"http://www.w3.org/2000/svg\"><path d=\"M0 0L9 9\"/></svg>",
         "Could not open that image: drawing.png is not a PNG, JPEG, GIF, WebP, BMP or AVIF image"},
        {"huge.png", png(100000, 100000),
         "Could not open that image: huge.png is 100,000 \u00d7 100,000 pixels, more than Korvel can trace "
         "over"},
        {"cut.png", png(400, 300).substr(0, 20), "Could not open that image: cut.png is cut short"},
        {"odd.png", noIhdr, "Could not open that image: odd.png is damaged"},
        {"corrupt.png", png(400, 300),
         "Could not open that image: corrupt.png is damaged, or in a form this "
         "browser cannot decode",
         -1, false, true},
        {"gone.png", png(400, 300), "Could not open that image: gone.png could not be read", -1, true},
        {"film.png", png(400, 300), "Could not open that image: film.png is too large to open (600 MB)",
         600.0 * 1024 * 1024},
    };
    traceOver("data:image/png;base64,BEFORE");
    engine->setCreate(*creates.front());
    for (const bool byDrop : {false, true}) {
        for (const Case& c : cases) {
            said.clear();
            auto file = fakeFile(page.scheduler, c.name, "image/png", c.content);
            file->sizeOverride = c.size;
            file->failReads = c.unreadable;
            const size_t decodes = page.images.pendingFiles.size();
            if (byDrop) {
                dom.drop(fake(container), {file});
            } else {
                dom.choose(input(), {file});
            }
            settle();
            if (c.undecodable) {
                ASSERT_EQ(page.images.pendingFiles.size(), decodes + 1) << c.name;
                page.images.fileFailed(decodes);
            } else {
                EXPECT_EQ(page.images.pendingFiles.size(), decodes) << c.name << ": never decoded";
            }
            EXPECT_EQ(said, std::vector<std::string>{c.said}) << (byDrop ? "dropped " : "chosen ") << c.name;
            EXPECT_EQ(engine->getTraceImage(), "data:image/png;base64,BEFORE") << c.name;
            EXPECT_EQ(&engine->activeCreate(), creates.front().get()) << c.name;
            EXPECT_TRUE(progress().hidden()) << c.name;
            EXPECT_FALSE(button().hidden()) << c.name;
            // Refused by its size alone: nothing of it read.
            if (c.size > 0) {
                EXPECT_EQ(file->sliceReads, 0) << c.name;
            }
        }
    }
}

TEST_F(TraceWiring, ADropTracesTheFirstRasterImageOffersEveryFileAndNamesWhatNothingTakes) {
    auto notes = fakeFile(page.scheduler, "notes.txt", "text/plain");
    auto scan = fakeFile(page.scheduler, "scan.JPG", "", png(640, 480));  // named wrongly: the bytes decide
    auto second = fakeFile(page.scheduler, "second.png", "image/png");
    auto logo = fakeFile(page.scheduler, "logo.svg", "image/svg+xml");
    auto movie = fakeFile(page.scheduler, "movie.mp4", "video/mp4");
    const auto ev = dom.drop(fake(container), {notes, logo, scan, second, movie});
    EXPECT_TRUE(ev.prevented);
    settle();
    EXPECT_EQ(scan->sliceReads, 1);
    EXPECT_EQ(second->sliceReads + second->reads + logo->reads + notes->reads + movie->reads, 0);
    ASSERT_EQ(page.images.pendingFiles.size(), 1u);
    page.images.decodedFile(0, "data:image/png;base64,SCAN");
    EXPECT_EQ(engine->getTraceImage(), "data:image/png;base64,SCAN");
    EXPECT_EQ(&engine->activeCreate(), trace);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].size(), 5u);  // the drawings and the SVG import take what they can use
    EXPECT_EQ(said,
              std::vector<std::string>{"Skipped notes.txt and movie.mp4: Korvel opens SVG drawings and "
                                       "images. Skipped second.png: Korvel traces over one image at a time"});

    // Dragging over the window is allowed everywhere; a drop of no files (text, say) does nothing.
    EXPECT_TRUE(dom.dispatch(fake(container), "dragover").prevented);
    dom.drop(fake(container), {});
    EXPECT_EQ(offered.size(), 1u);

    // Drawings alone are no one's to name here.
    said.clear();
    dom.drop(fake(container), {fakeFile(page.scheduler, "kept.krvb", ""), logo});
    EXPECT_TRUE(said.empty());
}

TEST_F(TraceWiring, TheClearButtonShowsExactlyWhileThereIsAnImage) {
    FakeElement& b = button();
    EXPECT_EQ(b.textContent(), "Clear trace image");
    EXPECT_TRUE(b.hidden());
    engine->setTraceImage("data:image/png;base64,AA");
    EXPECT_FALSE(b.hidden());  // shown as soon as loading starts
    // The click clears the image in the engine, and the resulting notification hides the button.
    dom.click(b);
    EXPECT_FALSE(engine->getTraceImage());
    EXPECT_TRUE(b.hidden());

    // An image the platform cannot decode is dropped again, and the button goes with it.
    engine->setTraceImage("data:image/png;base64,broken");
    EXPECT_FALSE(b.hidden());
    // Fails the newest decode, because the image cleared above had queued one of its own before
    // it.
    page.images.fail(page.images.pending.size() - 1);
    EXPECT_FALSE(engine->getTraceImage());
    EXPECT_TRUE(b.hidden());
}

TEST(SkippedFiles, NamesAFewAndCountsTheRest) {
    EXPECT_EQ(skippedFilesText({}, "why"), "");
    EXPECT_EQ(skippedFilesText({"a.mp4"}, "why"), "Skipped a.mp4: why");
    EXPECT_EQ(skippedFilesText({"a", "b"}, "why"), "Skipped a and b: why");
    EXPECT_EQ(skippedFilesText({"a", "b", "c", "d"}, "why"), "Skipped a, b, c and d: why");
    EXPECT_EQ(skippedFilesText({"a", "b", "c", "d", "e", ""}, "why"), "Skipped a, b, c and 3 more: why");
    EXPECT_EQ(skippedFilesText({""}, "why"), "Skipped a file without a name: why");
}

}  // namespace
}  // namespace korvel
