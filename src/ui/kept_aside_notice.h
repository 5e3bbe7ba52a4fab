#pragma once
// The notice for stored drawings kept aside because they could not be read in full. At the start that
// keeps one, it says how much of the drawing was lost and offers the copy as a file; at any start it lists
// the copies earlier starts kept, each to be saved as a file or removed. Copies are never removed unasked.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "platform/dom.h"
#include "storage/kept_copies.h"
#include "ui/notice.h"

namespace korvel {

inline constexpr std::string_view KEPT_ASIDE_TEXT =
    "The drawing saved earlier could not be opened. It has been kept aside, untouched.";
inline constexpr std::string_view MENDED_TEXT =
    "Every shape of the drawing saved earlier could be read, though its record was damaged. The record as "
    "it was has been kept aside.";
inline constexpr std::string_view CUT_SHORT_TEXT =
    "Part of the drawing saved earlier was damaged; the shapes after the damage could not be read. The "
    "record as it was has been kept aside.";
inline constexpr std::string_view COPY_UNREADABLE_TEXT =
    "The copy could not be read back for a download; it stays where it is kept.";
inline constexpr std::string_view EARLIER_COPIES_TEXT = "Kept aside earlier:";
inline constexpr std::string_view DOWNLOAD_COPY_LABEL = "Download copy";
inline constexpr std::string_view DOWNLOAD_LABEL = "Download";
inline constexpr std::string_view REMOVE_LABEL = "Remove";
inline constexpr std::string_view NOT_REMOVED_TEXT = "could not be removed";

// What the notice says when the stored drawing was kept aside: how much of it could not be read.
std::string keptAsideText(const DrawingStore::KeptAside& kept);
// What it says at a start that kept nothing aside, of the copies earlier starts kept.
std::string keptEarlierText(std::size_t copies);
// A copy's line in the list: when it was set aside, "YYYY-MM-DD HH:MM" in local time.
std::string keptCopyLabel(const KeptCopy& copy);

class KeptAsideNotice {
  public:
    KeptAsideNotice(Dom& dom, NoticeArea& area, KeptCopies& copies);
    KeptAsideNotice(const KeptAsideNotice&) = delete;
    KeptAsideNotice& operator=(const KeptAsideNotice&) = delete;

    // This start kept the stored drawing aside: shows how much was lost, with the copy's download, and the
    // copies kept earlier.
    void tell(const DrawingStore::KeptAside& kept);
    // Shows the copies earlier starts kept, if there are any and this start has told of none itself.
    void remind();
    const Notice& notice() const { return *notice_; }

  private:
    // Lists the copies again; only the newest listing is shown.
    void relist();
    void show(std::vector<KeptCopy> copies);
    void download(const KeptCopy& copy);
    void remove(const KeptCopy& copy, ElementPtr label);

    Dom& dom_;
    KeptCopies& copies_;
    std::unique_ptr<Notice> notice_;
    std::optional<KeptCopy> current_;  // the copy this start kept, if it kept one
    std::string text_;
    int listings_ = 0;
    std::vector<KeptCopy> shown_;  // the earlier copies in the list
    // Answers from the database that arrive after the notice is gone find this expired.
    std::shared_ptr<KeptAsideNotice*> self_ = std::make_shared<KeptAsideNotice*>(this);
};

}  // namespace korvel
