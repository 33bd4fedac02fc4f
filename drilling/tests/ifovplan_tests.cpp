/*
 * Tests the steps at the entry of the planning: bringing the parameters into range, cleaning the
 * input polylines, moving the start of closed loops, and ending with an empty plan on failure.
 * Normalising and loop restarting change their arguments in place, so the tests refill the record
 * or the paths before the next call.
 */
#include "ifovplan.h"

#include <gtest/gtest.h>

using namespace NS_ORV_OTV2;

namespace {

// The record as the preparation fills it from Pranix's default layer settings.
TIfovPlanPara defaults(double scanner, double block)
{
    TIfovPlanPara p;
    p.fPeriod = 1e-3;
    p.fHalfScan = scanner / 2;
    p.fHalfBlock = block / 2;
    p.fProcVel = 200;
    p.fJumpVel = 300;
    // Below the smallest distance kept: normalising raises it to 0.01, as it lowers the jump
    // velocity of 300 to 200.
    p.fFillDist = 0.001;
    return p;
}

TEST(IfovEntry, Normalisation)
{
    TIfovPlanPara p = defaults(30, 255);
    IFOVPlanContext ctx;
    NormalizeIfovPara(p, ctx);
    // Half of 255 is 127.5, which comes out 0.1 smaller.
    EXPECT_DOUBLE_EQ(p.fHalfBlock, 127.4);
    EXPECT_DOUBLE_EQ(p.fHalfScan, 15);
    EXPECT_DOUBLE_EQ(p.fJumpVel, 200);
    EXPECT_DOUBLE_EQ(p.fFillDist, 0.01);
    EXPECT_FALSE(ctx.bSmallField);
    EXPECT_FALSE(ctx.bJumpSlow);

    p = defaults(2, 50); // flight region 2 mm, effective region 50 mm
    NormalizeIfovPara(p, ctx);
    EXPECT_TRUE(ctx.bSmallField);
    EXPECT_DOUBLE_EQ(p.fHalfScan, 1);
    EXPECT_DOUBLE_EQ(p.fJumpVel, 60);
    EXPECT_TRUE(ctx.bJumpSlow);
    EXPECT_DOUBLE_EQ(ctx.fHalfScan0, 1);

    p = defaults(30, 255);
    p.nSweepCode = 0xFFFF;
    p.fPeriod = 0.5;
    NormalizeIfovPara(p, ctx);
    EXPECT_TRUE(ctx.bCode9);
    // The period of 0.5 set above is replaced, not kept.
    EXPECT_DOUBLE_EQ(p.fPeriod, 1e-6);
    EXPECT_DOUBLE_EQ(p.fHalfScan, p.fHalfBlock);

    p = defaults(30, 255);
    p.nSweepCode = 0xFFFD;
    NormalizeIfovPara(p, ctx);
    EXPECT_TRUE(ctx.bCode12);
    EXPECT_DOUBLE_EQ(p.fPeriod, 1e-5);
    EXPECT_DOUBLE_EQ(p.fTimeConst, 1e-4);
}

TEST(IfovEntry, Cleaning)
{
    const std::vector<PlanPolyline> input {{{0, 0}, {0.005, 0}}, {{0, 0}, {0.02, 0}},
                                           {{0, 0}, {1, 1e-9}, {2, 0}}, {{3, 3}, {3, 3}}};
    const std::vector<PlanPolyline> out = CleanIfovInput(input);
    // The line of 0.005 and the repeated point are dropped and the line of 0.02 stays, so the long
    // line comes second.
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].size(), 2u);
    EXPECT_EQ(out[1].size(), 2u); // the point 1e-9 off the line is simplified away
    EXPECT_EQ(out[1][1].x, 2);
}

TEST(IfovEntry, LoopRestart)
{
    const PlanPolyline square {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    TIfovPlanPara p = defaults(30, 255);
    // 2 x 150 x 1e-4 = 0.03, less than the side of 10, so this loop is restarted.
    p.fProcVel = 150;
    p.fPeriod = 1e-4;
    std::vector<PlanPolyline> paths {square};
    RestartLoops(paths, p);
    // The middle of the first side becomes both start and end, and the old start (0, 0) stays as a
    // corner at index 4: five points become six.
    ASSERT_EQ(paths[0].size(), 6u);
    EXPECT_EQ(paths[0].front().x, 5);
    EXPECT_EQ(paths[0].front().y, 0);
    EXPECT_EQ(paths[0][1].x, 10);
    EXPECT_EQ(paths[0][4].x, 0);
    EXPECT_EQ(paths[0][4].y, 0);
    EXPECT_EQ(paths[0].back().x, 5);

    p.fPeriod = 0.1; // 2 x 150 x 0.1 = 30 > 10
    paths = {square};
    RestartLoops(paths, p);
    EXPECT_EQ(paths[0].size(), 5u);
    EXPECT_EQ(paths[0].front().x, 0);
}

TEST(IfovEntry, FailedCoreEndsThePlanning)
{
    TIfovPlanPara p = defaults(0, 255);
    // A scan field of 0 is reported through the empty plan, not by an exception.
    const IfovPlan plan = PlanIFOVFill(p, {{{0, 0}, {1, 0}}});
    EXPECT_TRUE(plan.empty());
    EXPECT_EQ(p.fHalfScan, 0);
}

} // namespace
