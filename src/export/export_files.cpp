/*
 * Names an export after the local time and streams a scene's SVG text into a download opened under
 * that name.
 */
#include "export/export_files.h"

#include <memory>
#include <string_view>

#include "export/svg_export.h"
#include "platform/files.h"
#include "util/date_text.h"

namespace korvel {

std::string exportFileName(const LocalTime& t, std::string_view extension) {
    return "korvel-" + std::to_string(t.year) + twoDigits(t.month) + twoDigits(t.day) + "-" +
           twoDigits(t.hour) + twoDigits(t.minute) + twoDigits(t.second) + "." + std::string(extension);
}

void exportSvgFile(const Scene& scene, FileSaver& files, Scheduler& clock) {
    const std::unique_ptr<DownloadWriter> file =
        files.startDownload(exportFileName(clock.localNow(), "svg"), "image/svg+xml");
    // Each piece goes to the download as writeSvg yields it; finish follows only after the last
    // one was added.
    writeSvg(scene, [&file](std::string_view piece) { file->add(piece); });
    file->finish();
}

}  // namespace korvel
