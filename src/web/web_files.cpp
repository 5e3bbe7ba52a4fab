/*
 * Saves data as browser downloads and turns surfaces into PNG blobs or picture addresses. Content
 * stays with the binding under integer handles, which the small classes here release when they are
 * destroyed. PNG encoding answers later: encodePng stores the callback under a token, and
 * korvel_png_encoded takes it out to run it. Blobs and downloads hold a reference to the WebFiles
 * that made them, so it must outlive them.
 */
#include "web/web_files.h"

#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "platform/surface.h"
#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

constexpr double kReleaseDelayMs = 1000;

class EncodedBlob : public EncodedData {
  public:
    EncodedBlob(WebFiles& files, int handle) : files_(files), handle_(handle) {}
    ~EncodedBlob() override { korvel_release_blob(handle_); }
    void saveAs(const std::string& name) override {
        files_.releaseLater(korvel_download_blob(handle_, name.c_str()));
    }

  private:
    WebFiles& files_;
    int handle_;
};

// The pieces wait in the page as bytes outside the program's memory until the download is saved.
class WebDownload : public DownloadWriter {
  public:
    WebDownload(WebFiles& files, std::string name, std::string mimeType)
        : files_(files),
          name_(std::move(name)),
          mimeType_(std::move(mimeType)),
          handle_(korvel_download_start()) {}
    ~WebDownload() override {
        // Reached with a live handle only when finish() was not called, so an abandoned download
        // gives up its collected pieces.
        if (handle_ >= 0) korvel_download_drop(handle_);
    }
    void add(std::string_view bytes) override {
        if (handle_ >= 0) korvel_download_add(handle_, bytes.data(), static_cast<int>(bytes.size()));
    }
    void finish() override {
        if (handle_ < 0) return;
        files_.releaseLater(korvel_download_finish(handle_, name_.c_str(), mimeType_.c_str()));
        // Marks the download as finished: a later add() or finish() does nothing, and the
        // destructor drops nothing.
        handle_ = -1;
    }

  private:
    WebFiles& files_;
    std::string name_;
    std::string mimeType_;
    int handle_;
};

struct PendingPng {
    WebFiles* files;
    std::function<void(std::unique_ptr<EncodedData>)> done;
};
PendingCalls<PendingPng> encodings;

}  // namespace

void WebFiles::releaseLater(int urlHandle) {
    // The callback captures only the number, not this object.
    scheduler_.setTimeout(kReleaseDelayMs, [urlHandle] { korvel_revoke_url(urlHandle); });
}

std::unique_ptr<DownloadWriter> WebFiles::startDownload(const std::string& name,
                                                        const std::string& mimeType) {
    return std::make_unique<WebDownload>(*this, name, mimeType);
}

void WebFiles::encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) {
    // Stored before the binding is called, so the answer finds its entry however soon it comes.
    const int token = encodings.add({this, std::move(done)});
    korvel_encode_png(surface.hostBuffer().handle, token);
}

std::string WebFiles::pictureUrl(Surface& surface, double quality) {
    const int handle = surface.hostBuffer().handle;
    if (handle < 0) return {};
    int length = 0;
    char* url = korvel_picture_url(handle, quality, &length);
    if (!url) return {};
    // Copied by the reported length, after which the buffer is freed here; the caller gets an
    // empty string when there is no address.
    std::string out(url, static_cast<size_t>(length));
    std::free(url);
    return out;
}

}  // namespace korvel::web

extern "C" EMSCRIPTEN_KEEPALIVE void korvel_png_encoded(int token, int blobHandle) {
    using namespace korvel;
    using namespace korvel::web;
    std::optional<PendingPng> pending = encodings.take(token);
    if (!pending) return;
    std::unique_ptr<EncodedData> data;
    // A negative handle leaves data null, which is how done learns that the encoding failed.
    if (blobHandle >= 0) data = std::make_unique<EncodedBlob>(*pending->files, blobHandle);
    reportErrors([&] { pending->done(std::move(data)); });
}
