#pragma once
// The vocabulary of vector paths: points, the five drawing commands, and the packed list a path keeps
// its segments in.

#include <array>
#include <cmath>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <vector>

namespace korvel {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

inline bool finitePoint(const Point& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The five absolute SVG path commands. The value is the command letter, so a tag read from stored
// data can hold any other byte; such a segment is rejected wherever it is copied or replayed.
enum class SegmentType : char { M = 'M', L = 'L', Q = 'Q', C = 'C', Z = 'Z' };

// One drawing command. Points that a command does not use stay at the origin. A quadratic curve keeps
// its single control point in `c1`, reachable as `c()`.
struct PathSegment {
    SegmentType t = SegmentType::Z;
    Point c1;
    Point c2;
    Point p;

    static PathSegment M(Point p) { return {SegmentType::M, {}, {}, p}; }
    static PathSegment L(Point p) { return {SegmentType::L, {}, {}, p}; }
    static PathSegment Q(Point c, Point p) { return {SegmentType::Q, c, {}, p}; }
    static PathSegment C(Point c1, Point c2, Point p) { return {SegmentType::C, c1, c2, p}; }
    static PathSegment Z() { return {SegmentType::Z, {}, {}, {}}; }

    const Point& c() const { return c1; }
    Point& c() { return c1; }
    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// Raised wherever a segment's tag is none of the five commands.
struct UnknownSegmentError : std::runtime_error {
    UnknownSegmentError() : std::runtime_error("unknown path segment") {}
};

// How many points a segment of this kind carries (M, L: p; Q: c, p; C: c1, c2, p; Z: none); raises
// UnknownSegmentError for one of no known kind.
inline std::size_t pointsOf(SegmentType t) {
    // A table rather than a switch: lists are walked command by command in every hot loop.
    static constexpr auto kPoints = [] {
        std::array<std::uint8_t, 256> table{};
        table.fill(0xFF);
        table['M'] = 1;
        table['L'] = 1;
        table['Q'] = 2;
        table['C'] = 3;
        table['Z'] = 0;
        return table;
    }();
    const std::uint8_t n = kPoints[static_cast<unsigned char>(t)];
    if (n == 0xFF) throw UnknownSegmentError();
    return n;
}

// The segments of a path, packed: one byte of command per segment and only the points each command uses,
// in order, so a line segment takes 17 bytes rather than a whole PathSegment's 56. Segments read back as
// PathSegment values. Where every 32nd segment's points begin is kept, so reading a segment by its
// position walks at most 31 commands. Only the five commands can be held: adding any other raises
// UnknownSegmentError and leaves the list as it was.
class SegmentList {
  public:
    class const_iterator {
      public:
        using iterator_concept = std::random_access_iterator_tag;
        using iterator_category = std::input_iterator_tag;  // it yields values, not references
        using value_type = PathSegment;
        using difference_type = std::ptrdiff_t;
        using reference = PathSegment;
        using pointer = void;

        const_iterator() = default;
        PathSegment operator*() const { return list_->read(i_, at_); }
        PathSegment operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() {
            at_ += pointsOf(list_->tags_[i_]);
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator was = *this;
            ++*this;
            return was;
        }
        const_iterator& operator--() { return *this = list_->at(i_ - 1); }
        const_iterator operator--(int) {
            const_iterator was = *this;
            --*this;
            return was;
        }
        const_iterator& operator+=(difference_type n) {
            return *this = list_->at(i_ + static_cast<std::size_t>(n));
        }
        const_iterator& operator-=(difference_type n) { return *this += -n; }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.i_ <=> b.i_; }

        // Where the segment's points begin in the list's points.
        std::size_t pointIndex() const { return at_; }

      private:
        friend class SegmentList;
        const_iterator(const SegmentList* list, std::size_t i, std::size_t at)
            : list_(list), i_(i), at_(at) {}
        const SegmentList* list_ = nullptr;
        std::size_t i_ = 0;
        std::size_t at_ = 0;
    };
    using iterator = const_iterator;
    using value_type = PathSegment;
    using size_type = std::size_t;

    SegmentList() = default;
    SegmentList(std::initializer_list<PathSegment> segments) { append(segments.begin(), segments.end()); }
    SegmentList& operator=(std::initializer_list<PathSegment> segments) {
        clear();
        append(segments.begin(), segments.end());
        return *this;
    }

    std::size_t size() const { return tags_.size(); }
    bool empty() const { return tags_.empty(); }
    void clear() {
        tags_.clear();
        points_.clear();
        marks_.clear();
    }
    // Room for `segments` more segments carrying `points` points (by default one each, as lines do).
    void reserve(std::size_t segments) { reserve(segments, segments); }
    void reserve(std::size_t segments, std::size_t points) {
        tags_.reserve(segments);
        points_.reserve(points);
    }
    void push_back(const PathSegment& s);
    // Appends [first, last) of another list, points copied in bulk.
    void append(const_iterator first, const_iterator last);
    // Appends any range of PathSegment.
    template <class It>
    void append(It first, It last) {
        for (; first != last; ++first) push_back(*first);
    }
    // Appends segments of the given commands and returns the room for their points, in order, for the caller
    // to fill (it holds zeros until then). An unknown command is refused before anything changes.
    std::span<Point> appendRoom(std::span<const SegmentType> tags);
    // Keeps the first `n` segments.
    void truncate(std::size_t n);

    const_iterator begin() const { return {this, 0, 0}; }
    const_iterator end() const { return {this, tags_.size(), points_.size()}; }
    // The segment at position i (i < size()).
    const_iterator at(std::size_t i) const { return {this, i, pointIndex(i)}; }
    PathSegment operator[](std::size_t i) const { return *at(i); }
    PathSegment front() const { return *begin(); }
    PathSegment back() const { return read(tags_.size() - 1, points_.size() - pointsOf(tags_.back())); }
    SegmentType tag(std::size_t i) const { return tags_[i]; }

    // The commands in order, and every point of every segment in order (inside a segment c then p, or c1,
    // c2, p). The points may be moved in place; the commands are fixed.
    std::span<const SegmentType> tags() const { return tags_; }
    std::span<const Point> points() const { return points_; }
    std::span<Point> points() { return points_; }
    // The points of the segment at position i, its end point last.
    std::span<Point> segmentPoints(std::size_t i) {
        return std::span<Point>(points_).subspan(pointIndex(i), pointsOf(tags_[i]));
    }

    friend bool operator==(const SegmentList& a, const SegmentList& b) {
        return a.tags_ == b.tags_ && a.points_ == b.points_;
    }

  private:
    static constexpr std::size_t kMarkEvery = 32;
    std::size_t pointIndex(std::size_t i) const;
    PathSegment read(std::size_t i, std::size_t at) const;
    void markBefore(std::size_t segment, std::size_t pointAt) {
        if (segment != 0 && segment % kMarkEvery == 0) marks_.push_back(static_cast<std::uint32_t>(pointAt));
    }
    // Marks the `count` segments of these commands about to be appended, their points beginning at `at`.
    void markAppended(const SegmentType* tags, std::size_t count, std::size_t at);

    std::vector<SegmentType> tags_;
    std::vector<Point> points_;
    std::vector<std::uint32_t> marks_;  // marks_[k]: where the points of segment (k + 1) * 32 begin
};

struct PathData {
    SegmentList segments;
    friend bool operator==(const PathData&, const PathData&) = default;
};

}  // namespace korvel
