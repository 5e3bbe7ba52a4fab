/*
 * Serves a string held in memory as a user's file. Whole reads and slices work out their answer
 * inside the call and pass it to one private helper, which delivers it from a timer on the shared
 * scheduler. No callback therefore runs before the test runs its due timers or advances the clock.
 * The scheduler is held by reference and must outlive the file.
 */
#pragma once
// Files as a chooser or a drop hands them over, with reads that complete on the test's clock (a timer of
// 0 ms) or fail when told to.

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/user_file.h"
#include "support/fakes.h"

namespace korvel::testing {

class FakeUserFile final : public UserFile {
  public:
    FakeUserFile(ManualScheduler& scheduler, std::string name, std::string type, std::string content)
        : scheduler_(scheduler),
          name_(std::move(name)),
          type_(std::move(type)),
          content_(std::move(content)) {}

    const std::string& name() const override { return name_; }
    const std::string& type() const override { return type_; }
    double size() const override {
        // Any negative override means none, so 0 can stand for an empty file. The override changes
        // only the reported size; reads still use the content.
        return sizeOverride >= 0 ? sizeOverride : static_cast<double>(content_.size());
    }
    void readAsDataUrl(std::function<void(std::string)> done, std::function<void()> failed) override {
        ++reads;
        // The content is wrapped in angle brackets, not encoded, so tests can compare it directly:
        // no type and "bytes" give "data:application/octet-stream;base64,<bytes>".
        answer("data:" + (type_.empty() ? std::string("application/octet-stream") : type_) + ";base64,<" +
                   content_ + ">",
               std::move(done), std::move(failed));
    }
    void readAsText(std::function<void(std::string)> done, std::function<void()> failed) override {
        ++reads;
        answer(content_, std::move(done), std::move(failed));
    }
    void readAsBytes(std::function<void(std::string)> done, std::function<void()> failed) override {
        ++reads;
        answer(content_, std::move(done), std::move(failed));
    }

    void readSlice(double begin, double end, std::function<void(std::string)> done,
                   std::function<void()> failed) override {
        ++sliceReads;
        const auto from = static_cast<std::size_t>(std::min<double>(begin, content_.size()));
        // With from already limited to the content's size, the clamp's bounds are in order. For
        // "bytes", 3 to 10 yields "es" and 8 to 10 yields an empty string, which still counts as
        // success.
        const auto to = static_cast<std::size_t>(std::clamp<double>(end, from, content_.size()));
        answer(content_.substr(from, to - from), std::move(done), std::move(failed));
    }

    // What the content unpacks to when it is read unpacked (none: it is no gzip stream).
    std::optional<std::string> gunzipped;
    void readGunzippedAsText(std::size_t maxBytes, std::function<void(std::string)> done,
                             std::function<void()> failed) override {
        ++reads;
        const bool unpacks = gunzipped && gunzipped->size() <= maxBytes;
        // The size limit is judged at the call, but failReads and the unpacked text are looked up
        // when the timer fires. The file must still exist then, with gunzipped set.
        scheduler_.setTimeout(0, [this, unpacks, done = std::move(done), failed = std::move(failed)] {
            if (unpacks && !failReads) {
                done(*gunzipped);
            } else {
                failed();
            }
        });
    }

    bool failReads = false;
    int sliceReads = 0;        // counted apart from whole reads
    double sizeOverride = -1;  // a size to report instead of the content's
    int reads = 0;

  private:
    void answer(std::string data, std::function<void(std::string)> done, std::function<void()> failed) {
        // Sampled at the call, so changing failReads affects later reads only. The timer captures
        // nothing of the file, which may be gone by then.
        const bool fail = failReads;
        scheduler_.setTimeout(
            0, [fail, data = std::move(data), done = std::move(done), failed = std::move(failed)] {
                if (fail) {
                    failed();
                } else {
                    done(data);
                }
            });
    }

    ManualScheduler& scheduler_;
    std::string name_;
    std::string type_;
    std::string content_;
};

inline std::shared_ptr<FakeUserFile> fakeFile(ManualScheduler& scheduler, std::string name, std::string type,
                                              std::string content = "bytes") {
    return std::make_shared<FakeUserFile>(scheduler, std::move(name), std::move(type), std::move(content));
}

}  // namespace korvel::testing
