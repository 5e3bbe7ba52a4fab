#pragma once
// The page's notices. While another window edits the drawing (or this one is handing it over or
// taking it back), "Korvel is open in another window." shows with a "Continue here" button, and the
// drawing view and the chrome are dimmed and inert. From a save that failed until the next good one,
// the warning that nothing is saved shows; the program goes on working meanwhile. When the stored
// drawing could not be read in full and was kept aside, a warning says how much was lost and offers the
// copy (KeptAsideNotice) until it is dismissed; so does the one for a stored drawing too large to open,
// which stands in for the warning that nothing is saved. A stored drawing that could not be read at all
// is told with a choice: read it again, or keep it aside and start over; until then nothing is saved over
// it (and that notice stands in for the warning too).

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "platform/dom.h"
#include "storage/single_editor.h"
#include "ui/kept_aside_notice.h"
#include "ui/notice.h"

namespace korvel {

inline constexpr std::string_view EDITED_ELSEWHERE_TEXT = "Korvel is open in another window.";
inline constexpr std::string_view CONTINUE_HERE_LABEL = "Continue here";
inline constexpr std::string_view NOT_SAVED_TEXT =
    "Not saved — storage is full or unavailable. Export still works.";
inline constexpr std::string_view TOO_LARGE_TEXT =
    "The drawing saved earlier is too large to open here. It is kept as it was; what you draw now is not "
    "saved.";
inline constexpr std::string_view UNREADABLE_TEXT =
    "The drawing saved earlier could not be read. It is kept as it was until you choose: try again, or start "
    "over with it kept aside. What you draw now is kept.";
inline constexpr std::string_view READ_AGAIN_LABEL = "Try again";
inline constexpr std::string_view START_OVER_LABEL = "Start over";

class PageNotices {
  public:
    // `app`: the container of the drawing view and the chrome, which carries krv-elsewhere while another
    // window edits; `chrome`: the toolbar's root, made inert meanwhile. Installs itself as the editor's
    // onChange and the store's onSaved, onKeptAside, onTooLarge and onUnreadable.
    // `elsewhereChoices`: what else the notice of a drawing edited in another window offers (the chrome is
    // inert meanwhile): other sketches, by the actions given here (a label and what it runs).
    PageNotices(Dom& dom, Element& app, Element& chrome, SingleEditor& editor, DrawingStore& store,
                KeptCopies& keptCopies, std::vector<Notice::Action> elsewhereChoices = {});
    ~PageNotices();
    PageNotices(const PageNotices&) = delete;
    PageNotices& operator=(const PageNotices&) = delete;

    KeptAsideNotice& keptAside() { return *keptAside_; }
    // Where further notices of the page go.
    NoticeArea& area() { return area_; }
    // Shows a message until it is dismissed (a newer one takes its place).
    void tell(std::string_view text);
    // The page shows another sketch: what the notices said of the one before no longer holds.
    void turned();
    // Reads the stored drawing again into the page (the unreadable drawing's choices run it).
    std::function<void()> readAgain;

  private:
    void reflectEditor();

    Element& app_;
    Element& chrome_;
    SingleEditor& editor_;
    DrawingStore& store_;
    NoticeArea area_;
    std::unique_ptr<Notice> elsewhere_;
    std::unique_ptr<Notice> notSaved_;
    std::unique_ptr<KeptAsideNotice> keptAside_;
    std::unique_ptr<Notice> tooLarge_;
    std::unique_ptr<Notice> unreadable_;
    std::unique_ptr<Notice> message_;
    bool openFailed_ = false;     // the stored drawing was too large to open: saves are refused on purpose
    bool unreadableNow_ = false;  // so are they while an unreadable drawing waits for the user's choice
    void chooseForUnreadable(bool setAside);
};

}  // namespace korvel
