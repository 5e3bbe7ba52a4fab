#pragma once
// Saving data for the user as a download under a given name.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace korvel {

class Surface;

// Encoded data held by the host until it is saved.
class EncodedData {
  public:
    virtual ~EncodedData() = default;
    virtual void saveAs(const std::string& name) = 0;
};

// A download whose bytes are given a piece at a time; each piece is copied out of the program as it is added.
class DownloadWriter {
  public:
    virtual ~DownloadWriter() = default;
    virtual void add(std::string_view bytes) = 0;
    // Hands what was added to the host's download mechanism. A writer dropped unfinished saves nothing.
    virtual void finish() = 0;
};

class FileSaver {
  public:
    virtual ~FileSaver() = default;
    // Hands the bytes to the host's download mechanism under the name.
    void download(const std::string& name, const std::string& mimeType, std::string_view bytes) {
        const std::unique_ptr<DownloadWriter> writer = startDownload(name, mimeType);
        writer->add(bytes);
        writer->finish();
    }
    // A download under the name whose bytes come in pieces, so that a large file is never whole in memory.
    virtual std::unique_ptr<DownloadWriter> startDownload(const std::string& name,
                                                          const std::string& mimeType) = 0;
    // Encodes the surface's pixels as PNG; `done` runs later with the data, or with null when encoding
    // yielded nothing.
    virtual void encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) = 0;
    // The surface's picture as a small JPEG data URL of about the given quality (0..1); empty when the host
    // cannot make one.
    virtual std::string pictureUrl(Surface& surface, double quality) {
        (void)surface;
        (void)quality;
        return {};
    }
};

}  // namespace korvel
