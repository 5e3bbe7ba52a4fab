#include "export/export_files.h"

#include <fmt/format.h>

#include <memory>
#include <string_view>

#include "core/scene_renderer.h"
#include "export/svg_export.h"
#include "platform/files.h"
#include "platform/surface.h"

namespace korvel {

std::string exportFileName(const LocalTime& t, std::string_view extension) {
    return fmt::format("korvel-{}{:02}{:02}-{:02}{:02}{:02}.{}", t.year, t.month, t.day, t.hour, t.minute,
                       t.second, extension);
}

void exportSvgFile(const Scene& scene, FileSaver& files, Scheduler& clock) {
    const std::unique_ptr<DownloadWriter> file =
        files.startDownload(exportFileName(clock.localNow(), "svg"), "image/svg+xml");
    writeSvg(scene, [&file](std::string_view piece) { file->add(piece); });
    file->finish();
}

void exportPngFile(SceneRenderer& renderer, const Scene& scene, FileSaver& files, Scheduler& clock,
                   double scale) {
    // The buffer stays alive until its encoding has completed.
    std::shared_ptr<Surface> surface = renderer.renderSceneToCanvas(scene, scale);
    files.encodePng(*surface, [surface, &clock](std::unique_ptr<EncodedData> data) {
        if (!data) return;
        data->saveAs(exportFileName(clock.localNow(), "png"));
    });
}

}  // namespace korvel
