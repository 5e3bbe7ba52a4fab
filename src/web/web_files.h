#pragma once
// Downloads and PNG encoding in the browser.

#include "platform/files.h"
#include "platform/scheduler.h"

namespace korvel::web {

class WebFiles : public FileSaver {
  public:
    explicit WebFiles(Scheduler& scheduler) : scheduler_(scheduler) {}
    std::unique_ptr<DownloadWriter> startDownload(const std::string& name,
                                                  const std::string& mimeType) override;
    void encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) override;
    std::string pictureUrl(Surface& surface, double quality) override;
    // The object address of a download is released a second after use, once the browser has the data.
    void releaseLater(int urlHandle);

  private:
    Scheduler& scheduler_;
};

}  // namespace korvel::web
