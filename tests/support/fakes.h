#pragma once
// Native stand-ins for the host: a manual clock, predictable identifiers, scripted image decodes, an
// in-memory drawing store, database and local storage, and a microphone that is never granted unless told to.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/session.h"
#include "platform/audio_input.h"
#include "platform/files.h"
#include "platform/image.h"
#include "platform/object_database.h"
#include "platform/randomness.h"
#include "platform/scheduler.h"
#include "platform/synchronous_store.h"

namespace korvel::testing {

// Time moves only when the test says so. Frames run when the test calls runFrame().
class ManualScheduler : public Scheduler {
  public:
    double clock = 1'700'000'000'000;  // wall clock, ms since 1970

    void requestAnimationFrame(std::function<void()> fn) override { frames_.push_back(std::move(fn)); }
    TimerId setTimeout(double delayMs, std::function<void()> fn) override {
        const TimerId id = ++lastId_;
        timers_[id] = {clock + delayMs, std::move(fn)};
        return id;
    }
    void clearTimeout(TimerId id) override { timers_.erase(id); }
    double now() override { return clock; }
    LocalTime local{2026, 3, 14, 9, 5, 3};
    LocalTime localNow() override { return local; }
    // The test's time zone is UTC.
    LocalTime localTime(double msSinceEpoch) override;

    // Runs the frame callbacks requested so far (not those they request in turn).
    void runFrame() {
        auto pending = std::move(frames_);
        frames_.clear();
        for (auto& fn : pending) fn();
    }
    size_t pendingFrames() const { return frames_.size(); }
    size_t pendingTimers() const { return timers_.size(); }

    // Runs the timers due now, in time order; not those they set in turn (a task each, as a page runs them).
    // Returns how many ran.
    size_t runDueTimers() {
        std::vector<std::pair<double, TimerId>> due;
        for (const auto& [id, timer] : timers_) {
            if (timer.first <= clock) due.push_back({timer.first, id});
        }
        std::sort(due.begin(), due.end());
        size_t ran = 0;
        for (const auto& [at, id] : due) {
            auto it = timers_.find(id);
            if (it == timers_.end()) continue;
            auto fn = std::move(it->second.second);
            timers_.erase(it);
            fn();
            ++ran;
        }
        return ran;
    }
    // Advances the clock, firing due timers in time order.
    void advance(double ms) {
        const double until = clock + ms;
        for (;;) {
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const auto& a, const auto& b) {
                return a.second.first < b.second.first;
            });
            if (next == timers_.end() || next->second.first > until) break;
            clock = std::max(clock, next->second.first);
            auto fn = std::move(next->second.second);
            timers_.erase(next);
            fn();
        }
        clock = until;
    }

  private:
    std::vector<std::function<void()>> frames_;
    std::map<TimerId, std::pair<double, std::function<void()>>> timers_;
    TimerId lastId_ = 0;
};

// Identifiers "u1", "u2", …, or the fallback form when told there is no UUID source.
class CountingRandomness : public Randomness {
  public:
    bool hasUuid = true;
    double nextFraction = 0.5;
    int issued = 0;

    std::optional<std::string> randomUuid() override {
        if (!hasUuid) return std::nullopt;
        return "u" + std::to_string(++issued);
    }
    double fraction() override { return nextFraction; }
};

// Identifiers unique across every page of a test run, as random UUIDs are.
class UniqueRandomness : public Randomness {
  public:
    std::optional<std::string> randomUuid() override {
        static int issued = 0;
        return "r" + std::to_string(++issued);
    }
    double fraction() override { return 0.5; }
};

class FakeImage : public Image {
  public:
    FakeImage(double w, double h) : w_(w), h_(h) {}
    double naturalWidth() const override { return w_; }
    double naturalHeight() const override { return h_; }
    double width() const override { return w_; }
    double height() const override { return h_; }

  private:
    double w_, h_;
};

// Decodes complete only when the test resolves them.
class ScriptedImageDecoder : public ImageDecoder {
  public:
    struct Pending {
        std::string url;
        std::function<void(std::shared_ptr<const Image>)> onLoad;
        std::function<void()> onError;
        int width = 0;  // as asked for: 0 × 0 at the image's own size
        int height = 0;
    };
    std::vector<Pending> pending;

    void decode(const std::string& url, int width, int height,
                std::function<void(std::shared_ptr<const Image>)> onLoad,
                std::function<void()> onError) override {
        pending.push_back({url, std::move(onLoad), std::move(onError), width, height});
    }
    void succeed(size_t i, double w = 200, double h = 100) {
        pending.at(i).onLoad(std::make_shared<FakeImage>(w, h));
    }
    void fail(size_t i) { pending.at(i).onError(); }

    // Files to decode, as the program asked for them; answered by the test.
    struct PendingFile {
        std::string name;
        int width, height;
        bool encodeAgain;
        std::function<void(DecodedFile)> onLoad;
        std::function<void()> onError;
    };
    std::vector<PendingFile> pendingFiles;

    void decodeFile(const UserFile& file, int width, int height, bool encodeAgain,
                    std::function<void(DecodedFile)> onLoad, std::function<void()> onError) override {
        pendingFiles.push_back(
            {file.name(), width, height, encodeAgain, std::move(onLoad), std::move(onError)});
    }
    // Answers the file's decode with an image of the size asked for (or of `w` × `h` when it asked for the
    // file's own size), kept under `url`.
    void decodedFile(size_t i, std::string url, double w = 200, double h = 100) {
        PendingFile& p = pendingFiles.at(i);
        const bool own = p.width == 0 && p.height == 0;
        p.onLoad({std::make_shared<FakeImage>(own ? w : p.width, own ? h : p.height), std::move(url)});
    }
    void fileFailed(size_t i) { pendingFiles.at(i).onError(); }
};

// Keeps the written scenes, each written at once; answers reads with `stored`, at once or when the test
// releases them.
class MemoryStore : public DrawingStore {
  public:
    int writes = 0;
    int leavingWrites = 0;
    std::vector<Scene> written;
    std::optional<DrawingRecord> stored;
    bool deferReads = false;
    std::vector<std::function<void(std::optional<DrawingRecord>)>> pendingReads;

    void write(const Scene& scene, bool leaving) override {
        ++writes;
        leavingWrites += leaving;
        written.push_back(scene);
    }
    void read(std::function<void(std::optional<DrawingRecord>)> done) override {
        if (deferReads) {
            pendingReads.push_back(std::move(done));
            return;
        }
        done(stored);
    }
    void whenWritten(std::function<void()> done) override { done(); }
    void releaseReads() {
        auto reads = std::move(pendingReads);
        pendingReads.clear();
        for (auto& r : reads) r(stored);
    }
};

// A microphone: refused by default; `grant` makes starts succeed. Starts complete when the test says so.
class ScriptedAudioInput : public AudioInput {
  public:
    bool grant = false;
    AudioStart refusal = AudioStart::Refused;  // the answer when not granted
    bool answerAtOnce = false;                 // each start answers inside the call, as no browser does
    int starts = 0;
    int stops = 0;
    bool running = false;  // a capture is open
    double rate = 48000;
    std::vector<float> block;  // what the analyser holds
    std::vector<std::function<void(AudioStart)>> pendingStarts;

    void start(std::function<void(AudioStart)> done) override {
        ++starts;
        pendingStarts.push_back(std::move(done));
        if (answerAtOnce) completeStarts();
    }
    void completeStarts() {
        auto s = std::move(pendingStarts);
        pendingStarts.clear();
        for (auto& fn : s) {
            running = running || grant;
            fn(grant ? AudioStart::Running : refusal);
        }
    }
    void stop() override {
        ++stops;
        running = false;
    }
    bool latestSamples(float* out, size_t n) override {
        for (size_t i = 0; i < n; ++i) out[i] = i < block.size() ? block[i] : 0.0f;
        return running;
    }
    double sampleRate() const override { return rate; }
};

// Downloads kept in memory; PNG encodings complete when the test says so.
class MemoryFiles : public FileSaver {
  public:
    struct Saved {
        std::string name, mimeType, bytes;
        std::vector<std::size_t> pieces;  // the sizes of the pieces the bytes were given in
    };
    std::vector<Saved> saved;
    std::vector<std::function<void(std::unique_ptr<EncodedData>)>> pendingPngs;
    std::vector<std::pair<int, int>> encodedSizes;

    std::unique_ptr<DownloadWriter> startDownload(const std::string& name,
                                                  const std::string& mimeType) override;
    void encodePng(Surface& surface, std::function<void(std::unique_ptr<EncodedData>)> done) override;
    // Completes the oldest pending encoding with data, or with nothing.
    void finishPng(bool withData);
};

// An in-memory database. It can refuse to exist, fail or block openings, and announce version changes.
class MemoryDatabase : public ObjectDatabaseHost {
  public:
    enum class Mode { Open, Fail, Block, Unavailable };
    Mode mode = Mode::Open;
    bool deferOpen = false;  // openings complete only when completeOpen() is called
    int opens = 0;
    int puts = 0;
    // Puts taken but not yet applied: the transactions of a page that may end before they complete.
    bool holdPuts = false;
    std::vector<std::function<void(bool)>> heldPuts;
    std::vector<std::string> heldValues;  // the bytes of each held put, in the same order
    // Reads answered only when the test finishes them. Reads also wait for the held puts.
    bool holdGets = false;
    std::vector<std::function<void()>> heldGets;
    std::map<std::string, std::map<std::string, std::string>> stores;
    std::map<std::string, std::string> unreadable;  // store/key holding values with no byte form
    int failingGets = 0;       // the next this many reads fail (the request errs, or the stored blob is lost)
    int rangeReads = 0;        // ranges read of values found (counted from 1)
    int failingRangeRead = 0;  // the range read with this count fails
    // When set, takes each range read of a found value: `answer` is what the value holds there and `done`
    // the reader's, to be answered at once, later, otherwise or not at all.
    std::function<void(DbRead answer, std::function<void(DbRead)> done)> onRangeRead;
    bool failCopies = false;    // copies fail (their transaction aborts)
    bool failKeys = false;      // listing keys fails
    bool failRemovals = false;  // deletions fail
    // A stored value longer than this does not fit in the reader's memory.
    std::size_t memoryForValues = SIZE_MAX;
    std::vector<std::string> created;
    DbOpenHandlers last;
    // Parts staged for a put in pieces, by number; `stageParts` false: this host keeps none.
    bool stageParts = true;
    std::map<int, std::string> parts;
    int lastPart = 0;

    bool open(const std::string& name, int version, const std::vector<std::string>& wanted,
              DbOpenHandlers handlers) override;
    void completeOpen();
    void announceVersionChange() { last.versionChange(); }
    // Completes the held puts, applying them when `ok`.
    void finishPuts(bool ok);
    // The page that made the held puts has gone: the first `landing` are applied (in order) with nobody
    // left to be told, the rest are dropped.
    void pageGone(size_t landing);
    // Answers the held reads with what the stores hold now.
    void finishGets();

  private:
    std::vector<std::string> wanted_;
};

// Local storage with a size limit per value.
class MemorySynchronousStore : public SynchronousStore {
  public:
    std::size_t capacity = 1 << 20;
    std::map<std::string, std::string> values;

    bool put(const std::string& key, const std::string& bytes) override;
    std::optional<std::string> get(const std::string& key) override;
    void remove(const std::string& key) override;
};

}  // namespace korvel::testing
