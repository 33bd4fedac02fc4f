/*
 * Tests how drill outlines are cut into path pieces and what the jumps between pieces cost.
 * Splitting, overlapping and jump cost are called directly on hand-made polylines. The other
 * checks hand a parameter record and drills to a Job, whose build() returns the pieces. The
 * visiting order is then read from job.para.vOrder, so build() has to run first.
 */
#include "ifovjob.h"
#include "ifovpieces.h"
#include "ifovplan.h"
#include "ifovshapes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NS_ORV_OTV2;
using ifovshapes::square;

namespace {

// build() copies the centre and the one-block flag out because its TPieceJob ends with the call.
struct Job : IfovJob
{
    using IfovJob::IfovJob;
    std::vector<PlanPolyline> build()
    {
        TPieceJob job;
        std::vector<PlanPolyline> pieces = BuildPathPieces(ctx, job);
        centre = job.centre;
        oneBlock = job.bOneBlock;
        return pieces;
    }

    PlanPoint centre;
    bool oneBlock = false;
};

TIfovPlanPara planParams(double scanner, double block, double proc, double jump)
{
    // Scanner and block arrive as full sizes and are stored as halves. With this period a velocity
    // of 200 covers 0.2 per period.
    TIfovPlanPara p;
    p.fPeriod = 1e-3;
    p.fHalfScan = scanner / 2;
    p.fHalfBlock = block / 2;
    p.fProcVel = proc;
    p.fJumpVel = jump;
    p.fFillDist = 1;
    return p;
}

TEST(IfovPieces, SlowJumpSplitting)
{
    TIfovPlanPara p = planParams(5, 255, 200, 200); // parts up to 2 mm
    p.fHalfScan = 2.5;
    const std::vector<PlanPolyline> parts = SplitForSlowJump({{{0, 0}, {10, 0}}, {{4, 4}}}, p);
    ASSERT_EQ(parts.size(), 6u); // the single point is dropped
    // Six parts of 10 / 6 = 1.667 each; the first runs one period's 0.2 further, to 1.867, still
    // below 2.
    EXPECT_NEAR(parts[0][1].x, (1.0 / 6 + 200 * 1e-3 / 10) * 10, 1e-12);
    for (const PlanPolyline &part : parts) {
        ASSERT_EQ(part.size(), 2u);
        EXPECT_LE(std::fabs(part[1].x - part[0].x), 2.0 + 1e-9);
    }
    EXPECT_EQ(parts.back().back().x, 10);
}

TEST(IfovPieces, DotsOfTheSpotMode)
{
    TIfovPlanPara p = planParams(30, 255, 200, 200);
    p.vDrillValues = {0.5, 0.5};
    Job job(p, {square(0, 0, 1), square(5, 0, 1)});
    const std::vector<PlanPolyline> pieces = job.build();
    ASSERT_EQ(pieces.size(), 2u);
    for (const PlanPolyline &dot : pieces) {
        ASSERT_EQ(dot.size(), 2u);
        // A dot is a short line, not a single point: 0.1 is half of the 0.2 covered in one period.
        EXPECT_NEAR(dot[1].x - dot[0].x, 0.1, 1e-12);
    }
    EXPECT_EQ(job.para.vOrder.size(), 2u);
}

TEST(IfovPieces, CornersOfModeTen)
{
    TIfovPlanPara p = planParams(30, 255, 200, 200);
    p.nSweepCode = 0xFFFE;
    Job job(p, {square(0, 0, 10)});
    EXPECT_EQ(job.build().size(), 4u);
    EXPECT_TRUE(job.oneBlock);
    // The middle of the square's extent, (0 + 10) / 2.
    EXPECT_DOUBLE_EQ(job.centre.x, 5);
}

// Pranix's default layer: the small field, strips both ways, and overlapping contours.
TEST(IfovPieces, SmallFieldOrdersAndOverlaps)
{
    std::vector<PlanPolyline> drills;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col)
            drills.push_back(square(2.0 * col, 2.0 * row, 0.5));
    Job job(planParams(2, 50, 200, 200), drills);
    ASSERT_TRUE(job.ctx.bSmallField);
    const std::vector<PlanPolyline> pieces = job.build();
    ASSERT_EQ(pieces.size(), drills.size());
    std::vector<int> order = job.para.vOrder;
    // Only a copy is sorted; the real order is still needed below to pair pieces[k] with its
    // drill.
    std::sort(order.begin(), order.end());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i], int(i)); // every drill exactly once
    for (size_t k = 0; k < pieces.size(); ++k) {
        const PlanPolyline &drill = drills[size_t(job.para.vOrder[k])];
        EXPECT_EQ(pieces[k][0].x, drill[0].x);
        EXPECT_EQ(pieces[k][0].y, drill[0].y);
        EXPECT_EQ(pieces[k].size(), 5u + 7u); // 15 x 200 x 1e-3 = 3 mm of overlap: seven sides of 0.5 more
    }

    // Repeating a contour of zero length gains no distance, so the overlap length alone could not
    // end the loop.
    std::vector<PlanPolyline> still {{{1, 1}, {1, 1}, {1, 1}}, {{2, 2}}};
    OverlapSmallField(still, job.para);
    EXPECT_EQ(still[0].size(), 5u); // one pass, then it stops
    EXPECT_EQ(still[1].size(), 1u);
}

TEST(IfovPieces, JumpCost)
{
    // The jump from (1, 0) to (2, 0) costs its length, 1; the one from (3, 0) to (3, 2) costs ten
    // times its length, 20. The marks add nothing.
    EXPECT_DOUBLE_EQ(JumpCost({{{0, 0}, {1, 0}}, {{2, 0}, {3, 0}}, {{3, 2}, {4, 0}}}), 1 + 20);
}

} // namespace
