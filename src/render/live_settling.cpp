#include "render/live_settling.h"

#include <algorithm>
#include <cmath>
#include <span>

namespace korvel {

namespace {

// How many leading segments of `a` (from `from` on) equal those of `b`.
std::size_t commonRun(const SegmentList& a, std::size_t from, const SegmentList& b) {
    const std::size_t n = std::min(a.size() - from, b.size());
    const std::span<const SegmentType> ta = a.tags().subspan(from);
    const std::span<const SegmentType> tb = b.tags();
    const Point* pa = a.points().data() + a.at(from).pointIndex();
    const Point* pb = b.points().data();
    std::size_t i = 0;
    for (; i < n && ta[i] == tb[i]; ++i) {
        const std::size_t k = pointsOf(ta[i]);
        if (!std::equal(pa, pa + k, pb)) break;
        pa += k;
        pb += k;
    }
    return i;
}

bool opaque(const Shape& shape) {
    if (const GradientSpec* g = activeGradient(shape)) {
        return std::all_of(g->stops.begin(), g->stops.end(),
                           [](const GradientStop& s) { return s.color.a >= 1; });
    }
    return shape.style.color.a >= 1;
}

// Shapes whose pieces paint as the whole would: opaque, and a stroke of a width the canvas takes (a
// canvas keeps the previous width for one it refuses, so such a stroke depends on what was painted
// before it).
bool settles(const Shape& shape) {
    if (!opaque(shape)) return false;
    if (shape.style.mode == ShapeMode::Fill) return true;
    const double w = shape.style.lineWidth;
    return std::isfinite(w) && w > 0;
}

bool samePaint(const Shape& a, const Shape& b) {
    const GradientSpec* ga = activeGradient(a);
    const GradientSpec* gb = activeGradient(b);
    if (ga || gb) return ga && gb && *ga == *gb;
    return a.style.color == b.style.color;
}

bool roundStroke(const Shape& shape) {
    return shape.style.mode == ShapeMode::Stroke && shape.style.join == LineJoin::Round &&
           shape.style.cap == LineCap::Round;
}

// Whether the segments from `at` on close (Z) a subpath that began before `at`.
bool closesEarlierSubpath(const SegmentList& segs, std::size_t at) {
    const std::span<const SegmentType> tags = segs.tags();
    if (at < tags.size() && tags[at] == SegmentType::M) return false;
    for (std::size_t i = at; i < tags.size(); ++i) {
        if (tags[i] == SegmentType::M) return false;
        if (tags[i] == SegmentType::Z) return true;
    }
    return false;
}

// The furthest place at or before `want` (and past `from`) where a stroke can be cut: the piece after it
// must not close a subpath begun before it, and must not start right after a close (whose end point is
// not stored). Inside a subpath that cannot be cut, its start. Answers `from` when there is none.
std::size_t cutAt(const SegmentList& segs, std::size_t from, std::size_t want) {
    if (want <= from) return from;
    if (segs.tag(want) == SegmentType::M) return want;
    if (segs.tag(want - 1) != SegmentType::Z && !closesEarlierSubpath(segs, want)) return want;
    for (std::size_t c = want - 1; c > from; --c) {
        if (segs.tag(c) == SegmentType::M) return c;
    }
    return from;
}

}  // namespace

const GradientSpec* activeGradient(const Shape& shape) {
    if (!shape.gradient || shape.gradient->stops.empty()) return nullptr;
    const GradientSpec& g = *shape.gradient;
    if (!std::isfinite(g.from.x) || !std::isfinite(g.from.y) || !std::isfinite(g.to.x) ||
        !std::isfinite(g.to.y)) {
        return nullptr;
    }
    return &g;
}

void LiveSettling::invalidate() {
    entries_.clear();
    layerMade_ = false;
}

std::size_t LiveSettling::settledSegments() const {
    std::size_t n = 0;
    for (const Entry& e : entries_) n += e.settled.size();
    return n;
}

bool LiveSettling::shows(const std::vector<Shape>& shapes, std::size_t from) const {
    if (from > shapes.size() || entries_.size() != shapes.size() - from) return false;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        const Shape& s = shapes[from + i];
        const SegmentList& segs = s.path.segments;
        if (!(s.style == e.style) || s.gradient != e.gradient) return false;
        if (segs.size() != e.settled.size() + e.rest.size()) return false;
        if (commonRun(segs, 0, e.settled) != e.settled.size()) return false;
        if (commonRun(segs, e.settled.size(), e.rest) != e.rest.size()) return false;
    }
    return true;
}

bool LiveSettling::stillHolds(const std::vector<Shape>& live, bool uniform) const {
    bool gap = false;  // an earlier shape has nothing settled
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& e = entries_[i];
        if (e.settled.empty()) {
            gap = true;
            continue;
        }
        if (i >= live.size()) return false;
        // Mixed paint keeps the list's order only while the settled shapes are whole and come first.
        if (!uniform && (!e.whole || gap)) return false;
        const Shape& s = live[i];
        const SegmentList& segs = s.path.segments;
        const std::size_t n = e.settled.size();
        if (!(s.style == e.style) || s.gradient != e.gradient) return false;
        if (segs.size() < n || (e.whole && segs.size() != n)) return false;
        if (commonRun(segs, 0, e.settled) != n) return false;
        if (!e.whole && closesEarlierSubpath(segs, n)) return false;
    }
    return true;
}

const LiveFrame& LiveSettling::plan(const std::vector<Shape>& live) {
    LiveFrame& f = frame_;
    f.remake = false;
    f.settle.clear();
    f.paint.clear();

    const bool settling = !live.empty() && std::all_of(live.begin(), live.end(), settles);
    if (!settling) {
        invalidate();
        for (std::size_t i = 0; i < live.size(); ++i) f.paint.push_back({i, 0, live[i].path.segments.size()});
        f.useLive = false;
        return f;
    }
    bool uniform = true;
    for (std::size_t i = 1; i < live.size() && uniform; ++i) uniform = samePaint(live[0], live[i]);
    if (!stillHolds(live, uniform)) invalidate();
    entries_.resize(live.size());

    bool leadingWhole = true;  // every shape so far is settled whole
    for (std::size_t i = 0; i < live.size(); ++i) {
        const Shape& s = live[i];
        const SegmentList& segs = s.path.segments;
        Entry& e = entries_[i];
        const std::size_t from = e.settled.size();
        const std::size_t same = from + commonRun(segs, from, e.rest);
        std::size_t to = from;
        if (uniform && roundStroke(s)) {
            const std::size_t open = segs.size() > kOpenSegments ? segs.size() - kOpenSegments : 0;
            const std::size_t want = std::min(same, open);
            if (want > from) to = cutAt(segs, from, want);
        } else if (from == 0 && !segs.empty() && same == segs.size() && e.rest.size() == segs.size() &&
                   (uniform || leadingWhole)) {
            to = segs.size();
            e.whole = true;
        }
        if (to > from) {
            f.settle.push_back({i, from, to});
            e.settled.append(segs.at(from), segs.at(to));
        }
        if (to == from) {
            // The rest already holds the run that stayed the same: only what changed is copied.
            e.rest.truncate(same - from);
            e.rest.append(segs.at(same), segs.end());
        } else {
            e.rest.clear();
            e.rest.append(segs.at(to), segs.end());
        }
        if (to < segs.size()) f.paint.push_back({i, to, segs.size()});
        e.style = s.style;
        e.gradient = s.gradient;
        leadingWhole = leadingWhole && e.whole;
    }
    if (!f.settle.empty() && !layerMade_) {
        f.remake = true;
        layerMade_ = true;
    }
    f.useLive = layerMade_;
    return f;
}

}  // namespace korvel
