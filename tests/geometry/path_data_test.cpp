/*
 * Checks SegmentList, which hands out its segment types and its points separately, against a plain
 * vector of whole segments. The main test makes the same random change to both and compares them
 * after every step through expectSame, which reads the list in each way it offers. The other tests
 * cover changing points in place and what is left after a segment of unknown kind is refused.
 */
#include "geometry/path_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <vector>

#include "support/random_scene.h"

namespace korvel {
namespace {

// The list reads back exactly as the plain vector it is checked against, by every way of reading it.
void expectSame(const SegmentList& list, const std::vector<PathSegment>& model) {
    // Equal sizes come first, since the checks below index the model by positions of the list.
    ASSERT_EQ(list.size(), model.size());
    ASSERT_EQ(list.empty(), model.empty());
    std::size_t i = 0;
    std::size_t points = 0;
    for (const PathSegment& s : list) {
        ASSERT_EQ(s, model[i]) << "walked, at " << i;
        ASSERT_EQ(list.tag(i), model[i].t);
        ++i;
        points += pointsOf(s.t);
    }
    // The points must add up as well: truncating must not leave any behind the last segment.
    EXPECT_EQ(points, list.points().size());
    // The stride grows with k to keep long lists cheap: positions 0 to 7 are all read, then 9, 11,
    // 13, 15, 18 and so on.
    for (std::size_t k = 0; k < model.size(); k += 1 + k / 7) {
        ASSERT_EQ(list[k], model[k]) << "by position " << k;
        ASSERT_EQ(*list.at(k), model[k]);
        ASSERT_EQ(list.begin() + static_cast<std::ptrdiff_t>(k), list.at(k));
    }
    if (!model.empty()) {
        EXPECT_EQ(list.front(), model.front());
        EXPECT_EQ(list.back(), model.back());
    }
}

// Seeded runs of every change the list offers, each checked against a plain vector of segments, through
// lengths that cross many of the places where the list indexes its points.
TEST(SegmentList, EveryChangeReadsBackAsAPlainListOfSegments) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        testing::RandomScene rng(seed);
        SegmentList list;
        std::vector<PathSegment> model;
        SegmentList other;
        std::vector<PathSegment> otherModel;
        for (int n = 0; n < 300; ++n) {
            const PathSegment s = rng.segment();
            other.push_back(s);
            otherModel.push_back(s);
        }
        for (int step = 0; step < 60; ++step) {
            switch (rng.below(6)) {
                case 0:
                    for (std::size_t k = rng.below(80); k > 0; --k) {
                        const PathSegment s = rng.segment();
                        list.push_back(s);
                        model.push_back(s);
                    }
                    break;
                case 1: {  // commands first, then their points filled in place
                    std::vector<SegmentType> tags;
                    std::vector<Point> points;
                    for (std::size_t k = rng.below(80); k > 0; --k) {
                        const PathSegment s = rng.segment();
                        model.push_back(s);
                        tags.push_back(s.t);
                        // A list of one segment yields that segment's points in the list's own
                        // order, so the test need not repeat which fields each kind uses.
                        const SegmentList one{s};
                        points.insert(points.end(), one.points().begin(), one.points().end());
                    }
                    // The segments count as added from here on, but their points hold the right
                    // values only after the copy. The span is filled at once, before anything else
                    // changes the list.
                    const std::span<Point> room = list.appendRoom(tags);
                    ASSERT_EQ(room.size(), points.size());
                    std::copy(points.begin(), points.end(), room.begin());
                    break;
                }
                case 2: {  // a run of another list
                    const std::size_t a = rng.below(other.size() + 1);
                    // b lies between a and the end, so empty runs come up as well as whole ones.
                    const std::size_t b = a + rng.below(other.size() - a + 1);
                    list.append(other.at(a), other.at(b));
                    model.insert(model.end(), otherModel.begin() + static_cast<std::ptrdiff_t>(a),
                                 otherModel.begin() + static_cast<std::ptrdiff_t>(b));
                    break;
                }
                case 3: {  // a run of the list itself
                    const std::size_t a = rng.below(list.size() + 1);
                    // The run being read lies in the list that is growing, so append must cope
                    // with its own storage moving. The model copies its tail first, because a
                    // vector may not insert a range of itself.
                    list.append(list.at(a), list.end());
                    const std::vector<PathSegment> tail(model.begin() + static_cast<std::ptrdiff_t>(a),
                                                        model.end());
                    model.insert(model.end(), tail.begin(), tail.end());
                    break;
                }
                case 4: {
                    // n can be one more than the size. Truncating to more than the list holds
                    // changes nothing, whereas resize would lengthen the model, hence the
                    // condition.
                    const std::size_t n = rng.below(list.size() + 2);
                    list.truncate(n);
                    if (n < model.size()) model.resize(n);
                    break;
                }
                default:
                    // On an empty list size() - 1 would wrap round to a huge number, and pop_back
                    // on an empty vector is undefined.
                    if (!list.empty()) {
                        list.truncate(list.size() - 1);
                        model.pop_back();
                    }
            }
            expectSame(list, model);
            // A failed ASSERT only leaves expectSame, so the test has to stop itself before list
            // and model drift further apart.
            if (HasFatalFailure()) return;
        }
        // A list built in one go must equal one that went through many changes: equality depends
        // on the contents, not on how they came about.
        SegmentList rebuilt;
        rebuilt.append(model.begin(), model.end());
        EXPECT_EQ(rebuilt, list);
    }
}

TEST(SegmentList, PointsAreMovedInPlaceSegmentBySegment) {
    SegmentList list{PathSegment::M({1, 2}), PathSegment::Q({3, 4}, {5, 6}), PathSegment::Z(),
                     PathSegment::C({7, 8}, {9, 10}, {11, 12})};
    // M has one point, Q two, Z none and C three.
    EXPECT_EQ(list.points().size(), 6u);
    // The last point of a Q is its end, so (5, 6) becomes (-5, 6); the first point of a C is its
    // first control, so (7, 8) becomes (7, -8).
    list.segmentPoints(1).back().x = -5;
    list.segmentPoints(3)[0].y = -8;
    EXPECT_EQ(list[1], PathSegment::Q({3, 4}, {-5, 6}));
    EXPECT_EQ(list[3], PathSegment::C({7, -8}, {9, 10}, {11, 12}));
    EXPECT_TRUE(list.segmentPoints(2).empty());
    // The segment types still match, so this holds only if equality compares the points too.
    EXPECT_NE(list, (SegmentList{PathSegment::M({1, 2}), PathSegment::Q({3, 4}, {5, 6}), PathSegment::Z(),
                                 PathSegment::C({7, 8}, {9, 10}, {11, 12})}));
}

// A segment of no known kind cannot be held: adding one is refused and leaves the list as it was.
TEST(SegmentList, ASegmentOfNoKnownKindIsRefused) {
    SegmentList list{PathSegment::M({1, 2}), PathSegment::L({3, 4})};
    const SegmentList before = list;
    PathSegment odd = PathSegment::L({5, 6});
    odd.t = static_cast<SegmentType>('X');
    try {
        list.push_back(odd);
        FAIL() << "expected an error";
    } catch (const UnknownSegmentError& e) {
        EXPECT_STREQ(e.what(), "unknown path segment");
    }
    EXPECT_EQ(list, before);
    const std::vector<PathSegment> run{PathSegment::L({7, 8}), odd};
    EXPECT_THROW(list.append(run.begin(), run.end()), UnknownSegmentError);
    EXPECT_EQ(list.size(), 3u);  // the segments before the odd one are kept
    const SegmentList kept = list;
    const SegmentType tags[] = {SegmentType::L, odd.t};
    // Unlike append, appendRoom keeps nothing when it refuses: the valid L before the odd type is
    // not added either.
    EXPECT_THROW(list.appendRoom(tags), UnknownSegmentError);
    EXPECT_EQ(list, kept);
}

}  // namespace
}  // namespace korvel
