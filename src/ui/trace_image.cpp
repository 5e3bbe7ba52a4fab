/*
 * Takes a picked or dropped file through size checks, a header read and a decode until it becomes
 * the engine's trace image. The header read and the decode answer through callbacks, so each load
 * carries a number and a weak pointer: an answer counts only while the chooser exists and no newer
 * load has begun. Failures end in one place that clears the progress line and words the message.
 * The engine is changed only in the decode's success callback. Dropped files enter the same path
 * as chosen ones, after being sorted into the image to trace, drawings and leftovers.
 */
#include "ui/trace_image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

#include "ui/drawing_opener.h"
#include "ui/skipped_files.h"
#include "util/ascii_case.h"
#include "util/image_header.h"

namespace korvel {

bool isRasterImageFile(std::string_view name, std::string_view type) {
    // A media type, when given, decides alone: a file named scan.png but typed text/plain is not
    // taken.
    if (!type.empty()) return type.starts_with("image/") && type != "image/svg+xml";
    constexpr std::array<std::string_view, 7> kExtensions{".png",  ".jpg", ".jpeg", ".gif",
                                                          ".webp", ".bmp", ".avif"};
    return std::any_of(kExtensions.begin(), kExtensions.end(),
                       [&](std::string_view ext) { return endsWithIgnoringCase(name, ext); });
}

namespace {

// 100000 → "100,000".
std::string grouped(std::uint64_t n) {
    std::string digits = std::to_string(n);
    // Working from the right keeps the positions still to come valid: 1234567 becomes 1234,567 and
    // then 1,234,567. The size is made signed before the subtraction, so one or two digits give a
    // negative start and no comma instead of wrapping round.
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
    return digits;
}

std::string megabytes(double bytes) {
    // Adding 0.5 before the cut to an integer rounds to the nearest megabyte.
    return grouped(static_cast<std::uint64_t>(bytes / (1024 * 1024) + 0.5)) + " MB";
}

}  // namespace

TraceDecodeSize traceDecodeSize(std::uint32_t width, std::uint32_t height) {
    const double side = std::max(width, height);
    if (side <= TRACE_DECODE_SIDE) return {static_cast<int>(width), static_cast<int>(height), false};
    // 8000 × 6000 gives s = 0.32 and so 2560 × 1920. For 10000 × 1 the height comes to 0.256 and
    // rounds to 0, which the lower bound of 1 lifts to a usable size.
    const double s = TRACE_DECODE_SIDE / side;
    return {std::max(1, static_cast<int>(std::lround(width * s))),
            std::max(1, static_cast<int>(std::lround(height * s))), true};
}

TraceDecodeSize keptTraceDecodeSize(std::string_view url) {
    const ImageHeader header = readDataUrlImageHeader(url, static_cast<std::size_t>(MAX_TRACE_HEADER_BYTES));
    if (header.status != ImageHeader::Status::Read) return {};
    const TraceDecodeSize size = traceDecodeSize(header.width, header.height);
    // A size that fits is given back as 0 × 0, the same form decode() uses to ask for an image's
    // own size.
    return size.scaled ? size : TraceDecodeSize{};
}

std::string couldNotOpenImageText(std::string_view name, std::string_view why) {
    return std::string(COULD_NOT_OPEN_IMAGE) + ": " + std::string(name) + " " + std::string(why);
}

TraceImageChooser::TraceImageChooser(Dom& dom, Element& container, Engine& engine, ImageDecoder& decoder,
                                     CreateModule* trace, std::function<void(std::string_view)> say)
    : input_(dom.create("input")),
      progress_(dom.create("div")),
      engine_(engine),
      decoder_(decoder),
      trace_(trace),
      say_(std::move(say)) {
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
    progress_->setClass("krv-trace-progress");
    progress_->setAttribute("role", "status");
    progress_->setHidden(true);
    container.append(progress_);
}

TraceImageChooser::~TraceImageChooser() {
    *alive_ = false;
}

void TraceImageChooser::setLoading(std::string_view name) {
    // An empty name ends the loading state; the old text can stay because the line is hidden.
    loading_ = !name.empty();
    if (loading_) progress_->setText(std::string(OPENING_IMAGE_PREFIX) + std::string(name) + "\u2026");
    progress_->setHidden(!loading_);
}

void TraceImageChooser::fail(std::uint64_t load, std::string_view name, std::string_view why) {
    // A superseded load fails silently, since clearing the progress line here would hide that of
    // the newer load.
    if (!current(load)) return;
    setLoading({});
    if (say_) say_(couldNotOpenImageText(name, why));
}

void TraceImageChooser::load(const UserFilePtr& file) {
    if (!file) return;
    // The number is taken before the size checks, so even a file refused at once supersedes a load
    // under way. A null file returns earlier and leaves that load running.
    const std::uint64_t load = ++load_;
    // Written as a negation so that a size that is not a number is refused too.
    if (!(file->size() > 0)) return fail(load, file->name(), "is empty");
    if (file->size() > MAX_TRACE_FILE_BYTES) {
        return fail(load, file->name(), "is too large to open (" + megabytes(file->size()) + ")");
    }
    setLoading(file->name());
    readHeader(file, load, TRACE_HEADER_BYTES);
}

void TraceImageChooser::readHeader(const UserFilePtr& file, std::uint64_t load, double bytes) {
    // The chooser holds the only lasting reference, so this pointer expires with it. Callbacks
    // must test it before touching any member.
    std::weak_ptr<bool> alive = alive_;
    file->readSlice(
        0, bytes,
        [this, alive, file, load, bytes](std::string head) {
            if (alive.expired() || !current(load)) return;
            const ImageHeader header = readImageHeader(head);
            switch (header.status) {
                case ImageHeader::Status::NotAnImage:
                    return fail(load, file->name(), "is not a PNG, JPEG, GIF, WebP, BMP or AVIF image");
                case ImageHeader::Status::Damaged:
                    return fail(load, file->name(), "is damaged");
                case ImageHeader::Status::NeedMore: {
                    const double need = static_cast<double>(header.needBytes);
                    // A slice shorter than asked for means the file has ended, so reading again
                    // could not supply what the header lacks.
                    if (need > file->size() || static_cast<double>(head.size()) < bytes) {
                        return fail(load, file->name(), "is cut short");
                    }
                    // Each pass reads from the start again. After 65,536 bytes, a need of 70,000
                    // leads to a read of 131,072, or of the whole file if that is smaller.
                    if (need > MAX_TRACE_HEADER_BYTES) return fail(load, file->name(), "is damaged");
                    // Twice what was read at least, so a long run of metadata takes few reads.
                    return readHeader(file, load, std::min(file->size(), std::max(need, 2 * bytes)));
                }
                case ImageHeader::Status::Read:
                    break;
            }
            // Multiplied as doubles because a 32-bit product can wrap: 65,536 × 65,536 would
            // become 0 and pass the limit.
            const double pixels = static_cast<double>(header.width) * header.height;
            if (pixels > MAX_TRACE_PIXELS) {
                return fail(load, file->name(),
                            "is " + grouped(header.width) + " \u00d7 " + grouped(header.height) +
                                " pixels, more than Korvel can trace over");
            }
            decode(file, load, header.width, header.height);
        },
        [this, alive, file, load] {
            // Only the chooser's existence is tested here; fail() itself drops answers to older
            // loads.
            if (!alive.expired()) fail(load, file->name(), "could not be read");
        });
}

void TraceImageChooser::decode(const UserFilePtr& file, std::uint64_t load, std::uint32_t width,
                               std::uint32_t height) {
    const TraceDecodeSize size = traceDecodeSize(width, height);
    // The two conditions are independent: a 2000 × 1500 image in a 20 MB file is decoded at its
    // own size, yet still encoded again.
    const bool encodeAgain = size.scaled || file->size() > TRACE_KEEP_FILE_BYTES;
    std::weak_ptr<bool> alive = alive_;
    // At its own size the host is left to decode it as it is: the browser may turn it (EXIF orientation)
    // after reading its size, which a size given here would then squeeze.
    decoder_.decodeFile(
        *file, size.scaled ? size.width : 0, size.scaled ? size.height : 0, encodeAgain,
        // The file is held until the host has answered: its content lives as long as it does.
        [this, alive, file, load](DecodedFile decoded) {
            if (alive.expired() || !current(load)) return;
            setLoading({});
            engine_.setTraceImage(std::move(decoded.url), std::move(decoded.image));
            if (trace_) engine_.setCreate(*trace_);
        },
        [this, alive, file, load] {
            if (!alive.expired())
                fail(load, file->name(), "is damaged, or in a form this browser cannot decode");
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
    // The click changes only the engine; the button's visibility follows when refresh() runs.
    button_->listen("click", [this](DomEvent&) { engine_.setTraceImage(std::nullopt); });
    container.append(button_);
}

void ClearTraceButton::refresh() {
    button_->setHidden(!engine_.getTraceImage().has_value());
}

void acceptFileDrops(Element& container, TraceImageChooser& chooser,
                     std::function<void(const UserFiles&)> offerDrop,
                     std::function<void(std::string_view)> say) {
    // Without this the platform would refuse the drop, or open the file in place of the page.
    container.listen("dragover", [](DomEvent& e) { e.preventDefault(); });
    // The chooser is captured by reference, so it must exist for as long as drops can reach this
    // listener.
    container.listen("drop", [&chooser, offerDrop = std::move(offerDrop), say = std::move(say)](DomEvent& e) {
        e.preventDefault();
        const UserFiles files = e.files();
        if (files.empty()) return;
        UserFilePtr image;
        std::vector<std::string> otherImages;
        std::vector<std::string> unusable;
        for (const UserFilePtr& f : files) {
            // Dropping a.png, b.jpg and notes.txt traces a.png and lists b.jpg among the other
            // images; notes.txt is unusable unless it passes as a drawing candidate. Candidates
            // join neither list, as they are left to offerDrop.
            if (isRasterImageFile(f->name(), f->type())) {
                if (image) {
                    otherImages.push_back(f->name());
                } else {
                    image = f;
                }
            } else if (!isDrawingFileCandidate(*f)) {
                unusable.push_back(f->name());
            }
        }
        std::string skipped = skippedFilesText(unusable, OPENS_WHAT);
        const std::string images = skippedFilesText(otherImages, ONE_TRACE_IMAGE);
        // The separator is added only when both texts are present.
        if (!images.empty()) skipped += (skipped.empty() ? "" : ". ") + images;
        // Said before load(), which may at once report an empty or oversized file with a message
        // of its own.
        if (!skipped.empty() && say) say(skipped);
        if (image) chooser.load(image);
        if (offerDrop) offerDrop(files);
    });
}

}  // namespace korvel
