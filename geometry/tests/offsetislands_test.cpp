#include "geometry/offsetislands.h"
#include "sourcetree.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>

namespace offsetislands_test {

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
    // An island 2 a from the outer edge, give or take a fraction of the
    // validity tolerance: fronts that keep apart stay two loops; fronts that
    // overlap, by less than the tolerance as by more, join into one outer
    // loop. Either way the result passes back in: two loops that crossed
    // would be refused by the next pass.
    const double a = 1, tol = 1e-4;
    const struct
    {
        double apartBy;
        std::size_t islands;
    } cases[] = {{1.5 * tol, 1}, {0.5 * tol, 1}, {-0.5 * tol, 0}, {-1.5 * tol, 0}};
    for (const auto &c : cases) {
        const double gap = 2 * a + c.apartBy;
        const KOffsetLoopSet input = loopSet({squareAt(0, 0, 20)}, {squareAt(gap, 8, 4, true)});
        KOffsetStatus status = KOffsetStatus::Consumed;
        const KOffsetLoopSet r = offsetIslands(input, a, &status);
        ASSERT_EQ(status, KOffsetStatus::Ok) << c.apartBy;
        EXPECT_EQ(r.cwLoops.size(), c.islands) << c.apartBy;
        EXPECT_EQ(r.ccwLoops.size(), 1u) << c.apartBy;
        offsetIslands(r, a, &status);
        EXPECT_EQ(status, KOffsetStatus::Ok) << c.apartBy << ": " << offsetStatusMessage(status);
    }
}

TEST(OffsetIslands, FrontsOverlappingWithinToleranceOnArcs)
{
    // A fill pass of a random region: an island's front ran 0.04 mm along
    // the outer loop's, a few 1e-5 mm beyond it, and the pass made an
    // island that crossed the outer loop.
    QFile file(testDataPath(QStringLiteral("offset/fronts-overlap-within-tolerance.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    double a = 0;
    std::vector<KBulgePolyline> outer, islands;
    std::vector<KBulgePolyline> *list = nullptr;
    while (!file.atEnd()) {
        const QList<QByteArray> f = file.readLine().simplified().split(' ');
        if (f[0].startsWith('#') || f[0].isEmpty())
            continue;
        if (f[0] == "a") {
            a = f[1].toDouble();
        } else if (f[0] == "ccw" || f[0] == "cw") {
            list = f[0] == "ccw" ? &outer : &islands;
            list->emplace_back(true);
        } else {
            ASSERT_TRUE(list && f.size() == 3);
            list->back().pushVertex(f[0].toDouble(), f[1].toDouble(), f[2].toDouble());
        }
    }
    ASSERT_EQ(outer.size(), 1u);
    ASSERT_EQ(islands.size(), 3u);
    const double inputArea = std::fabs(polylineArea(outer[0])) - std::fabs(polylineArea(islands[0])) -
        std::fabs(polylineArea(islands[1])) - std::fabs(polylineArea(islands[2]));
    KOffsetStatus status = KOffsetStatus::Consumed;
    const KOffsetLoopSet r = offsetIslands(loopSet(outer, islands), a, &status);
    ASSERT_EQ(status, KOffsetStatus::Ok);
    EXPECT_GT(totalArea(r), 0);
    EXPECT_LT(totalArea(r), inputArea);
    // Every island of the result lies inside the outer loop.
    offsetIslands(r, a, &status);
    EXPECT_TRUE(status == KOffsetStatus::Ok || status == KOffsetStatus::Consumed)
        << offsetStatusMessage(status);
}

} // namespace offsetislands_test
