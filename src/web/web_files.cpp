#include "web/web_files.h"

#include <emscripten/emscripten.h>


#include "render/command_buffer.h"
#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

constexpr double kReleaseDelayMs = 1000;

class EncodedBlob : public EncodedData {
public:
    EncodedBlob(WebFiles& files, int handle) : files_(files), handle_(handle) {}
    ~EncodedBlob() override { korvel_release_blob(handle_); }
    void saveAs(const std::string& name) override { files_.releaseLater(korvel_download_blob(handle_, name.c_str())); }

private:
    WebFiles& files_;
    int handle_;
};

struct PendingPng {
    WebFiles* files;
    std::function<void(std::unique_ptr<EncodedData>)> done;
};
PendingCalls<PendingPng> encodings;

}  // namespace

void WebFiles::releaseLater(int urlHandle) {
    scheduler_.setTimeout(kReleaseDelayMs, [urlHandle] { korvel_revoke_url(urlHandle); });
}

void WebFiles::download(const std::string& name, const std::string& mimeType, const std::string& bytes) {
    releaseLater(korvel_download(name.c_str(), mimeType.c_str(), bytes.data(), static_cast<int>(bytes.size())));
}

void WebFiles::encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) {
    const auto* recorded = dynamic_cast<const RecordingSurface*>(&surface);
    const int token = encodings.add({this, std::move(done)});
    korvel_encode_png(recorded ? recorded->handle() : -1, token);
}

}  // namespace korvel::web

extern "C" EMSCRIPTEN_KEEPALIVE void korvel_png_encoded(int token, int blobHandle) {
    using namespace korvel;
    using namespace korvel::web;
    std::optional<PendingPng> pending = encodings.take(token);
    if (!pending) return;
    std::unique_ptr<EncodedData> data;
    if (blobHandle >= 0) data = std::make_unique<EncodedBlob>(*pending->files, blobHandle);
    reportErrors([&] { pending->done(std::move(data)); });
}
