#pragma once
// A growing text buffer written through a raw pointer: the writers of large documents (path data, the
// autosave record) ask for room once per item and then store characters without per-character checks.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace korvel {

class TextBuffer {
public:
    // A pointer to at least n writable bytes at the end of the text; finish with advance().
    char* room(std::size_t n) {
        if (capacity_ - length_ < n) grow(n);
        return data_ + length_;
    }
    // Marks everything up to `end` (a pointer obtained from room()) as written.
    void advance(const char* end) { length_ = static_cast<std::size_t>(end - data_); }

    void append(std::string_view s) {
        char* p = room(s.size());
        std::memcpy(p, s.data(), s.size());
        length_ += s.size();
    }
    void push(char c) {
        *room(1) = c;
        ++length_;
    }
    std::size_t size() const { return length_; }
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
