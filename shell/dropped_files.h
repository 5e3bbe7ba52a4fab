#pragma once
// Files dragged onto the window from the desktop, or opened with Korvel. The web view does not hand a drop's
// content to the page, so the shell takes such a drop itself: each file is registered under a random token,
// the page's bridge fetches it once from korvel://app/dropped/<token>, and the page then sees an ordinary
// drop event carrying the files, at the point where they were dropped (an opened file: on the page's view,
// at its centre).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::shell {

inline constexpr std::string_view kDroppedPrefix = "/dropped/";

struct DroppedFile {
    std::string token;     // unguessable; names the file in the request path
    std::string path;      // on disk
    std::string name;      // as the page sees it
    std::string mimeType;  // empty when unknown, as a browser leaves it
};

class DroppedFiles {
  public:
    void add(DroppedFile file);
    // The file a request path names ("/dropped/<token>"), taken out: each one is served once.
    std::optional<DroppedFile> take(std::string_view requestPath);
    std::size_t size() const { return files_.size(); }

  private:
    std::vector<DroppedFile> files_;
};

// A JavaScript string literal of UTF-8 text (quotes, backslashes, control characters and the two line
// separators escaped), safe to place in a script whatever the text holds.
std::string scriptString(std::string_view utf8);

// The script that hands a drop at (x, y), in page coordinates, to the page's bridge.
std::string dropDeliveryScript(double x, double y, const std::vector<DroppedFile>& files);

// The script that hands files the user opened with Korvel to the page's bridge, which drops them on the
// page's view once the page has built it.
std::string openDeliveryScript(const std::vector<DroppedFile>& files);

}  // namespace korvel::shell
