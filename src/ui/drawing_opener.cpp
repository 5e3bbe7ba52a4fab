/*
 * Takes the files of the chooser or of a drop and opens them as sketches, one file after another.
 * offer() first sorts a drop, while the chooser's files go straight to open(); both end in next(),
 * which starts one read and is called again from that read's callback. What a batch needs between
 * reads sits in a shared Run that the callbacks hold, so two batches can be under way without
 * mixing.
 */
#include "ui/drawing_opener.h"

#include <utility>

#include "storage/drawing_file.h"
#include "ui/library_panel.h"
#include "util/ascii_case.h"

namespace korvel {

namespace {

// The suffix has to be given in lower case: only the characters of the text are folded.
bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (size_t i = 0; i < suffix.size(); ++i) {
        if (asciiLower(tail[i]) != suffix[i]) return false;
    }
    return true;
}

}  // namespace

bool isDrawingFileCandidate(const UserFile& file) {
    return isSvgFile(file) || endsWithNoCase(file.name(), ".krvb") || endsWithNoCase(file.name(), ".json") ||
           file.type() == "application/json";
}

// Only the last extension goes: "plan.v2.svg" gives "plan.v2". A name whose only dot comes first,
// such as ".svg", is kept whole, so the substitute name is used only for an empty file name.
std::string sketchNameOfFile(std::string_view fileName) {
    const size_t dot = fileName.rfind('.');
    std::string_view stem = dot == std::string_view::npos || dot == 0 ? fileName : fileName.substr(0, dot);
    return stem.empty() ? std::string("Opened sketch") : std::string(stem);
}

struct DrawingOpener::Run {
    UserFiles files;
    std::size_t next = 0;
    UserFiles plain;
};

DrawingOpener::DrawingOpener(Dom& dom, Element& container, SketchbookController& sketches,
                             std::function<void(const UserFiles&)> importSvgs,
                             std::function<void(std::string_view)> say)
    : input_(dom.create("input")),
      sketches_(sketches),
      importSvgs_(std::move(importSvgs)),
      say_(std::move(say)) {
    input_->setAttribute("type", "file");
    input_->setAttribute("accept", OPEN_ACCEPT);
    input_->setAttribute("multiple", "");
    input_->setAttribute("aria-hidden", "true");
    input_->setAttribute("tabindex", "-1");
    input_->setStyle("display", "none");
    input_->listen("change", [this](DomEvent&) {
        const UserFiles files = input_->files();
        // The list is taken first, because clearing the value empties the input. Without the
        // clearing, choosing the same file again would be no change to the browser and send no
        // event.
        input_->setValue("");
        open(files);
    });
    container.append(input_);
}

DrawingOpener::~DrawingOpener() {
    *alive_ = false;
}

void DrawingOpener::choose() {
    input_->activate();
}

void DrawingOpener::offer(const UserFiles& files) {
    UserFiles candidates;
    UserFiles packed;  // compressed SVG is never one of Korvel's own files
    for (const UserFilePtr& f : files) {
        if (isCompressedSvgFile(*f)) {
            packed.push_back(f);
        } else if (isDrawingFileCandidate(*f)) {
            candidates.push_back(f);
        }
    }
    if (!packed.empty() && importSvgs_) importSvgs_(packed);
    open(candidates);
}

void DrawingOpener::open(const UserFiles& files) {
    if (files.empty()) return;
    auto run = std::make_shared<Run>();
    run->files = files;
    next(run);
}

void DrawingOpener::next(const std::shared_ptr<Run>& run) {
    if (run->next >= run->files.size()) {
        // The plain SVGs are handed over together after the last file, so a batch makes at most
        // one import call here.
        if (!run->plain.empty() && importSvgs_) importSvgs_(run->plain);
        return;
    }
    const UserFilePtr file = run->files[run->next++];
    // The size is checked before the read, so that an oversized file is never loaded into memory.
    if (file->size() > static_cast<double>(MAX_DRAWING_FILE_BYTES)) {
        if (say_) say_(file->name() + " is too large to open");
        next(run);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    file->readAsBytes(
        [this, alive, run, file](std::string bytes) {
            // A read can end after the opener is gone. Only the opener owns alive_, so an expired
            // pointer means that `this` must not be touched.
            if (alive.expired()) return;
            const DrawingFile read = readDrawingFile(file->name(), bytes);
            switch (read.kind) {
                case DrawingFile::Kind::Drawing:
                    sketches_.openDrawing(sketchNameOfFile(file->name()), read.decoded);
                    break;
                case DrawingFile::Kind::NotADrawing:
                    run->plain.push_back(file);
                    break;
                default:
                    if (say_) say_(read.message);
                    break;
            }
            next(run);
        },
        [this, alive, run, file] {
            if (alive.expired()) return;
            if (say_) say_(file->name() + " could not be read");
            next(run);
        });
}

}  // namespace korvel
