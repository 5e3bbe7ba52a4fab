#pragma once
// A growing text buffer for the writers of large documents (path data, the autosave record): a writer asks
// for room once per item and stores characters without per-character checks.
//
// The buffer's memory moves whenever it grows, so no pointer into it is ever handed out to be kept: a
// writer gets one only inside write(), for a stated number of bytes, and must not touch the buffer until it
// returns the end of what it wrote.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace korvel {

class TextBuffer {
  public:
    // Calls `fill(char* at)` with at least `most` writable bytes at the end of the text; `fill` returns the
    // end of what it wrote, which becomes part of the text. Writing past `most` has already damaged memory,
    // so it ends the program rather than go on with it.
    template <class Fill>
    void write(std::size_t most, Fill&& fill) {
        if (capacity_ - length_ < most) grow(most);
        char* const at = data_ + length_;
        char* const end = fill(at);
        if (end < at || static_cast<std::size_t>(end - at) > most) std::abort();
        length_ += static_cast<std::size_t>(end - at);
    }

    void append(std::string_view s) {
        write(s.size(), [&](char* at) {
            if (!s.empty()) std::memcpy(at, s.data(), s.size());
            return at + s.size();
        });
    }
    void push(char c) {
        write(1, [c](char* at) {
            *at = c;
            return at + 1;
        });
    }
    std::size_t size() const { return length_; }
    // Drops the text from `n` on (nothing when it is shorter).
    void truncate(std::size_t n) {
        if (n < length_) length_ = n;
    }
    std::string_view view() const { return {data_, length_}; }
    void reserve(std::size_t n) {
        if (n > capacity_) grow(n - length_);
    }
    std::string take() {
        text_.resize(length_);
        std::string out = std::move(text_);
        text_.clear();
        data_ = nullptr;
        length_ = capacity_ = 0;
        return out;
    }

  private:
    void grow(std::size_t n) {
        text_.resize(std::max({text_.size() * 2, length_ + n, std::size_t{256}}));
        data_ = text_.data();
        capacity_ = text_.size();
    }

    std::string text_;
    char* data_ = nullptr;
    std::size_t length_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace korvel
