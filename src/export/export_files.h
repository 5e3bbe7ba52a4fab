#pragma once
// Saving the drawing as a file: SVG at once, PNG when its encoding completes. Names carry the local time.

#include <string>
#include <string_view>

#include "core/scene.h"
#include "platform/scheduler.h"

namespace korvel {

class FileSaver;
class SceneRenderer;

// "korvel-YYYYMMDD-HHMMSS." + extension; every field but the year padded to two digits.
std::string exportFileName(const LocalTime& t, std::string_view extension);

void exportSvgFile(const Scene& scene, FileSaver& files, Scheduler& clock);
// Renders at `scale` and saves once encoding completes, under the time read then. Encoding that yields
// nothing saves nothing. Raises "export context unavailable" when no buffer can be drawn.
void exportPngFile(SceneRenderer& renderer, const Scene& scene, FileSaver& files, Scheduler& clock,
                   double scale = 2);

}  // namespace korvel
