/*
 * Tests the planning chain from drill outlines to a finished motion plan at three depths: the
 * circle sweep by itself, the pieces built from the outlines, and whole plans from PlanIFOVFill.
 * Inputs come from layerForMode, which turns a work mode into planner switches. A plan is a list
 * of sample lines that alternate between jumps and marks, and the laser's position is the sum of
 * scanner and platform coordinates. PlanIFOVFill also writes to the parameters it is given, so the
 * tests read results such as vOrder and fHalfScan back from them.
 */
#include "ifovjob.h"
#include "ifovpieces.h"
#include "ifovplan.h"
#include "ifovroute.h"
#include "ifovshapes.h"
#include "ifovsweep.h"
#include "ifovworkers.h"

#include <gtest/gtest.h>

using namespace NS_ORV_OTV2;
using namespace ifovshapes;

namespace {

// Scanner and block are full widths in mm and are halved here, so the defaults give 15 and 25.
// Modes 4 to 6 share the fill switch, with 5 and 6 adding one more; mode 7 only sets a wobble
// radius and mode 12 only a sweep code.
TIfovPlanPara layerForMode(int mode, double scanner = 30, double block = 50, double jump = 200)
{
    TIfovPlanPara p;
    p.fPeriod = 1e-4;
    p.fHalfScan = scanner / 2;
    p.fHalfBlock = block / 2;
    p.fProcVel = 200;
    p.fJumpVel = jump;
    p.fFillDist = 1;
    p.fTimeConst = 0.0002;
    p.bFill = mode >= 4 && mode <= 6;
    p.bContourParallel = mode == 5;
    p.bCrossFill = mode == 6;
    p.fWobbleRadius = mode == 7 ? 0.5 : 0;
    p.nSweepCode = mode == 12 ? 0xFFFD : 0;
    return p;
}

// Stops after the piece stage, before any motion is planned. The parameters are taken by value, so
// whatever the job writes to them is lost to the caller; a test that needs vOrder has to build its
// own job, as the work mode 7 merge test does.
std::vector<PlanPolyline> pieces(TIfovPlanPara para, const std::vector<PlanPolyline> &input)
{
    IfovJob job(para, input);
    TPieceJob pieceJob;
    return BuildPathPieces(job.ctx, pieceJob);
}

// Compares coordinates exactly, without a tolerance, so it holds only where both paths come out of
// the same arithmetic.
bool samePoints(const PlanPolyline &a, const PlanPolyline &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const PlanPoint &p, const PlanPoint &q) {
               return p.x == q.x && p.y == q.y;
           });
}

// Exact as well: scanner and platform must match separately, so two plans that put the laser on
// the same spot with a different split between them count as different.
bool samePlan(const IfovPlan &a, const IfovPlan &b)
{
    auto samePoint = [](const TIfovPathPoint &p, const TIfovPathPoint &q) {
        return p.fGalvoX == q.fGalvoX && p.fGalvoY == q.fGalvoY && p.fPlatX == q.fPlatX && p.fPlatY == q.fPlatY;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](const auto &l, const auto &m) {
               return l.size() == m.size() && std::equal(l.begin(), l.end(), m.begin(), samePoint);
           });
}

// A stroke along Y has a constant x, so it is the x values that are compared for yAxis. Outlines
// fail on the point count.
bool along(const PlanPolyline &p, bool yAxis)
{
    return p.size() == 2 && std::fabs(yAxis ? p[0].x - p[1].x : p[0].y - p[1].y) < 1e-9;
}

TEST(CircleSweep, OpenLineSweptByTurns)
{
    TIfovPlanPara p;
    p.fFillDist = 1;
    p.fWobbleRadius = 0.5;
    const PlanPolyline out = buildCircleSweepPaths({{{0, 0}, {10, 0}}}, p).front();
    ASSERT_EQ(out.size(), 310u); // 10 turns of 31
    EXPECT_NEAR(out.front().x, 0.5, 1e-12);
    EXPECT_NEAR(out.front().y, 0, 1e-12);
    // The centre moves 1 mm per turn, 1/31 mm per point. The last of the 310 points therefore has
    // its centre at 309/31 = 10 - 1/31, just short of the line's end.
    EXPECT_NEAR(std::hypot(out.back().x - (10 - 1.0 / 31), out.back().y), 0.5, 1e-9);
    // Clockwise: the second point of a turn lies below the first.
    EXPECT_LT(out[1].y, 0);
    for (size_t i = 0; i < out.size(); i += 31)
        EXPECT_NEAR(out[i].y, 0, 1e-9) << i; // every turn starts at centre + (R, 0)
}

TEST(CircleSweep, ClosedRingsAreSweptClockwise)
{
    TIfovPlanPara p;
    p.fFillDist = 1;
    p.fWobbleRadius = 0.2;
    const PlanPolyline ccw = square(0, 0, 5), cw = square(0, 0, 5, true);
    const std::vector<PlanPolyline> out = buildCircleSweepPaths({ccw, cw, {{3, 3}, {3, 3 + 1e-7}, {3, 3}}}, p);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(samePoints(out[0], out[1])); // the counter-clockwise ring is swept in reverse
    // The ring is 20 mm long, so 20 turns at a pitch of 1. The smaller radius of 0.2 takes 19
    // points a turn instead of 31, and one more point closes the ring: 381.
    EXPECT_EQ(out[0].size(), 20u * 19 + 1);
    EXPECT_EQ(out[0].front().x, out[0].back().x);
    EXPECT_EQ(out[0].front().y, out[0].back().y);
    // A path of no length: one turn round its point, closed.
    ASSERT_EQ(out[2].size(), 19u + 1);
    for (const PlanPoint &q : out[2])
        EXPECT_NEAR(std::hypot(q.x - 3, q.y - 3), 0.2, 1e-9);
}

TEST(FillPieces, StrokeDirectionFollowsTheSquare)
{
    const struct
    {
        double side;
        bool alongY;
    } cases[] = {{20, true}, {10, false}};
    for (const auto &c : cases) {
        const std::vector<PlanPolyline> out = pieces(layerForMode(4), {square(0, 0, c.side)});
        ASSERT_EQ(out.size(), size_t(c.side) + 1) << c.side; // the outline and the strokes
        double previous = -1;
        for (const PlanPolyline &p : out) {
            // The outline has more than two points and is skipped; the remaining pieces are the
            // strokes.
            if (p.size() != 2)
                continue;
            ASSERT_TRUE(along(p, c.alongY)) << c.side;
            const double at = c.alongY ? p[0].x : p[0].y;
            // Strictly greater, so a repeated stroke fails too. Starting from -1 admits a first
            // stroke anywhere in the square, which begins at 0.
            EXPECT_GT(at, previous) << c.side; // swept column by column
            previous = at;
        }
    }
}

TEST(FillPieces, CrossStrokesFollowAllStrokesOfTheFirstDirection)
{
    TIfovPlanPara p = layerForMode(6);
    p.bRingsToo = false;
    const std::vector<PlanPolyline> out = pieces(p, {square(0, 0, 20)});
    // Without the outline, 20 strokes along Y and then 20 along X. The two directions must not
    // interleave.
    ASSERT_EQ(out.size(), 40u);
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_TRUE(along(out[i], i < 20)) << i;
}

TEST(FillPieces, WorkMode7MergesTwoLoopsThroughOneStart)
{
    const PlanPolyline a {{0, 0}, {5, 0}, {5, 5}, {0, 5}, {0, 0}};
    const PlanPolyline b {{0, 0}, {0, -5}, {-5, -5}, {-5, 0}, {0, 0}};
    TIfovPlanPara p = layerForMode(7);
    IfovJob job(p, {a, b, {{20, 0}, {30, 0}}});
    TPieceJob pieceJob;
    const std::vector<PlanPolyline> out = BuildPathPieces(job.ctx, pieceJob);
    ASSERT_EQ(out.size(), 2u);
    // The order still lists the three input drills, although two of them now share one piece.
    EXPECT_EQ(job.para.vOrder.size(), 3u);
    // The joined loops are 40 mm long: 40 turns of 31 points, closed.
    EXPECT_EQ(out[0].size(), 40u * 31 + 1);
}

// Length the laser marks: the mark polylines of a plan.
double markedLength(const IfovPlan &plan, bool marksFirst = false)
{
    // Jumps are left out by taking every second line, from index 1 when the plan opens with a
    // jump. Scanner and platform are added before measuring, since either may carry part of the
    // movement.
    double sum = 0;
    for (size_t k = marksFirst ? 0 : 1; k < plan.size(); k += 2)
        for (size_t i = 1; i < plan[k].size(); ++i) {
            const TIfovPathPoint &a = plan[k][i - 1], &b = plan[k][i];
            sum += std::hypot(b.fGalvoX + b.fPlatX - a.fGalvoX - a.fPlatX, b.fGalvoY + b.fPlatY - a.fGalvoY - a.fPlatY);
        }
    return sum;
}

TEST(FillPlans, WholePlansOfTheFillModes)
{
    const struct
    {
        const char *what;
        int mode;
        double jump;
        // Marked length in area / pitch: twice in mode 6 (crossed) and in mode 5,
        // whose rays r d(theta) / pitch apart sum to the integral of r^2 / pitch.
        double lines;
    } cases[] = {
        {"mode 4", 4, 200, 1}, {"mode 4, slow jump", 4, 100, 1}, {"mode 5", 5, 200, 2},
        {"mode 6", 6, 200, 2}, {"mode 6, slow jump", 6, 100, 2},
    };
    const double side = 30, pitch = 0.25;
    for (const auto &c : cases) {
        TIfovPlanPara para = layerForMode(c.mode, 30, 50, c.jump);
        para.fFillDist = pitch;
        para.bRingsToo = false;
        const IfovPlan plan = PlanIFOVFill(para, {square(0, 0, side)});
        ASSERT_FALSE(plan.empty()) << c.what;
        double largest = 0;
        for (const auto &line : plan)
            for (const TIfovPathPoint &p : line)
                largest = std::max({largest, std::fabs(p.fGalvoX), std::fabs(p.fGalvoY)});
        // The bound covers jumps as well as marks. It is half the block, 25 mm here, not the
        // scanner half of 15.
        EXPECT_LE(largest, para.fHalfBlock) << c.what;
        // For the 30 mm square at 0.25 mm pitch this is 3600 mm, or 7200 mm where the factor is 2.
        // The 5 percent margin leaves room for strokes that do not fit the pitch exactly.
        const double expected = c.lines * side * side / pitch;
        EXPECT_NEAR(markedLength(plan), expected, 0.05 * expected) << c.what;
    }
}

TEST(FillPlans, WorkMode7SweepsItsPaths)
{
    TIfovPlanPara para = layerForMode(7);
    para.fWobbleRadius = 0.3;
    const std::vector<PlanPolyline> drills {square(0, 0, 20), {{30, 0}, {60, 0}}};
    const IfovPlan plan = PlanIFOVFill(para, drills);
    ASSERT_EQ(plan.size(), 5u); // jump, mark, jump, mark, jump
    for (size_t k = 1; k < plan.size(); k += 2)
        for (const TIfovPathPoint &p : plan[k]) {
            const PlanPoint laser {p.fGalvoX + p.fPlatX, p.fGalvoY + p.fPlatY};
            // The nearer drill counts because the marking order is not fixed here. The limit is
            // the wobble radius plus 0.01 mm for sampling.
            const double d = std::min(distanceToPieces(laser, {drills[0]}), distanceToPieces(laser, {drills[1]}));
            EXPECT_LE(d, 0.3 + 0.01);
        }
}

TEST(FillPlans, OnePlanOnAnyWorkerCount)
{
    const std::vector<PlanPolyline> outlines {square(0, 0, 40), square(10, 10, 8), disc(30, 30, 4, 90)};
    for (int mode : {4, 5}) {
        IfovPlan first;
        // One worker has to come first, as its plan is the reference for the others. The
        // parameters are rebuilt in each pass because planning changes them. With an exact
        // comparison, results must not depend on the order in which workers finish.
        for (int workers : {1, 2, 4, 8}) {
            const WorkerCount count(workers);
            // Mode 4 with a jump below half the speed: strokes in several bands.
            TIfovPlanPara para = layerForMode(mode, 10, 50, mode == 4 ? 80 : 200);
            para.fFillDist = 0.5;
            para.fPeriod = 1e-3;
            const IfovPlan plan = PlanIFOVFill(para, outlines);
            ASSERT_FALSE(plan.empty()) << mode;
            if (workers == 1)
                first = plan;
            else
                EXPECT_TRUE(samePlan(plan, first)) << "mode " << mode << ", " << workers << " workers";
        }
    }
}

TEST(FillPlans, NothingToFillEndsAtOnce)
{
    TIfovPlanPara para = layerForMode(4);
    para.bRingsToo = false;
    EXPECT_TRUE(PlanIFOVFill(para, {square(0, 0, 0.5)}).empty());
    // It was 15 before the call. A failed plan thus shows in two places, the empty result and this
    // zero.
    EXPECT_EQ(para.fHalfScan, 0);
}

TEST(Route, WorkMode12MarksFirstOverAStillPlatform)
{
    const std::vector<PlanPolyline> drills {square(0, 0, 4), {{6, 0}, {9, 1}, {12, 0}}, {{12, 5}, {6, 5}}};
    TIfovPlanPara para = layerForMode(12, 30, 100);
    const IfovPlan plan = PlanIFOVFill(para, drills);
    ASSERT_EQ(plan.size(), 5u); // mark, jump, mark, jump, mark
    ASSERT_EQ(para.vOrder.size(), 3u);
    for (const auto &line : plan)
        for (const TIfovPathPoint &p : line) {
            EXPECT_EQ(p.fPlatX, 0);
            EXPECT_EQ(p.fPlatY, 0);
        }
    // Offsets from the job centre (6, 2.5); each mark runs on its drill.
    for (size_t k = 0; k < plan.size(); k += 2) {
        // Marks sit at the even indices in this mode, so mark k belongs to entry k / 2 of vOrder,
        // which gives the index of its drill.
        const PlanPolyline &drill = drills[size_t(para.vOrder[k / 2])];
        for (const TIfovPathPoint &p : plan[k])
            EXPECT_LE(distanceToPieces({p.fGalvoX + 6, p.fGalvoY + 2.5}, {drill}), 0.01);
    }
    // One motion, a scanner step of at most fProcVel x fPeriod between samples.
    const TIfovPathPoint *previous = nullptr;
    // The previous sample is carried over from one line to the next, so the joints between marks
    // and jumps obey the same step limit as the samples within a line.
    for (const auto &line : plan)
        for (const TIfovPathPoint &p : line) {
            if (previous) {
                EXPECT_LE(std::hypot(p.fGalvoX - previous->fGalvoX, p.fGalvoY - previous->fGalvoY),
                          para.fProcVel * para.fPeriod * 1.001);
            }
            previous = &p;
        }
}

TEST(Route, RecordOfTheLibrary)
{
    TIfovPlanPara para = layerForMode(12);
    IFOVPlanContext ctx;
    // Normalising comes first, as the interpolation parameters are derived from what it leaves in
    // para.
    NormalizeIfovPara(para, ctx);
    const KInterpolationParams p = RouteInterpolationParams(para);
    // 200 / 0.00008 gives an acceleration of 2.5 million, and the jerk expected below comes to
    // about 4.17 million.
    const double a = 200 / (0.4 * 0.0002);
    EXPECT_DOUBLE_EQ(p.lineSpeed, 200);
    EXPECT_DOUBLE_EQ(p.lineAccelerate, a);
    EXPECT_DOUBLE_EQ(p.jerk, a / (0.3 * 0.0002) / 10000);
    EXPECT_DOUBLE_EQ(p.period, 1e-5);
    EXPECT_DOUBLE_EQ(p.cornerSimplify, 1e-5);
    EXPECT_TRUE(p.check().isEmpty());

    // Turns below 0.2 rad round no corner: Pranix's own tolerance gives the same samples.
    KPathPoints gentle;
    // Neighbouring steps of this sine differ by at most 0.005 in y over 0.2 in x, a turn of about
    // 0.025 rad, well below the 0.2 rad limit.
    for (int i = 0; i <= 40; ++i)
        gentle.emplace_back(i * 0.2, 0.5 * std::sin(i * 0.1));
    KInterpolationParams pranix = p;
    pranix.cornerSimplify = 0.001;
    const std::atomic<bool> stop {false};
    const std::vector<KPathPoints> ours = interpolateCutPaths(p, {gentle}, stop);
    ASSERT_FALSE(ours.empty());
    EXPECT_EQ(ours, interpolateCutPaths(pranix, {gentle}, stop));
}

TEST(Route, UnplannableRoutesEndTheRetries)
{
    const struct
    {
        const char *what;
        std::vector<PlanPolyline> drills;
    } cases[] = {
        {"one distinct point", {{{1, 1}, {1, 1}, {1, 1}}}},
        // 480000 points of 200 mm/s x 10 us are 960 mm.
        {"longer than program 3721 holds", {{{0, 0}, {500, 0}}, {{500, 10}, {0, 10}}}},
    };
    for (const auto &c : cases) {
        TIfovPlanPara para = layerForMode(12, 30, 100);
        EXPECT_TRUE(PlanIFOVFill(para, c.drills).empty()) << c.what;
        EXPECT_EQ(para.fHalfScan, 0) << c.what;
    }
}

} // namespace
