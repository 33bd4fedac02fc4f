#include "drillorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <thread>

using namespace NS_ORV_OTV2;

namespace {

// A drill of one path point: its box centre is the point.
void addPoint(CDrillList &list, double x, double y)
{
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(x, y, 0, 0, 0);
    CErrInfoStack errors;
    ASSERT_EQ(list.AddDrill(drill, errors), 1);
}

void addLine(CDrillList &list, double x0, double y0, double x1, double y1)
{
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(x0, y0, 0, 0, 0);
    drill->AddElem(x1, y1, 0, 0, 0);
    CErrInfoStack errors;
    ASSERT_EQ(list.AddDrill(drill, errors), 1);
}

CDrillList listWithBlocks(double bx, double by)
{
    CDrillList list;
    list.skarvel.fBlockSizeX = bx;
    list.skarvel.fBlockSizeY = by;
    return list;
}

std::string errorText(const CErrInfoStack &errors)
{
    std::string text;
    errors.GetErrString(text);
    return text;
}

// Point drills ordered from the origin with the default ratio, in square blocks of the given size.
CDrillList orderPoints(double block, const std::vector<std::pair<double, double>> &points)
{
    CDrillList list = listWithBlocks(block, block);
    for (const auto &p : points)
        addPoint(list, p.first, p.second);
    CDrillOrdering ordering;
    CErrInfoStack errors;
    EXPECT_EQ(ordering.Order(list, 0, 0, errors), 1) << errorText(errors);
    return list;
}

} // namespace

// Two columns of three 10 mm blocks: cell indices run up the first column and down the
// second, turn marks go to the last non-empty cell going up and the first going down.
TEST(DrillOrder, GridTurnMarksAndSerpentineCellOrder)
{
    CDrillList list = listWithBlocks(10, 10);
    addPoint(list, 1, 1); // 0: column 0, row 0 -> cell 0
    addPoint(list, 2, 12); // 1: column 0, row 1 -> cell 1
    addPoint(list, 12, 2); // 2: column 1, row 0 -> cell 5
    addPoint(list, 13, 21); // 3: column 1, row 2 -> cell 3
    addPoint(list, 14, 13); // 4: column 1, row 1 -> cell 4
    addPoint(list, 3, 13); // 5: column 0, row 1 -> cell 1
    CDrillOrdering ordering;
    CErrInfoStack errors;
    ASSERT_EQ(ordering.Order(list, 0, 0, errors), 1);
    ASSERT_EQ(list.vCells.size(), 6u);
    const std::vector<std::vector<int>> members = {{0}, {1, 5}, {}, {3}, {4}, {2}};
    const std::vector<int> turns = {0, 1, 0, 2, 0, 0};
    for (std::size_t c = 0; c < 6; ++c) {
        std::vector<int> got;
        for (const TDrillEntry &e : list.vCells[c].vEntries)
            got.push_back(e.nIndex);
        EXPECT_EQ(got, members[c]) << "cell " << c;
        EXPECT_EQ(list.vCells[c].nTurn, turns[c]) << "cell " << c;
    }
    // Up the first column, then the second column from the top down.
    EXPECT_EQ(list.vOrder, (std::vector<int32_t> {0, 1, 5, 3, 4, 2}));
    EXPECT_GT(CDrillOrdering::DrillPathLength(list), 0.0);
}

// A column's turn cell ends at the drill nearest the next column (largest 900x + 100y going
// up, 900x - 100y going down), not at the one farthest from where the tool came from.
TEST(DrillOrder, TurnCellsEndTowardsTheNextColumn)
{
    const CDrillList list = orderPoints(10,
                                        {{1, 1},
                                         {2, 11},
                                         {8, 12},
                                         {3, 19}, // column 0
                                         {12, 20},
                                         {18, 13},
                                         {14, 11}}); // column 1, top
    ASSERT_EQ(list.vCells.size(), 4u);
    EXPECT_EQ(list.vCells[1].nTurn, 1);
    EXPECT_EQ(list.vCells[1].nEnd, 1); // (8, 12)
    EXPECT_EQ(list.vCells[2].nTurn, 2);
    EXPECT_EQ(list.vCells[2].nEnd, 1); // (18, 13)
    EXPECT_EQ(list.vOrder, (std::vector<int32_t> {0, 1, 3, 2, 6, 4, 5}));
}

TEST(DrillOrder, SmallCells)
{
    struct Case
    {
        const char *what;
        std::vector<std::pair<double, double>> drills;
        double bx;
        std::vector<int32_t> order;
        int cells;
    };
    const Case cases[] = {
        {"two drills equally far from the start keep list order", {{3, 4}, {-3, 4}}, 255, {0, 1}, 1},
        {"the nearer of two goes first", {{3, 4}, {-2, 4}}, 255, {1, 0}, 1},
        // Greedy from the nearest drill, never stepping onto the farthest before the end.
        {"three to five drills follow the greedy path",
         {{1, 0}, {5, 0}, {2, 0}, {3, 0}},
         255,
         {0, 2, 3, 1},
         1},
        {"a drill on the right edge of the box lands in the last column", {{0, 0}, {20, 0}}, 10, {0, 1}, 3},
    };
    for (const Case &c : cases) {
        const CDrillList list = orderPoints(c.bx, c.drills);
        EXPECT_EQ(list.vOrder, c.order) << c.what;
        EXPECT_EQ(int(list.vCells.size()), c.cells) << c.what;
    }
}

TEST(DrillOrder, OneBlockEndsAtTheDrillFarthestFromTheStart)
{
    // 2 and 4 are equally far from the start: the later one in list order is the end.
    const CDrillList list = orderPoints(255, {{1, 1}, {3, 2}, {9, 9}, {2, 5}, {9, 9}, {6, 1}, {4, 4}});
    ASSERT_EQ(list.vCells.size(), 1u);
    EXPECT_EQ(list.vCells[0].nTurn, 0);
    EXPECT_EQ(list.vCells[0].nStart, 0);
    EXPECT_EQ(list.vCells[0].nEnd, 4);
    ASSERT_EQ(list.vOrder.size(), 7u);
    EXPECT_EQ(list.vOrder.front(), 0);
    EXPECT_EQ(list.vOrder.back(), 4);
}

TEST(DrillOrder, EmptyListEmptiesAnEarlierOrder)
{
    CDrillList list = listWithBlocks(255, 255);
    addPoint(list, 1, 1);
    addPoint(list, 2, 2);
    CDrillOrdering ordering;
    CErrInfoStack errors;
    ASSERT_EQ(ordering.Order(list, 0, 0, errors), 1);
    ASSERT_EQ(list.vOrder.size(), 2u);
    list.ClearDrills();
    EXPECT_EQ(ordering.Order(list, 0, 0, errors), 1);
    EXPECT_TRUE(list.vOrder.empty());
}

// Start and direction: an open drill is run from its end nearer the tool, and the next
// drill is judged from where the previous one ended.
TEST(DrillOrder, DrillsStartNearTheTool)
{
    CDrillList list = listWithBlocks(255, 255);
    addLine(list, 0, 0, 10, 0);
    addLine(list, 0, 20, 10, 20);
    CDrillOrdering ordering;
    CErrInfoStack errors;
    ASSERT_EQ(ordering.Order(list, 30, 0, errors), 1);
    ASSERT_EQ(list.vOrder, (std::vector<int32_t> {0, 1}));
    const CDrill &first = *list.vEntries[0].spDrill;
    const CDrill &second = *list.vEntries[1].spDrill;
    EXPECT_EQ(first.dqElems.front()->fX, 10); // reversed towards (30, 0)
    EXPECT_EQ(first.dqElems.back()->fX, 0);
    EXPECT_EQ(second.dqElems.front()->fX, 0); // kept: it starts next to (0, 0)
}

// Inside one block the tour solver gives the shortest path from the start drill to the end
// drill: on a 4 x 5 grid from corner to corner (n*m - 1) * pitch, on a circle all around.
TEST(DrillOrder, BlockToursAreOptimal)
{
    {
        CDrillList list = listWithBlocks(255, 255);
        const double pitch = 2.0;
        for (int i = 0; i < 20; ++i)
            addPoint(list, (i * 7 % 4) * pitch, (i * 3 % 5) * pitch); // a scrambled 4 x 5 grid
        CDrillOrdering ordering;
        ordering.SetRatio(1.0);
        CErrInfoStack errors;
        ASSERT_EQ(ordering.Order(list, -1, -1, errors), 1);
        EXPECT_NEAR(CDrillOrdering::DrillPathLength(list), 19 * pitch, 1e-4);
        const TDrillEntry &last = list.vEntries[std::size_t(list.vOrder.back())];
        EXPECT_EQ(last.fX, float(3 * pitch));
        EXPECT_EQ(last.fY, float(4 * pitch));
    }
    {
        // From the centre every drill is equally far: the first is the start, the last the end,
        // and they are neighbours on the circle.
        CDrillList list = listWithBlocks(255, 255);
        const int n = 40;
        const double r = 10.0;
        std::vector<int> around {0};
        for (int i = 1; i < n - 1; ++i)
            around.push_back(2 + i * 17 % (n - 2)); // 2 .. n-1, scrambled
        around.push_back(1);
        for (int k : around)
            addPoint(list, r * std::cos(2 * M_PI * k / n), r * std::sin(2 * M_PI * k / n));
        CDrillOrdering ordering;
        ordering.SetRatio(1.0);
        CErrInfoStack errors;
        ASSERT_EQ(ordering.Order(list, 0, 0, errors), 1);
        const double side = 2 * r * std::sin(M_PI / n);
        EXPECT_NEAR(CDrillOrdering::DrillPathLength(list), (n - 1) * side, 1e-3);
    }
}

// Large blocks: every drill exactly once, from the block's start drill to its end drill, both
// when the solver gets all edges and when a block is too large for them.
TEST(DrillOrder, LargeBlocksOrderEveryDrillOnce)
{
    for (int n : {300, 1200}) {
        CDrillList list = listWithBlocks(255, 255);
        std::mt19937 rng(static_cast<unsigned>(n));
        std::uniform_real_distribution<double> coord(0.0, 200.0);
        for (int i = 0; i < n; ++i)
            addPoint(list, coord(rng), coord(rng));
        CDrillOrdering ordering;
        CErrInfoStack errors;
        ASSERT_EQ(ordering.Order(list, 0, 0, errors), 1);
        ASSERT_EQ(list.vCells.size(), 1u);
        const TDrillCell &cell = list.vCells[0];
        std::vector<int32_t> sorted = list.vOrder;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t> all(static_cast<std::size_t>(n));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(sorted, all) << n;
        EXPECT_EQ(list.vOrder.front(), cell.vEntries[std::size_t(cell.nStart)].nIndex) << n;
        EXPECT_EQ(list.vOrder.back(), cell.vEntries[std::size_t(cell.nEnd)].nIndex) << n;
        // A tour of random points in a 200 mm square is near 0.7124 * sqrt(n * area).
        EXPECT_LT(CDrillOrdering::DrillPathLength(list), 0.8 * std::sqrt(n * 200.0 * 200.0)) << n;
    }
}

TEST(DrillOrder, RefusesBlockSizesThatMakeNoGrid)
{
    for (double size : {0.0, -10.0, std::nan(""), 1e-9}) {
        CDrillList list = listWithBlocks(255, 255);
        list.skarvel.fBlockSizeY = size;
        addPoint(list, 0, 0);
        addPoint(list, 100, 100);
        list.vOrder = {1, 0};
        CDrillOrdering ordering;
        CErrInfoStack errors;
        EXPECT_EQ(ordering.Order(list, 0, 0, errors), 0) << size;
        EXPECT_NE(errorText(errors).find("Tolvane::OrderDrills"), std::string::npos) << size;
        EXPECT_EQ(list.vOrder, (std::vector<int32_t> {1, 0})) << "left as it was";
    }
}

// Each engine has its own ratio: orderings with different ratios on two threads at once give
// what each gives alone.
TEST(DrillOrder, RatioBelongsToEachOrdering)
{
    auto build = []() {
        CDrillList list = listWithBlocks(255, 255);
        for (int i = 0; i < 60; ++i)
            addPoint(list, (i * 37 % 61) * 1.5, (i * 23 % 59) * 0.7);
        return list;
    };
    auto orderWith = [&](double ratio) {
        CDrillList list = build();
        CDrillOrdering ordering;
        ordering.SetRatio(ratio);
        CErrInfoStack errors;
        ordering.Order(list, 0, 0, errors);
        return list.vOrder;
    };
    const std::vector<int32_t> flat = orderWith(0.05), steep = orderWith(20.0);
    ASSERT_NE(flat, steep);
    std::vector<int32_t> a, b;
    for (int round = 0; round < 5; ++round) {
        std::thread t1([&] { a = orderWith(0.05); });
        std::thread t2([&] { b = orderWith(20.0); });
        t1.join();
        t2.join();
        EXPECT_EQ(a, flat);
        EXPECT_EQ(b, steep);
    }
}

namespace {

// Drills in drilling order along the given points, with a split field of 30 x 30 mm and the
// given times (ms).
CDrillList orderedList(const std::vector<std::pair<double, double>> &points, const std::vector<float> &times)
{
    CDrillList list = listWithBlocks(255, 255);
    list.skarvel.fScannerSizeX = 30;
    list.skarvel.fScannerSizeY = 30;
    list.skarvel.fFlyProcDesVel = 150; // mm/s
    for (std::size_t i = 0; i < points.size(); ++i) {
        addPoint(list, points[i].first, points[i].second);
        list.vOrder.push_back(int32_t(i));
    }
    list.vTimes = times;
    return list;
}

void expectSplitPoint(const TSplitPoint &p, float x, float y, int index)
{
    EXPECT_NEAR(p.x, x, 1e-4);
    EXPECT_NEAR(p.y, y, 1e-4);
    EXPECT_EQ(p.nIndex, index);
}

} // namespace

// Drills 10 mm apart on a line under a 30 mm field: windows of four drills.
TEST(SplitPlan, WindowsAlongALine)
{
    std::vector<std::pair<double, double>> points;
    std::vector<float> times;
    for (int i = 0; i < 12; ++i) {
        points.push_back({10.0 * i, 0.0});
        times.push_back(10.0f * i);
    }
    CDrillList list = orderedList(points, times);
    CDrillOrdering ordering;
    CErrInfoStack errors;
    ASSERT_TRUE(ordering.PlanSplit(list, errors)) << errorText(errors);
    const auto &w = list.platPath.vWindows;
    ASSERT_EQ(w.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(w[k].nFirst, 4 * k);
        EXPECT_EQ(w[k].nLast, 4 * k + 3);
        EXPECT_EQ(w[k].fMinX, 40.0f * k);
        EXPECT_EQ(w[k].fMaxX, 40.0f * k + 30);
        // Flat windows get 1 mm above and below, except the last.
        EXPECT_EQ(w[k].fMaxY, k < 2 ? 1.0f : 0.0f);
    }
    // Control points (15,0) (30,0) (40,0) (55,0) (70,0) (95,0); the last window has no height,
    // so the path enters it at its centre, where it also ends.
    expectSplitPoint(w[0].entry, 15, 0, 0);
    expectSplitPoint(w[0].exit, 30, 0, 1);
    expectSplitPoint(w[1].entry, 40, 0, 2);
    expectSplitPoint(w[1].exit, 70, 0, 4);
    expectSplitPoint(w[2].entry, 95, 0, 5);
    expectSplitPoint(w[2].exit, 95, 0, 5);
    ASSERT_TRUE(list.platPath.pSpline && list.platPath.pSpline->IsSpline());

    const auto &traj = list.platPath.vTrajectory;
    ASSERT_EQ(traj.size(), 12u);
    EXPECT_NEAR(traj[0].x, 15, 1e-3); // the window's entry at its first drill's time
    EXPECT_NEAR(traj[3].x, 30, 1e-3); // its exit at the last
    EXPECT_NEAR(traj[4].x, 40, 1e-3);
    EXPECT_GT(traj[1].x, traj[0].x);
    EXPECT_LT(traj[1].x, traj[2].x);
    // The platform's 10 mm between windows at 0.15 mm/ms shifts every later drill.
    EXPECT_FLOAT_EQ(list.vTimes[3], 30.0f);
    EXPECT_NEAR(list.vTimes[4], 40.0f + 10 / 0.15f, 1e-3);
    EXPECT_NEAR(list.vTimes[8], 80.0f + 20 / 0.15f, 1e-3);
    EXPECT_NEAR(CDrillOrdering::PlatformPathLength(list.platPath), 80.0, 0.5);
}

TEST(SplitPlan, OverlappingWindowsMeetAtTheMidpoint)
{
    CDrillList list = orderedList({{0, 0}, {30, 0}, {40, 0}, {15, 1}}, {0, 10, 20, 30});
    CDrillOrdering ordering;
    CErrInfoStack errors;
    ordering.PlanSplit(list, errors);
    const auto &w = list.platPath.vWindows;
    ASSERT_EQ(w.size(), 2u);
    // Window 0: x 0..30, y -1..1; window 1: x 15..40, y 0..1. The segment between their
    // centres leaves window 0 nowhere and enters window 1 at (15, 0).
    expectSplitPoint(w[0].exit, 21.25f, 0.25f, 1);
    expectSplitPoint(w[1].entry, 21.25f, 0.25f, 1);
}

TEST(SplitPlan, FewerThanFourPathPointsGiveAStraightPath)
{
    {
        // One window: the platform stays at its centre.
        CDrillList list = orderedList({{0, 0}, {10, 5}, {20, 0}}, {0, 10, 20});
        CDrillOrdering ordering;
        CErrInfoStack errors;
        EXPECT_TRUE(ordering.PlanSplit(list, errors));
        ASSERT_TRUE(list.platPath.pSpline);
        EXPECT_FALSE(list.platPath.pSpline->IsSpline());
        for (const TPlatPoint &p : list.platPath.vTrajectory) {
            EXPECT_FLOAT_EQ(p.x, 10);
            EXPECT_FLOAT_EQ(p.y, 2.5);
        }
        EXPECT_EQ(CDrillOrdering::PlatformPathLength(list.platPath), 0.0);
    }
    {
        // Two single-drill windows 100 mm apart: (0,0) (1,0) (100,0); a one-drill window is
        // drilled where the path leaves it.
        CDrillList list = orderedList({{0, 0}, {100, 0}}, {0, 10});
        CDrillOrdering ordering;
        CErrInfoStack errors;
        EXPECT_TRUE(ordering.PlanSplit(list, errors));
        EXPECT_FALSE(list.platPath.pSpline->IsSpline());
        const auto &traj = list.platPath.vTrajectory;
        ASSERT_EQ(traj.size(), 2u);
        EXPECT_FLOAT_EQ(traj[0].x, 1);
        EXPECT_FLOAT_EQ(traj[1].x, 100);
        EXPECT_NEAR(CDrillOrdering::PlatformPathLength(list.platPath), 100.0, 1e-3);
        // A one-drill window is 2 mm square, the last one a point.
        EXPECT_EQ(list.platPath.vWindows[0].fMaxX - list.platPath.vWindows[0].fMinX, 2.0f);
        EXPECT_EQ(list.platPath.vWindows[1].fMaxX - list.platPath.vWindows[1].fMinX, 0.0f);
    }
}

// The curve cannot end where it began; the straight pieces take over and nothing throws.
TEST(SplitPlan, PathBackToItsStart)
{
    CDrillList list = orderedList({{0, 0}, {100, 0}, {100, 100}, {0, 0}}, {0, 10, 20, 30});
    CDrillOrdering ordering;
    CErrInfoStack errors;
    EXPECT_TRUE(ordering.PlanSplit(list, errors));
    ASSERT_TRUE(list.platPath.pSpline);
    EXPECT_FALSE(list.platPath.pSpline->IsSpline());
    ASSERT_EQ(list.platPath.vTrajectory.size(), 4u);
    EXPECT_FLOAT_EQ(list.platPath.vTrajectory[3].x, 0);
    EXPECT_FLOAT_EQ(list.platPath.vTrajectory[3].y, 0);
    EXPECT_GT(CDrillOrdering::PlatformPathLength(list.platPath), 290.0);
}

// A drill whose time puts the platform far beyond it lies outside the field: the plan says so.
TEST(SplitPlan, DrillOutsideTheFieldFailsTheCheck)
{
    CDrillList list = orderedList({{0, 0}, {10, 0}, {20, 0}, {100, 0}}, {0, 500, 10, 20});
    CDrillOrdering ordering;
    CErrInfoStack errors;
    EXPECT_FALSE(ordering.PlanSplit(list, errors));
    EXPECT_EQ(errors.Count(), 0);
    for (const TPlatPoint &p : list.platPath.vTrajectory)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// No division by zero, no NaN positions for the card: refused with a reason instead.
TEST(SplitPlan, RefusesTimesAndVelocitiesItCannotPlanWith)
{
    struct Case
    {
        const char *what;
        std::vector<float> times;
        double velocity;
    };
    const Case cases[] = {
        {"equal first and last time of a window", {5, 7, 5}, 150},
        {"times running backwards", {9, 7, 5}, 150},
        {"one time missing", {0, 1}, 150},
        {"no velocity", {0, 1, 2}, 0},
    };
    for (const Case &c : cases) {
        CDrillList list = orderedList({{0, 0}, {10, 0}, {20, 0}}, c.times);
        list.skarvel.fFlyProcDesVel = c.velocity;
        CDrillOrdering ordering;
        CErrInfoStack errors;
        EXPECT_FALSE(ordering.PlanSplit(list, errors)) << c.what;
        EXPECT_NE(errorText(errors).find("Tolvane::PlanSplit"), std::string::npos) << c.what;
        EXPECT_EQ(list.vTimes, c.times) << c.what;
        EXPECT_TRUE(list.platPath.vTrajectory.empty()) << c.what;
    }
}
