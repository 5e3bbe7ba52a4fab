/*
 * Builds a warning notice about unreadable stored drawings and fills its list of older copies from
 * asynchronous listings. A start that kept a copy goes through tell, which puts up the text at
 * once and then asks for the list; other starts go through remind, where the notice appears only
 * if the listing finds something. Both paths end in show, which redraws the rows and remembers
 * them for later removals. Answers reach the object through a weak pointer, so one that arrives
 * after its destruction does nothing.
 */
#include "ui/kept_aside_notice.h"

#include <algorithm>
#include <utility>

#include "util/date_text.h"

namespace korvel {

namespace {

// Position of the download action in the list given to the Notice constructor; reordering those
// actions means changing this too.
constexpr std::size_t kDownloadCopy = 0;

}  // namespace

// The order of the tests matters: a cut record has an unknown number of lost shapes, so it is
// answered before any count is used. The count is reached only for an opened drawing with at least
// one unread shape, so 1 gives "1 shape of the drawing" and 3 gives "3 shapes of the drawing".
std::string keptAsideText(const DrawingStore::KeptAside& kept) {
    if (kept.cut) return std::string(CUT_SHORT_TEXT);
    if (kept.opened && kept.unreadShapes == 0 && kept.mended) return std::string(MENDED_TEXT);
    if (!kept.opened || kept.unreadShapes == 0) return std::string(KEPT_ASIDE_TEXT);
    const std::size_t n = kept.unreadShapes;
    return std::to_string(n) + (n == 1 ? " shape" : " shapes") +
           " of the drawing saved earlier could not be read. The record as it was has been kept aside.";
}

std::string keptEarlierText(std::size_t copies) {
    if (copies == 1) return "A drawing that could not be read at an earlier start is kept aside.";
    return std::to_string(copies) + " drawings that could not be read at earlier starts are kept aside.";
}

std::string keptCopyLabel(const KeptCopy& copy) {
    const LocalTime& t = copy.local;
    return std::to_string(t.year) + "-" + twoDigits(t.month) + "-" + twoDigits(t.day) + " " +
           twoDigits(t.hour) + ":" + twoDigits(t.minute);
}

KeptAsideNotice::KeptAsideNotice(Dom& dom, NoticeArea& area, KeptCopies& copies)
    : dom_(dom), copies_(copies) {
    notice_ = std::make_unique<Notice>(dom, area, KEPT_ASIDE_TEXT, Notice::Tone::Warning,
                                       std::vector<Notice::Action>{
                                           {std::string(DOWNLOAD_COPY_LABEL),
                                            [this] {
                                                // Empty unless tell has run; show hides this button
                                                // in the other case.
                                                if (current_) download(*current_);
                                            }},
                                           {std::string(DISMISS_LABEL), [this] { notice_->setShown(false); }},
                                       });
    notice_->list().setClass("krv-kept-copies");
}

void KeptAsideNotice::tell(const DrawingStore::KeptAside& kept) {
    current_ = copies_.copyAt(kept.copyKey);
    text_ = keptAsideText(kept);
    notice_->setText(text_);
    notice_->setActionShown(true, kDownloadCopy);
    // Rows from an earlier listing stay hidden until the new one answers.
    notice_->setListShown(false);
    notice_->setShown(true);
    relist();
}

void KeptAsideNotice::remind() {
    // After tell a listing is already under way or shown, so a second one is not needed.
    if (!current_) relist();
}

void KeptAsideNotice::relist() {
    // Answers may come out of order. If listing 1 is still open when listing 2 starts, listings_
    // is 2 and the late answer to 1 is dropped.
    const int listing = ++listings_;
    std::weak_ptr<KeptAsideNotice*> self = self_;
    copies_.list([self, listing](std::optional<std::vector<KeptCopy>> copies) {
        auto alive = self.lock();
        if (!alive || !copies) return;  // without a listing the notice says only what it knows
        KeptAsideNotice& notice = **alive;
        if (listing != notice.listings_) return;
        notice.show(std::move(*copies));
    });
}

void KeptAsideNotice::show(std::vector<KeptCopy> copies) {
    if (current_) {
        // This start's copy has its own download button in the notice, so it is left out of the
        // earlier ones.
        std::erase_if(copies, [&](const KeptCopy& c) { return c.key == current_->key; });
    }
    shown_ = std::move(copies);
    Element& list = notice_->list();
    list.clearChildren();
    if (shown_.empty()) {
        notice_->setListShown(false);
        // A start that kept nothing has nothing left to tell.
        if (!current_) notice_->setShown(false);
        return;
    }
    if (current_) {
        ElementPtr title = dom_.create("div");
        title->setClass("krv-kept-title");
        title->setText(EARLIER_COPIES_TEXT);
        list.append(title);
    } else {
        text_ = keptEarlierText(shown_.size());
        notice_->setText(text_);
        notice_->setActionShown(false, kDownloadCopy);
        notice_->setShown(true);
    }
    for (const KeptCopy& copy : shown_) {
        ElementPtr row = dom_.create("div");
        row->setClass("krv-kept-copy");
        ElementPtr label = dom_.create("span");
        label->setClass("krv-kept-time");
        label->setText(keptCopyLabel(copy));
        row->append(label);
        for (const bool removing : {false, true}) {
            ElementPtr button = dom_.create("button");
            button->setAttribute("type", "button");
            button->setClass("krv-notice-btn");
            button->setClass("quiet");
            button->setText(removing ? REMOVE_LABEL : DOWNLOAD_LABEL);
            button->setAttribute("aria-label", std::string(removing ? REMOVE_LABEL : DOWNLOAD_LABEL) +
                                                   " the copy kept " + keptCopyLabel(copy));
            // The copy is captured by value because shown_ is replaced whenever the list is
            // redrawn; the label is captured so that a failed removal can be written into its row.
            button->listen("click", [this, copy, removing, label](DomEvent&) {
                if (removing) {
                    remove(copy, label);
                } else {
                    download(copy);
                }
            });
            row->append(button);
        }
        list.append(row);
    }
    notice_->setListShown(true);
}

void KeptAsideNotice::download(const KeptCopy& copy) {
    std::weak_ptr<KeptAsideNotice*> self = self_;
    copies_.download(copy, [self](bool saved) {
        auto alive = self.lock();
        if (!alive || saved) return;
        KeptAsideNotice& notice = **alive;
        // Built from text_, not from what is displayed, so repeated failures do not pile up the
        // same sentence. Showing the notice again brings back one dismissed while the download
        // ran.
        notice.notice_->setText(notice.text_ + " " + std::string(COPY_UNREADABLE_TEXT));
        notice.notice_->setShown(true);
    });
}

void KeptAsideNotice::remove(const KeptCopy& copy, ElementPtr label) {
    std::weak_ptr<KeptAsideNotice*> self = self_;
    copies_.remove(copy, [self, label, copy](bool removed) {
        auto alive = self.lock();
        if (!alive) return;
        KeptAsideNotice& notice = **alive;
        // Looked up by key when the answer comes, since a new listing may have changed positions
        // or dropped the copy.
        auto it = std::find_if(notice.shown_.begin(), notice.shown_.end(),
                               [&](const KeptCopy& c) { return c.key == copy.key; });
        if (it == notice.shown_.end()) return;  // listed anew meanwhile
        if (!removed) {
            label->setText(keptCopyLabel(copy) + " — " + std::string(NOT_REMOVED_TEXT));
            return;
        }
        // Going through show also updates the wording: without a current copy, removing one of
        // three changes the text to "2 drawings", and removing the last hides the notice.
        std::vector<KeptCopy> rest = notice.shown_;
        rest.erase(rest.begin() + (it - notice.shown_.begin()));
        notice.show(std::move(rest));
    });
}

}  // namespace korvel
