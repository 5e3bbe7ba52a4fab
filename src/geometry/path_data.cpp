/*
 * Keeps a flat array of commands and a flat array of points in step, with sparse marks that turn a
 * segment position into a point offset. The methods that grow the list record marks before adding
 * commands, because marks are worked out from the old length. Reading by position finds the offset
 * with pointIndex, then read rebuilds the segment.
 */
#include "geometry/path_data.h"

namespace korvel {

void SegmentList::push_back(const PathSegment& s) {
    const std::size_t n = pointsOf(s.t);  // refuses an unknown command before anything changes
    markBefore(tags_.size(), points_.size());
    tags_.push_back(s.t);
    switch (n) {
        case 1:
            points_.push_back(s.p);
            break;
        case 2:
            points_.insert(points_.end(), {s.c1, s.p});
            break;
        case 3:
            points_.insert(points_.end(), {s.c1, s.c2, s.p});
            break;
        default:
            break;
    }
}

std::span<Point> SegmentList::appendRoom(std::span<const SegmentType> tags) {
    std::size_t count = 0;
    for (const SegmentType t : tags) count += pointsOf(t);
    const std::size_t first = points_.size();
    // The loop above has already thrown on an unknown command, so nothing has changed by then.
    markAppended(tags.data(), tags.size(), first);
    tags_.insert(tags_.end(), tags.begin(), tags.end());
    points_.resize(first + count);
    return std::span<Point>(points_).subspan(first, count);
}

void SegmentList::append(const_iterator first, const_iterator last) {
    if (first == last) return;
    // Inserting a vector's own elements into itself is not allowed, so a self-append goes through
    // a copy, with both iterators rebuilt on it.
    if (first.list_ == this) {
        const SegmentList copy = *this;
        append(copy.at(first.i_), copy.at(last.i_));
        return;
    }
    const SegmentList& from = *first.list_;
    markAppended(from.tags_.data() + first.i_, last.i_ - first.i_, points_.size());
    tags_.insert(tags_.end(), from.tags_.begin() + static_cast<std::ptrdiff_t>(first.i_),
                 from.tags_.begin() + static_cast<std::ptrdiff_t>(last.i_));
    points_.insert(points_.end(), from.points_.begin() + static_cast<std::ptrdiff_t>(first.at_),
                   from.points_.begin() + static_cast<std::ptrdiff_t>(last.at_));
}

void SegmentList::truncate(std::size_t n) {
    if (n >= tags_.size()) return;
    // Must precede the tags_ resize: once the list is shorter, pointIndex(n) would just return the
    // current point count.
    points_.resize(pointIndex(n));
    tags_.resize(n);
    // A mark exists only if its segment does: n = 32 keeps none, n = 33 keeps one.
    marks_.resize(n == 0 ? 0 : (n - 1) / kMarkEvery);
}

void SegmentList::markAppended(const SegmentType* tags, std::size_t count, std::size_t at) {
    // Only the positions that are multiples of kMarkEvery get a mark, so the commands are walked up to the
    // last of them and no further.
    const std::size_t base = tags_.size();
    std::size_t i = 0;
    // Rounds base up to a multiple of 32, skipping 0: with base 40 and count 30, only segment 64
    // is marked, after walking 24 commands.
    for (std::size_t s = base == 0 ? kMarkEvery : (base + kMarkEvery - 1) / kMarkEvery * kMarkEvery;
         s < base + count; s += kMarkEvery) {
        for (; base + i < s; ++i) at += pointsOf(tags[i]);
        marks_.push_back(static_cast<std::uint32_t>(at));
    }
}

std::size_t SegmentList::pointIndex(std::size_t i) const {
    // Makes at(size()) equal end().
    if (i >= tags_.size()) return points_.size();
    const std::size_t block = i / kMarkEvery;
    // For i = 70, block is 2, so marks_[1] gives segment 64 and six commands are walked.
    std::size_t at = block == 0 ? 0 : marks_[block - 1];
    for (std::size_t j = block * kMarkEvery; j < i; ++j) at += pointsOf(tags_[j]);
    return at;
}

PathSegment SegmentList::read(std::size_t i, std::size_t at) const {
    const Point* p = points_.data() + at;
    switch (tags_[i]) {
        case SegmentType::M:
            return PathSegment::M(p[0]);
        case SegmentType::L:
            return PathSegment::L(p[0]);
        case SegmentType::Q:
            return PathSegment::Q(p[0], p[1]);
        case SegmentType::C:
            return PathSegment::C(p[0], p[1], p[2]);
        case SegmentType::Z:
            break;
    }
    return PathSegment::Z();
}

}  // namespace korvel
