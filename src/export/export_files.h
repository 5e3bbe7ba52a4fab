#pragma once
// Saving the drawing as an SVG file, at once (the PNG export is in png_export.h). Names carry the local time.

#include <string>
#include <string_view>

#include "core/scene.h"
#include "platform/scheduler.h"

namespace korvel {

class FileSaver;

// "korvel-YYYYMMDD-HHMMSS." + extension; every field but the year padded to two digits.
std::string exportFileName(const LocalTime& t, std::string_view extension);

void exportSvgFile(const Scene& scene, FileSaver& files, Scheduler& clock);

}  // namespace korvel
