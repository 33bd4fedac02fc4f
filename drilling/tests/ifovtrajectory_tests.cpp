/*
 * Runs the trajectory planner on small synthetic drill patterns and checks the plan it returns. A
 * test fills a parameter record and builds polylines, then lets PlanIFOVFill turn both into a list
 * of polylines whose points hold a scanner and a platform position. The planner also writes to the
 * record it is given: the visiting order, the adapted speeds and the remaining scan size are read
 * back from it, so a record that has been through a run is no longer a fresh input. Some tests
 * call PlanIFOVFillCore instead, to look at one attempt at a time.
 */
#include "ifovjob.h"
#include "ifovplan.h"
#include "ifovtrajectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace NS_ORV_OTV2;

namespace {

// The record as the preparation fills it from a layer's settings: flight region
// (scanner) and effective region (block) in mm, 200 mm/s.
TIfovPlanPara layerWithPeriod(double scanner, double block, double period = 1e-3)
{
    // The record holds half sizes, measured from the centre, so a flight region of 30 and a block
    // of 50 become 15 and 25. Limits on the scanner position can then be compared with fHalfBlock
    // directly.
    TIfovPlanPara p;
    p.fPeriod = period;
    p.fHalfScan = scanner / 2;
    p.fHalfBlock = block / 2;
    p.fProcVel = 200;
    p.fJumpVel = 200;
    p.fFillDist = 0.01;
    p.fTimeConst = 0.0002;
    return p;
}

// The polyline has sides + 1 points, the last one repeating the first.
PlanPolyline circle(double x, double y, double r, int sides = 12)
{
    PlanPolyline p;
    for (int k = 0; k <= sides; ++k)
        p.push_back({x + r * std::cos(k * 2 * M_PI / sides), y + r * std::sin(k * 2 * M_PI / sides)});
    // The sine of a full turn is not exactly zero in floating point, so the first point is copied
    // to make start and end compare equal.
    p.back() = p.front();
    return p;
}

// Small closed drills on a grid of columns x rows, pitch apart.
std::vector<PlanPolyline> grid(int columns, int rows, double pitch)
{
    // Odd columns are shifted by 0.3 of the pitch, 2.1 mm for a pitch of 7, so neighbouring drills
    // do not line up in rows.
    std::vector<PlanPolyline> out;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            out.push_back(circle(i * pitch, j * pitch + (i % 2) * 0.3 * pitch, 0.4));
    return out;
}

// The scanner rides on the platform's movement, so the spot on the workpiece is the sum of both
// positions. Neither part alone can be compared with a drill.
PlanPoint laserOf(const TIfovPathPoint &p)
{
    return {p.fGalvoX + p.fPlatX, p.fGalvoY + p.fPlatY};
}

// Each segment is searched for its nearest point by projecting q onto it. A line of fewer than two
// points has no segment and yields the starting value 1e300, which fails any tolerance.
double distanceToPolyline(const PlanPoint &q, const PlanPolyline &line)
{
    double best = 1e300;
    for (size_t i = 1; i < line.size(); ++i) {
        const PlanPoint &a = line[i - 1], &b = line[i];
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        // f is the place of the projection along the segment, held between 0 and 1 so that points
        // past an end are measured to that end. A segment of zero length takes f = 0, which avoids
        // dividing by zero.
        const double f = len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(q.x - a.x - f * dx, q.y - a.y - f * dy));
    }
    return best;
}

// What every work-mode-3 plan keeps: jump and mark polylines alternating from
// a jump, one mark per drill, each mark on its drill, the scanner within its block.
void expectDrillsMarked(const IfovPlan &plan, const TIfovPlanPara &para, const std::vector<PlanPolyline> &drills,
                        double tolerance)
{
    // A failing ASSERT leaves this helper only; the calling test goes on. The sizes are checked
    // first because the loop below indexes vOrder by them.
    ASSERT_FALSE(plan.empty());
    ASSERT_EQ(plan.size(), 2 * drills.size() + 1);
    ASSERT_EQ(para.vOrder.size(), drills.size());
    std::vector<bool> seen(drills.size());
    double worst = 0, largest = 0;
    for (size_t k = 0; k < plan.size(); ++k) {
        ASSERT_FALSE(plan[k].empty()) << "polyline " << k;
        for (const TIfovPathPoint &p : plan[k])
            largest = std::max({largest, std::fabs(p.fGalvoX), std::fabs(p.fGalvoY)});
        // Even polylines are jumps. They count for the scanner limit above but have no drill to
        // lie on.
        if (k % 2 == 0)
            continue;
        // Marks sit at odd places, so k / 2 numbers them from 0: polyline 1 is the first entry of
        // vOrder, polyline 3 the second.
        const int drill = para.vOrder[k / 2];
        ASSERT_TRUE(drill >= 0 && size_t(drill) < drills.size());
        seen[size_t(drill)] = true;
        for (const TIfovPathPoint &p : plan[k])
            worst = std::max(worst, distanceToPolyline(laserOf(p), drills[size_t(drill)]));
    }
    EXPECT_LE(worst, tolerance);
    EXPECT_LE(largest, para.fHalfBlock);
    // There are as many marks as drills, so finding every drill seen also proves that none was
    // marked twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), long(drills.size()));
}

TEST(IfovTrajectory, WorkMode3SmallField)
{
    // Pranix's default layer: flight region 2 mm, effective region 50 mm.
    const std::vector<PlanPolyline> drills = grid(12, 8, 7);
    TIfovPlanPara para = layerWithPeriod(2, 50);
    const IfovPlan plan = PlanIFOVFill(para, drills);
    // The jump speed went in as 200; the planner lowered it for the small field and left the new
    // value in the record.
    EXPECT_DOUBLE_EQ(para.fJumpVel, 60);
    expectDrillsMarked(plan, para, drills, 0.002);
    // The platform moves: the job is larger than one block.
    double travel = 0;
    for (const auto &line : plan)
        for (size_t i = 1; i < line.size(); ++i)
            travel += std::hypot(line[i].fPlatX - line[i - 1].fPlatX, line[i].fPlatY - line[i - 1].fPlatY);
    EXPECT_GT(travel, 50);
}

TEST(IfovTrajectory, WorkMode3Field30)
{
    // The columns alone span 81 mm, more than the 50 mm block, so the platform has to take part
    // here too.
    const std::vector<PlanPolyline> drills = grid(10, 6, 9);
    TIfovPlanPara para = layerWithPeriod(30, 50, 1e-4);
    const IfovPlan plan = PlanIFOVFill(para, drills);
    expectDrillsMarked(plan, para, drills, 0.002);
}

TEST(IfovTrajectory, WorkMode3SlowJumpField30)
{
    std::vector<PlanPolyline> drills = grid(8, 5, 11);
    drills.push_back({{-5, -5}, {80, -5}}); // a long line, cut into parts for the slow axis
    TIfovPlanPara para = layerWithPeriod(30, 50);
    para.fJumpVel = 100;
    const IfovPlan plan = PlanIFOVFill(para, drills);
    ASSERT_FALSE(plan.empty());
    // Cutting the line makes the number of marks unpredictable, so expectDrillsMarked does not
    // fit. What remains is that jumps enclose the marks, which makes the count odd.
    EXPECT_EQ(plan.size() % 2, 1u);
    double largest = 0;
    for (const auto &line : plan)
        for (const TIfovPathPoint &p : line)
            largest = std::max({largest, std::fabs(p.fGalvoX), std::fabs(p.fGalvoY)});
    EXPECT_LE(largest, para.fHalfBlock);
}

TEST(IfovTrajectory, OneBlockKeepsThePlatformAtTheCentre)
{
    // The outlines reach from -1 to 21 in x and from -1 to 5 in y. The middle of that box is (10,
    // 2), the platform position expected of every point below.
    const std::vector<PlanPolyline> drills {circle(0, 0, 1), circle(10, 4, 1), circle(20, 0, 1)};
    TIfovPlanPara para = layerWithPeriod(30, 50);
    const IfovPlan plan = PlanIFOVFill(para, drills);
    expectDrillsMarked(plan, para, drills, 0.002);
    for (const auto &line : plan)
        for (const TIfovPathPoint &p : line) {
            EXPECT_DOUBLE_EQ(p.fPlatX, 10);
            EXPECT_DOUBLE_EQ(p.fPlatY, 2);
        }
}

TEST(IfovTrajectory, OneShortPieceIsJumpMarkJump)
{
    // Both field sizes are tried, as the planner treats the small one differently, for instance in
    // its jump speed.
    for (double scanner : {2.0, 30.0}) {
        TIfovPlanPara para = layerWithPeriod(scanner, 50);
        const std::vector<PlanPolyline> drills {{{3, 3}, {3.5, 3}}};
        const IfovPlan plan = PlanIFOVFill(para, drills);
        ASSERT_EQ(plan.size(), 3u) << scanner;
        EXPECT_GE(plan[1].size(), 2u);
        for (const TIfovPathPoint &p : plan[1]) {
            EXPECT_NEAR(laserOf(p).y, 3, 1e-9);
            EXPECT_GE(laserOf(p).x, 3 - 0.002);
            EXPECT_LE(laserOf(p).x, 3.5 + 0.002);
        }
    }
}

TEST(IfovTrajectory, ScannerBeyondItsBlockIsRetriedSmaller)
{
    // A block far smaller than the drills' spread: the scanner cannot follow.
    IfovJob core(layerWithPeriod(30, 50), grid(6, 4, 12));
    // Set after the job has been built, so the block shrinks for the planning attempt alone and
    // the job's own preparation still sees 50 mm.
    core.para.fHalfBlock = 0.05;
    EXPECT_TRUE(PlanIFOVFillCore(core.ctx).empty());
    EXPECT_DOUBLE_EQ(core.para.fHalfScan, 0.9 * core.ctx.fHalfScan0);
    EXPECT_TRUE(PlanIFOVFillCore(core.ctx).empty());
    // The steps are tenths of the starting size, not of the current one: two failures leave 0.8 of
    // it, not 0.81.
    EXPECT_DOUBLE_EQ(core.para.fHalfScan, 0.8 * core.ctx.fHalfScan0);

    // In the small field the jump gets slower by 10 mm/s, and below 15 mm/s the planning ends.
    IfovJob small(layerWithPeriod(2, 50), grid(6, 4, 12));
    small.para.fHalfBlock = 0.05;
    EXPECT_TRUE(PlanIFOVFillCore(small.ctx).empty());
    EXPECT_DOUBLE_EQ(small.para.fJumpVel, 50);
    // The small field gives up speed rather than scan size, so fHalfScan is still 2 / 2.
    EXPECT_DOUBLE_EQ(small.para.fHalfScan, 1);
    small.para.fJumpVel = 12;
    EXPECT_TRUE(PlanIFOVFillCore(small.ctx).empty());
    // A half scan of 0 is how an attempt reports that no further one is worth making.
    EXPECT_EQ(small.para.fHalfScan, 0);
}

TEST(IfovTrajectory, RetriesAlwaysEnd)
{
    // Every attempt fails: the entry gives up after a bounded number of them.
    TIfovPlanPara para = layerWithPeriod(30, 50);
    para.fJumpVel = 0;
    EXPECT_TRUE(PlanIFOVFill(para, grid(3, 3, 20)).empty());
    EXPECT_EQ(para.fHalfScan, 0);
    // The failed run has left fHalfScan at 0, so the second case needs a new record.
    para = layerWithPeriod(30, 50);
    para.bFill = true; // regions of 0.8 mm filled 1 mm apart, their outlines left out: nothing to fill
    para.bRingsToo = false;
    para.fFillDist = 1;
    EXPECT_TRUE(PlanIFOVFill(para, grid(3, 3, 20)).empty());
    EXPECT_EQ(para.fHalfScan, 0);
}

TEST(IfovTrajectory, PeriodAboveOneMillisecondFails)
{
    for (double period : {2e-3, 1.5e-3}) {
        TIfovPlanPara para = layerWithPeriod(2, 50, period);
        EXPECT_TRUE(PlanIFOVFill(para, grid(3, 3, 20)).empty()) << period;
        EXPECT_EQ(para.fHalfScan, 0);
    }
    IFOVPlanContext ctx;
    TIfovPlanPara para = layerWithPeriod(2, 50, 1e-4);
    NormalizeIfovPara(para, ctx);
    // The factor matches 1 ms divided by the period of 0.1 ms. For the periods refused above the
    // same quotient would be below one.
    EXPECT_EQ(IfovSubSampling(ctx), 10);
}

TEST(IfovTrajectory, SweepModesStopAtTheCardProgramSize)
{
    // 0.0002 mm per period in work mode 9, 0.002 mm in mode 10: about 1000 mm of lines outgrow the program.
    std::vector<PlanPolyline> lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back({{0, i * 0.5}, {100, i * 0.5}});
    for (int code : {0xFFFF, 0xFFFE}) {
        TIfovPlanPara para = layerWithPeriod(30, 255);
        para.nSweepCode = code;
        EXPECT_TRUE(PlanIFOVFill(para, lines).empty()) << code;
        EXPECT_EQ(para.fHalfScan, 0);
    }
    TIfovPlanPara para = layerWithPeriod(30, 255);
    para.nSweepCode = 0xFFFE;
    // Two lines of 10 mm are a fiftieth of the length refused above, and the plan comes back
    // whole: two marks and three jumps.
    const IfovPlan plan = PlanIFOVFill(para, {{{0, 0}, {10, 0}}, {{0, 1}, {10, 1}}});
    ASSERT_EQ(plan.size(), 5u);
}

TEST(IfovTrajectory, DotsDwell)
{
    TIfovPlanPara para = layerWithPeriod(30, 50);
    // One dwell time in seconds per drill, in the order the drills are passed in. The planner may
    // visit them in another order, hence the lookup through vOrder below.
    para.vDrillValues = {0.01, 0.05};
    const IfovPlan plan = PlanIFOVFill(para, {{{0, 0}, {1, 0}}, {{10, 0}, {11, 0}}});
    ASSERT_EQ(plan.size(), 5u);
    for (size_t k : {1, 3}) {
        const double dwell = para.vDrillValues[size_t(para.vOrder[k / 2])];
        // The dwell plus the margins of the switching, one point per servo period.
        EXPECT_NEAR(double(plan[k].size()), dwell / para.fPeriod + 1, 1.5);
        for (const TIfovPathPoint &p : plan[k])
            EXPECT_NEAR(laserOf(p).y, 0, 1e-9);
    }
}

TEST(IfovTrajectory, TightArcsAreMarked)
{
    TIfovPlanPara para = layerWithPeriod(30, 50); // 0.2 mm per servo period
    // At 0.2 mm per period a straight step across a radius of 0.3 mm would pass about 0.017 mm
    // inside the arc, so the planner adds arc data to such points.
    const IfovPlan plan = PlanIFOVFill(para, {circle(5, 5, 0.3, 36)});
    ASSERT_EQ(plan.size(), 3u);
    int arcs = 0;
    for (const TIfovPathPoint &p : plan[1]) {
        // A point without values is reached in a straight step.
        if (p.vValues.empty())
            continue;
        ASSERT_EQ(p.vValues.size(), 4u);
        ++arcs;
        EXPECT_NEAR(p.vValues[0], 5, 0.05);
        EXPECT_NEAR(p.vValues[1], 5, 0.05);
        EXPECT_NEAR(p.vValues[2], 0.3, 0.05);
        EXPECT_LT(p.vValues[3], 0); // counter-clockwise: the centre left of the chord
    }
    // Without this count the test would also pass for a plan that holds no arcs, as the loop would
    // check nothing.
    EXPECT_GT(arcs, 0);
    for (size_t k : {0, 2})
        for (const TIfovPathPoint &p : plan[k])
            EXPECT_TRUE(p.vValues.empty());
}

TEST(IfovTrajectory, TwoThreadsPlanAsOne)
{
    const std::vector<PlanPolyline> a = grid(8, 6, 7), b = grid(6, 5, 9);
    TIfovPlanPara pa = layerWithPeriod(2, 50), pb = layerWithPeriod(30, 50, 1e-4);
    // Copies taken before the first runs, because planning changes the record and the threads must
    // start from the same input.
    const TIfovPlanPara qa = pa, qb = pb;
    const IfovPlan aloneA = PlanIFOVFill(pa, a), aloneB = PlanIFOVFill(pb, b);
    IfovPlan togetherA, togetherB;
    TIfovPlanPara ra = qa, rb = qb;
    std::thread one([&] { togetherA = PlanIFOVFill(ra, a); });
    std::thread two([&] { togetherB = PlanIFOVFill(rb, b); });
    // Both threads are joined before the first ASSERT: leaving the test with a running std::thread
    // object would end the program, and the plans may be read only once they are complete.
    one.join();
    two.join();
    // Values are compared exactly, without a tolerance. The same input must give the same bits, so
    // state shared between two planning runs would show as a difference.
    auto same = [](const IfovPlan &x, const IfovPlan &y) {
        if (x.size() != y.size())
            return false;
        for (size_t k = 0; k < x.size(); ++k) {
            if (x[k].size() != y[k].size())
                return false;
            for (size_t i = 0; i < x[k].size(); ++i) {
                const TIfovPathPoint &p = x[k][i], &q = y[k][i];
                if (p.fGalvoX != q.fGalvoX || p.fGalvoY != q.fGalvoY || p.fPlatX != q.fPlatX ||
                    p.fPlatY != q.fPlatY || p.vValues != q.vValues)
                    return false;
            }
        }
        return true;
    };
    // Two empty plans would compare equal, so success of the single runs is required first.
    ASSERT_FALSE(aloneA.empty());
    ASSERT_FALSE(aloneB.empty());
    EXPECT_TRUE(same(aloneA, togetherA));
    EXPECT_TRUE(same(aloneB, togetherB));
}

} // namespace
