#include "export/export_files.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <memory>
#include <string_view>

#include "export/svg_export.h"
#include "platform/files.h"

namespace korvel {

std::string exportFileName(const LocalTime& t, std::string_view extension) {
    return fmt::format(FMT_COMPILE("korvel-{}{:02}{:02}-{:02}{:02}{:02}.{}"), t.year, t.month, t.day, t.hour, t.minute,
                       t.second, extension);
}

void exportSvgFile(const Scene& scene, FileSaver& files, Scheduler& clock) {
    const std::unique_ptr<DownloadWriter> file =
        files.startDownload(exportFileName(clock.localNow(), "svg"), "image/svg+xml");
    writeSvg(scene, [&file](std::string_view piece) { file->add(piece); });
    file->finish();
}

}  // namespace korvel
