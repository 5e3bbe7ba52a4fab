/*
 * Checks how a picked or dropped file becomes the engine's trace image, and how the clear button
 * follows that image. The fixture joins a real engine to a chooser, a clear button and a drop
 * handler on one fake container. A file passes from the input or the drop through a scheduled read
 * to the engine, whose notification refreshes the button. Reads finish only when the scheduler is
 * advanced, and decodes stay pending until a test settles them.
 */
#include "ui/trace_image.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/registry.h"
#include "support/engine_fixture.h"
#include "support/fake_dom.h"
#include "support/fake_user_file.h"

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

class TraceWiring : public ::testing::Test {
  protected:
    TraceWiring() {
        creates = createModules();
        // The first module is the tool active at the start. Tests that expect a switch to Trace,
        // or none, need it to be a different one.
        engine = std::make_unique<Engine>(page.engineHost(), *creates.front(), 800, 600, 1);
        for (auto& m : creates) {
            engine->ensureConfig(m->manifest);
            if (m->manifest.id == "trace") trace = m.get();
        }
        container = dom.create("div");
        // Made before the clear button, so that its file input is the container's first child,
        // where input() looks for it.
        chooser = std::make_unique<TraceImageChooser>(
            dom, *container, *engine, trace, [this](std::string_view w) { warnings.emplace_back(w); });
        clear = std::make_unique<ClearTraceButton>(dom, *container, *engine);
        // The button learns of image changes only through this call, so the tests need no refresh
        // of their own.
        engine->onChange = [this] { clear->refresh(); };
        acceptFileDrops(*container, *chooser, [this](const UserFiles& files) { offered.push_back(files); });
    }

    FakeElement& input() { return fake(container).child(0); }
    FakeElement& button() { return *fake(container).all("krv-trace-clear").front(); }

    // Members are destroyed in reverse order, so the button, the chooser and the engine go before
    // the page, modules and container they were given.
    testing::Host page;
    testing::FakeDom dom;
    std::vector<std::unique_ptr<CreateModule>> creates;
    CreateModule* trace = nullptr;
    std::unique_ptr<Engine> engine;
    ElementPtr container;
    std::unique_ptr<TraceImageChooser> chooser;
    std::unique_ptr<ClearTraceButton> clear;
    std::vector<std::string> warnings;
    std::vector<UserFiles> offered;
};

TEST_F(TraceWiring, AChosenImageBecomesTheTraceImageAndSelectsTrace) {
    ASSERT_NE(trace, nullptr);
    FakeElement& in = input();
    EXPECT_EQ(in.tag, "input");
    EXPECT_EQ(in.attr("type"), "file");
    EXPECT_EQ(in.attr("accept"), "image/*");
    EXPECT_EQ(in.style["display"], "none");
    chooser->open();
    EXPECT_EQ(in.activated, 1);

    auto photo = fakeFile(page.scheduler, "photo.png", "image/png", "PNG");
    dom.choose(in, {photo});
    EXPECT_EQ(in.value(), "");  // cleared at once, so the same choice is reported again
    // The read is only scheduled at this point; advancing by 0 ms lets it finish.
    EXPECT_FALSE(engine->getTraceImage());
    page.scheduler.advance(0);
    EXPECT_EQ(engine->getTraceImage(), "data:image/png;base64,<PNG>");
    EXPECT_EQ(&engine->activeCreate(), trace);

    // The same file again is read again.
    dom.choose(in, {photo});
    page.scheduler.advance(0);
    EXPECT_EQ(photo->reads, 2);
    // Both reads handed their image to the engine, and neither decode has been settled.
    EXPECT_EQ(page.images.pending.size(), 2u);

    // An empty choice (the dialog cancelled) reads nothing.
    dom.choose(in, {});
    EXPECT_EQ(photo->reads, 2);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(TraceWiring, AnUnreadableFileOnlyWarnsInTheConsole) {
    auto broken = fakeFile(page.scheduler, "photo.png", "image/png");
    broken->failReads = true;
    dom.choose(input(), {broken});
    page.scheduler.advance(0);
    EXPECT_EQ(warnings, std::vector<std::string>{std::string(TRACE_READ_FAILED_WARNING)});
    EXPECT_FALSE(engine->getTraceImage());
    // Trace is selected only after a successful read, so a failure leaves the current tool active.
    EXPECT_NE(&engine->activeCreate(), trace);
    EXPECT_TRUE(button().hidden());
}

TEST_F(TraceWiring, ADropTracesTheFirstRasterImageAndOffersEveryFile) {
    auto notes = fakeFile(page.scheduler, "notes.txt", "text/plain");
    auto scan = fakeFile(page.scheduler, "scan.JPG", "");
    auto second = fakeFile(page.scheduler, "second.png", "image/png");
    auto logo = fakeFile(page.scheduler, "logo.svg", "image/svg+xml");
    // The scan is third in the drop but the first raster image. Having no media type, it qualifies
    // by its extension, despite the upper case.
    const auto ev = dom.drop(fake(container), {notes, logo, scan, second});
    EXPECT_TRUE(ev.prevented);
    page.scheduler.advance(0);
    EXPECT_EQ(scan->reads, 1);
    // The sum is 0 only if none of the other three was read.
    EXPECT_EQ(second->reads + logo->reads + notes->reads, 0);
    EXPECT_EQ(engine->getTraceImage(), "data:application/octet-stream;base64,<bytes>");
    EXPECT_EQ(&engine->activeCreate(), trace);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].size(), 4u);  // the SVG import takes what it can use

    // Dragging over the window is allowed everywhere; a drop of no files (text, say) does nothing.
    EXPECT_TRUE(dom.dispatch(fake(container), "dragover").prevented);
    dom.drop(fake(container), {});
    EXPECT_EQ(offered.size(), 1u);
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

}  // namespace
}  // namespace korvel
