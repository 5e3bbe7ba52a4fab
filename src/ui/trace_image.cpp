/*
 * Brings an image file into the engine as a data URL for tracing. A file arrives through the
 * hidden input or by a drop on the container, and both routes end in load, which reads it
 * asynchronously, stores the result and then selects the trace module if there is one. The clear
 * button removes the image, and its visibility follows the engine when refresh is called.
 */
#include "ui/trace_image.h"

#include <algorithm>
#include <array>
#include <utility>

#include "util/ascii_case.h"

namespace korvel {

bool isRasterImageFile(std::string_view name, std::string_view type) {
    // A reported type outranks the name: "a.png" typed "text/plain" is refused, while "photo.PNG"
    // with no type passes by its extension.
    if (!type.empty()) return type.starts_with("image/") && type != "image/svg+xml";
    constexpr std::array<std::string_view, 7> kExtensions{".png",  ".jpg", ".jpeg", ".gif",
                                                          ".webp", ".bmp", ".avif"};
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](std::string_view ext) { return endsWithIgnoringCase(name, ext); });
}

TraceImageChooser::TraceImageChooser(Dom& dom, Element& container, Engine& engine, CreateModule* trace,
                                     std::function<void(std::string_view)> warn)
    : input_(dom.create("input")), engine_(engine), trace_(trace), warn_(std::move(warn)) {
    input_->setAttribute("type", "file");
    input_->setAttribute("accept", "image/*");
    input_->setAttribute("aria-hidden", "true");
    input_->setAttribute("tabindex", "-1");
    input_->setStyle("display", "none");
    input_->listen("change", [this](DomEvent&) {
        const UserFiles files = input_->files();
        if (!files.empty()) load(files.front());
        // Choosing the same file again must be reported again.
        input_->setValue("");
    });
    container.append(input_);
}

TraceImageChooser::~TraceImageChooser() {
    *alive_ = false;
}

void TraceImageChooser::load(const UserFilePtr& file) {
    if (!file) return;
    // Reading may finish after the chooser is gone. The callbacks therefore test this weak pointer
    // before they touch any member, including warn_.
    std::weak_ptr<bool> alive = alive_;
    file->readAsDataUrl(
        [this, alive](std::string url) {
            if (alive.expired()) return;
            engine_.setTraceImage(std::move(url));
            if (trace_) engine_.setCreate(*trace_);
        },
        [this, alive] {
            if (!alive.expired() && warn_) warn_(TRACE_READ_FAILED_WARNING);
        });
}

void TraceImageChooser::open() {
    input_->activate();
}

ClearTraceButton::ClearTraceButton(Dom& dom, Element& container, Engine& engine)
    : button_(dom.create("button")), engine_(engine) {
    button_->setAttribute("type", "button");
    button_->setClass("krv-trace-clear");
    button_->setText(CLEAR_TRACE_LABEL);
    button_->setHidden(true);
    // The click changes just the engine; the button disappears at the next refresh.
    button_->listen("click", [this](DomEvent&) { engine_.setTraceImage(std::nullopt); });
    container.append(button_);
}

void ClearTraceButton::refresh() {
    button_->setHidden(!engine_.getTraceImage().has_value());
}

void acceptFileDrops(Element& container, TraceImageChooser& chooser,
                     std::function<void(const UserFiles&)> offerDrop) {
    // Without this the platform would refuse the drop, or open the file in place of the page.
    container.listen("dragover", [](DomEvent& e) { e.preventDefault(); });
    // The chooser is captured by reference and must outlive this listener.
    container.listen("drop", [&chooser, offerDrop = std::move(offerDrop)](DomEvent& e) {
        e.preventDefault();
        const UserFiles files = e.files();
        if (files.empty()) return;
        const auto raster = std::find_if(files.begin(), files.end(), [](const UserFilePtr& f) {
            return isRasterImageFile(f->name(), f->type());
        });
        // Just the first raster image is loaded, but offerDrop gets the whole list: dropping
        // notes.txt, a.png and b.png loads a.png and offers all three.
        if (raster != files.end()) chooser.load(*raster);
        if (offerDrop) offerDrop(files);
    });
}

}  // namespace korvel
