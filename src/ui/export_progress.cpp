/*
 * Shows a PNG export's progress as a notice with a line and a bar, driven by the two callbacks the
 * constructor installs on the export. Both capture `this`, so the export must not call them once
 * this object is gone.
 */
#include "ui/export_progress.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <cmath>
#include <string>
#include <utility>

namespace korvel {

std::string exportProgressText(double share) {
    // Written as a negation so that NaN ends here too. Below 1 the share is rounded down: 0.429
    // shows 42 and 0.999 shows 99.
    if (!(share < 1)) return "Exporting PNG… encoding";
    const int percent = share > 0 ? static_cast<int>(std::floor(share * 100)) : 0;
    return fmt::format(FMT_COMPILE("Exporting PNG… {} %"), percent);
}

ExportProgress::ExportProgress(Dom& dom, NoticeArea& area, PngExport& png,
                               std::function<void(std::string_view)> tell)
    : notice_(dom, area, exportProgressText(0)), bar_(dom.create("div")), fill_(dom.create("div")) {
    bar_->setClass("krv-notice-progress");
    bar_->setAttribute("role", "progressbar");
    bar_->setAttribute("aria-valuemin", "0");
    bar_->setAttribute("aria-valuemax", "100");
    bar_->append(fill_);
    notice_.append(bar_);
    png.onProgress = [this](double share) {
        // fmax prefers 0.0 to NaN, so the bar gets a whole number from 0 to 100.
        const double percent = std::floor(std::fmin(std::fmax(share, 0.0), 1.0) * 100);
        notice_.setText(exportProgressText(share));
        bar_->setAttribute("aria-valuenow", fmt::format(FMT_COMPILE("{}"), percent));
        fill_->setStyle("width", fmt::format(FMT_COMPILE("{}%"), percent));
        notice_.setShown(true);
    };
    png.onEnded = [this, tell = std::move(tell)](std::string_view message) {
        notice_.setShown(false);
        if (!message.empty() && tell) tell(message);
    };
}

}  // namespace korvel
