/*
 * Pins down how drill paths become a list of samples one servo period apart and then a plan for
 * platform and galvo. SampleDrillPaths cuts drills and the jumps between them into equal steps and
 * puts the laser events on samples, SmoothPlatformPath averages the samples into platform
 * positions, AddRamps extends both ends, and MakeSampledPlan leaves the galvo the difference.
 * These stages are first tested one by one on small inputs, then together through PlanSampledPath,
 * and last through an engine that prepares and flies a plan on the simulated card.
 */
#include "flyfixture.h"

#include "sampledpath.h"

#include <cmath>

using namespace NS_ORV_OTV2;

namespace {

// A servo period of 1 ms at 250 mm/s: samples 0.25 mm apart, exact in binary.
TSampledPathPara para250()
{
    // The step has to match the period: 250 mm/s x 1000 us = 0.25 mm. At that speed 0.1 mm of
    // travel takes 400 us, which is how the tests below turn distances into delays.
    TSampledPathPara p;
    p.nPeriodUs = 1000;
    p.fStep = 0.25;
    p.fScannerSize = 30;
    p.fAcc = 2000;
    p.nLaserOnDelay = 300;
    p.nLaserOffDelay = 100;
    return p;
}

// Makes a drill of straight segments; the first point is only the start, so n points give n - 1
// segments.
shared_ptr<CDrill> polyDrill(std::initializer_list<std::pair<double, double>> points)
{
    shared_ptr<CDrill> d(new CDrill);
    for (const auto &p : points)
        d->AddElem(p.first, p.second, 0, 0, 0);
    return d;
}

struct Sample
{
    double x;
    int event;
    int delay;
};

// The paths compared here run along the x axis, so y is held to 0 and Sample has no field for it.
void expectSamples(const std::vector<TPathSample> &got, const std::vector<Sample> &want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].fX, want[i].x, 1e-9);
        EXPECT_NEAR(got[i].fY, 0, 1e-9);
        EXPECT_EQ(got[i].nEvent, want[i].event);
        EXPECT_EQ(got[i].nDelay, want[i].delay);
    }
}

TEST(SampledPath, FirstSampleOfALongSegment)
{
    TSampledPathPara p = para250();
    // The first sample lies one step past the start, so one period of 1000 us has already gone by:
    // 300 - 1000 is held at 0, and 1500 - 1000 leaves 500.
    for (auto c : {std::pair<int, int> {300, 0}, {1500, 500}}) {
        p.nLaserOnDelay = c.first;
        const std::vector<TPathSample> s = SampleDrillPaths({polyDrill({{0, 0}, {10, 0}})}, p);
        // 10 / 0.25 = 40 samples: the start gets none of its own, while the end does.
        ASSERT_EQ(s.size(), 40u);
        EXPECT_EQ(s[0].fX, 0.25);
        EXPECT_EQ(s[0].nEvent, 1);
        EXPECT_EQ(s[0].nDelay, c.second) << "the on delay less one period, not below 0";
        EXPECT_EQ(s[39].fX, 10);
        EXPECT_EQ(s[39].nEvent, 2);
        EXPECT_EQ(s[39].nDelay, 100);
        EXPECT_EQ(s[39].nCount, 40);
        EXPECT_EQ(s[39].nIndex, 39);
    }
}

// Segments shorter than the step carry their length on; their events move
// to the sample before them, later by the travel time.
TEST(SampledPath, CarryOfShortSegments)
{
    // The first segment of 0.1 holds no sample and there is none before it to take the laser-on
    // event, so the start itself becomes a sample with the full delay of 300.
    const std::vector<TPathSample> first = SampleDrillPaths({polyDrill({{0, 0}, {0.1, 0}, {1, 0}})}, para250());
    expectSamples(first, {{0, 1, 300}, {0.25, 0, 0}, {0.5, 0, 0}, {0.75, 0, 0}, {1, 2, 100}});

    // The jump from 1 to 1.6 goes on in steps of 0.25, and the next sample after 1.5 is 1.75,
    // already past the short segment 1.6 to 1.65. The on event therefore falls back to 1.5 and
    // waits for the 0.1 mm still to travel, 400 us, plus the on delay of 300.
    const std::vector<TPathSample> s = SampleDrillPaths(
        {polyDrill({{0, 0}, {1, 0}}), polyDrill({{1.6, 0}, {1.65, 0}, {3, 0}})}, para250());
    expectSamples(s, {{0.25, 1, 0},
                      {0.5, 0, 0},
                      {0.75, 0, 0},
                      {1, 2, 100},
                      {1.25, 0, 0},
                      {1.5, 1, 300 + 400}, // 0.1 mm before the drill's start
                      {1.75, 0, 0},
                      {2, 0, 0},
                      {2.25, 0, 0},
                      {2.5, 0, 0},
                      {2.75, 0, 0},
                      {3, 2, 100}});
    EXPECT_EQ(s[4].nDrill, 1) << "a jump sample belongs to the drill it approaches";
    // Segments are numbered by the point they lead to: the jump leads to point 0 of its drill, and
    // 1.75 lies on the way to point 2.
    EXPECT_EQ(s[4].nSegment, 0);
    EXPECT_EQ(s[6].nSegment, 2);
}

TEST(SampledPath, AFullCircle)
{
    shared_ptr<CDrill> circle(new CDrill);
    circle->AddElem(10, 0, 0, 0, 0);
    circle->AddElem(10, 0, 2, 0, 0);
    const std::vector<TPathSample> s = SampleDrillPaths({circle}, para250());
    // 62.83 mm / 0.25 = 251.3, so 251 samples; the remaining third of a step adds none.
    ASSERT_EQ(s.size(), size_t(std::trunc(2 * M_PI * 10 / 0.25)));
    for (const TPathSample &t : s)
        EXPECT_NEAR(std::hypot(t.fX, t.fY), 10, 1e-9);
    // One step of 0.25 mm on a radius of 10 mm turns by 0.25 / 10 = 0.025 rad.
    EXPECT_NEAR(std::atan2(s[0].fY, s[0].fX), 0.025, 1e-9) << "counter-clockwise from the start";
    EXPECT_EQ(s.back().nEvent, 2);
}

// A drill of one sample switches off on the next sample, never across the jump.
TEST(SampledPath, TinyDrillSwitchesOffOnTheNextSample)
{
    // With nothing after the drill there is no next sample to switch off on, so its end at 0.3 is
    // added as one.
    expectSamples(SampleDrillPaths({polyDrill({{0, 0}, {0.3, 0}})}, para250()), {{0.25, 1, 0}, {0.3, 2, 100}});
    // The off event lands on 0.5, already on the jump. The drill ended 0.2 mm or 800 us earlier,
    // longer than the off delay of 100, which fits the expected delay of 0.
    expectSamples(SampleDrillPaths({polyDrill({{0, 0}, {0.3, 0}}), polyDrill({{1, 0}, {1.5, 0}})}, para250()),
                  {{0.25, 1, 0}, {0.5, 2, 0}, {0.75, 0, 0}, {1, 0, 0}, {1.25, 1, 0}, {1.5, 2, 100}});
    // No sample inside at all: on on the sample before, off on the next one.
    expectSamples(SampleDrillPaths({polyDrill({{0, 0}, {0.5, 0}}), polyDrill({{0.6, 0}, {0.7, 0}}),
                                    polyDrill({{1, 0}, {1.5, 0}})},
                                   para250()),
                  {{0.25, 1, 0},
                   {0.5, 1, 300 + 400},
                   {0.75, 2, 0},
                   {1, 0, 0},
                   {1.25, 1, 0},
                   {1.5, 2, 100}});
}

TEST(SampledPath, MovingAverage)
{
    TSampledPathPara p = para250();
    std::vector<TPathSample> s(5);
    const double xs[5] = {0, 1, 3, 6, 7};
    for (int i = 0; i < 5; ++i)
        s[size_t(i)].fX = xs[i];
    // An odd window of W = 2h + 1 samples, here one neighbour on each side.
    p.fScannerSize = 0.54; // W = trunc(3.024) = 3, h = 1
    SmoothPlatformPath(s, p);
    // Extended by -1 before and 8 after.
    const double want[5] = {0.0, 4.0 / 3, 10.0 / 3, 16.0 / 3, 7.0};
    // The added values mirror the neighbours through the end points, 2 x 0 - 1 = -1 and 2 x 7 - 6
    // = 8, so the averages at both ends give the end points back: (-1 + 0 + 1) / 3 = 0 and (6 + 7
    // + 8) / 3 = 7. In between, for example, (0 + 1 + 3) / 3 = 4/3.
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(s[size_t(i)].fPlatX, want[i], 1e-12) << i;
    p.fScannerSize = 0.3; // W = 1: the platform is the path
    SmoothPlatformPath(s, p);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s[size_t(i)].fPlatX, xs[i]);
}

TEST(SampledPath, Ramps)
{
    TSampledPathPara p = para250();
    // The speed comes from the spacing of the platform samples: 0.2 mm in one period of 1 ms.
    p.fAcc = 1e5; // 200 mm/s reached in 2 ms: r = 1
    std::vector<TPathSample> s(3);
    for (int i = 0; i < 3; ++i) {
        s[size_t(i)].fX = s[size_t(i)].fPlatX = 0.2 * (i + 1);
        s[size_t(i)].fY = 1;
        s[size_t(i)].nDrill = 0;
    }
    AddRamps(s, p);
    // J = 2e8 mm/s³; steps J T³ / 6 × 5 and × 7 away from the ends.
    const double want[7] = {0.2 - 0.4, 0.2 - 1.0 / 6, 0.2, 0.4, 0.6, 0.6 + 1.0 / 6, 1.0};
    // Two samples are added at each end, 3 + 2 + 2 = 7. With T = 1 ms, J T³ / 6 is 1/30 mm, so the
    // steps are 5/30 = 1/6 and 7/30, together 0.4.
    ASSERT_EQ(s.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(s[size_t(i)].fPlatX, want[i], 1e-12) << i;
        EXPECT_NEAR(s[size_t(i)].fX, want[i], 1e-12) << i;
        // Ramp samples carry drill -1, which tells them from the three samples of drill 0 in the
        // middle.
        EXPECT_EQ(s[size_t(i)].nDrill, i >= 2 && i <= 4 ? 0 : -1);
    }
    // Platform standing still at an end: no ramp there.
    std::vector<TPathSample> still(3);
    // The first two platform positions are equal, so only the moving end grows: 3 + 2 = 5.
    still[2].fPlatX = 0.2;
    AddRamps(still, p);
    EXPECT_EQ(still.size(), 5u);
    EXPECT_EQ(still[0].fPlatX, 0);
}

TEST(SampledPath, GalvoOffsetsAndTheOverflowWarning)
{
    std::vector<TPathSample> s(3);
    s[0].fX = 1; // drill 1 mm ahead of the platform at the start
    s[1].fX = 2.5;
    s[1].fPlatX = 0.5;
    s[2].fY = -3;
    std::vector<TPlanPoint> plan;
    const TGalvoReach reach = MakeSampledPlan(s, plan);
    ASSERT_EQ(plan.size(), 3u);
    // The offset at the start, 1, is taken off every galvo x: 1 - 1 = 0, (2.5 - 0.5) - 1 = 1 and
    // (0 - 0) - 1 = -1. The raw platform position stays as it was.
    EXPECT_EQ(plan[0].fGalvoX, 0);
    EXPECT_EQ(plan[1].fGalvoX, 1);
    EXPECT_EQ(plan[2].fGalvoX, -1);
    EXPECT_EQ(plan[2].fGalvoY, -3);
    EXPECT_EQ(plan[1].fRawPlatX, 0.5);
    EXPECT_EQ(reach.fMaxX, 1);
    EXPECT_EQ(reach.fMaxY, 3);
    EXPECT_EQ(reach.fMaxDistance, 3);

    TGalvoReach r;
    // The limit itself still passes: 30 / 2 + 1 = 16. One axis beyond it is enough for the
    // warning, as the distance stays at 3 in both calls.
    r.fMaxX = 16; // exactly half + 1 of a 30 mm field
    r.fMaxY = 2;
    r.fMaxDistance = 3;
    EXPECT_EQ(GalvoOverflowWarning(r, 30), "");
    r.fMaxY = 16.5;
    EXPECT_EQ(GalvoOverflowWarning(r, 30),
              "[WARNING]Galvo Overflow:ScannerHalfSize=15\nd_max=3(gx_abs_max=16,gy_abs_max=16.5)\n");
}

TEST(SampledPath, StraightPathStaysInTheField)
{
    std::vector<TPlanPoint> plan;
    // Starts with text in it, so the test also shows that a plan without overflow clears the
    // warning.
    std::string warning = "x";
    ASSERT_TRUE(PlanSampledPath({polyDrill({{0, 0}, {50, 0}}), polyDrill({{60, 0}, {100, 0}})}, para250(), plan,
                                warning));
    EXPECT_EQ(warning, "");
    double worst = 0;
    for (const TPlanPoint &p : plan)
        worst = std::max(worst, std::hypot(p.fGalvoX, p.fGalvoY));
    // On evenly spaced samples of a straight line the moving average returns the sample itself, so
    // the platform does all the travel, jump included, and the galvo has nothing left to do.
    EXPECT_LT(worst, 1e-6);
    // 100 / 0.25 = 400 samples before the ramps are added.
    EXPECT_GT(plan.size(), 400u) << "the samples and both ramps";
}

TEST(SampledPath, Refusals)
{
    std::vector<TPlanPoint> plan;
    std::string warning;
    const std::vector<shared_ptr<CDrill>> drills {polyDrill({{0, 0}, {10, 0}})};
    TSampledPathPara p = para250();
    p.fStep = 0;
    EXPECT_FALSE(PlanSampledPath(drills, p, plan, warning));
    p = para250();
    p.fAcc = -1;
    EXPECT_FALSE(PlanSampledPath(drills, p, plan, warning));
    EXPECT_FALSE(PlanSampledPath({}, para250(), plan, warning));
    EXPECT_FALSE(PlanSampledPath({polyDrill({{0, 0}})}, para250(), plan, warning))
        << "a drill of one point gives no sample";
    // The same vector went through each refusal, and none may leave points in it.
    EXPECT_TRUE(plan.empty());
    // A lone drill shorter than the step still gets its start and its off point.
    EXPECT_TRUE(PlanSampledPath({polyDrill({{0, 0}, {0.2, 0}})}, para250(), plan, warning));
    std::vector<int> events;
    // Points without an event, such as the ramps, are passed over; what counts is one on followed
    // by one off.
    for (const TPlanPoint &q : plan)
        if (q.nEvent)
            events.push_back(q.nEvent);
    EXPECT_EQ(events, (std::vector<int> {1, 2}));
}

// Adds nothing to EngineCard; it only gives the engine test a suite name of its own.
class SampledPathEngine : public EngineCard
{
};

TEST_F(SampledPathEngine, PreparationAndFlight)
{
    para.tSkarvel.fFlyProcDesVel = 250;
    setMode(0);
    for (int i = 0; i < 3; ++i)
        engine.drills.AddDrill(lineDrill(5.0 * i, 0, 5.0 * i + 2, 0), errors);
    ASSERT_EQ(engine.Prepare(errors), 1) << errorText();
    EXPECT_EQ(engine.drills.vOrder.size(), 3u) << "mode 0 orders the drills";
    int on = 0, off = 0;
    for (const TPlanPoint &p : engine.plan) {
        on += p.nEvent == 1;
        off += p.nEvent == 2;
    }
    EXPECT_EQ(on, 3);
    EXPECT_EQ(off, 3);
    EXPECT_EQ(engine.drills.platPath.vTrajectory.size(), engine.plan.size());
    EXPECT_TRUE(boxes.empty());
    // Drops what the card recorded up to here, so the lines counted below come from the flight
    // alone.
    mccsim_record_clear();
    ASSERT_EQ(engine.Fly(errors), 1) << errorText();
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0) << testing::PrintToString(recorded(MCCSIM_REC_ANOMALY));
    int follows = 0;
    for (const std::string &t : recorded(MCCSIM_REC_LINE, 1))
        follows += t.rfind("G88", 0) == 0;
    // Each point of the plan becomes exactly one G88 line in the scanner's buffer.
    EXPECT_EQ(size_t(follows), engine.plan.size());

    // Changed in the engine's own copy of the parameters after a good preparation: the failed one
    // must also empty the old plan, or it could still be flown.
    engine.para.tSkarvel.fFlyMaxInterpAcc = 0;
    EXPECT_EQ(engine.Prepare(errors), 0);
    EXPECT_TRUE(engine.plan.empty());
    std::string text;
    errors.GetErrString(text);
    EXPECT_EQ(text.rfind("[Tolvane::PrepareIFOVFly]-[二维飞行数据规划错误", 0), 0u);
}

} // namespace
