/*
 * Runs the modal dialog in which shape sets are imported, captured, renamed, deleted and chosen
 * for stamping. The rows are rebuilt from the library on opening and after a deletion or its undo,
 * so the panel holds no copy of the sets except the deleted ones it can still restore. Choosing a
 * set writes its id to the stamp tool's configuration in the engine, and a successful capture or
 * import does the same. Files are read one after another through callbacks, each of which starts
 * the next. Those callbacks check a weak pointer because the panel may be gone before a read ends,
 * while the timers are cancelled in the destructor.
 */
#include "ui/library_panel.h"

#include <algorithm>
#include <utility>

#include "geometry/geometry.h"
#include "platform/draw_context.h"
#include "render/path_drawing.h"
#include "ui/elements.h"
#include "ui/skipped_files.h"
#include "util/ascii_case.h"

namespace korvel {

namespace {

constexpr const char* kStampId = "stamp";
constexpr const char* kSetKey = "set";
constexpr double kPreviewScale = 23.4;  // 0.78 of the preview: a glyph sits centred with a margin
constexpr std::string_view kPreviewColor = "#e8e8ea";

constexpr std::string_view kSvgSuffix = ".svg";

constexpr std::string_view kSvgzSuffix = ".svgz";

// The file's name as the import toast shows it: one trailing .svg or .svgz (any letter case) removed.
std::string shownName(std::string_view name) {
    // The order of the two suffixes does not matter, as a name ending in .svgz does not end in
    // .svg. "Icons.SVG" becomes "Icons", and "a.svg.svgz" becomes "a.svg" because the first match
    // returns.
    for (std::string_view suffix : {kSvgSuffix, kSvgzSuffix}) {
        if (endsWithIgnoringCase(name, suffix))
            return std::string(name.substr(0, name.size() - suffix.size()));
    }
    return std::string(name);
}

// A gzip stream, as its first bytes read as text: the magic byte, then 0x8b as it stands or as the
// replacement character a text read makes of it.
bool looksGzipped(std::string_view text) {
    return text.starts_with("\x1f\x8b") || text.starts_with("\x1f\xEF\xBF\xBD");
}

}  // namespace

// The type is accepted as well as the name, so a file without the suffix can pass. A .svgz file
// reported as image/svg+xml passes too, which is why importNext tests for compression separately.
bool isSvgFile(const UserFile& file) {
    return endsWithIgnoringCase(file.name(), kSvgSuffix) || file.type() == "image/svg+xml";
}

bool isCompressedSvgFile(const UserFile& file) {
    return endsWithIgnoringCase(file.name(), kSvgzSuffix);
}

std::string shapeCountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " shape" : " shapes");
}

std::string stampingWithText(std::string_view setName) {
    return "Stamping with \u201c" + std::string(setName) + "\u201d \u2014 pick the Stamp tool";
}

// One run of importFiles: its files and how far it has come.
struct LibraryPanel::Import {
    // Shared by the callbacks of the run, which keep it alive between reads; next is the index of
    // the first file not yet taken.
    UserFiles files;
    size_t next = 0;
};

LibraryPanel::LibraryPanel(const LibraryPanelHost& host, ShapeLibrary& library, Engine& engine)
    : dom_(host.dom),
      scheduler_(host.scheduler),
      surfaces_(host.surfaces),
      library_(library),
      engine_(engine) {
    overlay_ = makeElement(dom_, "div", "krv-lib");
    overlay_->setHidden(true);
    card_ = makeElement(dom_, "div", "krv-lib-card");
    card_->setAttribute("role", "dialog");
    card_->setAttribute("aria-modal", "true");
    card_->setAttribute("aria-label", LIBRARY_TITLE);
    overlay_->append(card_);

    ElementPtr header = makeElement(dom_, "div", "krv-lib-header");
    ElementPtr title = makeElement(dom_, "div", "krv-lib-title");
    title->setText(LIBRARY_TITLE);
    ElementPtr closeButton = textButton(dom_, "krv-lib-close", "\u00d7");
    closeButton->setAttribute("aria-label", "Close");
    closeButton->listen("click", [this](DomEvent&) { close(); });
    header->append(title);
    header->append(closeButton);
    card_->append(header);

    // The chooser sits inside the label, so activating anywhere on the zone opens it.
    drop_ = makeElement(dom_, "label", "krv-lib-drop");
    drop_->setText(DROP_ZONE_TEXT);
    chooser_ = makeElement(dom_, "input", "krv-lib-file");
    chooser_->setAttribute("type", "file");
    chooser_->setAttribute("accept", ".svg,.svgz,image/svg+xml");
    chooser_->setAttribute("multiple", "");
    chooser_->listen("change", [this](DomEvent&) {
        // The files are handed over before the value is cleared, since clearing empties the
        // input's selection. Without the clearing, choosing the same file again would bring no
        // change event.
        importFiles(chooser_->files());
        chooser_->setValue("");
    });
    drop_->append(chooser_);
    drop_->listen("dragover", [this](DomEvent& e) {
        // Without this the browser does not accept a drop on the zone.
        e.preventDefault();
        e.stopPropagation();
        drop_->setClass("over");
    });
    drop_->listen("dragleave", [this](DomEvent&) { drop_->setClass("over", false); });
    drop_->listen("drop", [this](DomEvent& e) {
        // Stopped here, so the window-wide drop never imports the same files a second time.
        e.preventDefault();
        e.stopPropagation();
        drop_->setClass("over", false);
        const UserFiles files = e.files();
        std::vector<std::string> skipped;
        for (const UserFilePtr& f : files) {
            if (f && !isSvgFile(*f)) skipped.push_back(f->name());
        }
        if (!skipped.empty()) toast(skippedFilesText(skipped, SETS_FROM_SVG));
        importFiles(files);
    });
    card_->append(drop_);

    sets_ = makeElement(dom_, "div", "krv-lib-sets");
    card_->append(sets_);

    ElementPtr footer = makeElement(dom_, "div", "krv-lib-footer");
    ElementPtr captureButton = textButton(dom_, "krv-lib-btn", CAPTURE_LABEL);
    captureButton->listen("click", [this](DomEvent&) { capture(); });
    footer->append(captureButton);
    card_->append(footer);

    undo_ = makeElement(dom_, "div", "krv-lib-undo");
    undo_->setAttribute("role", "status");
    undo_->setHidden(true);
    ElementPtr undoText = makeElement(dom_, "span", "krv-lib-undo-text");
    undoText->setText(SET_DELETED_TEXT);
    undo_->append(undoText);
    ElementPtr undoButton = textButton(dom_, "krv-lib-btn", UNDO_DELETE_LABEL);
    undoButton->listen("click", [this](DomEvent&) { undoDelete(); });
    undo_->append(undoButton);
    card_->append(undo_);

    toast_ = makeElement(dom_, "div", "krv-lib-toast");
    toast_->setAttribute("role", "status");
    toast_->setHidden(true);
    card_->append(toast_);

    // A click on the dark overlay (outside the card) closes; one on the card does not.
    overlay_->listen("click", [this](DomEvent& e) {
        if (!e.targetWithin(*card_)) close();
    });
    // Listened for on the document, so Escape works wherever the focus is; the open_ test keeps a
    // closed panel from reacting.
    escape_ = dom_.listenDocument("keydown", [this](DomEvent& e) {
        if (open_ && e.key() == "Escape") close();
    });
    // Failures inside the library surface as toasts this way, so the callers here stay silent when
    // a call returns no id.
    library_.onError = [this](const std::string& message) { toast(message); };
}

LibraryPanel::~LibraryPanel() {
    *alive_ = false;
    // Both timers and the error handler capture this, so they have to be gone before the members
    // are.
    if (toastTimer_) scheduler_.clearTimeout(*toastTimer_);
    if (undoTimer_) scheduler_.clearTimeout(*undoTimer_);
    library_.onError = nullptr;
}

void LibraryPanel::open() {
    open_ = true;
    overlay_->setHidden(false);
    // Sets may have changed while the panel was closed, so the rows are built anew at each
    // opening.
    refresh();
}

void LibraryPanel::close() {
    open_ = false;
    overlay_->setHidden(true);
}

void LibraryPanel::toast(std::string_view message) {
    toast_->setText(message);
    toast_->setHidden(false);
    // Dropping the earlier timer gives a new message its full time; otherwise the old timer would
    // hide it early.
    if (toastTimer_) scheduler_.clearTimeout(*toastTimer_);
    toastTimer_ = scheduler_.setTimeout(LIBRARY_TOAST_MS, [this] {
        toastTimer_.reset();
        toast_->setHidden(true);
    });
}

void LibraryPanel::refresh() {
    // Name fields are thrown away with their rows, so text typed but not yet reported by a change
    // event is lost here.
    sets_->clearChildren();
    for (const ShapeSet& set : library_.sets()) sets_->append(buildRow(set));
    surfaces_.show();
}

ElementPtr LibraryPanel::buildRow(const ShapeSet& set) {
    ElementPtr row = makeElement(dom_, "div", "krv-lib-set");

    ElementPtr previews = makeElement(dom_, "div", "krv-lib-previews");
    previews->setAttribute("aria-hidden", "true");
    // Caps the previews only; the count below them still gives the full number of shapes.
    const size_t shown = std::min(set.items.size(), static_cast<size_t>(PREVIEWS_PER_SET));
    for (size_t i = 0; i < shown; ++i) previews->append(buildPreview(set.items[i]));
    row->append(previews);

    ElementPtr meta = makeElement(dom_, "div", "krv-lib-meta");
    // Built-in sets show their name as plain text and get no Delete button further down; other
    // sets can be renamed and deleted.
    if (set.builtin) {
        ElementPtr name = makeElement(dom_, "div", "krv-lib-name");
        name->setText(set.name);
        meta->append(name);
    } else {
        ElementPtr field = makeElement(dom_, "input", "krv-lib-name-input");
        field->setAttribute("type", "text");
        field->setAttribute("aria-label", "Set name");
        field->setAttribute("spellcheck", "false");
        field->setValue(set.name);
        // The change notification comes after an edit, on Enter or when the focus leaves.
        const std::string id = set.id;
        // A plain pointer, because an owning one held by the field's own listener would keep the
        // field alive. The id is copied for a similar reason of lifetime: the set belongs to the
        // library and may be gone when the event comes.
        Element* raw = field.get();
        field->listen("change", [this, id, raw](DomEvent&) { library_.renameSet(id, raw->value()); });
        meta->append(field);
    }
    ElementPtr count = makeElement(dom_, "div", "krv-lib-count");
    count->setText(shapeCountText(set.items.size()));
    meta->append(count);
    row->append(meta);

    ElementPtr actions = makeElement(dom_, "div", "krv-lib-actions");
    ElementPtr use = textButton(dom_, "krv-lib-btn", "Use");
    use->listen("click", [this, id = set.id, name = set.name](DomEvent&) {
        useSet(id);
        toast(stampingWithText(name));
    });
    actions->append(use);
    if (!set.builtin) {
        ElementPtr remove = textButton(dom_, "krv-lib-btn", "Delete");
        remove->setClass("ghost");
        remove->listen("click", [this, id = set.id](DomEvent& e) {
            // The row goes with the set; the overlay must not take this click for one outside the card.
            e.stopPropagation();
            deleteSet(id);
        });
        actions->append(remove);
    }
    row->append(actions);
    return row;
}

ElementPtr LibraryPanel::buildPreview(const ShapeItem& item) {
    ElementSurfaces::Made made = surfaces_.make(PREVIEW_PIXELS, PREVIEW_PIXELS);
    // Without a surface or a context the element is still returned, just blank, so the row keeps
    // its layout.
    if (DrawContext* ctx = made.surface ? made.surface->context() : nullptr) {
        ctx->save();
        // Moves the origin to the middle of the preview, so item paths are expected to be centred
        // on 0,0. One path unit then covers 23.4 pixels.
        ctx->translate(PREVIEW_PIXELS / 2.0, PREVIEW_PIXELS / 2.0);
        ctx->scale(kPreviewScale, kPreviewScale);
        applyPathToCtx(item.path, *ctx);
        if (item.stroke.value_or(false)) {
            ctx->setStrokeStyle(kPreviewColor);
            // In path units, so the scale applies to it: 0.06 × 23.4 is about 1.4 pixels.
            ctx->setLineWidth(0.06);
            ctx->setLineCap(LineCap::Round);
            ctx->setLineJoin(LineJoin::Round);
            ctx->stroke();
        } else {
            ctx->setFillStyle(kPreviewColor);
            ctx->fill(item.fillRule.value_or(FillRule::NonZero));
        }
        ctx->restore();
    }
    return made.element;
}

void LibraryPanel::deleteSet(const std::string& id) {
    // Remembered with the deleted set so that an undo can make it the stamp set again.
    const bool wasStamps = cfgStr(engine_.getConfig(kStampId), kSetKey, "") == id;
    std::optional<DeletedSet> gone = library_.deleteSet(id);
    // The library deleted nothing, so the rows and the undo offer stay as they are.
    if (!gone) return;
    deleted_.push_back({std::move(*gone), wasStamps});
    refresh();
    showUndo(true);
}

void LibraryPanel::undoDelete() {
    if (deleted_.empty()) return;
    // Deletions are undone newest first: after deleting A and then B, the first undo brings back B
    // and the second A.
    Deleted last = std::move(deleted_.back());
    deleted_.pop_back();
    // The set is selected again only if the library took it back; an entry that could not be
    // restored is dropped all the same.
    if (library_.restoreSet(last.deleted) && last.wasStamps) useSet(last.deleted.set.id);
    refresh();
    // With deletions left, the offer stays and its time starts over.
    showUndo(!deleted_.empty());
}

// Keeps the offer, its timer and deleted_ in step: showing restarts the timer, and hiding forgets
// every deletion still waiting. One timer covers them together, so a second deletion also prolongs
// the chance to undo the first.
void LibraryPanel::showUndo(bool shown) {
    if (undoTimer_) scheduler_.clearTimeout(*undoTimer_);
    undoTimer_.reset();
    undo_->setHidden(!shown);
    if (!shown) {
        deleted_.clear();
        return;
    }
    undoTimer_ = scheduler_.setTimeout(LIBRARY_UNDO_MS, [this] {
        // Reset first, so the nested call does not try to cancel a timer that has already fired.
        undoTimer_.reset();
        showUndo(false);
    });
}

void LibraryPanel::useSet(const std::string& id) {
    engine_.setParam(kStampId, kSetKey, id);
}

void LibraryPanel::capture() {
    const std::vector<Shape> shapes = engine_.getLastCommitShapes();
    if (shapes.empty()) {
        toast(NOTHING_TO_CAPTURE_MESSAGE);
        return;
    }
    if (const std::optional<std::string> id = library_.captureFromShapes(shapes)) {
        useSet(*id);
        const std::string& note = library_.importNote();
        // A note from the library takes the place of the standard message, as the toast holds one
        // text at a time.
        toast(note.empty() ? std::string(CAPTURED_MESSAGE) : note);
    }
}

void LibraryPanel::importFiles(const UserFiles& files) {
    auto run = std::make_shared<Import>();
    // The list is copied into the run, so the caller's may go away while files are still being
    // read.
    run->files = files;
    importNext(run);
}

// Starts at most one read per call and returns; the loop goes round only for files it skips. With
// a.txt, b.svg and c.svgz, the first call passes over a.txt, starts b.svg and leaves next at 2;
// when b.svg is done, the second call takes c.svgz. Sets are thus added in file order, and the
// last one added ends up as the stamp set.
void LibraryPanel::importNext(const std::shared_ptr<Import>& run) {
    while (run->next < run->files.size()) {
        // Advanced before the checks, so that each continue below moves on to another file.
        const UserFilePtr file = run->files[run->next++];
        if (!file) continue;
        const bool packed = isCompressedSvgFile(*file);
        if (!packed && !isSvgFile(*file)) continue;
        // Measured on the file as stored; for a compressed one the unpacked size is limited
        // separately.
        if (file->size() > MAX_SVG_BYTES) {
            toast(file->name() + std::string(TOO_LARGE_SUFFIX));
            continue;
        }
        std::weak_ptr<bool> alive = alive_;
        // The next file is started whether or not this one gave a set, so a rejected drawing does
        // not stop the run.
        auto import = [this, alive, run, file](std::string text) {
            if (alive.expired()) return;
            if (const std::optional<std::string> id = library_.addFromSvg(text, file->name())) {
                useSet(*id);
                const std::string& note = library_.importNote();
                toast(note.empty() ? std::string(IMPORTED_PREFIX) + shownName(file->name()) : note);
            }
            importNext(run);
        };
        // Unpacked to no more than the importer takes of a plain file.
        auto unpack = [this, alive, run, file, import] {
            // A file that cannot be unpacked is reported and passed over, and the run goes on.
            file->readGunzippedAsText(static_cast<std::size_t>(MAX_SVG_BYTES), import, [this, alive, run] {
                if (alive.expired()) return;
                toast(COMPRESSED_SVG_MESSAGE);
                importNext(run);
            });
        };
        if (packed) {
            unpack();
            return;
        }
        file->readAsText(
            [alive, import, unpack](std::string text) {
                if (alive.expired()) return;
                // Compressed under a plain name: read again, unpacked.
                if (looksGzipped(text)) {
                    // The text already read is no use for unpacking, since a text read may have
                    // replaced bytes; the file itself is read again.
                    unpack();
                } else {
                    import(std::move(text));
                }
            },
            [this, alive] {
                // The rest of this import is abandoned; the user learns that this file was not taken.
                if (!alive.expired()) toast(UNREADABLE_SVG_MESSAGE);
            });
        return;
    }
}

void LibraryPanel::offerDrop(const UserFiles& files) {
    const bool hasSvg = std::any_of(files.begin(), files.end(), [](const UserFilePtr& f) {
        return f && (isSvgFile(*f) || isCompressedSvgFile(*f));
    });
    // A drop without any SVG leaves the panel closed. Otherwise the whole list is passed on, and
    // importNext sorts out the files of other kinds.
    if (!hasSvg) return;
    open();
    importFiles(files);
}

std::unique_ptr<LibraryPanel> buildLibraryPanel(const LibraryPanelHost& host, ShapeLibrary& library,
                                                Engine& engine) {
    // Held by pointer because the listeners capture the panel's address, so it must not move.
    return std::make_unique<LibraryPanel>(host, library, engine);
}

}  // namespace korvel
