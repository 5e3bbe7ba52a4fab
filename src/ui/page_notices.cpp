/*
 * Connects the single editor and the drawing store to the notices that report their state. The
 * constructor builds the notices and then installs the callbacks, and each callback shows or hides
 * its notice. Two flags, openFailed_ and unreadableNow_, keep the general warning about failed
 * saves back while a more exact notice explains them. turned() clears both for another sketch.
 */
#include "ui/page_notices.h"

#include <string>
#include <vector>

namespace korvel {

PageNotices::PageNotices(Dom& dom, Element& app, Element& chrome, SingleEditor& editor, DrawingStore& store,
                         KeptCopies& keptCopies, std::vector<Notice::Action> elsewhereChoices)
    : app_(app), chrome_(chrome), editor_(editor), store_(store), area_(dom) {
    // "Continue here" has to stay first: reflectEditor enables and disables the button at the
    // default index 0.
    std::vector<Notice::Action> elsewhere{
        {std::string(CONTINUE_HERE_LABEL), [this] { editor_.continueHere(); }}};
    for (Notice::Action& a : elsewhereChoices) elsewhere.push_back(std::move(a));
    elsewhere_ = std::make_unique<Notice>(dom, area_, EDITED_ELSEWHERE_TEXT, Notice::Tone::Plain,
                                          std::move(elsewhere));
    notSaved_ = std::make_unique<Notice>(dom, area_, NOT_SAVED_TEXT, Notice::Tone::Warning);
    keptAside_ = std::make_unique<KeptAsideNotice>(dom, area_, keptCopies);
    // The lambda reads tooLarge_ when clicked, not when built, so it may name the member that is
    // still being assigned here.
    tooLarge_ = std::make_unique<Notice>(
        dom, area_, TOO_LARGE_TEXT, Notice::Tone::Warning,
        std::vector<Notice::Action>{{std::string(DISMISS_LABEL), [this] { tooLarge_->setShown(false); }}});
    unreadable_ = std::make_unique<Notice>(
        dom, area_, UNREADABLE_TEXT, Notice::Tone::Warning,
        std::vector<Notice::Action>{{std::string(READ_AGAIN_LABEL), [this] { chooseForUnreadable(false); }},
                                    {std::string(START_OVER_LABEL), [this] { chooseForUnreadable(true); }}});
    message_ = std::make_unique<Notice>(
        dom, area_, "", Notice::Tone::Warning,
        std::vector<Notice::Action>{{std::string(DISMISS_LABEL), [this] { message_->setShown(false); }}});
    editor_.onChange = [this] { reflectEditor(); };
    // A good save hides the warning in every case; a failed one shows it only while neither flag
    // is set.
    store_.onSaved = [this](bool saved) { notSaved_->setShown(!saved && !openFailed_ && !unreadableNow_); };
    store_.onKeptAside = [this](const DrawingStore::KeptAside& kept) { keptAside_->tell(kept); };
    store_.onTooLarge = [this] {
        // Dismissing the notice leaves this flag set, so later failed saves stay quiet until
        // turned() clears it.
        openFailed_ = true;
        notSaved_->setShown(false);
        tooLarge_->setShown(true);
    };
    store_.onUnreadable = [this] {
        unreadableNow_ = true;
        notSaved_->setShown(false);
        unreadable_->setShown(true);
    };
    // onChange reports only later changes, so the state the editor already has is applied once
    // here.
    reflectEditor();
}

PageNotices::~PageNotices() {
    // The callbacks capture this, and the editor and the store are held by reference and can
    // outlive the notices. Left in place, they would run on a destroyed object.
    editor_.onChange = nullptr;
    store_.onSaved = nullptr;
    store_.onKeptAside = nullptr;
    store_.onTooLarge = nullptr;
    store_.onUnreadable = nullptr;
}

void PageNotices::chooseForUnreadable(bool setAside) {
    // The flag and the notice are cleared before the store is touched and read again. If that
    // reading fails too, onUnreadable can set both anew; clearing them afterwards would wipe out
    // the new report.
    unreadableNow_ = false;
    unreadable_->setShown(false);
    // The unreadable drawing is put aside before readAgain runs, so the reading that follows
    // starts from the store as that step left it.
    if (setAside) store_.setAsideUnreadable();
    if (readAgain) readAgain();
}

void PageNotices::tell(std::string_view text) {
    message_->setText(text);
    message_->setShown(true);
}

void PageNotices::turned() {
    // With both flags down, the next failed save of the new sketch shows the general warning
    // again.
    openFailed_ = false;
    tooLarge_->setShown(false);
    unreadableNow_ = false;
    unreadable_->setShown(false);
    notSaved_->setShown(false);
}

void PageNotices::reflectEditor() {
    const bool elsewhere = editor_.editedElsewhere();
    elsewhere_->setShown(elsewhere);
    // Only a viewer can continue here; handing over and taking back are under way otherwise.
    elsewhere_->setActionEnabled(editor_.role() == SingleEditor::Role::Viewer);
    // The class and the inert attribute are set or removed on every call, so repeated calls with
    // the same state change nothing.
    app_.setClass("krv-elsewhere", elsewhere);
    if (elsewhere) {
        chrome_.setAttribute("inert", "");
    } else {
        chrome_.removeAttribute("inert");
    }
}

}  // namespace korvel
