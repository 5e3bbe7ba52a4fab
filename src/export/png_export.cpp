#include "export/png_export.h"

#include <exception>
#include <utility>

#include "core/scene_renderer.h"
#include "export/export_files.h"
#include "platform/files.h"
#include "platform/surface.h"

namespace korvel {

struct PngExport::Job {
    PngExport* owner = nullptr;  // null once the export is gone
    const Scene* scene = nullptr;
    std::unique_ptr<Surface> surface;
    RGBA background;
    std::size_t end = 0;    // the shapes [0, end) are exported
    std::string lastId;     // of shapes[end - 1]
    std::size_t next = 0;   // the shapes [0, next) are painted
    std::string paintedId;  // of shapes[next - 1]
    double startedAt = 0;
    bool told = false;  // progress has been told
};

PngExport::PngExport(SceneRenderer& renderer, FileSaver& files, Scheduler& clock)
    : renderer_(renderer), files_(files), clock_(clock) {}

PngExport::~PngExport() {
    if (timer_) clock_.clearTimeout(timer_);
    if (job_) job_->owner = nullptr;
}

bool PngExport::start(const Scene& scene, double scale) {
    if (job_) return false;
    auto job = std::make_shared<Job>();
    job->owner = this;
    job->surface = renderer_.beginSceneCanvas(scene, scale);
    job->scene = &scene;
    job->background = scene.background;
    job->end = scene.shapes.size();
    if (job->end > 0) job->lastId = scene.shapes[job->end - 1].id;
    job->startedAt = clock_.now();
    job_ = std::move(job);
    paintPart();
    return true;
}

void PngExport::paintPart() {
    timer_ = 0;
    Job& job = *job_;
    const std::vector<Shape>& shapes = job.scene->shapes;
    // Appending keeps the shapes being exported where they were; anything else (an undo, a clear, another
    // sketch) leaves the part painted so far showing a drawing that no longer is.
    const bool kept = job.scene->background == job.background && shapes.size() >= job.end &&
                      (job.end == 0 || shapes[job.end - 1].id == job.lastId) &&
                      (job.next == 0 || shapes[job.next - 1].id == job.paintedId);
    if (!kept) {
        end(PNG_CHANGED_TEXT);
        return;
    }
    try {
        const double from = clock_.now();
        do {
            job.next = renderer_.paintSceneSome(*job.surface, shapes, job.next, job.end, CHUNK_SEGMENTS);
        } while (job.next < job.end && clock_.now() - from < SLICE_MS);
    } catch (const std::exception&) {
        end(PNG_FAILED_TEXT);
        throw;
    }
    if (job.next > 0) job.paintedId = shapes[job.next - 1].id;
    const bool done = job.next >= job.end;
    if (job.told || clock_.now() - job.startedAt >= PROGRESS_AFTER_MS) {
        job.told = true;
        if (onProgress)
            onProgress(done || job.end == 0 ? 1.0
                                            : static_cast<double>(job.next) / static_cast<double>(job.end));
    }
    if (!done) {
        timer_ = clock_.setTimeout(0, [this] { paintPart(); });
        return;
    }
    // The job (and with it the buffer) stays alive until its encoding has completed, also should this
    // export be destroyed meanwhile.
    std::shared_ptr<Job> encoding = job_;
    files_.encodePng(*job.surface, [encoding](std::unique_ptr<EncodedData> data) {
        PngExport* self = encoding->owner;
        if (!self) return;
        if (data) data->saveAs(exportFileName(self->clock_.localNow(), "png"));
        self->end(data ? std::string_view{} : PNG_FAILED_TEXT);
    });
}

void PngExport::end(std::string_view message) {
    if (timer_) clock_.clearTimeout(timer_);
    timer_ = 0;
    std::shared_ptr<Job> job = std::move(job_);
    if (job) job->owner = nullptr;
    if (job && job->surface) renderer_.endSceneCanvas(std::move(job->surface));
    if (onEnded) onEnded(message);
}

}  // namespace korvel
