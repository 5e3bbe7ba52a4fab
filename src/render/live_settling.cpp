#include "render/live_settling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <span>

namespace korvel {

namespace {

// Whether the first n segments of `a` from `from` on equal the first n of `b`, in flat passes over the
// tags and the points: most frames find the settled part of every live shape unchanged, and a pass
// without a branch per segment costs a fraction of the walk that finds where two runs part.
// Whether the bytes are the same, 32 at a time.
bool sameBytes(const void* a, const void* b, std::size_t bytes) {
    const auto* p = static_cast<const unsigned char*>(a);
    const auto* q = static_cast<const unsigned char*>(b);
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        std::uint64_t x[4], y[4];
        std::memcpy(x, p + i, 32);
        std::memcpy(y, q + i, 32);
        if (((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) != 0) return false;
    }
    for (; i < bytes; ++i) {
        if (p[i] != q[i]) return false;
    }
    return true;
}

// Whether the first n segments of `a` from `from` on are bit for bit the first n of `b`, compared as
// bytes: most frames find the settled part of every live shape unchanged, and a pass over the bytes costs
// a fraction of the walk that finds where two runs part. (Numbers equal but for their bits, as 0 and -0,
// are left to that walk.)
bool sameRun(const SegmentList& a, std::size_t from, const SegmentList& b, std::size_t n) {
    static_assert(sizeof(SegmentType) == 1 && sizeof(Point) == 2 * sizeof(double));
    if (!sameBytes(a.tags().data() + from, b.tags().data(), n)) return false;
    const std::size_t pa = a.at(from).pointIndex();
    const std::size_t k = a.at(from + n).pointIndex() - pa;
    return sameBytes(a.points().data() + pa, b.points().data(), k * sizeof(Point));
}

// How many leading segments of `a` (from `from` on) equal those of `b`.
std::size_t commonRun(const SegmentList& a, std::size_t from, const SegmentList& b) {
    const std::size_t n = std::min(a.size() - from, b.size());
    if (n > 0 && sameRun(a, from, b, n)) return n;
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

// How many trailing segments of `a` equal those of `b`.
std::size_t commonTail(const SegmentList& a, const SegmentList& b) {
    const std::size_t n = std::min(a.size(), b.size());
    const std::span<const SegmentType> ta = a.tags();
    const std::span<const SegmentType> tb = b.tags();
    const Point* pa = a.points().data() + a.points().size();
    const Point* pb = b.points().data() + b.points().size();
    std::size_t i = 0;
    for (; i < n && ta[ta.size() - 1 - i] == tb[tb.size() - 1 - i]; ++i) {
        const std::size_t k = pointsOf(ta[ta.size() - 1 - i]);
        pa -= k;
        pb -= k;
        if (!std::equal(pa, pa + k, pb)) break;
    }
    return i;
}

// Whether segments [from, to) are all of one type.
bool allOf(std::span<const SegmentType> tags, std::size_t from, std::size_t to, SegmentType type) {
    return std::all_of(tags.begin() + static_cast<std::ptrdiff_t>(from),
                       tags.begin() + static_cast<std::ptrdiff_t>(to),
                       [type](SegmentType t) { return t == type; });
}

// The segments of `outline` that a band's settled stretch [0, k] was made of: the left edge to spine point
// k, and everything from its right point on.
void bandHead(const SegmentList& outline, const BandLayout& band, std::size_t k, SegmentList& out) {
    out.clear();
    out.append(outline.begin(), outline.at(k + 1));
    out.append(outline.at(band.right(k)), outline.end());
}

// Whether `outline` still has the settled head `head` of a band cut at spine point k.
bool keepsHead(const SegmentList& outline, const BandLayout& band, std::size_t k, const SegmentList& head) {
    const std::size_t tail = head.size() - (k + 1);
    return outline.size() >= head.size() && commonRun(outline, 0, head) >= k + 1 &&
           outline.size() - band.right(k) == tail && commonTail(outline, head) >= tail;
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

// A fill by the nonzero rule: its subpaths may be painted apart (see fillTurns).
bool nonzeroFill(const Shape& shape) {
    return shape.style.mode == ShapeMode::Fill && !shape.variableWidth &&
           (!shape.style.fillRule || *shape.style.fillRule == FillRule::NonZero);
}

// Whether every subpath of segments [from, to) (each beginning with a move) is convex and turns the way
// `turn` says (+1 or -1; 0 takes the first one's way and sets it). Filled by the nonzero rule, subpaths
// that all turn one way paint their union, so painting them apart paints the same; one that turns the
// other way could cut a hole where it overlaps another. The points include the curves' control points:
// a curve lies inside the hull of its points, so a convex polygon of them bounds a convex shape. A
// subpath of no area paints nothing and turns no way.
bool fillTurns(const SegmentList& segs, std::size_t from, std::size_t to, int& turn) {
    const std::span<const SegmentType> tags = segs.tags();
    const Point* base = segs.points().data();
    std::size_t at = segs.at(from).pointIndex();
    std::size_t i = from;
    while (i < to) {
        if (tags[i] != SegmentType::M) return false;
        std::size_t end = i + 1;
        std::size_t points = pointsOf(tags[i]);
        while (end < to && tags[end] != SegmentType::M) points += pointsOf(tags[end++]);
        const Point* p = base + at;
        // Edges between distinct points, round the closed polygon: every turn the same way, and the
        // directions along x and along y each change at most twice (so it goes round once).
        int way = 0, xChanges = 0, yChanges = 0, lastDx = 0, lastDy = 0;
        double area = 0;
        Point prevEdge{0, 0};
        bool havePrev = false;
        Point firstEdge{0, 0};
        bool ok = true;
        auto edge = [&](const Point& a, const Point& b) {
            const Point d{b.x - a.x, b.y - a.y};
            if (d.x == 0 && d.y == 0) return;
            if (!std::isfinite(d.x) || !std::isfinite(d.y)) {
                ok = false;
                return;
            }
            area += a.x * b.y - b.x * a.y;
            const int dx = (d.x > 0) - (d.x < 0), dy = (d.y > 0) - (d.y < 0);
            if (dx != 0) {
                if (lastDx != 0 && dx != lastDx) ++xChanges;
                lastDx = dx;
            }
            if (dy != 0) {
                if (lastDy != 0 && dy != lastDy) ++yChanges;
                lastDy = dy;
            }
            if (havePrev) {
                const double cross = prevEdge.x * d.y - prevEdge.y * d.x;
                const double scale = std::hypot(prevEdge.x, prevEdge.y) * std::hypot(d.x, d.y);
                if (std::abs(cross) > 1e-9 * scale) {
                    const int w = cross > 0 ? 1 : -1;
                    if (way != 0 && w != way) ok = false;
                    way = w;
                } else if (prevEdge.x * d.x + prevEdge.y * d.y < 0) {
                    ok = false;  // doubles back
                }
            } else {
                firstEdge = d;
            }
            prevEdge = d;
            havePrev = true;
        };
        for (std::size_t k = 1; k < points && ok; ++k) edge(p[k - 1], p[k]);
        if (ok && points > 0) edge(p[points - 1], p[0]);
        if (ok && havePrev) {
            // The turn from the last edge into the first, and the direction changes across the start.
            const double cross = prevEdge.x * firstEdge.y - prevEdge.y * firstEdge.x;
            const double scale = std::hypot(prevEdge.x, prevEdge.y) * std::hypot(firstEdge.x, firstEdge.y);
            if (std::abs(cross) > 1e-9 * scale) {
                const int w = cross > 0 ? 1 : -1;
                if (way != 0 && w != way) ok = false;
                way = w;
            } else if (prevEdge.x * firstEdge.x + prevEdge.y * firstEdge.y < 0) {
                ok = false;
            }
            const int fx = (firstEdge.x > 0) - (firstEdge.x < 0), fy = (firstEdge.y > 0) - (firstEdge.y < 0);
            if (fx != 0 && lastDx != 0 && fx != lastDx) ++xChanges;
            if (fy != 0 && lastDy != 0 && fy != lastDy) ++yChanges;
        }
        if (!ok || xChanges > 2 || yChanges > 2) return false;
        if (way != 0 && area != 0) {
            const int w = area > 0 ? 1 : -1;
            if (w != way) return false;
            if (turn != 0 && w != turn) return false;
            turn = w;
        }
        at += points;
        i = end;
    }
    return true;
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

void reachOf(const Shape& shape, Reach& out) {
    out.all = paintBounds(shape);
    out.parts.clear();
    const SegmentList& segs = shape.path.segments;
    const std::span<const Point> points = segs.points();
    const bool runs = shape.style.mode == ShapeMode::Stroke && out.all.x1 < BOX_EVERYWHERE &&
                      std::none_of(segs.tags().begin(), segs.tags().end(),
                                   [](SegmentType t) { return t == SegmentType::Z; });
    if (!runs || points.size() <= Reach::kRun) {
        out.parts.push_back(out.all);
        return;
    }
    // How far the paint reaches past the points, as the whole shape's bounds have it.
    double x0 = points[0].x, y0 = points[0].y;
    for (const Point& p : points) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
    }
    const double reach = std::min(x0 - out.all.x0, y0 - out.all.y0);
    // A stroke paints near the lines and curves between its points, each within the points from the one
    // before it to its own end: runs that share their end points cover it.
    for (std::size_t a = 0; a + 1 < points.size(); a += Reach::kRun) {
        const std::size_t b = std::min(points.size(), a + Reach::kRun + 1);
        Box box{points[a].x, points[a].y, points[a].x, points[a].y};
        for (std::size_t k = a; k < b; ++k) {
            box.x0 = std::min(box.x0, points[k].x);
            box.y0 = std::min(box.y0, points[k].y);
            box.x1 = std::max(box.x1, points[k].x);
            box.y1 = std::max(box.y1, points[k].y);
        }
        out.parts.push_back({box.x0 - reach, box.y0 - reach, box.x1 + reach, box.y1 + reach});
    }
}

bool partsMeeting(const Reach& a, const Reach& b, std::vector<Box>& out) {
    if (!a.all.meets(b.all)) return false;
    bool any = false;
    for (const Box& p : a.parts) {
        if (!p.meets(b.all)) continue;
        for (const Box& q : b.parts) {
            if (p.meets(q)) {
                out.push_back(p);
                any = true;
                break;
            }
        }
    }
    return any;
}

const GradientSpec* activeGradient(const Shape& shape) {
    if (!shape.gradient || shape.gradient->stops.empty()) return nullptr;
    const GradientSpec& g = *shape.gradient;
    if (!std::isfinite(g.from.x) || !std::isfinite(g.from.y) || !std::isfinite(g.to.x) ||
        !std::isfinite(g.to.y)) {
        return nullptr;
    }
    return &g;
}

BandLayout bandLayout(const Shape& shape) {
    if (shape.style.mode != ShapeMode::Fill || !shape.variableWidth) return {};
    if (shape.style.fillRule && *shape.style.fillRule != FillRule::NonZero) return {};
    const std::size_t n = shape.variableWidth->spine.size();
    const std::span<const SegmentType> t = shape.path.segments.tags();
    if (n < 2 || t.size() < 2 * n + 2 || t[0] != SegmentType::M || t.back() != SegmentType::Z) return {};
    // A cap is one line or a run of curves.
    auto cap = [&](std::size_t from, std::size_t limit) -> std::size_t {
        if (from >= limit) return 0;
        if (t[from] == SegmentType::L) return 1;
        std::size_t k = from;
        while (k < limit && t[k] == SegmentType::C) ++k;
        return k - from;
    };
    BandLayout band{n, 0, 0};
    band.endCap = cap(n, t.size() - 1);
    if (band.endCap == 0 || t.size() < 2 * n + band.endCap + 1) return {};
    band.startCap = t.size() - 2 * n - band.endCap;
    const std::size_t startAt = 2 * n - 1 + band.endCap;
    if (!allOf(t, 1, n, SegmentType::L) || !allOf(t, n + band.endCap, startAt, SegmentType::L)) return {};
    if (cap(startAt, t.size() - 1) != band.startCap) return {};
    return band;
}

void bandPiece(const SegmentList& outline, const BandLayout& band, std::size_t a, std::size_t b,
               SegmentList& out) {
    out.clear();
    out.push_back(PathSegment::M(outline[a].p));
    out.append(outline.at(a + 1), outline.at(b + 1));
    if (b + 1 == band.spine) {
        out.append(outline.at(band.spine), outline.at(band.right(b) + 1));  // round the end cap
    } else {
        out.push_back(PathSegment::L(outline[band.right(b)].p));
    }
    out.append(outline.at(band.right(b) + 1), outline.at(band.right(a) + 1));
    if (a == 0) {
        out.append(outline.at(band.right(0) + 1), outline.end());  // round the start cap, and the close
    } else {
        out.push_back(PathSegment::Z());
    }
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
        if (e.bandSpine > 0) {
            if (segs.size() != e.rest.size() || commonRun(segs, 0, e.rest) != segs.size()) return false;
            continue;
        }
        if (segs.size() != e.settled.size() + e.rest.size()) return false;
        if (commonRun(segs, 0, e.settled) != e.settled.size()) return false;
        if (commonRun(segs, e.settled.size(), e.rest) != e.rest.size()) return false;
    }
    return true;
}

bool LiveSettling::holds(const Entry& e, const Shape& s, std::size_t i) const {
    if (e.settled.empty()) return true;
    const SegmentList& segs = s.path.segments;
    const std::size_t n = e.settled.size();
    if (!(s.style == e.style) || s.gradient != e.gradient) return false;
    if (e.bandSpine > 0) {
        const BandLayout& band = bands_[i];
        if (band.spine <= e.bandSpine || band.startCap != e.band.startCap) return false;
        return keepsHead(segs, band, e.bandSpine, e.settled);
    }
    if (segs.size() < n || (e.whole && segs.size() != n)) return false;
    if (commonRun(segs, 0, e.settled) != n) return false;
    if (!e.whole && closesEarlierSubpath(segs, n)) return false;
    if (e.fillCut) {
        // Cut between subpaths: the rest must begin one and turn as the settled ones do.
        int turn = e.fillTurn;
        if (n < segs.size() && (segs.tag(n) != SegmentType::M || !fillTurns(segs, n, segs.size(), turn))) {
            return false;
        }
    }
    return true;
}

bool LiveSettling::stillHolds(const std::vector<Shape>& live, bool uniform) {
    // A shape that came in before settled ones (a tool's next mark in one copy of a repeated stroke pushes
    // the later copies along the list) gets an entry of its own, and the settled ones keep theirs.
    aligned_.clear();
    aligned_.reserve(live.size());
    std::size_t j = 0;
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (j < entries_.size() && holds(entries_[j], live[i], i)) {
            aligned_.push_back(std::move(entries_[j++]));
        } else if (j < entries_.size() && i + 1 < live.size() && holds(entries_[j], live[i + 1], i + 1)) {
            aligned_.emplace_back();  // came in before entry j
        } else if (j >= entries_.size()) {
            aligned_.emplace_back();
        } else {
            return false;
        }
    }
    // A shape that went away leaves its settled part on the layer.
    for (; j < entries_.size(); ++j) {
        if (!entries_[j].settled.empty()) return false;
    }
    std::swap(entries_, aligned_);
    if (uniform) return true;
    // Mixed paint settles shapes only whole; a stroke cut while the paint was one (the first mark of a
    // tool whose marks change colour) keeps its settled head, and its rest settles once it stops changing.
    return std::all_of(entries_.begin(), entries_.end(), [](const Entry& e) {
        return e.settled.empty() || e.whole || (e.bandSpine == 0 && !e.fillCut);
    });
}

void LiveSettling::boxesOfUnsettled(const std::vector<Shape>& live) {
    reaches_.resize(live.size());
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (i < entries_.size() && entries_[i].whole) continue;
        reachOf(live[i], reaches_[i]);
        if (i < entries_.size() && !entries_[i].settled.empty()) entries_[i].reach = reaches_[i];
    }
}

void LiveSettling::paintAgainOver(std::size_t from, const Reach& region, std::vector<LivePiece>& out) const {
    for (std::size_t b = from; b < entries_.size(); ++b) {
        const Entry& e = entries_[b];
        if (e.settled.empty()) continue;
        const std::size_t before = clip_.size();
        if (!partsMeeting(region, e.reach, clip_)) continue;
        if (out.empty() || out.back().shape != b || out.back().clip.empty()) {
            out.push_back({b, 0, e.settled.size(), {}, {}});
        }
        out.back().clip.insert(out.back().clip.end(), clip_.begin() + static_cast<std::ptrdiff_t>(before),
                               clip_.end());
        clip_.resize(before);
    }
}

bool LiveSettling::planBand(std::size_t i, const Shape& s, Entry& e) {
    if (e.whole) return false;
    const BandLayout& band = bands_[i];
    // Once cut, the band stays one (anything else voids the layer before this).
    if (e.bandSpine == 0 && band.spine <= kOpenSpine + kBandStretch) return false;
    const SegmentList& segs = s.path.segments;
    // Spine points whose left and right points, and everything before and after them, are as in the
    // latest frame (left point j ends segment j; the right point of j ends segment `right(j)`).
    const std::size_t head = commonRun(segs, 0, e.rest);
    const std::size_t tail = commonTail(segs, e.rest);
    const std::size_t leftSame = head;  // points 0 .. head - 1
    const std::size_t rightSame = tail >= band.startCap + 2 ? tail - band.startCap - 1 : 0;  // 0 .. that - 1
    const std::size_t stable = std::min({leftSame, rightSame, band.spine - kOpenSpine});
    if (stable >= e.bandSpine + kBandStretch + 1) {
        const std::size_t to = stable - 1;
        LiveFrame& f = frame_;
        f.settle.push_back({i, e.bandSpine == 0 ? 0 : e.bandSpine - 1, to, band});
        e.bandSpine = to;
        e.band = band;
        bandHead(segs, band, to, e.settled);
    }
    if (e.bandSpine > 0) {
        frame_.paint.push_back({i, e.bandSpine - 1, band.spine - 1, band});
    } else {
        frame_.paint.push_back({i, 0, segs.size()});
    }
    // The rest already holds the run that stayed the same: only what changed is copied.
    e.rest.truncate(head);
    e.rest.append(segs.at(head), segs.end());
    e.style = s.style;
    e.gradient = s.gradient;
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
    // Bands are cut only under one paint; their layouts are found once for the frame.
    bands_.assign(live.size(), BandLayout{});
    if (uniform) {
        for (std::size_t i = 0; i < live.size(); ++i) bands_[i] = bandLayout(live[i]);
    }
    if (!stillHolds(live, uniform)) invalidate();
    entries_.resize(live.size());
    if (!uniform) boxesOfUnsettled(live);

    for (std::size_t i = 0; i < live.size(); ++i) {
        const Shape& s = live[i];
        const SegmentList& segs = s.path.segments;
        Entry& e = entries_[i];
        if (planBand(i, s, e)) continue;
        const std::size_t from = e.settled.size();
        const std::size_t same = from + commonRun(segs, from, e.rest);
        std::size_t to = from;
        const bool unchanged = !segs.empty() && same == segs.size() && from + e.rest.size() == segs.size();
        if (uniform && roundStroke(s)) {
            const std::size_t open = segs.size() > kOpenSegments ? segs.size() - kOpenSegments : 0;
            const std::size_t want = std::min(same, open);
            if (want > from) to = cutAt(segs, from, want);
            // A stroke that stayed as it was for a frame settles to its end: a finished ring or glyph would
            // otherwise keep its last segments open for good, and a closed one all of them.
            if (unchanged) to = segs.size();
        } else if (uniform && nonzeroFill(s) && !e.whole && !e.fillUncut) {
            // Whole subpaths that stayed the same settle, all but the last (the one that may still grow).
            std::size_t last = segs.size();
            while (last > from && segs.tag(last - 1) != SegmentType::M) --last;
            std::size_t cut = std::min(same, last == 0 ? 0 : last - 1);
            while (cut > from && segs.tag(cut) != SegmentType::M) --cut;
            if (cut > from) {
                int turn = e.fillTurn;
                // The whole rest is checked, as the part left to paint is painted apart from it too.
                if (fillTurns(segs, from, segs.size(), turn)) {
                    to = cut;
                    e.fillTurn = turn;
                    e.fillCut = true;
                } else if (from == 0) {
                    e.fillUncut = true;  // not cut while this entry lasts; whole it may still settle
                }
            }
            if (to == from && from == 0 && unchanged) {
                to = segs.size();
                e.whole = true;
            }
        } else if (from == 0 && !segs.empty() && same == segs.size() && e.rest.size() == segs.size()) {
            to = segs.size();
            e.whole = true;
            if (!uniform) e.reach = reaches_[i];
        } else if (!uniform && from > 0 && !e.whole && unchanged) {
            to = segs.size();  // the rest of a stroke cut before
            e.whole = true;
        }
        if (to > from) {
            f.settle.push_back({i, from, to});
            e.settled.append(segs.at(from), segs.at(to));
            // Settled shapes later in the list that it reaches are painted over it again where it reaches.
            if (!uniform) paintAgainOver(i + 1, e.reach, f.settle);
        }
        if (to == from) {
            // The rest already holds the run that stayed the same: only what changed is copied.
            e.rest.truncate(same - from);
            e.rest.append(segs.at(same), segs.end());
        } else {
            e.rest.clear();
            e.rest.append(segs.at(to), segs.end());
        }
        if (to < segs.size() && uniform) f.paint.push_back({i, to, segs.size()});
        e.style = s.style;
        e.gradient = s.gradient;
    }
    if (!uniform) {
        // In the list's order: the shapes left to paint, and the settled ones that one of them reaches,
        // painted again where it reaches (the layer has them under it).
        painted_.clear();
        for (std::size_t i = 0; i < live.size(); ++i) {
            const Entry& e = entries_[i];
            if (!e.settled.empty()) {
                LivePiece again{i, 0, e.settled.size(), {}, {}};
                for (std::size_t u : painted_) partsMeeting(reaches_[u], e.reach, again.clip);
                if (!again.clip.empty()) f.paint.push_back(std::move(again));
            }
            if (!e.whole) {
                const std::size_t n = live[i].path.segments.size();
                if (n > e.settled.size()) f.paint.push_back({i, e.settled.size(), n});
                painted_.push_back(i);
            }
        }
    }
    if (!f.settle.empty() && !layerMade_) {
        f.remake = true;
        layerMade_ = true;
    }
    f.useLive = layerMade_;
    return f;
}

}  // namespace korvel
