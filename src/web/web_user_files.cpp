/*
 * Lists the files a user has handed to the page and reads their content asynchronously.
 * listUserFiles unpacks the binding's listing into WebUserFile objects, each owning one file
 * handle that it releases when destroyed. Every read method stores its two callbacks in reads and
 * passes the token along; korvel_file_read_done takes the entry out and runs one of them.
 */
#include "web/web_user_files.h"

#include <emscripten/emscripten.h>
#include <fast_float/fast_float.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "web/js_api.h"
#include "web/web_platform.h"

namespace korvel::web {

namespace {

struct Read {
    std::function<void(std::string)> done;
    std::function<void()> failed;
};

PendingCalls<Read> reads;

class WebUserFile final : public UserFile {
  public:
    WebUserFile(int handle, double size, std::string type, std::string name)
        : handle_(handle), size_(size), type_(std::move(type)), name_(std::move(name)) {}
    ~WebUserFile() override { korvel_file_release(handle_); }
    WebUserFile(const WebUserFile&) = delete;
    WebUserFile& operator=(const WebUserFile&) = delete;

    const std::string& name() const override { return name_; }
    const std::string& type() const override { return type_; }
    double size() const override { return size_; }
    void readAsDataUrl(std::function<void(std::string)> done, std::function<void()> failed) override {
        // The second argument chooses the form of the result: 0 for text, 1 for a data URL, 2 for
        // raw bytes. The entry is added while the arguments are evaluated, so it exists before the
        // read starts.
        korvel_file_read(handle_, 1, reads.add({std::move(done), std::move(failed)}));
    }
    void readAsText(std::function<void(std::string)> done, std::function<void()> failed) override {
        korvel_file_read(handle_, 0, reads.add({std::move(done), std::move(failed)}));
    }
    void readAsBytes(std::function<void(std::string)> done, std::function<void()> failed) override {
        korvel_file_read(handle_, 2, reads.add({std::move(done), std::move(failed)}));
    }
    void readSlice(double begin, double end, std::function<void(std::string)> done,
                   std::function<void()> failed) override {
        korvel_file_read_slice(handle_, begin, end, reads.add({std::move(done), std::move(failed)}));
    }
    int hostHandle() const override { return handle_; }
    void readGunzippedAsText(std::size_t maxBytes, std::function<void(std::string)> done,
                             std::function<void()> failed) override {
        korvel_file_read_gunzipped(handle_, static_cast<double>(maxBytes),
                                   reads.add({std::move(done), std::move(failed)}));
    }

  private:
    int handle_;
    double size_;
    std::string type_;
    std::string name_;
};

}  // namespace

UserFiles listUserFiles(FileSource source, int ref) {
    int length = 0;
    char* listing = korvel_files_list(static_cast<int>(source), ref, &length);
    UserFiles out;
    if (!listing) return out;
    // Each file is four fields, each ended by a zero byte: handle, size, type, name. For example
    // 7, 1024, image/png and a.png, with their terminators, make one WebUserFile with handle 7 and
    // size 1024. The fields are views into listing, so it must not be freed before the loop ends.
    const std::string_view text(listing, static_cast<size_t>(length));
    std::string_view fields[4];
    size_t at = 0;
    while (at < text.size()) {
        bool complete = true;
        for (std::string_view& field : fields) {
            const size_t end = text.find('\0', at);
            // A record cut off before its fourth terminator is dropped, and the files read before
            // it are kept.
            if (end == std::string_view::npos) {
                complete = false;
                break;
            }
            field = text.substr(at, end - at);
            at = end + 1;
        }
        if (!complete) break;
        // atoi needs a terminated string, which a view does not promise, hence the copy.
        const int handle = std::atoi(std::string(fields[0]).c_str());
        double size = 0;
        // Parses without regard to the locale; text that is not a number leaves the size at 0.
        fast_float::from_chars(fields[1].data(), fields[1].data() + fields[1].size(), size);
        out.push_back(
            std::make_shared<WebUserFile>(handle, size, std::string(fields[2]), std::string(fields[3])));
    }
    std::free(listing);
    return out;
}

}  // namespace korvel::web

// The answer to korvel_file_read: the content (ours to free), or length -1 when the read failed.
extern "C" EMSCRIPTEN_KEEPALIVE void korvel_file_read_done(int token, char* bytes, int length) {
    using namespace korvel::web;
    std::optional<Read> read = reads.take(token);
    // A null buffer counts as a failure even with length 0, so an empty file must arrive as a
    // non-null pointer with length 0.
    if (length < 0 || !bytes) {
        std::free(bytes);
        if (read) reportErrors([&] { read->failed(); });
        return;
    }
    // Built from the length, so zero bytes inside the content survive. The buffer is freed before
    // the callback and even when no request matches the token.
    std::string content(bytes, static_cast<size_t>(length));
    std::free(bytes);
    if (read) reportErrors([&] { read->done(std::move(content)); });
}
