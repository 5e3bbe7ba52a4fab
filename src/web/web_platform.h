#pragma once
// The browser's side of the host interfaces: clock and frames, identifiers and image decoding, and the
// silent microphone of the in-browser benchmarks. (The page's microphone is web_audio_input.h.)

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/audio_input.h"
#include "platform/image.h"
#include "platform/randomness.h"
#include "platform/scheduler.h"

namespace korvel::web {

// Runs fn and reports an error it raises on the console, so one failing callback (a tool's hook, say)
// leaves the next event or frame to run normally.
void reportErrors(const std::function<void()>& fn);

// Requests waiting for the browser's answer: what each one needs when it comes, by token.
template <class T>
class PendingCalls {
  public:
    int add(T value) {
        const int token = ++last_;
        calls_.emplace(token, std::move(value));
        return token;
    }
    // The request, taken out; none for a token that is unknown or already answered.
    std::optional<T> take(int token) {
        auto it = calls_.find(token);
        if (it == calls_.end()) return std::nullopt;
        std::optional<T> out(std::move(it->second));
        calls_.erase(it);
        return out;
    }
    // The request, left in place.
    T* find(int token) {
        auto it = calls_.find(token);
        return it == calls_.end() ? nullptr : &it->second;
    }

  private:
    std::unordered_map<int, T> calls_;
    int last_ = 0;
};

class WebScheduler : public Scheduler {
  public:
    void requestAnimationFrame(std::function<void()> fn) override;
    TimerId setTimeout(double delayMs, std::function<void()> fn) override;
    void clearTimeout(TimerId id) override;
    double now() override;
    LocalTime localNow() override;
    LocalTime localTime(double msSinceEpoch) override;

  private:
    struct Timer {
        WebScheduler* owner;
        TimerId id;
        long browserId;
        std::function<void()> fn;
    };
    static void fire(void* data);
    std::map<TimerId, std::unique_ptr<Timer>> timers_;
    TimerId lastId_ = 0;
};

// Identifiers are version 4 UUIDs made here from the browser's cryptographic random bytes, fetched a few
// kilobytes at a time: a frame may make hundreds of shapes, and one crossing per identifier shows.
class WebRandomness : public Randomness {
  public:
    std::optional<std::string> randomUuid() override;
    double fraction() override;

  private:
    std::array<unsigned char, 4096> pool_{};
    std::size_t used_ = sizeof(pool_);
};

// A decoded image element held by the binding under a handle.
class WebImage : public Image {
  public:
    WebImage(int handle, double nw, double nh, double w, double h)
        : handle_(handle), nw_(nw), nh_(nh), w_(w), h_(h) {}
    ~WebImage() override;
    int hostHandle() const override { return handle_; }
    double naturalWidth() const override { return nw_; }
    double naturalHeight() const override { return nh_; }
    double width() const override { return w_; }
    double height() const override { return h_; }

  private:
    int handle_;
    double nw_, nh_, w_, h_;
};

class WebImageDecoder : public ImageDecoder {
  public:
    void decode(const std::string& url, int width, int height,
                std::function<void(std::shared_ptr<const Image>)> onLoad,
                std::function<void()> onError) override;
    void decodeFile(const UserFile& file, int width, int height, bool encodeAgain,
                    std::function<void(DecodedFile)> onLoad, std::function<void()> onError) override;
};

// A microphone that refuses every start, so sound modules read silence: the benchmarks' (bench/web).
class NoAudioInput : public AudioInput {
  public:
    void start(std::function<void(AudioStart)> done) override { done(AudioStart::Failed); }
    void stop() override {}
    bool latestSamples(float*, std::size_t) override { return false; }
    double sampleRate() const override { return 44100; }
};

}  // namespace korvel::web
