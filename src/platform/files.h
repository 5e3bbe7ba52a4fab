#pragma once
// Saving data for the user as a download under a given name.

#include <functional>
#include <memory>
#include <string>

namespace korvel {

class Surface;

// Encoded data held by the host until it is saved.
class EncodedData {
public:
    virtual ~EncodedData() = default;
    virtual void saveAs(const std::string& name) = 0;
};

class FileSaver {
public:
    virtual ~FileSaver() = default;
    // Hands the bytes to the host's download mechanism under the name.
    virtual void download(const std::string& name, const std::string& mimeType, const std::string& bytes) = 0;
    // Encodes the surface's pixels as PNG; `done` runs later with the data, or with null when encoding
    // yielded nothing.
    virtual void encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) = 0;
};

}  // namespace korvel
