#pragma once
// Files dragged onto the window from the desktop, or opened with Korvel. The web view does not hand a drop's
// content to the page, so the shell takes such a drop itself: each file is registered under a random token,
// the page's bridge fetches it once from korvel://app/dropped/<token>, and the page then sees an ordinary
// drop event carrying the files, at the point where they were dropped (an opened file: on the page's view,
// at its centre).

//
// The page reads a handed-over file whole, so the shell first looks at what the desktop says of each: files
// the page cannot use (a movie, an archive) or could never open (larger than it reads of their kind) are not
// handed over and never read; the page is given their names, types and sizes instead, and says it skipped
// them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

inline constexpr std::string_view kDroppedPrefix = "/dropped/";

// The most the page reads of each kind (its own limits: src/storage/drawing_file.h, src/ui/trace_image.h).
inline constexpr std::uint64_t kPageDrawingBytes = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kPageImageBytes = std::uint64_t{512} << 20;

struct DroppedFile {
    std::string token;     // unguessable; names the file in the request path
    std::string path;      // on disk
    std::string name;      // as the page sees it
    std::string mimeType;  // empty when unknown, as a browser leaves it
    std::uint64_t size = 0;
};

// Whether the page can use the file, by its name, type and size: SVG documents (compressed ones too) and
// Korvel's own records (.krvb, .json) up to kPageDrawingBytes, raster images up to kPageImageBytes. The name
// or the type may tell: a picture whose name says it is one is the page's to refuse.
bool pageTakes(const DroppedFile& file);

class DroppedFiles {
  public:
    // Registers a file to be served, when the page takes it (pageTakes); any other is never served.
    void add(DroppedFile file);
    // The file a request path names ("/dropped/<token>"), taken out: each one is served once.
    std::optional<DroppedFile> take(std::string_view requestPath);
    // The files of these tokens that are still held, taken out in the tokens' order: handed over another
    // way (the page's file chooser), they are then never served.
    std::vector<DroppedFile> takeAll(const std::vector<std::string>& tokens);
    std::size_t size() const { return files_.size(); }

  private:
    std::vector<DroppedFile> files_;
};

// A JavaScript string literal of UTF-8 text (quotes, backslashes, control characters and the two line
// separators escaped), safe to place in a script whatever the text holds.
std::string scriptString(std::string_view utf8);

// The script that hands a drop at (x, y), in page coordinates, to the page's bridge: the files the page
// takes to be fetched, the others named (with type and size) as skipped.
std::string dropDeliveryScript(double x, double y, const std::vector<DroppedFile>& files);

// The script that hands files the user opened with Korvel to the page's bridge, which drops them on the
// page's view once the page has built it; files are split as for a drop.
std::string openDeliveryScript(const std::vector<DroppedFile>& files);

}  // namespace korvel::shell
