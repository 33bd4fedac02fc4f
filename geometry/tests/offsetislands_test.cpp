#include "geometry/offsetislands.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Axis-aligned square from (x0, y0) of the given side, counter-clockwise
// unless clockwise is asked.
KBulgePolyline squareAt(double x0, double y0, double side, bool clockwise = false)
{
    KBulgePolyline pl(true);
    pl.pushVertex(x0, y0, 0);
    pl.pushVertex(x0 + side, y0, 0);
    pl.pushVertex(x0 + side, y0 + side, 0);
    pl.pushVertex(x0, y0 + side, 0);
    return clockwise ? reverseBulgePolyline(pl) : pl;
}

KOffsetLoopSet loopSet(std::vector<KBulgePolyline> outer, std::vector<KBulgePolyline> islands)
{
    KOffsetLoopSet set;
    for (KBulgePolyline &pl : outer)
        set.ccwLoops.push_back(makeOffsetLoop(std::move(pl)));
    for (KBulgePolyline &pl : islands)
        set.cwLoops.push_back(makeOffsetLoop(std::move(pl)));
    return set;
}

double totalArea(const KOffsetLoopSet &set)
{
    double area = 0;
    for (const auto *list : {&set.ccwLoops, &set.cwLoops})
        for (const KOffsetLoop &l : *list)
            area += polylineArea(l.polyline);
    return area;
}

} // namespace

TEST(OffsetIslands, SquarePassesShrinkUntilEmpty)
{
    KOffsetLoopSet set = loopSet({squareAt(0, 0, 10)}, {});
    for (double side : {8.0, 6.0, 4.0, 2.0}) {
        KOffsetStatus status = KOffsetStatus::Consumed;
        set = offsetIslands(set, 1, &status);
        EXPECT_EQ(status, KOffsetStatus::Ok);
        ASSERT_EQ(set.ccwLoops.size(), 1u) << side;
        EXPECT_TRUE(set.cwLoops.empty());
        EXPECT_NEAR(polylineArea(set.ccwLoops[0].polyline), side * side, 1e-9);
        EXPECT_EQ(set.ccwLoops[0].spatialIndex.itemCount(), 4u);
    }
    KOffsetStatus status = KOffsetStatus::Ok;
    set = offsetIslands(set, 1, &status);
    EXPECT_TRUE(set.empty());
    EXPECT_EQ(status, KOffsetStatus::Consumed);
}

TEST(OffsetIslands, IslandApartFromTheOuterLoop)
{
    const KOffsetLoopSet input = loopSet({squareAt(0, 0, 20)}, {squareAt(9, 9, 2, true)});
    const KOffsetLoopSet r = offsetIslands(input, -1); // the sign of delta does not matter
    ASSERT_EQ(r.ccwLoops.size(), 1u);
    ASSERT_EQ(r.cwLoops.size(), 1u);
    EXPECT_NEAR(polylineArea(r.ccwLoops[0].polyline), 18 * 18, 1e-9);
    EXPECT_EQ(r.ccwLoops[0].parentLoopIndex, 0u);
    const KOffsetLoop &island = r.cwLoops[0];
    EXPECT_EQ(island.parentLoopIndex, 1u);
    EXPECT_NEAR(polylineArea(island.polyline), -(4 + 8 + M_PI), 1e-9);
    const KBox box = polylineExtents(island.polyline);
    EXPECT_NEAR(box.xMin, 8, 1e-9);
    EXPECT_NEAR(box.xMax, 12, 1e-9);
    int corners = 0;
    for (const KBulgeVertex &v : island.polyline.vertices())
        corners += isLineBulge(v.bulge) ? 0 : 1;
    EXPECT_EQ(corners, 4);
}

TEST(OffsetIslands, IslandMeetingTheOuterLoopIsJoinedIn)
{
    // An island 1 from the outer loop's edge: after an offset of 1 the two
    // fronts overlap and become one loop that runs around the island.
    const KOffsetLoopSet input = loopSet({squareAt(0, 0, 20)}, {squareAt(8, 1.5, 4, true)});
    KOffsetStatus status = KOffsetStatus::Consumed;
    const KOffsetLoopSet r = offsetIslands(input, 1, &status);
    ASSERT_EQ(status, KOffsetStatus::Ok);
    ASSERT_EQ(r.ccwLoops.size(), 1u);
    EXPECT_TRUE(r.cwLoops.empty());
    EXPECT_EQ(r.ccwLoops[0].parentLoopIndex, 0u);
    const double area = polylineArea(r.ccwLoops[0].polyline);
    EXPECT_LT(area, 18 * 18 - 16);
    EXPECT_GT(area, 18 * 18 - 6 * 6 - 2 * 4);
    // Fed back in, the region keeps shrinking to nothing.
    KOffsetLoopSet set = r;
    double previous = area;
    for (int pass = 0; pass < 20 && !set.empty(); ++pass) {
        set = offsetIslands(set, 1, &status);
        ASSERT_TRUE(status == KOffsetStatus::Ok || status == KOffsetStatus::Consumed)
            << offsetStatusMessage(status);
        const double now = totalArea(set);
        EXPECT_LT(now, previous);
        previous = now;
    }
    EXPECT_TRUE(set.empty());
}

TEST(OffsetIslands, TwoIslandsGrowingIntoEachOther)
{
    const KOffsetLoopSet input =
        loopSet({squareAt(0, 0, 30)}, {squareAt(10, 10, 4, true), squareAt(15, 10, 4, true)});
    KOffsetStatus status = KOffsetStatus::Consumed;
    const KOffsetLoopSet r = offsetIslands(input, 1, &status);
    ASSERT_EQ(status, KOffsetStatus::Ok);
    ASSERT_EQ(r.ccwLoops.size(), 1u);
    // The two grown islands merge into one clockwise loop.
    ASSERT_EQ(r.cwLoops.size(), 1u);
    EXPECT_EQ(r.cwLoops[0].parentLoopIndex, 0u);
    const double single = 16 + 16 + M_PI;
    EXPECT_LT(-polylineArea(r.cwLoops[0].polyline), 2 * single);
    EXPECT_GT(-polylineArea(r.cwLoops[0].polyline), single);
}

TEST(OffsetIslands, StitchDropsOpenChainsAndKeepsLoops)
{
    auto piece = [](std::initializer_list<std::pair<double, double>> pts) {
        KBulgePolyline pl(false);
        for (auto p : pts)
            pl.pushVertex(p.first, p.second, 0);
        return pl;
    };
    const std::vector<KBulgePolyline> slices {piece({{0, 0}, {10, 0}}), piece({{10, 0}, {10, 10}, {0, 0}}),
                                              piece({{50, 50}, {60, 50}})};
    const auto loops = KIslandOffsetter::stitchLoopSlices(slices, 1e-4);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_TRUE(loops[0].isClosed());
    EXPECT_EQ(loops[0].size(), 3u);
}

TEST(OffsetIslands, ValidityToleranceFromBothSides)
{
    // The loop of an island is taken over whole only when it keeps more than
    // a - 1e-4 from every other input loop: an island 2 a from the outer edge
    // with the gap 0.5x and 1.5x the tolerance short of it.
    const double a = 1, tol = 1e-4;
    for (double shortBy : {0.5 * tol, 1.5 * tol}) {
        const double gap = 2 * a - shortBy;
        const KOffsetLoopSet input = loopSet({squareAt(0, 0, 20)}, {squareAt(gap, 8, 4, true)});
        KOffsetStatus status = KOffsetStatus::Consumed;
        const KOffsetLoopSet r = offsetIslands(input, a, &status);
        ASSERT_EQ(status, KOffsetStatus::Ok) << shortBy;
        // Apart: two loops; overlapping by 1.5e-4: joined into one outer loop.
        EXPECT_EQ(r.cwLoops.size(), shortBy < tol ? 1u : 0u) << shortBy;
        EXPECT_EQ(r.ccwLoops.size(), 1u) << shortBy;
    }
}
