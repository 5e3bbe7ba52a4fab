#pragma once
// Decoded raster images (the trace image) and their decoding from a URL.

#include <functional>
#include <memory>
#include <string>

#include "platform/user_file.h"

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

// A file decoded as an image: the image, and a data URL that decodes to the same picture, by which it is
// kept.
struct DecodedFile {
    std::shared_ptr<const Image> image;
    std::string url;
};

class ImageDecoder {
  public:
    virtual ~ImageDecoder() = default;
    // Decodes the image at the URL at `width` × `height` pixels (at its own size when both are 0), away
    // from the UI thread where the host can, as decodeFile does. Exactly one of the two callbacks runs,
    // later, on the UI thread.
    virtual void decode(const std::string& url, int width, int height,
                        std::function<void(std::shared_ptr<const Image>)> onLoad,
                        std::function<void()> onError) = 0;
    // Decodes the file's content at `width` × `height` pixels (at its own size when both are 0), away from
    // the UI thread where the host can (a large image decoded there would block the page for seconds). With
    // `encodeAgain` the URL holds the decoded picture encoded anew (the file's own bytes may be far larger
    // than what is shown); otherwise it holds the file's content. Exactly one of the two callbacks runs,
    // later, on the UI thread.
    virtual void decodeFile(const UserFile& file, int width, int height, bool encodeAgain,
                            std::function<void(DecodedFile)> onLoad, std::function<void()> onError) = 0;
};

}  // namespace korvel
