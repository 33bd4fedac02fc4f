/*
 * Checks offsetBulgePolyline and the stages beneath it: raw offset, segment index, slicing,
 * stitching and the point validity test. The helpers build counter-clockwise closed shapes or an
 * open line; a positive distance moves to the left of travel, which is inward for those shapes,
 * and a negative one to the right. Expected areas and vertex counts are worked out by hand, while
 * the stage tests probe a tolerance from both sides. Status variables start at a value other than
 * the expected one, so a call that leaves them unwritten fails.
 */
#include "geometry/paralleloffset.h"

#include <gtest/gtest.h>

#include <cmath>

namespace paralleloffset_test {

namespace {

// A vertex's bulge describes the segment that leaves it, so four zeros give straight sides, the
// last one closing back to (0, 0).
KBulgePolyline square(double side)
{
    KBulgePolyline pl(true);
    pl.pushVertex(0, 0, 0);
    pl.pushVertex(side, 0, 0);
    pl.pushVertex(side, side, 0);
    pl.pushVertex(0, side, 0);
    return pl;
}

// Bulge is the tangent of a quarter of the arc's sweep, and tan(180 / 4 degrees) = 1, so each
// segment is a half circle. The first runs from (-r, 0) through (0, -r) to (r, 0), the second back
// over the top.
KBulgePolyline circle(double r)
{
    KBulgePolyline pl(true);
    pl.pushVertex(-r, 0, 1);
    pl.pushVertex(r, 0, 1);
    return pl;
}

KBulgePolyline line(double x0, double y0, double x1, double y1)
{
    KBulgePolyline pl(false);
    pl.pushVertex(x0, y0, 0);
    pl.pushVertex(x1, y1, 0);
    return pl;
}

} // namespace

TEST(ParallelOffset, SquareInwardAndOutward)
{
    KOffsetStatus status = KOffsetStatus::Consumed;
    const auto inward = offsetBulgePolyline(square(10), 1, false, &status);
    EXPECT_EQ(status, KOffsetStatus::Ok);
    ASSERT_EQ(inward.size(), 1u);
    EXPECT_TRUE(inward[0].isClosed());
    ASSERT_EQ(inward[0].size(), 4u);
    // The sides move to 1 and 9, which leaves 8 x 8 = 64 and puts each corner coordinate 4 away
    // from the centre at 5.
    EXPECT_NEAR(polylineArea(inward[0]), 64, 1e-9);
    for (const KBulgeVertex &v : inward[0].vertices()) {
        EXPECT_EQ(v.bulge, 0);
        EXPECT_NEAR(std::fabs(v.x - 5), 4, 1e-9);
        EXPECT_NEAR(std::fabs(v.y - 5), 4, 1e-9);
    }

    // Outward, each corner opens into an arc of radius 1 about the old corner, so four vertices
    // become eight: one line start and one arc start per corner.
    const auto outward = offsetBulgePolyline(square(10), -1);
    ASSERT_EQ(outward.size(), 1u);
    ASSERT_EQ(outward[0].size(), 8u);
    int corners = 0;
    for (const KBulgeVertex &v : outward[0].vertices()) {
        if (!isLineBulge(v.bulge)) {
            ++corners;
            // A quarter turn has the bulge tan(90 / 4 degrees) = tan(pi / 8), about 0.414,
            // positive because it runs counter-clockwise.
            EXPECT_NEAR(v.bulge, std::tan(M_PI / 8), 1e-12);
        }
    }
    EXPECT_EQ(corners, 4);
    // The square, four 10 x 1 strips, and four quarter discs that together make one disc of radius
    // 1.
    EXPECT_NEAR(polylineArea(outward[0]), 100 + 4 * 10 + M_PI, 1e-9);
    const KBox box = polylineExtents(outward[0]);
    EXPECT_NEAR(box.xMax - box.xMin, 12, 1e-9);
}

TEST(ParallelOffset, ConsumedShapesGiveNothing)
{
    struct Case
    {
        KBulgePolyline source;
        double d;
    };
    // Half the square's side and the circle's radius are both 5, so 5 is the exact limit at which
    // the shape shrinks to a point, and 7 and 6 go past it.
    const Case cases[] = {{square(10), 5}, {square(10), 7}, {circle(5), 5}, {circle(5), 6}};
    for (const Case &c : cases) {
        KOffsetStatus status = KOffsetStatus::Ok;
        EXPECT_TRUE(offsetBulgePolyline(c.source, c.d, false, &status).empty()) << c.d;
        EXPECT_EQ(status, KOffsetStatus::Consumed) << c.d;
    }
}

TEST(ParallelOffset, CircleStaysConcentric)
{
    const auto r = offsetBulgePolyline(circle(5), 2);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].isClosed());
    // The radius drops from 5 to 3, hence 9 pi.
    EXPECT_NEAR(polylineArea(r[0]), 9 * M_PI, 1e-9);
    for (const KBulgeVertex &v : r[0].vertices())
        EXPECT_NEAR(std::hypot(v.x, v.y), 3, 1e-12);
}

TEST(ParallelOffset, OpenLineMovesSideways)
{
    for (double d : {1.0, -1.0}) {
        // Travel is along +x, so d = 1 lands on the left at y = 1 and d = -1 on the right at y =
        // -1.
        const auto r = offsetBulgePolyline(line(0, 0, 10, 0), d);
        ASSERT_EQ(r.size(), 1u) << d;
        EXPECT_FALSE(r[0].isClosed());
        ASSERT_EQ(r[0].size(), 2u);
        EXPECT_NEAR(r[0][0].x, 0, 1e-12);
        EXPECT_NEAR(r[0][0].y, d, 1e-12);
        EXPECT_NEAR(r[0][1].x, 10, 1e-12);
        EXPECT_NEAR(r[0][1].y, d, 1e-12);
    }
}

TEST(ParallelOffset, OpenLineEndCirclesTouchAtTheFarEndOnly)
{
    const KBulgePolyline src = line(0, 0, 10, 0);
    const KBulgePolyline raw = rawOffsetBulgePolyline(src, 1);
    const KHilbertBoxIndex rawIndex = buildSegmentIndex(raw);
    // The raw line runs from (0, 1) to (10, 1), and a circle of radius 1 about a source end
    // touches it in one point: (10, 1) at t = 1 or (0, 1) at t = 0. Leaving out t = 0 lets a
    // vertex shared by two segments count once.
    const auto atEnd = endCircleIntersects(raw, 1, {10, 0}, rawIndex);
    ASSERT_EQ(atEnd.size(), 1u);
    EXPECT_NEAR(atEnd[0].pos.x, 10, 1e-12);
    EXPECT_TRUE(endCircleIntersects(raw, 1, {0, 0}, rawIndex).empty()); // t = 0 does not count
    // The touch at the far end cuts nothing off, so the whole line survives as one slice from
    // segment 0.
    const auto slices = sliceDualRawOffset(src, raw, rawOffsetBulgePolyline(src, -1), 1);
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0].startIndex, 0u);
}

TEST(ParallelOffset, DegenerateRawOffsetsAreEmpty)
{
    KBulgePolyline one(true);
    one.pushVertex(0, 0, 0);
    EXPECT_TRUE(rawOffsetBulgePolyline(one, 1).empty());
    EXPECT_TRUE(offsetBulgePolyline(one, 1).empty());
    // A counter-clockwise half circle of radius 1 moved towards its centre
    // by 2: the only segment collapses.
    KBulgePolyline half(false);
    half.pushVertex(-1, 0, 1);
    half.pushVertex(1, 0, 0);
    EXPECT_TRUE(rawOffsetBulgePolyline(half, 2).empty());
    // Moved by 0.5, the arc keeps a radius of 0.5 and survives.
    EXPECT_FALSE(rawOffsetBulgePolyline(half, 0.5).empty());
    // Two collapsed arcs of a closed circle join into a single point.
    const KBulgePolyline raw = rawOffsetBulgePolyline(circle(1), 2);
    // One vertex spans no segment, so a raw offset of that size would be useless to the later
    // stages.
    EXPECT_NE(raw.size(), 1u);
    EXPECT_TRUE(offsetBulgePolyline(circle(1), 2).empty());
}

TEST(ParallelOffset, ConcaveShapeSplitsIntoTwoLoops)
{
    // A dumbbell: two 10 x 10 squares joined by a 10 long, 2 wide neck.
    KBulgePolyline pl(true);
    for (auto p : {std::make_pair(0, 0),
                   {10, 0},
                   {10, 4},
                   {20, 4},
                   {20, 0},
                   {30, 0},
                   {30, 10},
                   {20, 10},
                   {20, 6},
                   {10, 6},
                   {10, 10},
                   {0, 10}})
        pl.pushVertex(p.first, p.second, 0);
    // The neck is 2 wide, less than twice the distance, so it vanishes, and each square keeps 10 -
    // 2 x 2 = 6 a side. The arcs of radius 2 about (10, 4) and (10, 6) meet at y = 5, x = 10 -
    // sqrt(3) = 8.27; the bump beyond x = 8 adds about 0.17, giving 36.17.
    const auto r = offsetBulgePolyline(pl, 2);
    ASSERT_EQ(r.size(), 2u);
    for (const KBulgePolyline &loop : r) {
        EXPECT_TRUE(loop.isClosed());
        // A 6 x 6 square with a small bump towards the neck, cut by arcs
        // about the neck's corners.
        EXPECT_GT(polylineArea(loop), 36);
        EXPECT_LT(polylineArea(loop), 36.5);
    }
    EXPECT_NEAR(polylineArea(r[0]), polylineArea(r[1]), 1e-9);
    // Outward, the notch between the squares stays a notch.
    const auto out = offsetBulgePolyline(pl, -1);
    // The squares stand 10 apart, so moving both sides by 1 leaves a gap of 8 and the outline
    // stays one loop.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_GT(polylineArea(out[0]), polylineArea(pl));
}

TEST(ParallelOffset, StitchJoinsWithinTheThreshold)
{
    // Two halves of a loop whose joints lie 1.5e-4 and 0.5e-4 apart per coordinate.
    auto piece = [](double x0, double y0, double x1, double y1, std::size_t start) {
        KPolylineSlice s;
        s.startIndex = start;
        s.polyline.pushVertex(x0, y0, 0);
        s.polyline.pushVertex(x1, y1, 0);
        return s;
    };
    for (double gap : {0.5e-4, 1.5e-4, 2.5e-4}) {
        // The slices run from (0, 0) to (10, 0), on to (0, 5) and back to (0, 0); only the joint
        // at (10, 0) carries the gap.
        const std::vector<KPolylineSlice> slices {piece(0, 0, 10, 0, 0), piece(10 + gap, gap, 0, 5, 1),
                                                  piece(0, 5, 0, 0, 2)};
        const auto r = stitchOffsetSlices(slices, true, 3, 1e-4);
        // Boxes of +-1e-4 touch up to 2e-4 apart.
        if (gap < 2e-4) {
            ASSERT_EQ(r.size(), 1u) << gap;
            EXPECT_TRUE(r[0].isClosed());
            // Six vertices go in and three come out, since every joint, the closing one included,
            // merges two ends.
            EXPECT_EQ(r[0].size(), 3u);
        } else {
            // At 2.5e-4 the joint at (10, 0) is out of reach, so the chain breaks there.
            EXPECT_EQ(r.size(), 2u) << gap;
        }
    }
    // A single slice closes within the join threshold, a stitched one within 1e-5.
    for (double gap : {0.5e-4, 1.5e-4}) {
        // The extra vertex brings the slice back to (gap, gap), close to its start at (0, 0), so
        // closing depends on that gap alone.
        KPolylineSlice one = piece(0, 0, 10, 0, 0);
        one.polyline.pushVertex(gap, gap, 0);
        const auto r = stitchOffsetSlices({one}, true, 3, 1e-4);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].isClosed(), gap < 1e-4) << gap;
    }
    for (double gap : {0.5e-5, 1.5e-5}) {
        // The two join exactly at (10, 0) and end at (0, 0), while the start is (gap, gap). At
        // 1.5e-5 the loop stays open although the gap is well within the 1e-4 used for joining.
        const std::vector<KPolylineSlice> slices {piece(gap, gap, 10, 0, 0), piece(10, 0, 0, 0, 1)};
        const auto r = stitchOffsetSlices(slices, true, 3, 1e-4);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].isClosed(), gap < 1e-5) << gap;
    }
}

TEST(ParallelOffset, ValidityToleranceFromBothSides)
{
    const KBulgePolyline src = line(0, 0, 10, 0);
    const KHilbertBoxIndex index = buildSegmentIndex(src);
    std::vector<std::size_t> stack;
    const double d = 1, tol = KBulgeTolerance::Offset;
    // A point is valid when farther than |d| - tol from the source.
    EXPECT_TRUE(pointValidForOffset(src, d, index, {5, d - 0.5 * tol}, stack));
    EXPECT_FALSE(pointValidForOffset(src, d, index, {5, d - 1.5 * tol}, stack));
    EXPECT_TRUE(pointValidForOffset(src, -d, index, {5, -(d - 0.5 * tol)}, stack));
}

// Regression: this grid polygon has a notch exactly 2|d| wide at its first
// vertex, where the raw offset's seam came out degenerate and the pieces did
// not close; the offset does not depend on where the loop starts.
TEST(ParallelOffset, DegenerateSeamAtTheStartVertex)
{
    const std::vector<std::pair<int, int>> points {
        {15, -2},  {15, -5},  {12, -5},  {15, -9},  {12, -11},  {10, -15}, {7, -15},   {4, -13},
        {2, -16},  {0, -14},  {-2, -15}, {-6, -17}, {-10, -16}, {-9, -11}, {-12, -12}, {-13, -9},
        {-14, -5}, {-14, -3}, {-16, -2}, {-15, 2},  {-13, 4},   {-15, 6},  {-12, 7},   {-14, 12},
        {-9, 12},  {-7, 14},  {-6, 18},  {-2, 16},  {-1, 17},   {3, 16},   {6, 15},    {10, 16},
        {10, 11},  {11, 11},  {12, 8},   {13, 5},   {16, 3},    {13, 2}};
    KBulgePolyline pl(true);
    for (auto p : points)
        pl.pushVertex(p.first, p.second, 0);
    KOffsetStatus status = KOffsetStatus::Consumed;
    // These points run clockwise, so -3, a move to the right of travel, goes inward here. That can
    // leave several loops, which is why areas are summed.
    const auto r = offsetBulgePolyline(pl, -3, false, &status);
    ASSERT_EQ(status, KOffsetStatus::Ok) << offsetStatusMessage(status);
    double area = 0;
    for (const KBulgePolyline &loop : r) {
        EXPECT_TRUE(loop.isClosed());
        area += polylineArea(loop);
    }
    KBulgePolyline moved(true);
    // The same loop started five vertices later; the modulo wraps the index past the last point.
    for (std::size_t k = 0; k < points.size(); ++k)
        moved.pushVertex(pl[(k + 5) % points.size()]);
    double movedArea = 0;
    for (const KBulgePolyline &loop : offsetBulgePolyline(moved, -3))
        movedArea += polylineArea(loop);
    // Areas are compared rather than vertices, because another start may change the order of loops
    // and vertices.
    EXPECT_NEAR(area, movedArea, 1e-9);
}

} // namespace paralleloffset_test
