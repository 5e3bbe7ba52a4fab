/*
 * Runs a modal dialog that lists sketches from the model as tiles and recently deleted ones as
 * rows. Opening asks the model for the list, and the answer rebuilds tiles and rows from nothing,
 * then thumbnails are fetched a few at a time. Commands such as rename, duplicate or delete go to
 * the model and, on success, schedule a fresh list instead of editing the current one for good. A
 * generation counter, raised by each list request and by closing, makes late answers recognisable
 * as stale. An open name field holds back new lists until the edit ends.
 */
#include "ui/sketchbook_panel.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "ui/elements.h"
#include "ui/icons.h"
#include "util/ascii_case.h"
#include "util/date_text.h"

namespace korvel {

namespace {

constexpr std::string_view kRenameIcon =
    R"(<path d="M4 20h4L19.5 8.5a2.1 2.1 0 0 0-3-3L5 17v3z"/><path d="M14.5 7.5l2 2"/>)";
constexpr std::string_view kDuplicateIcon =
    R"(<rect x="8" y="8" width="12" height="12" rx="2"/><path d="M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"/>)";

// Element ids shared between the element that carries them and the aria attribute that points to
// it.
constexpr const char* kTitleId = "krv-sb-title";
constexpr const char* kDeletedListId = "krv-sb-deleted-list";
constexpr std::string_view kUntitled = "Untitled";

// The card's size in the style sheet (.krv-sb-card, .krv-sb-grid): min(94vw, 920px) wide, 18px padding,
// tiles 12px apart.
constexpr double kCardViewportShare = 0.94;
constexpr double kCardMaxPx = 920;
constexpr double kCardPaddingPx = 18;
constexpr double kGridGapPx = 12;

enum TileButton { kRename, kDuplicate, kDelete };
// Indexed in step with a tile's buttons: labelTile pairs verb i with button i, so the order here
// must match the order in which buildTile adds them.
constexpr std::string_view kTileVerbs[] = {"Rename", "Duplicate", "Delete"};

ElementPtr iconButton(Dom& dom, std::string_view icon, std::string_view tip) {
    ElementPtr b = makeElement(dom, "button", "krv-sb-icon-btn");
    b->setAttribute("type", "button");
    b->setAttribute("title", tip);
    b->append(icons::makeIcon(dom, icon));
    return b;
}

// Covers the six ASCII blanks without asking the locale, so the bytes of a multi-byte character
// are left alone.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Blanks inside the text stay: "  a b " becomes "a b". Text made of blanks alone becomes empty,
// which commitRename refuses as a name.
std::string trimmed(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// Times from storage are compared as numbers; one that is not finite sorts as the oldest.
double orderable(double ms) {
    return std::isfinite(ms) ? ms : -INFINITY;
}

// Just for display: the stored name stays empty, and the rename field is filled from the stored
// name, not from this one.
std::string shownName(const std::string& name) {
    return name.empty() ? std::string(kUntitled) : name;
}

// Focus moving in and out of `element` (or its descendants) keeps `flag` up to date.
void trackFocus(Element& element, bool& flag) {
    // A move between two descendants gives focusout and then focusin, so the flag ends up true
    // again. The flag is held by reference and must live as long as the listeners can run.
    element.listen("focusin", [&flag](DomEvent&) { flag = true; });
    element.listen("focusout", [&flag](DomEvent&) { flag = false; });
}

}  // namespace

// Splits the list into kept and recently deleted sketches, newest first in both. Sketches deleted
// before the cut are left out of both lists. Stable sorting keeps the model's order among equal
// times, so tiles do not swap places from one list to the next.
SketchbookListing arrangeSketches(std::vector<SketchSummary> all, double nowMs) {
    SketchbookListing out;
    const double cut = nowMs - SKETCH_KEPT_DELETED_DAYS * DAY_MS;
    for (SketchSummary& s : all) {
        if (!s.deleted) {
            // A deletion time that is NaN fails this comparison too and is dropped, so the sort of
            // the deleted list below gets times it can order. Exactly at the cut still counts as
            // kept.
            out.kept.push_back(std::move(s));
        } else if (*s.deleted >= cut) {
            out.deleted.push_back(std::move(s));
        }
    }
    std::stable_sort(out.kept.begin(), out.kept.end(), [](const SketchSummary& a, const SketchSummary& b) {
        // A NaN would break the strict ordering the sort requires, hence the detour through
        // orderable().
        return orderable(a.modified) > orderable(b.modified);
    });
    std::stable_sort(out.deleted.begin(), out.deleted.end(),
                     [](const SketchSummary& a, const SketchSummary& b) { return *a.deleted > *b.deleted; });
    return out;
}

// Each tile but the last brings a gap with it, so one gap is added to the inner width before
// dividing by tile plus gap. A 1000 px window gives min(940, 920) - 36 = 884 px inside; were the
// tile minimum 200 px, 896 / 212 = 4.2 would give 4 columns. A very narrow window still gets one.
int sketchColumns(double windowWidth) {
    // An unknown width, such as the 0 that show() passes when the host gives no width function,
    // falls back to two columns.
    if (!std::isfinite(windowWidth) || windowWidth <= 0) return 2;
    const double inner = std::min(windowWidth * kCardViewportShare, kCardMaxPx) - 2 * kCardPaddingPx;
    const double fit = std::floor((inner + kGridGapPx) / (SKETCH_TILE_MIN_PX + kGridGapPx));
    return std::max(1, static_cast<int>(fit));
}

// Decides by the prefix alone and ignores its case: "DATA:IMAGE/png" passes, an http address does
// not. A refused address leaves the tile with its placeholder.
bool isShowableThumbnail(std::string_view url) {
    return startsWithIgnoringCase(url, "blob:") || startsWithIgnoringCase(url, "data:image/");
}

// Builds the fixed frame once; show() later fills the grid and the deleted list inside it.
// Listeners read members such as newButton_ when they run, so they may be attached before those
// members are set.
SketchbookPanel::SketchbookPanel(const SketchbookPanelHost& host, SketchbookModel& model)
    : dom_(host.dom), scheduler_(host.scheduler), windowWidth_(host.windowWidth), model_(model) {
    overlay_ = makeElement(dom_, "div", "krv-sb");
    overlay_->setHidden(true);

    // Tab stays inside the dialog: a focus stop on either side of the card sends it round to the other end.
    ElementPtr trapStart = makeElement(dom_, "div", "krv-sb-trap");
    trapStart->setAttribute("tabindex", "0");
    trapStart->listen("focusin", [this](DomEvent&) {
        if (Element* last = lastFocusable()) last->focus();
    });
    overlay_->append(trapStart);

    card_ = makeElement(dom_, "div", "krv-sb-card");
    card_->setAttribute("role", "dialog");
    card_->setAttribute("aria-modal", "true");
    card_->setAttribute("aria-labelledby", kTitleId);
    // Focusable from code but not by Tab, so open() can put the focus in the dialog before there
    // is a tile to receive it.
    card_->setAttribute("tabindex", "-1");
    overlay_->append(card_);

    ElementPtr trapEnd = makeElement(dom_, "div", "krv-sb-trap");
    trapEnd->setAttribute("tabindex", "0");
    trapEnd->listen("focusin", [this](DomEvent&) { newButton_->focus(); });
    overlay_->append(trapEnd);

    ElementPtr header = makeElement(dom_, "div", "krv-sb-header");
    ElementPtr title = makeElement(dom_, "h2", "krv-sb-title");
    title->setAttribute("id", kTitleId);
    title->setText(SKETCHBOOK_TITLE);
    newButton_ = textButton(dom_, "krv-sb-btn", NEW_SKETCH_LABEL);
    newButton_->setClass("krv-sb-new");
    // Closing comes first, so the focus has gone back to where it was before the model starts on
    // the new sketch.
    newButton_->listen("click", [this](DomEvent&) {
        close();
        model_.create();
    });
    closeButton_ = textButton(dom_, "krv-sb-close", "\u00d7");
    closeButton_->setAttribute("aria-label", "Close");
    closeButton_->listen("click", [this](DomEvent&) { close(); });
    header->append(title);
    header->append(newButton_);
    header->append(closeButton_);
    card_->append(header);

    ElementPtr body = makeElement(dom_, "div", "krv-sb-body");
    status_ = makeElement(dom_, "div", "krv-sb-status");
    statusText_ = makeElement(dom_, "span", "krv-sb-status-text");
    retry_ = textButton(dom_, "krv-sb-btn", TRY_AGAIN_LABEL);
    retry_->setHidden(true);
    retry_->listen("click", [this](DomEvent&) {
        showStatus(LOADING_SKETCHES_MESSAGE, false);
        requestList();
    });
    status_->append(statusText_);
    status_->append(retry_);
    body->append(status_);

    grid_ = makeElement(dom_, "div", "krv-sb-grid");
    grid_->setAttribute("role", "list");
    grid_->setAttribute("aria-label", "Sketches");
    trackFocus(*grid_, focusInGrid_);
    body->append(grid_);

    deleted_ = makeElement(dom_, "div", "krv-sb-deleted");
    deleted_->setHidden(true);
    deletedToggle_ = textButton(dom_, "krv-sb-deleted-toggle", RECENTLY_DELETED_TITLE);
    deletedToggle_->setAttribute("aria-controls", kDeletedListId);
    deletedToggle_->listen("click", [this](DomEvent&) { setExpanded(!deletedExpanded_); });
    deletedList_ = makeElement(dom_, "div", "krv-sb-deleted-list");
    deletedList_->setAttribute("id", kDeletedListId);
    deletedList_->setAttribute("role", "list");
    deletedList_->setAttribute("aria-label", RECENTLY_DELETED_TITLE);
    trackFocus(*deletedList_, focusInDeleted_);
    deleted_->append(deletedToggle_);
    deleted_->append(deletedList_);
    body->append(deleted_);
    card_->append(body);
    setExpanded(false);

    toast_ = makeElement(dom_, "div", "krv-sb-toast");
    toast_->setAttribute("role", "status");
    toast_->setHidden(true);
    toastText_ = makeElement(dom_, "span", "krv-sb-toast-text");
    toastButton_ = textButton(dom_, "krv-sb-toast-btn", UNDO_LABEL);
    toastButton_->setHidden(true);
    toastButton_->listen("click", [this](DomEvent&) {
        if (!toastAction_) return;
        // Taken out before hideToast(), which resets toastAction_ and would destroy the function.
        // Running it last also lets it show a new message without that being hidden again.
        std::function<void()> run = std::move(toastAction_->run);
        hideToast();
        if (run) run();
    });
    trackFocus(*toast_, focusInToast_);
    toast_->append(toastText_);
    toast_->append(toastButton_);
    card_->append(toast_);

    // Once the user moves the focus into the card's content, the list's arrival leaves it where it is.
    for (Element* part : {header.get(), body.get(), toast_.get()}) {
        part->listen("focusin", [this](DomEvent&) { focusOnArrival_ = false; });
    }

    // A click on the dark overlay (outside the card) closes; one on the card does not.
    overlay_->listen("click", [this](DomEvent& e) {
        if (!e.targetWithin(*card_)) close();
    });
    // A name field stops its own keys, so an Escape that reaches the document while a name is edited came
    // from elsewhere in the card; it still only cancels the edit.
    escape_ = dom_.listenDocument("keydown", [this](DomEvent& e) {
        if (!open_ || e.key() != "Escape") return;
        e.preventDefault();
        if (rename_) {
            endRename(true);
        } else {
            close();
        }
    });
    // The handler already on the model is kept and called first, so whoever set it still hears of
    // changes; the destructor puts it back.
    chainedChange_ = std::move(model_.onChange);
    model_.onChange = [this] {
        if (chainedChange_) chainedChange_();
        if (open_) refreshSoon();
    };
}

// The two timers cleared here call back with a bare pointer to the panel, so they must not outlive
// it. Other pending callbacks hold a weak pointer to alive_ and find it expired once the members
// are gone.
SketchbookPanel::~SketchbookPanel() {
    *alive_ = false;
    if (toastTimer_) scheduler_.clearTimeout(*toastTimer_);
    if (refreshTimer_) scheduler_.clearTimeout(*refreshTimer_);
    model_.onChange = std::move(chainedChange_);
}

// Opening an open panel just asks for a new list. Otherwise the traces of the last visit are wiped
// first: message, unfolded deleted list and tab stop, so that the tab stop starts on the open
// sketch.
void SketchbookPanel::open() {
    if (open_) {
        refresh();
        return;
    }
    open_ = true;
    // Must be read before the card takes the focus, or close() would have nothing outside the
    // dialog to return to.
    returnFocus_ = dom_.focusedElement();
    overlay_->setHidden(false);
    hideToast();
    setExpanded(false);
    current_.reset();
    showStatus(LOADING_SKETCHES_MESSAGE, false);
    card_->focus();
    // Set after the card has the focus; show() then moves the focus on to a tile, unless the user
    // has gone into the content in the meantime.
    focusOnArrival_ = true;
    requestList();
}

void SketchbookPanel::close() {
    if (!open_) return;
    // Cleared before anything else: ending the edit below may release a held refresh, and
    // requestList() drops it because the panel already counts as closed.
    open_ = false;
    if (rename_) endRename(false);
    // Turns list answers, tile batches and thumbnail answers still on their way into stale ones.
    ++generation_;
    if (refreshTimer_) scheduler_.clearTimeout(*refreshTimer_);
    refreshTimer_.reset();
    refreshHeld_ = false;
    thumbQueue_.clear();
    thumbNext_ = 0;
    thumbsInFlight_ = 0;
    // Emptied so that images are held in memory just while the panel is open; an answer that
    // arrives while it is closed is not cached either.
    thumbCache_.clear();
    hideToast();
    overlay_->setHidden(true);
    // The tiles and their images go with the panel; the next opening reads the list anew.
    tiles_.clear();
    tileIndex_.clear();
    grid_->clearChildren();
    deletedList_->clearChildren();
    deletedButtons_.clear();
    focusInGrid_ = focusInDeleted_ = focusInToast_ = false;
    focusOnArrival_ = false;
    // Last, once the overlay is hidden and the focus flags are reset. Moving the pointer out also
    // leaves returnFocus_ empty for the next opening.
    if (ElementPtr back = std::move(returnFocus_)) back->focus();
}

void SketchbookPanel::refresh() {
    if (open_) requestList();
}

void SketchbookPanel::refreshSoon() {
    // A command's answer and the model's change notice usually come together: one list serves both.
    if (!open_ || refreshTimer_) return;
    // A zero timeout runs after the current task, so further calls in that task find the timer set
    // and return. It is reset before the request, so a later change can schedule another list.
    refreshTimer_ = scheduler_.setTimeout(0, [this] {
        refreshTimer_.reset();
        requestList();
    });
}

// Starts a new generation; a list still awaited from an earlier one is then ignored when it comes.
// With two requests under way, numbered 4 and 5, the answer to 4 no longer matches generation_ and
// only 5 reaches show().
void SketchbookPanel::requestList() {
    if (!open_) return;
    if (rename_) {
        // Rebuilding now would take the field away under the user's typing.
        refreshHeld_ = true;
        return;
    }
    const unsigned gen = ++generation_;
    thumbQueue_.clear();
    thumbNext_ = 0;
    // Answers to requests of the older generation return before they decrement, so the count can
    // start again from zero.
    thumbsInFlight_ = 0;
    std::weak_ptr<bool> alive = alive_;
    model_.list([this, alive, gen](std::optional<std::vector<SketchSummary>> sketches) {
        // The order matters: alive is tested first because the other two read members of a panel
        // that may be gone.
        if (alive.expired() || gen != generation_ || !open_) return;
        show(std::move(sketches));
    });
}

// An empty message hides the whole line. The failed flag also tells lastFocusable() whether the
// retry button can be reached.
void SketchbookPanel::showStatus(std::string_view message, bool failed) {
    statusText_->setText(message);
    listFailed_ = failed;
    status_->setClass("failed", failed);
    status_->setHidden(message.empty());
    retry_->setHidden(!failed);
}

// A time that is not finite gives an empty text, which labelTile() then leaves out together with
// its comma.
std::string SketchbookPanel::when(double ms) {
    if (!std::isfinite(ms)) return "";
    const LocalTime t = scheduler_.localTime(ms);
    return dateTimeText(t.year, t.month, t.day, t.hour, t.minute);
}

// Rebuilds the whole content from one answer, then gives tab stop and focus back to the matching
// places. No value means that the list could not be read, while an empty list means that there are
// no sketches.
void SketchbookPanel::show(std::optional<std::vector<SketchSummary>> sketches) {
    // Read before anything is removed: taking the focused element out of the page can fire
    // focusout, which would clear these flags.
    const bool refocusGrid = focusOnArrival_ || focusInGrid_;
    const bool refocusDeleted = focusInDeleted_;
    const std::size_t deletedRow = deletedFocus_;
    tiles_.clear();
    tileIndex_.clear();
    // The new list shows which deletions went through, so ids are free to be deleted again, for
    // instance after an undo.
    removing_.clear();
    grid_->clearChildren();
    if (!sketches) {
        // Not an empty sketchbook: the user learns the list is unknown and can ask again.
        buildDeleted({});
        showStatus(LIST_FAILED_MESSAGE, true);
        if (refocusGrid || refocusDeleted) retry_->focus();
        return;
    }
    SketchbookListing listing = arrangeSketches(std::move(*sketches), scheduler_.now());
    // The style sheet's grid and the arrow keys both work from this one number; Up and Down land
    // on the tile above or below just as long as the two agree.
    columns_ = sketchColumns(windowWidth_ ? windowWidth_() : 0);
    grid_->setStyle("--krv-sb-columns", std::to_string(columns_));
    const std::string openId = model_.openId();
    // Room for the later batches too, so adding them does not move the tiles already built.
    tiles_.reserve(listing.kept.size());
    // A long sketchbook shows its first screens at once and the rest a batch a task later.
    const std::size_t first = std::min(listing.kept.size(), TILES_AT_ONCE);
    for (std::size_t i = 0; i < first; ++i)
        grid_->append(buildTile(listing.kept[i], listing.kept[i].id == openId));
    laterTiles_.assign(listing.kept.begin() + static_cast<std::ptrdiff_t>(first), listing.kept.end());
    showStatus(tiles_.empty() ? NO_SKETCHES_MESSAGE : "", false);
    buildDeleted(listing.deleted);

    // The tab stop stays on the sketch that had it; a new list starts on the open sketch.
    if (!current_ || !tileIndex_.contains(*current_)) {
        current_.reset();
        if (tileIndex_.contains(openId)) {
            current_ = openId;
        } else if (!tiles_.empty()) {
            current_ = tiles_.front().sketch.id;
        }
    }
    if (current_) setTabStop(tiles_[tileIndex_.at(*current_)], true);

    // When the last deleted row went away while it had the focus, the focus goes to the grid, or
    // to the new-sketch button if there is no tile either.
    const bool wantFocus = refocusGrid || (refocusDeleted && deletedButtons_.empty());
    focusOnArrival_ = false;
    if (refocusDeleted && !deletedButtons_.empty()) {
        // Two buttons a row: the same row's first, or the last row's when the list got shorter.
        const std::size_t rows = deletedButtons_.size() / 2;
        // With the focus on row 4 and three rows left, min(4, 2) = 2 picks button 4, the Restore
        // button of the last row. Rows cannot be zero here, so rows - 1 does not wrap.
        deletedButtons_[2 * std::min(deletedRow, rows - 1)]->focus();
    } else if (wantFocus && current_) {
        tiles_[tileIndex_.at(*current_)].el->focus();
    } else if (wantFocus) {
        newButton_->focus();
    }

    queueThumbnails(0);
    if (!laterTiles_.empty()) buildLaterTiles(generation_);
}

// Takes the tiles from the given index on, so a later batch does not queue the earlier ones twice.
// A cached image counts only if it was made for the same modification time; a sketch changed since
// then is asked for again.
void SketchbookPanel::queueThumbnails(std::size_t fromTile) {
    for (std::size_t i = fromTile; i < tiles_.size(); ++i) {
        Tile& t = tiles_[i];
        auto hit = thumbCache_.find(t.sketch.id);
        if (hit != thumbCache_.end() && hit->second.first == t.sketch.modified) {
            showThumbnail(t, hit->second.second);
        } else {
            thumbQueue_.push_back(t.sketch.id);
        }
    }
    pumpThumbnails();
}

// Appends one batch and schedules the next with the same generation, so a new list or a close ends
// the chain by itself. The timer's id is not kept, which is why the callback checks alive as well.
void SketchbookPanel::buildLaterTiles(unsigned gen) {
    std::weak_ptr<bool> alive = alive_;
    scheduler_.setTimeout(0, [this, alive, gen] {
        if (alive.expired() || gen != generation_ || !open_) return;
        const std::string openId = model_.openId();
        // Noted before the batch is added: it is the index of the first new tile, where the
        // thumbnail queue has to go on.
        const std::size_t from = tiles_.size();
        const std::size_t count = std::min(laterTiles_.size(), TILES_AT_ONCE);
        for (std::size_t i = 0; i < count; ++i)
            grid_->append(buildTile(laterTiles_[i], laterTiles_[i].id == openId));
        laterTiles_.erase(laterTiles_.begin(), laterTiles_.begin() + static_cast<std::ptrdiff_t>(count));
        queueThumbnails(from);
        if (!laterTiles_.empty()) buildLaterTiles(gen);
    });
}

// Creates the elements, appends the tile to tiles_ and returns its root for the caller to put in
// the grid. Listeners hold the sketch's id, not a Tile pointer or index, since those change when
// the list is rebuilt.
ElementPtr SketchbookPanel::buildTile(const SketchSummary& sketch, bool isOpen) {
    Tile t;
    t.sketch = sketch;
    t.when = when(sketch.modified);
    t.el = makeElement(dom_, "div", "krv-sb-sketch");
    t.el->setAttribute("role", "listitem");
    t.el->setAttribute("tabindex", "-1");
    t.el->setAttribute("aria-keyshortcuts", "Enter Space F2 Delete");
    if (isOpen) {
        t.el->setClass("open");
        t.el->setAttribute("aria-current", "true");
    }

    t.thumb = makeElement(dom_, "div", "krv-sb-thumb");
    t.thumb->setAttribute("aria-hidden", "true");
    if (isOpen) {
        ElementPtr badge = makeElement(dom_, "span", "krv-sb-badge");
        badge->setText(OPEN_BADGE_TEXT);
        t.thumb->append(badge);
    }
    t.el->append(t.thumb);

    ElementPtr info = makeElement(dom_, "div", "krv-sb-info");
    t.nameBox = makeElement(dom_, "div", "krv-sb-name-box");
    t.name = makeElement(dom_, "div", "krv-sb-name");
    t.name->setText(shownName(sketch.name));
    t.nameBox->append(t.name);
    info->append(t.nameBox);
    ElementPtr date = makeElement(dom_, "div", "krv-sb-date");
    date->setText(t.when);
    info->append(date);
    t.el->append(info);

    t.actions = makeElement(dom_, "div", "krv-sb-actions");
    const std::string id = sketch.id;
    t.buttons.push_back(iconButton(dom_, kRenameIcon, "Rename (F2)"));
    t.buttons.back()->listen("click", [this, id](DomEvent&) { startRename(id); });
    t.buttons.push_back(iconButton(dom_, kDuplicateIcon, "Duplicate"));
    t.buttons.back()->listen("click", [this, id](DomEvent&) { duplicate(id); });
    t.buttons.push_back(iconButton(dom_, icons::clear, "Delete"));
    t.buttons.back()->setClass("danger");
    t.buttons.back()->listen("click", [this, id](DomEvent&) { remove(id); });
    for (const ElementPtr& b : t.buttons) {
        // Tiles start outside the tab order together with their buttons; setTabStop() lets one
        // tile in at a time, so Tab does not have to pass through the whole grid.
        b->setAttribute("tabindex", "-1");
        t.actions->append(b);
    }
    t.el->append(t.actions);
    labelTile(t);

    Element* actions = t.actions.get();
    t.el->listen("click", [this, id, actions](DomEvent& e) {
        // Clicks on the buttons bubble up to the tile and must not open the sketch as well; nor
        // must a click on a tile whose name is being edited.
        if (e.targetWithin(*actions) || (rename_ && rename_->id == id)) return;
        openSketch(id);
    });
    t.el->listen("keydown", [this, id](DomEvent& e) { onTileKey(id, e); });
    t.el->listen("focusin", [this, id](DomEvent&) { setCurrent(id); });

    ElementPtr el = t.el;
    // The index is the size before the push, so it names the element added on the next line.
    tileIndex_[id] = tiles_.size();
    tiles_.push_back(std::move(t));
    return el;
}

// Puts name and date into the spoken labels, so that the same button on two tiles can be told
// apart: the tile "Cat" gets "Rename Cat, " plus its date. Must run again after a name change, as
// commitRename() does.
void SketchbookPanel::labelTile(Tile& t) {
    const std::string who = shownName(t.sketch.name) + (t.when.empty() ? "" : ", " + t.when);
    t.el->setAttribute("aria-label", who);
    for (std::size_t i = 0; i < t.buttons.size(); ++i) {
        t.buttons[i]->setAttribute("aria-label", std::string(kTileVerbs[i]) + " " + who);
    }
}

// Hidden when there is nothing to show, with deletedButtons_ left empty; lastFocusable() relies on
// that to skip the section.
void SketchbookPanel::buildDeleted(const std::vector<SketchSummary>& deleted) {
    deletedList_->clearChildren();
    deletedButtons_.clear();
    deleted_->setHidden(deleted.empty());
    deletedToggle_->setText(std::string(RECENTLY_DELETED_TITLE) + " (" + std::to_string(deleted.size()) +
                            ")");
    if (deleted.empty()) return;
    ElementPtr note = makeElement(dom_, "div", "krv-sb-deleted-note");
    note->setText("Deleted sketches are kept for " + std::to_string(SKETCH_KEPT_DELETED_DAYS) + " days.");
    deletedList_->append(note);
    for (std::size_t i = 0; i < deleted.size(); ++i) deletedList_->append(buildDeletedRow(deleted[i], i));
}

ElementPtr SketchbookPanel::buildDeletedRow(const SketchSummary& sketch, std::size_t index) {
    ElementPtr row = makeElement(dom_, "div", "krv-sb-row");
    row->setAttribute("role", "listitem");
    ElementPtr info = makeElement(dom_, "div", "krv-sb-info");
    ElementPtr name = makeElement(dom_, "div", "krv-sb-name");
    name->setText(shownName(sketch.name));
    info->append(name);
    std::string day;
    // An infinite deletion time gets past the filter in arrangeSketches() but has no calendar
    // date, so the row then shows none.
    if (std::isfinite(*sketch.deleted)) {
        const LocalTime t = scheduler_.localTime(*sketch.deleted);
        day = "Deleted " + dateText(t.year, t.month, t.day);
    }
    ElementPtr date = makeElement(dom_, "div", "krv-sb-date");
    date->setText(day);
    info->append(date);
    row->append(info);

    const std::string who = shownName(sketch.name) + (day.empty() ? "" : ", " + day);
    ElementPtr actions = makeElement(dom_, "div", "krv-sb-row-actions");
    ElementPtr restoreButton = textButton(dom_, "krv-sb-btn", "Restore");
    restoreButton->setAttribute("aria-label", "Restore " + who);
    restoreButton->listen("click", [this, id = sketch.id](DomEvent&) { restore(id); });
    ElementPtr purgeButton = textButton(dom_, "krv-sb-btn", "Delete now");
    purgeButton->setClass("ghost");
    purgeButton->setAttribute("aria-label", "Delete now " + who);
    purgeButton->listen("click", [this, id = sketch.id](DomEvent&) { purge(id); });
    actions->append(restoreButton);
    actions->append(purgeButton);
    row->append(actions);
    row->listen("focusin", [this, index](DomEvent&) { deletedFocus_ = index; });
    // Restore first, then delete: show() counts on two buttons a row, with row r starting at 2 *
    // r.
    deletedButtons_.push_back(std::move(restoreButton));
    deletedButtons_.push_back(std::move(purgeButton));
    return row;
}

void SketchbookPanel::setExpanded(bool expanded) {
    deletedExpanded_ = expanded;
    deletedList_->setHidden(!expanded);
    deletedToggle_->setAttribute("aria-expanded", expanded ? "true" : "false");
    deleted_->setClass("expanded", expanded);
}

// Null for an id without a tile. The pointer is good until tiles_ next changes, so look it up
// again after anything that may rebuild the list.
SketchbookPanel::Tile* SketchbookPanel::tile(const std::string& id) {
    auto it = tileIndex_.find(id);
    return it == tileIndex_.end() ? nullptr : &tiles_[it->second];
}

void SketchbookPanel::setTabStop(Tile& t, bool on) {
    const char* index = on ? "0" : "-1";
    t.el->setAttribute("tabindex", index);
    for (const ElementPtr& b : t.buttons) b->setAttribute("tabindex", index);
}

// Called on each focusin within a tile, so a move between one tile's own buttons returns at once.
// The old stop is taken away before the new one is set, which keeps a single tile in the tab
// order.
void SketchbookPanel::setCurrent(const std::string& id) {
    if (current_ == id) return;
    if (current_) {
        if (Tile* old = tile(*current_)) setTabStop(*old, false);
    }
    current_ = id;
    if (Tile* now = tile(id)) setTabStop(*now, true);
}

// Serves the tile and its buttons, whose keys bubble up to it. Finding the id means there is at
// least one tile, so n - 1 does not wrap. At an edge the target is the tile itself, and the key is
// still kept from scrolling the page.
void SketchbookPanel::onTileKey(const std::string& id, DomEvent& e) {
    auto found = tileIndex_.find(id);
    if (found == tileIndex_.end() || (rename_ && rename_->id == id)) return;
    const std::size_t i = found->second;
    const std::size_t n = tiles_.size();
    const auto cols = static_cast<std::size_t>(columns_);
    const std::string key = e.key();

    std::optional<std::size_t> to;
    if (key == "ArrowLeft") {
        to = i > 0 ? i - 1 : i;
    } else if (key == "ArrowRight") {
        to = i + 1 < n ? i + 1 : i;
    } else if (key == "ArrowUp") {
        to = i >= cols ? i - cols : i;
    } else if (key == "ArrowDown") {
        // Into a shorter last row: its last tile.
        to = i + cols < n ? i + cols : (i / cols < (n - 1) / cols ? n - 1 : i);
    } else if (key == "Home") {
        to = 0;
    } else if (key == "End") {
        to = n - 1;
    }
    if (to) {
        e.preventDefault();
        tiles_[*to].el->focus();
        return;
    }
    const bool onButton = e.targetWithin(*tiles_[i].actions);
    // On a button, Enter and Space are left to the browser, which turns them into a click on that
    // button.
    if ((key == "Enter" || key == " ") && !onButton) {
        e.preventDefault();
        openSketch(id);
    } else if (key == "F2") {
        e.preventDefault();
        startRename(id);
    } else if (key == "Delete" || key == "Backspace") {
        e.preventDefault();
        remove(id);
    }
}

void SketchbookPanel::openSketch(const std::string& id) {
    // Choosing the sketch that is open already just closes the panel.
    const bool shown = id == model_.openId();
    close();
    if (!shown) model_.open(id);
}

// One edit at a time: asking again for the same tile returns to its field, and asking for another
// drops the first edit without saving.
void SketchbookPanel::startRename(const std::string& id) {
    if (rename_) {
        if (rename_->id == id) {
            rename_->field->focus();
            return;
        }
        endRename(false);
    }
    // Looked up after endRename(), which may release a held refresh and so replace the tiles.
    Tile* t = tile(id);
    if (!t) return;
    ElementPtr field = makeElement(dom_, "input", "krv-sb-name-input");
    field->setAttribute("type", "text");
    field->setAttribute("aria-label", "Sketch name");
    field->setAttribute("spellcheck", "false");
    field->setAttribute("autocomplete", "off");
    field->setAttribute("maxlength", std::to_string(SKETCH_NAME_MAX));
    field->setValue(t->sketch.name);
    Element* raw = field.get();
    field->listen("keydown", [this](DomEvent& e) {
        // The field's keys are the field's: neither the tile's commands nor the page's shortcuts see them.
        e.stopPropagation();
        const std::string key = e.key();
        if (key == "Enter") {
            e.preventDefault();
            commitRename(true);
        } else if (key == "Escape") {
            e.preventDefault();
            endRename(true);
        }
    });
    // Otherwise a click that places the cursor would reach the tile's own click listener.
    field->listen("click", [](DomEvent& e) { e.stopPropagation(); });
    field->listen("focusout", [this, raw](DomEvent&) {
        // The comparison makes sure that a field already replaced or removed cannot commit the
        // edit of another one.
        if (rename_ && rename_->field.get() == raw) commitRename(false);
    });
    t->nameBox->clearChildren();
    t->nameBox->append(field);
    t->el->setClass("renaming");
    // Set before the focus moves, since onTileKey() and the focusout listener both judge by
    // rename_.
    rename_ = Rename{id, field};
    field->focus();
}

// Enter passes true, loss of focus false. That decides what happens to an empty name and whether
// the focus returns to the tile: after a focus loss the user is already somewhere else.
void SketchbookPanel::commitRename(bool fromKey) {
    if (!rename_) return;
    const std::string id = rename_->id;
    const std::string name = trimmed(rename_->field->value());
    if (name.empty()) {
        toast(EMPTY_NAME_MESSAGE);
        // From Enter the field stays for another try; when the focus left, the old name stays.
        if (!fromKey) endRename(false);
        return;
    }
    Tile* t = tile(id);
    // An unchanged name sends nothing to the model and simply closes the field.
    const bool changed = t && name != t->sketch.name;
    if (changed) {
        // Shown at once; the list that follows the model's answer has the last word.
        t->sketch.name = name;
        t->name->setText(name);
        labelTile(*t);
        model_.rename(id, name, guarded([this](bool ok) {
                          if (!ok) toast(RENAME_FAILED_MESSAGE);
                          refreshSoon();
                      }));
    }
    // After the rename has been sent, so a refresh held during the edit is requested behind it.
    endRename(fromKey);
}

void SketchbookPanel::endRename(bool refocus) {
    if (!rename_) return;
    const Rename r = std::move(*rename_);
    // Reset before the field is taken out: its removal can fire focusout, and commitRename() must
    // then find no edit under way.
    rename_.reset();
    if (Tile* t = tile(r.id)) {
        t->nameBox->clearChildren();
        t->nameBox->append(t->name);
        t->el->setClass("renaming", false);
        if (refocus) t->el->focus();
    }
    // Comes after the tile has its focus back, so that show() sees the grid as focused and
    // restores the focus in the new list.
    if (refreshHeld_) {
        refreshHeld_ = false;
        requestList();
    }
}

// Wraps a command's answer so that it does nothing once the panel is destroyed. The generation is
// deliberately not checked: whether a command worked still matters after a newer list has come.
std::function<void(bool)> SketchbookPanel::guarded(std::function<void(bool)> fn) {
    std::weak_ptr<bool> alive = alive_;
    return [alive, fn = std::move(fn)](bool ok) {
        if (!alive.expired()) fn(ok);
    };
}

void SketchbookPanel::duplicate(const std::string& id) {
    model_.duplicate(id, guarded([this](bool ok) {
                         if (!ok) {
                             toast(DUPLICATE_FAILED_MESSAGE);
                             return;
                         }
                         toast(SKETCH_DUPLICATED_MESSAGE);
                         refreshSoon();
                     }));
}

// Of tiles A, B and C, deleting B notes C, and deleting C notes B; a lone tile has no neighbour.
// The tile stays in the grid until the next list, so a failed deletion has nothing to put back.
void SketchbookPanel::remove(const std::string& id) {
    // The tab stop, and the focus if it is in the grid, move on to the next sketch (or the one before).
    std::optional<std::string> neighbour;
    if (auto it = tileIndex_.find(id); it != tileIndex_.end()) {
        const std::size_t i = it->second;
        if (i + 1 < tiles_.size()) {
            neighbour = tiles_[i + 1].sketch.id;
        } else if (i > 0) {
            neighbour = tiles_[i - 1].sketch.id;
        }
    }
    // A held Delete key repeats before the new list comes: the sketch goes once.
    if (!removing_.insert(id).second) return;
    if (rename_ && rename_->id == id) endRename(false);
    model_.remove(id, guarded([this, id, neighbour](bool ok) {
                      if (!ok) {
                          // Lets the user try the same sketch again after a failure.
                          removing_.erase(id);
                          toast(DELETE_FAILED_MESSAGE);
                          return;
                      }
                      // Left alone if the user has moved to another tile while the answer was
                      // awaited.
                      if (current_ == id) current_ = neighbour;
                      showToast(SKETCH_DELETED_MESSAGE,
                                Toast{std::string(UNDO_LABEL), [this, id] { restore(id); }},
                                SKETCHBOOK_UNDO_MS);
                      refreshSoon();
                  }));
}

void SketchbookPanel::restore(const std::string& id) {
    model_.restore(id, guarded([this, id](bool ok) {
                       if (!ok) {
                           toast(RESTORE_FAILED_MESSAGE);
                           return;
                       }
                       // Set directly, since the sketch has no tile yet; the next show() looks for
                       // this id when it places the tab stop.
                       current_ = id;
                       refreshSoon();
                   }));
}

void SketchbookPanel::purge(const std::string& id) {
    model_.purge(id, guarded([this](bool ok) {
                     if (!ok) {
                         toast(PURGE_FAILED_MESSAGE);
                         return;
                     }
                     toast(SKETCH_PURGED_MESSAGE);
                     refreshSoon();
                 }));
}

// Keeps up to THUMBNAILS_AT_ONCE requests running and is called again by each current answer to
// fill the free place. thumbNext_ walks along the queue, so nothing has to be erased from its
// front.
void SketchbookPanel::pumpThumbnails() {
    // Answers may come at once, inside thumbnail(): the loop below keeps asking, not a nested call.
    if (pumping_) return;
    pumping_ = true;
    while (open_ && thumbsInFlight_ < THUMBNAILS_AT_ONCE && thumbNext_ < thumbQueue_.size()) {
        const std::string id = thumbQueue_[thumbNext_++];
        const Tile* t = tile(id);
        if (!t) continue;
        const double modified = t->sketch.modified;
        const unsigned gen = generation_;
        ++thumbsInFlight_;
        std::weak_ptr<bool> alive = alive_;
        model_.thumbnail(id, [this, alive, gen, id, modified](std::optional<std::string> url) {
            if (alive.expired()) return;
            const bool showable = url && isShowableThumbnail(*url);
            // Kept even when a newer list came meanwhile: it belongs to this version of the sketch.
            if (showable && open_) thumbCache_[id] = {modified, *url};
            // A newer list has set the count back to zero, so an older answer must not lower it.
            if (gen != generation_) return;
            --thumbsInFlight_;
            Tile* shown = tile(id);
            // Looked up anew and compared by time, because the tile may have been rebuilt for a
            // changed sketch since the request.
            if (showable && shown && shown->sketch.modified == modified) showThumbnail(*shown, *url);
            pumpThumbnails();
        });
    }
    pumping_ = false;
}

void SketchbookPanel::showThumbnail(Tile& t, const std::string& url) {
    ElementPtr img = makeElement(dom_, "img", "krv-sb-img");
    img->setAttribute("alt", "");
    img->setAttribute("draggable", "false");
    img->setAttribute("decoding", "async");
    // Before the address, so the browser defers the images far below the view.
    img->setAttribute("loading", "lazy");
    img->setAttribute("src", url);
    // The listener belongs to the image itself, so it takes a plain pointer; an owning one could
    // keep the image alive through its own listener.
    Element* raw = img.get();
    // An address that does not load leaves the placeholder.
    img->listen("error", [raw](DomEvent&) { raw->setHidden(true); });
    t.thumb->append(img);
}

void SketchbookPanel::toast(std::string_view message) {
    showToast(message, std::nullopt, SKETCHBOOK_TOAST_MS);
}

// There is one message line: a new message replaces the old one together with its action, so a
// plain toast() also takes away a pending Undo. The running timer is cleared, or it would cut the
// new message short.
void SketchbookPanel::showToast(std::string_view message, std::optional<Toast> action, double ms) {
    toastText_->setText(message);
    toastButton_->setHidden(!action);
    if (action) toastButton_->setText(action->label);
    toastAction_ = std::move(action);
    toast_->setHidden(false);
    if (toastTimer_) scheduler_.clearTimeout(*toastTimer_);
    toastTimer_ = scheduler_.setTimeout(ms, [this] { expireToast(); });
}

void SketchbookPanel::expireToast() {
    // The timer has just fired, so its id is dropped before a new one is stored or hideToast()
    // looks at it.
    toastTimer_.reset();
    // A line the keyboard is on stays until the focus has left it and the time has passed once more.
    if (focusInToast_) {
        toastTimer_ = scheduler_.setTimeout(SKETCHBOOK_TOAST_MS, [this] { expireToast(); });
        return;
    }
    hideToast();
}

void SketchbookPanel::hideToast() {
    if (toastTimer_) scheduler_.clearTimeout(*toastTimer_);
    toastTimer_.reset();
    toastAction_.reset();
    toastButton_->setHidden(true);
    toast_->setHidden(true);
}

// Goes through the card from its end to its start: message button, deleted section, the tile in
// the tab order, retry, close. A new control must be added at its place in this order, or
// Shift+Tab from the first button will not reach the true end.
Element* SketchbookPanel::lastFocusable() {
    if (toastAction_) return toastButton_.get();
    if (!deletedButtons_.empty())
        return deletedExpanded_ ? deletedButtons_.back().get() : deletedToggle_.get();
    if (current_) {
        if (Tile* t = tile(*current_)) return t->buttons.back().get();
    }
    if (listFailed_) return retry_.get();
    return closeButton_.get();
}

}  // namespace korvel
