/*
 * Tests the geometry of polylines whose vertices carry a bulge, the tangent of a quarter of the
 * angle swept by the segment that starts there: 0 is a line, 1 a counter-clockwise half circle.
 * The cases go from whole polylines to single segments, then to intersections and the
 * Hilbert-ordered box index, and end with the tolerances. Most expected values come from shapes
 * that can be worked out by hand, while the index is compared with a sort or a scan of the boxes
 * made in the test itself.
 */
#include "geometry/bulgeintersect.h"
#include "geometry/bulgepolyline.h"
#include "geometry/hilbertboxindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace bulgepolyline_test {

namespace {

KBulgePolyline makePolyline(std::initializer_list<KBulgeVertex> vertices, bool closed)
{
    KBulgePolyline pl(closed);
    for (const KBulgeVertex &v : vertices)
        pl.pushVertex(v);
    return pl;
}

} // namespace

// Pins the limit as strict and independent of sign: a bulge of exactly 1e-5 is already an arc.
TEST(BulgePolyline, LineOrArcByPrecision)
{
    EXPECT_TRUE(isLineBulge(0.000009));
    EXPECT_TRUE(isLineBulge(-0.000009));
    EXPECT_FALSE(isLineBulge(0.00001));
    EXPECT_FALSE(isLineBulge(-0.00001));
}

TEST(BulgePolyline, AddOrReplaceCollapsesRepeatedPoints)
{
    KBulgePolyline pl;
    pl.addOrReplaceVertex({1.000001, 1, 0});
    pl.addOrReplaceVertex({1, 1, 0.5});
    ASSERT_EQ(pl.size(), 1u);
    // The repeated point hands over only its bulge; the position of the first one stays, which is
    // why x is compared exactly with 1.000001 and not with 1.
    EXPECT_EQ(pl[0].x, 1.000001);
    EXPECT_EQ(pl[0].bulge, 0.5);
    // Per coordinate, strictly: a point 1e-5 away in x is a new vertex.
    pl.addOrReplaceVertex({1.000001 + 1e-5, 1, 0});
    EXPECT_EQ(pl.size(), 2u);
}

TEST(BulgePolyline, ReverseMovesBulgesBack)
{
    const KBulgePolyline pl = makePolyline({{0, 0, 0.5}, {10, 0, 0}, {10, 10, 0}}, true);
    const KBulgePolyline r = reverseBulgePolyline(pl);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(r.isClosed());
    // A bulge belongs to the segment leaving its vertex. The arc from (0, 0) to (10, 0) is
    // travelled from (10, 0) after the reversal, so its bulge moves to that vertex and changes
    // sign, from 0.5 to -0.5.
    const KBulgeVertex want[] = {{10, 10, 0}, {10, 0, -0.5}, {0, 0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].x, want[i].x);
        EXPECT_EQ(r[i].y, want[i].y);
        EXPECT_EQ(r[i].bulge + 0.0, want[i].bulge) << i;
    }
    EXPECT_NEAR(polylineArea(r), -polylineArea(pl), 1e-9);
}

TEST(BulgePolyline, AreaLengthExtents)
{
    const KBulgePolyline ccw = makePolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}}, true);
    EXPECT_DOUBLE_EQ(polylineArea(ccw), 100);
    EXPECT_DOUBLE_EQ(polylineArea(reverseBulgePolyline(ccw)), -100);
    KBulgePolyline open = ccw;
    open.setClosed(false);
    // The four corners are unchanged, but without the closing segment the area is defined as 0.
    EXPECT_EQ(polylineArea(open), 0);

    // Two half circles over a chord of 10 have radius 5, so the area is 25 * pi and the length 10
    // * pi. Both vertices lie at y = 0, so the y extents of -5 and 5 can come only from the arcs
    // themselves.
    const KBulgePolyline circle = makePolyline({{0, 0, 1}, {10, 0, 1}}, true);
    EXPECT_NEAR(polylineArea(circle), 25 * M_PI, 1e-9);
    EXPECT_NEAR(polylinePathLength(circle), 10 * M_PI, 1e-9);
    const KBox box = polylineExtents(circle);
    EXPECT_NEAR(box.xMin, 0, 1e-9);
    EXPECT_NEAR(box.yMin, -5, 1e-9);
    EXPECT_NEAR(box.xMax, 10, 1e-9);
    EXPECT_NEAR(box.yMax, 5, 1e-9);

    const KBulgePolyline openLines = makePolyline({{0, 0, 0}, {5, 0, 0}, {5, 7, 0}}, false);
    EXPECT_EQ(polylineExtents(openLines).yMax, 7); // the last vertex of an open polyline counts
    EXPECT_TRUE(polylineExtents(KBulgePolyline()).isEmpty());
}

TEST(BulgePolyline, VisitSegmentsClosingFirst)
{
    const KBulgePolyline pl = makePolyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, true);
    std::vector<std::pair<std::size_t, std::size_t>> seen;
    pl.visitSegments([&](std::size_t i, std::size_t j) {
        seen.emplace_back(i, j);
        return true;
    });
    // The closing segment, from the last vertex to the first, comes before the others, so a
    // visitor that carries state along starts with the segment leading into vertex 0.
    const std::vector<std::pair<std::size_t, std::size_t>> want {{2, 0}, {0, 1}, {1, 2}};
    EXPECT_EQ(seen, want);
}

TEST(BulgePolyline, WindingNumberWithArcs)
{
    // Unit-radius disc made of two half arcs about (1, 0).
    const KBulgePolyline circle = makePolyline({{0, 0, 1}, {2, 0, 1}}, true);
    // Both chords of this disc lie on the x axis and enclose nothing, so the count of 1 depends on
    // the arcs. The point (1, -0.9) is 0.9 from the centre and inside, (1, 1.1) is outside, and
    // reversing the direction turns 1 into -1.
    EXPECT_EQ(polylineWindingNumber(circle, {1, 0.5}), 1);
    EXPECT_EQ(polylineWindingNumber(circle, {1, -0.9}), 1);
    EXPECT_EQ(polylineWindingNumber(circle, {1, 1.1}), 0);
    EXPECT_EQ(polylineWindingNumber(reverseBulgePolyline(circle), {1, 0.5}), -1);
}

TEST(BulgeSegment, SplitMidpointTangentClosestPoint)
{
    // The tangent of pi / 8 gives a sweep of pi / 2, the quarter of the unit circle from (1, 0) to
    // (0, 1) about the origin.
    const double quarter = std::tan(M_PI / 8);
    const KBulgeVertex a {1, 0, quarter};
    const KBulgeVertex b {0, 1, 0};
    const KArcGeometry arc = arcRadiusAndCentre(a, b);
    EXPECT_NEAR(arc.radius, 1, 1e-12);
    EXPECT_NEAR(arc.centre.x, 0, 1e-12);
    EXPECT_NEAR(arc.centre.y, 0, 1e-12);
    const KVec2 mid = segmentMidpoint(a, b);
    EXPECT_NEAR(mid.x, std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(segmentLength(a, b), M_PI / 2, 1e-12);
    const KSplitResult split = splitSegmentAtPoint(a, b, mid);
    // Splitting at the middle leaves two sweeps of pi / 4, and a quarter of each is pi / 16.
    EXPECT_NEAR(split.updatedStart.bulge, std::tan(M_PI / 16), 1e-12);
    EXPECT_NEAR(split.splitVertex.bulge, std::tan(M_PI / 16), 1e-12);
    const KVec2 tangent = segmentTangent(a, b, {1, 0});
    EXPECT_GT(tangent.y, 0); // counter-clockwise at (1, 0): upward
    const KVec2 onArc = closestPointOnSegment(a, b, {2, 2});
    EXPECT_NEAR(onArc.x, std::sqrt(0.5), 1e-12);
    const KVec2 end = closestPointOnSegment(a, b, {-1, -1}); // outside the sweep: an end point
    // Both ends are sqrt(5) away from (-1, -1), so either one is a correct answer.
    EXPECT_TRUE(fuzzyEqual(end, {1, 0}) || fuzzyEqual(end, {0, 1}));
}

TEST(BulgeIntersect, CirclesAndLines)
{
    // The centres are exactly the sum of the radii apart, so the circles share the single point
    // (1, 0).
    const KCircleIntersect touch = intersectCircles(1, {0, 0}, 1, {2, 0});
    ASSERT_EQ(touch.kind, KCircleIntersectKind::One);
    EXPECT_NEAR(touch.point1.x, 1, 1e-12);
    EXPECT_NEAR(touch.point1.y, 0, 1e-12);
    EXPECT_EQ(intersectCircles(1, {0, 0}, 1, {0, 0}).kind, KCircleIntersectKind::Coincident);
    EXPECT_EQ(intersectCircles(1, {0, 0}, 1, {3, 0}).kind, KCircleIntersectKind::None);

    // Collinear segments that share just an end point count as a true crossing there; the next
    // case, which shares the stretch from 0.5 to 1, is coincident instead.
    const KLineIntersect touching = intersectLineSegments({0, 0}, {1, 0}, {1, 0}, {2, 0});
    EXPECT_EQ(touching.kind, KLineIntersectKind::True);
    EXPECT_NEAR(touching.point.x, 1, 1e-12);
    EXPECT_EQ(intersectLineSegments({0, 0}, {1, 0}, {0.5, 0}, {2, 0}).kind, KLineIntersectKind::Coincident);
    EXPECT_EQ(intersectLineSegments({0, 0}, {1, 0}, {0, 1}, {1, 1}).kind, KLineIntersectKind::None);
    const KLineIntersect beyond = intersectLineSegments({0, 0}, {1, 0}, {2, -1}, {2, 1});
    // The lines cross at (2, 0), outside the first segment. t0 is the position along that segment
    // as a multiple of its length, so 2 means one length past its end.
    EXPECT_EQ(beyond.kind, KLineIntersectKind::False);
    EXPECT_NEAR(beyond.t0, 2, 1e-12);
}

// Regression: short, nearly parallel segments were taken as parallel and
// their crossing lost when the determinant was compared unscaled.
TEST(BulgeIntersect, ShortSegmentsKeepTheirCrossing)
{
    const double s = 1e-4; // mm
    // The two segments are perpendicular, yet the determinant of their direction vectors is only s
    // * s = 1e-8, so a fixed limit on the raw value would confuse short with parallel.
    const KLineIntersect li = intersectLineSegments({0, 0}, {s, 0}, {s / 2, -s / 2}, {s / 2, s / 2});
    EXPECT_EQ(li.kind, KLineIntersectKind::True);
    EXPECT_NEAR(li.point.x, s / 2, 1e-15);
    // A line that passes 1e-6 inside a unit circle crosses it twice.
    const KLineCircleIntersect lc = intersectLineSegmentCircle({-2, 1 - 1e-6}, {2, 1 - 1e-6}, 1, {0, 0});
    EXPECT_EQ(lc.count, 2);
    // At 1e-9 inside, the exact crossings lie about 4.5e-5 either side of x = 0, or 1.1e-5 in t.
    // The tight bound on t0 therefore demands one merged touching point in the middle and not
    // either crossing.
    const KLineCircleIntersect tangent = intersectLineSegmentCircle({-2, 1 - 1e-9}, {2, 1 - 1e-9}, 1, {0, 0});
    EXPECT_EQ(tangent.count, 1);
    EXPECT_NEAR(tangent.t0, 0.5, 1e-12);
}

TEST(BulgeIntersect, SegmentsOfArcs)
{
    const KBulgeVertex a {0, 0, 1}, b {2, 0, 0}; // lower half of the unit circle about (1, 0)
    const KBulgeVertex c {1, -2, 0}, d {1, 2, 0}; // vertical line through the centre
    const KSegmentIntersectResult r = intersectSegments(a, b, c, d);
    // The line meets the full circle at (1, 1) and (1, -1), but just the second is on the lower
    // half, so the upper one has to be rejected by the sweep test.
    ASSERT_EQ(r.kind, KSegmentIntersectKind::One);
    EXPECT_NEAR(r.point1.y, -1, 1e-12);
    // The upper half of the same circle meets the lower one at both ends only.
    const KSegmentIntersectResult ends = intersectSegments(a, b, {2, 0, 1}, {0, 0, 0});
    EXPECT_EQ(ends.kind, KSegmentIntersectKind::One);
    // The same arc twice overlaps.
    EXPECT_EQ(intersectSegments(a, b, a, b).kind, KSegmentIntersectKind::ArcOverlap);
}

TEST(HilbertBoxIndex, CurveValues)
{
    // The first four cells go round a 2 x 2 block, each next to the one before. The corner (65535,
    // 0) has the largest 32-bit value, so the index must stay unsigned; (0, 65535) has exactly a
    // third of it.
    EXPECT_EQ(hilbertXYToIndex(0, 0), 0u);
    EXPECT_EQ(hilbertXYToIndex(1, 0), 1u);
    EXPECT_EQ(hilbertXYToIndex(1, 1), 2u);
    EXPECT_EQ(hilbertXYToIndex(0, 1), 3u);
    EXPECT_EQ(hilbertXYToIndex(65535, 0), 4294967295u);
    EXPECT_EQ(hilbertXYToIndex(0, 65535), 1431655765u);
}

TEST(HilbertBoxIndex, SixteenItemsKeepOrderSeventeenAreSorted)
{
    // Points in scrambled order over a 100 x 100 field whose corners are
    // taken, so that the grid cell of point (x, y) is (x, y) * 65535 / 100.
    auto point = [](std::size_t i) { return std::make_pair(double((i * 37) % 101), double((i * 59) % 101)); };
    for (std::size_t n : {14u, 15u}) { // 16 and 17 items with the two corners
        KHilbertBoxIndex index(n + 2);
        std::vector<std::uint32_t> value;
        for (std::size_t i = 0; i < n; ++i) {
            const auto p = point(i);
            index.add(p.first, p.second, p.first, p.second);
            value.push_back(hilbertXYToIndex(std::uint32_t(std::floor(p.first * 65535 / 100)),
                                             std::uint32_t(std::floor(p.second * 65535 / 100))));
        }
        // The two corners stretch the overall extents to 0 to 100, which makes the index scale its
        // items as this test does. Item 0 is also (0, 0), so the value 0 occurs twice; the checks
        // below compare values and not item numbers, so the tie does no harm.
        index.add(0, 0, 0, 0);
        index.add(100, 100, 100, 100);
        value.push_back(0);
        value.push_back(hilbertXYToIndex(65535, 65535));
        index.finish();
        const std::size_t count = n + 2;
        std::vector<std::size_t> stored;
        // leafItem gives the insertion number of the item stored at leaf position p, which is used
        // below to look up its curve value.
        for (std::size_t p = 0; p < count; ++p)
            stored.push_back(index.leafItem(p));
        std::vector<std::size_t> insertion(count);
        std::iota(insertion.begin(), insertion.end(), 0);
        // Up to 16 items the insertion order has to survive finish, so the order can be compared
        // directly.
        if (count <= 16) {
            EXPECT_EQ(stored, insertion);
        } else {
            // The first block of 16 holds the 16 smallest values, in any order.
            std::vector<std::uint32_t> sorted = value;
            std::sort(sorted.begin(), sorted.end());
            for (std::size_t p = 0; p < count; ++p) {
                if (p < 16)
                    EXPECT_LE(value[stored[p]], sorted[15]) << p;
                else
                    EXPECT_GE(value[stored[p]], sorted[16]) << p;
            }
        }
        std::vector<std::size_t> all, stack;
        // The query covers the whole field, so the sorted answer must be every insertion number
        // once: nothing lost by the sorting and nothing reported twice.
        index.query(-1, -1, 101, 101, all, stack);
        std::sort(all.begin(), all.end());
        EXPECT_EQ(all, insertion) << n;
    }
}

TEST(HilbertBoxIndex, QueriesMatchBruteForce)
{
    // The seed is fixed and printed so that a failing run can be repeated with the same library.
    const std::uint32_t seed = 20261214;
    std::printf("seed %u\n", seed);
    std::srand(seed);
    std::vector<KBox> boxes(1000);
    KHilbertBoxIndex index(boxes.size());
    for (KBox &b : boxes) {
        b = KBox();
        const double x = std::rand() % 1000, y = std::rand() % 1000;
        b.add(x, y);
        // The compiler may make the two rand calls in either order. That is harmless, because the
        // expected hits are computed from the stored boxes.
        b.add(x + std::rand() % 20, y + std::rand() % 20);
        index.add(b);
    }
    index.finish();
    std::vector<std::size_t> hits, stack;
    for (int q = 0; q < 200; ++q) {
        const double x = std::rand() % 1000, y = std::rand() % 1000, w = std::rand() % 100;
        hits.clear();
        index.query(x, y, x + w, y + w, hits, stack);
        std::sort(hits.begin(), hits.end());
        std::vector<std::size_t> want;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const KBox &b = boxes[i];
            // The rejections are strict, so boxes that share just an edge or a corner count as
            // hits, and the index has to agree.
            if (!(x + w < b.xMin || y + w < b.yMin || x > b.xMax || y > b.yMax))
                want.push_back(i);
        }
        ASSERT_EQ(hits, want) << "query " << q;
    }
    // A box that only touches a stored one reports it.
    hits.clear();
    index.query(boxes[0].xMax, boxes[0].yMax, boxes[0].xMax + 1e-3, boxes[0].yMax + 1e-3, hits, stack);
    EXPECT_NE(std::find(hits.begin(), hits.end(), 0u), hits.end());
    // An index of no items answers nothing.
    KHilbertBoxIndex empty(0);
    empty.finish();
    hits.clear();
    empty.query(-1e9, -1e9, 1e9, 1e9, hits, stack);
    EXPECT_TRUE(hits.empty());
}

TEST(BulgeTolerance, EachEpsilonFromBothSides)
{
    using namespace KBulgeTolerance;
    // Each limit is tried at half and at one and a half times its size, so the test follows the
    // constants if they change and stays clear of rounding at the limit itself.
    for (double f : {0.5, 1.5}) {
        const bool inside = f < 1;
        // Precision: line-or-arc and vertex collapsing.
        EXPECT_EQ(isLineBulge(f * Precision), inside) << f;
        KBulgePolyline pl;
        pl.addOrReplaceVertex({3, 4, 0});
        pl.addOrReplaceVertex({3 + f * Precision, 4 - f * Precision, 0.25});
        EXPECT_EQ(pl.size(), inside ? 1u : 2u) << f;
        // Threshold: point equality, circles that just touch, a line that
        // ends just short of another.
        EXPECT_EQ(fuzzyEqual({1, 1}, {1 + f * Threshold, 1}), inside) << f;
        // The gap between the circles is f * Threshold: half of it still counts as touching, one
        // and a half as apart.
        const KCircleIntersect ci = intersectCircles(1, {0, 0}, 1, {2 + f * Threshold, 0});
        EXPECT_EQ(ci.kind, inside ? KCircleIntersectKind::One : KCircleIntersectKind::None) << f;
        // The first segment ends f * Threshold before the vertical line x = 1. Its length is about
        // 1, so the miss is practically the same whether measured as a distance or as a fraction
        // of the segment.
        const KLineIntersect li = intersectLineSegments({0, 0}, {1 - f * Threshold, 0}, {1, -1}, {1, 1});
        EXPECT_EQ(li.kind, inside ? KLineIntersectKind::True : KLineIntersectKind::False) << f;
        // The sweep test of an arc lets a point Threshold beyond its end ray count.
        const KVec2 c {0, 0};
        EXPECT_EQ(pointWithinArcSweep(c, {1, 0}, {0, 1}, 0.4, {-f * Threshold, 1}), inside) << f;
    }
}

} // namespace bulgepolyline_test
