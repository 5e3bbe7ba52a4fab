#pragma once
// The PNG export: the scene painted onto a buffer of its own a part at a time, each part a short task of
// its own so that the page stays responsive while a large drawing is painted, then encoded and saved under
// the time the encoding completed. The buffer's pixels are given back once the file is made. One export
// runs at a time.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/scene.h"
#include "platform/scheduler.h"

namespace korvel {

class FileSaver;
class SceneRenderer;

inline constexpr std::string_view PNG_CHANGED_TEXT =
    "The drawing changed while its PNG was being made, so nothing was saved. Export it again.";
inline constexpr std::string_view PNG_FAILED_TEXT =
    "The PNG could not be made: the browser gave no image of the drawing.";

class PngExport {
  public:
    // How long painting may go on in one task, and how long an export runs before its progress is told.
    static constexpr double SLICE_MS = 25;
    static constexpr double PROGRESS_AFTER_MS = 300;
    // Path segments painted between two looks at the clock.
    static constexpr std::size_t CHUNK_SEGMENTS = 2000;

    // All three must outlive the export.
    PngExport(SceneRenderer& renderer, FileSaver& files, Scheduler& clock);
    ~PngExport();
    PngExport(const PngExport&) = delete;
    PngExport& operator=(const PngExport&) = delete;

    // Starts exporting the scene as it is now at `scale`; false (nothing done) while an export runs. The
    // scene must stay alive while the export runs; shapes added to it meanwhile are left out, and any other
    // change to it ends the export with PNG_CHANGED_TEXT. Raises "export context unavailable" when no
    // buffer can be drawn.
    bool start(const Scene& scene, double scale);
    bool running() const { return job_ != nullptr; }

    // Once the export has run PROGRESS_AFTER_MS, after each part: the share of the shapes painted (0..1;
    // 1 while the picture is being encoded).
    std::function<void(double share)> onProgress;
    // The export ended: saved (an empty message), or not, with the message saying why.
    std::function<void(std::string_view message)> onEnded;

  private:
    struct Job;
    void paintPart();
    void end(std::string_view message);

    SceneRenderer& renderer_;
    FileSaver& files_;
    Scheduler& clock_;
    std::shared_ptr<Job> job_;
    TimerId timer_ = 0;
};

}  // namespace korvel
