#pragma once
// Decoded raster images (the trace image) and their decoding from a URL.

#include <functional>
#include <memory>
#include <string>

namespace korvel {

class Image {
  public:
    virtual ~Image() = default;
    virtual double naturalWidth() const = 0;
    virtual double naturalHeight() const = 0;
    virtual double width() const = 0;
    virtual double height() const = 0;
    // The host's number for the decoded image, which recorded drawing commands carry instead of the
    // image itself; -1 when the image does not live on the host (such an image is never drawn there).
    virtual int hostHandle() const { return -1; }
};

class ImageDecoder {
  public:
    virtual ~ImageDecoder() = default;
    // Exactly one of the two callbacks runs, later, on the UI thread.
    virtual void decode(const std::string& url, std::function<void(std::shared_ptr<const Image>)> onLoad,
                        std::function<void()> onError) = 0;
};

}  // namespace korvel
