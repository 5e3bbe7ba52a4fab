#pragma once
// What the page shows of a PNG export: once the export has run a moment, a notice with how far it has got
// (a line and a bar) until the file is made; an export that ends without a file says why until dismissed.

#include <functional>
#include <string>
#include <string_view>

#include "export/png_export.h"
#include "platform/dom.h"
#include "ui/notice.h"

namespace korvel {

// "Exporting PNG… 42 %"; "Exporting PNG… encoding" once every shape is painted.
std::string exportProgressText(double share);

class ExportProgress {
  public:
    // Installs itself as the export's onProgress and onEnded; `tell` shows a message until dismissed.
    ExportProgress(Dom& dom, NoticeArea& area, PngExport& png, std::function<void(std::string_view)> tell);
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

  private:
    Notice notice_;
    ElementPtr bar_;
    ElementPtr fill_;
};

}  // namespace korvel
