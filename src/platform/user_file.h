#pragma once
// A file the user handed to the page: picked in a file chooser or dropped on the window.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvel {

class UserFile {
  public:
    virtual ~UserFile() = default;
    virtual const std::string& name() const = 0;
    // The media type the platform gives the file ("image/png"); empty when it knows none.
    virtual const std::string& type() const = 0;
    // In bytes.
    virtual double size() const = 0;
    // Reads the whole content, as a data URL (media type and base64 content), as UTF-8 text or as bytes.
    // Exactly one of the two callbacks runs, later, on the UI thread.
    virtual void readAsDataUrl(std::function<void(std::string)> done, std::function<void()> failed) = 0;
    virtual void readAsText(std::function<void(std::string)> done, std::function<void()> failed) = 0;
    // Reads the whole content as it is, byte for byte.
    virtual void readAsBytes(std::function<void(std::string)> done, std::function<void()> failed) = 0;
    // Reads the bytes from `begin` up to `end` (fewer where the file ends first), byte for byte: so that a
    // file's first bytes can be looked at without reading all of it.
    virtual void readSlice(double begin, double end, std::function<void(std::string)> done,
                           std::function<void()> failed) = 0;
    // The host's number for the file, by which the host's own services (an image decoder) reach its content
    // without it passing through the program; -1 when the file does not live on the host.
    virtual int hostHandle() const { return -1; }
    // Reads a gzip-compressed content (an .svgz file) unpacked, as UTF-8 text. Fails when the content is
    // not gzip, is damaged, or unpacks to more than `maxBytes` (the unpacking stops there: a small file may
    // unpack to gigabytes). A platform that cannot unpack fails every such read.
    virtual void readGunzippedAsText(std::size_t maxBytes, std::function<void(std::string)> done,
                                     std::function<void()> failed) {
        (void)maxBytes;
        (void)done;
        failed();
    }
};

using UserFilePtr = std::shared_ptr<UserFile>;
using UserFiles = std::vector<UserFilePtr>;

}  // namespace korvel
