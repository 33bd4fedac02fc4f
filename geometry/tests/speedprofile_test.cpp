/*
 * Checks the planning and smoothing of motion sampled once per period T. makeSpeedProfile takes
 * limits per second and keeps them per period, so a speed of 200 becomes 0.2 units a step;
 * generateSteps turns a distance into such steps, while limitAcceleration and limitJerk change
 * sampled points in place. The helpers link the two forms: samplesOf sums steps into points, and
 * maxAbsDiff takes differences of points, to be compared with limits scaled by T, T^2 or T^3.
 */
#include "geometry/speedprofile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace speedprofile_test {

namespace {

constexpr double T = 0.001; // s

double total(const std::vector<double> &v)
{
    return std::accumulate(v.begin(), v.end(), 0.0);
}

// Samples of a straight motion along x with the given per-period steps.
std::vector<QPointF> samplesOf(const std::vector<double> &steps)
{
    // The list opens with the origin, so n steps give n + 1 points; the length limits tested below
    // count points.
    std::vector<QPointF> out {QPointF(0, 0)};
    for (double s : steps)
        out.push_back(out.back() + QPointF(s, 0));
    return out;
}

// Largest absolute difference of the given order in x alone, for indices from "from" up to but not
// including "to". Order 1 is speed, 2 acceleration and 3 jerk, per period. p needs at least one
// point, as d.size() - 1 would wrap on an empty list.
double maxAbsDiff(const std::vector<QPointF> &p, int order, size_t from, size_t to)
{
    std::vector<double> d(p.size());
    for (size_t i = 0; i < p.size(); ++i)
        d[i] = p[i].x();
    for (int o = 0; o < order; ++o) {
        // Runs from the end so that d[i - 1] still holds the lower-order value when d[i] needs it.
        for (size_t i = d.size() - 1; i > 0; --i)
            d[i] -= d[i - 1];
        d[0] = 0;
    }
    double m = 0;
    // The first "order" entries lack predecessors and are skipped: x = 0, 5, 10 becomes 0, 5, 5
    // and then 0, 5, 0, where the 5 at index 1 is no real acceleration.
    for (size_t i = std::max<size_t>(from, order); i < std::min(to, d.size()); ++i)
        m = std::max(m, std::fabs(d[i]));
    return m;
}

} // namespace

TEST(GenerateSteps, StepsSumToTheDistance)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *what;
        double vMax, acc, jerk, start, end, distance; // units/s, units/s^2, 1e4 units/s^3, units
        StepsKind kind;
    };
    // Two of the constant-speed cases in numbers: 0.15 units is less than one step of 200 x T =
    // 0.2, and a peak of 0.1 is 1e-4 a step, below a jerk of 12e4 x T^3 = 1.2e-4.
    const Case cases[] = {
        {"long move from rest to rest", 200, 2000, 12, 0, 0, 500, StepsKind::JerkLimited},
        {"too short for the peak", 200, 2000, 12, 0, 0, 3, StepsKind::JerkLimited},
        {"moving at both ends", 200, 2000, 12, 80, 150, 40, StepsKind::JerkLimited},
        {"high start, low end", 300, 5000, 20, 300, 0, 30, StepsKind::JerkLimited},
        {"less than one period at the peak", 200, 2000, 12, 200, 200, 0.15, StepsKind::ConstantSpeed},
        {"jerk above the speed per period", 0.1, 2000, 12, 0.05, 0.02, 0.2, StepsKind::ConstantSpeed},
        {"no acceleration", 200, 0, 12, 0, 50, 10, StepsKind::ConstantSpeed},
        {"jerk not a number", 200, 2000, nan, 0, 0, 10, StepsKind::ConstantSpeed},
        {"no positive speed at all", 0, 2000, 12, 0, 0, 1, StepsKind::ConstantSpeed},
        {"nothing to travel", 200, 2000, 12, 0, 0, 0, StepsKind::None},
        {"negative distance", 200, 2000, 12, 0, 0, -4, StepsKind::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KSpeedProfile p = makeSpeedProfile(c.vMax, c.acc, c.jerk, c.jerk, c.start, c.end, T);
        // generateSteps may lower the peak stored in p, so the limits are checked against this
        // copy.
        const KSpeedProfile given = p;
        EXPECT_EQ(generateSteps(p, c.distance), c.kind);
        if (c.kind == StepsKind::None) {
            EXPECT_TRUE(p.steps.empty());
            continue;
        }
        ASSERT_FALSE(p.steps.empty());
        EXPECT_NEAR(total(p.steps), c.distance, 1e-12 * c.distance);
        for (double s : p.steps)
            ASSERT_TRUE(std::isfinite(s));
        if (c.kind == StepsKind::ConstantSpeed) {
            EXPECT_DOUBLE_EQ(*std::min_element(p.steps.begin(), p.steps.end()),
                             *std::max_element(p.steps.begin(), p.steps.end()));
            // Zero speeds are skipped, since no step could respect them and still cover the
            // distance. With start 0 and end 50, the bounds left are 0.2 and 0.05 a step.
            for (double limit : {given.vMax, given.startSpeed, given.endSpeed}) {
                if (limit > 0) {
                    EXPECT_LE(p.steps.front(), limit * (1 + 1e-12));
                }
            }
        }
    }
}

TEST(GenerateSteps, RampsStayWithinTheLimits)
{
    // From rest to rest: the speed never passes the peak, the first and last
    // periods are slow, and speed changes stay near the acceleration bound.
    for (double distance : {500.0, 20.0, 3.0}) {
        SCOPED_TRACE(distance);
        // Reaching 200 at 2000 units/s^2 takes at least 200^2 / (2 x 2000) = 10 units, and
        // stopping as much again, so 500 has room to run at the peak while 20 and 3 do not.
        KSpeedProfile p = makeSpeedProfile(200, 2000, 12, 12, 0, 0, T);
        generateSteps(p, distance);
        const std::vector<QPointF> samples = samplesOf(p.steps);
        EXPECT_LE(maxAbsDiff(samples, 1, 0, samples.size()), 200 * T * 1.01);
        EXPECT_LE(maxAbsDiff(samples, 2, 0, samples.size()), 2000 * T * T * 1.5);
        // The second difference begins between the first two steps, so it misses the jumps from
        // rest into the first step and from the last one back to rest. These two bounds of 0.002
        // cover them.
        EXPECT_LT(p.steps.front(), 0.01 * 200 * T);
        EXPECT_LT(p.steps.back(), 0.01 * 200 * T);
    }
}

TEST(GenerateSteps, ShortSegmentLowersThePeak)
{
    KSpeedProfile p = makeSpeedProfile(200, 2000, 12, 12, 0, 0, T);
    // Both jerks are 12 and both ends are at rest, so up and down take the same distance. This
    // must be computed before generateSteps lowers p.vMax; a quarter of it is too short to reach
    // the peak.
    const double full = rampDistance(p, 0, p.jerkUp) * 2;
    generateSteps(p, full / 4);
    EXPECT_LT(p.vMax, 200 * T);
    EXPECT_GT(p.vMax, 0);
    EXPECT_LE(*std::max_element(p.steps.begin(), p.steps.end()), 200 * T);
}

TEST(RampSteps, EndExactlyAtThePeakAndMatchTheDistance)
{
    const KSpeedProfile p = makeSpeedProfile(150, 3000, 10, 10, 0, 0, T);
    // The peak is 150 x T = 0.15 a step, so 0.149 tries a ramp with almost nothing left to gain.
    for (double v : {0.0, 0.05, 0.149}) {
        const std::vector<double> ramp = rampSteps(p, v, p.jerkUp);
        ASSERT_FALSE(ramp.empty());
        EXPECT_EQ(ramp.back(), p.vMax);
        EXPECT_TRUE(std::is_sorted(ramp.begin(), ramp.end()));
        // The start speed itself is not part of the ramp, whereas the peak is its last entry,
        // exactly.
        EXPECT_GT(ramp.front(), v);
        EXPECT_NEAR(rampDistance(p, v, p.jerkUp), total(ramp), 1e-12);
    }
    // At the peak, or above it as with 1.0, nothing is left to climb: no steps and no distance.
    EXPECT_TRUE(rampSteps(p, p.vMax, p.jerkUp).empty());
    EXPECT_EQ(rampDistance(p, 1.0, p.jerkUp), 0);
}

TEST(RampSteps, NeverExceedTheAccelerationOrTheJerk)
{
    // Regression: rounding the jerk periods down left ramps short of their
    // speed change, and scaling them up broke both limits.
    const struct
    {
        double acc, jerk, from, to; // per-period units
    } cases[] = {
        {0.0373, 0.0126, 0.005, 0.128}, // two jerk periods, no constant ones
        {0.001, 0.00006, 0, 0.2}, // the usual: many periods of each phase
        {0.01, 0.008, 0, 0.05}, // one jerk period
        {0.002, 0.005, 0, 0.05}, // jerk above the acceleration
        {0.01, 0.0001, 0.0999, 0.1}, // a tiny change
    };
    for (const auto &c : cases) {
        // The limits are set directly because the table is already per period. vMax is the speed
        // the ramp ends at; start speed and jerk are passed as arguments.
        KSpeedProfile p;
        p.vMax = c.to;
        p.acc = c.acc;
        const std::vector<double> ramp = rampSteps(p, c.from, c.jerk);
        ASSERT_FALSE(ramp.empty()) << c.acc << " " << c.jerk;
        // As the ramp leaves out its start speed, the first change is measured from c.from, with
        // no acceleration before it.
        double previousSpeed = c.from, previousAcc = 0;
        for (double speed : ramp) {
            const double acc = speed - previousSpeed;
            EXPECT_LE(acc, c.acc * (1 + 1e-12)) << c.acc << " " << c.jerk;
            EXPECT_LE(std::fabs(acc - previousAcc), std::max(c.jerk, c.acc) * (1 + 1e-12))
                << c.acc << " " << c.jerk;
            previousSpeed = speed;
            previousAcc = acc;
        }
        EXPECT_EQ(ramp.back(), c.to);
    }
}

TEST(ReachableSpeed, BetweenStartAndCap)
{
    EXPECT_EQ(reachableSpeed(30, 0, 200, 2000, 12, T), 30);
    EXPECT_EQ(reachableSpeed(30, -1, 200, 2000, 12, T), 30);
    // 1e4 units is ample room to reach the cap. The tolerance 1e-6 / T is 0.001 units/s, or 1e-6 a
    // step.
    EXPECT_NEAR(reachableSpeed(0, 1e4, 200, 2000, 12, T), 200, 1e-6 / T);
    // Holds the result for the previous, shorter distance, so more room must not give a lower
    // speed.
    double last = 0;
    for (double d : {0.5, 2.0, 8.0, 32.0}) {
        const double v = reachableSpeed(0, d, 200, 2000, 12, T);
        EXPECT_GE(v, last) << d;
        EXPECT_LE(v, 200) << d;
        last = v;
    }
    EXPECT_LT(last, 200);
    // Unusable limits gain nothing and never hang.
    EXPECT_EQ(reachableSpeed(30, 5, 200, 0, 12, T), 30);
    EXPECT_EQ(reachableSpeed(30, 5, 200, 2000, std::nan(""), T), 30);
    EXPECT_EQ(reachableSpeed(30, 5, HUGE_VAL, 2000, 12, T), 30);
}

TEST(LimitAcceleration, BoundsSpeedJumpsAndKeepsTheEnds)
{
    // Constant speed with a sudden change at the middle.
    std::vector<double> steps(200, 0.05);
    // The step jumps by 0.03, ten times the 2000 x 1.5 x T^2 = 0.003 allowed below.
    std::fill(steps.begin() + 100, steps.end(), 0.08);
    std::vector<QPointF> p = samplesOf(steps);
    const std::vector<QPointF> before = p;
    const double acc = 2000;
    limitAcceleration(p, acc, T);
    EXPECT_NEAR(p.front().x(), before.front().x(), 1e-15);
    EXPECT_NEAR(p.back().x(), before.back().x(), 1e-12);
    EXPECT_NEAR(p.back().x() - p[p.size() - 2].x(), 0.08, 1e-12); // end speed kept
    EXPECT_LE(maxAbsDiff(p, 2, 0, p.size()), acc * 1.5 * T * T * (1 + 1e-9));

    // 20 steps make 21 points, one too few for the filter, so even a bump of a whole unit stays.
    std::vector<QPointF> shortList = samplesOf(std::vector<double>(20, 0.05));
    shortList[10].rx() += 1;
    const std::vector<QPointF> shortBefore = shortList;
    limitAcceleration(shortList, acc, T);
    EXPECT_EQ(shortList, shortBefore); // fewer than 22 samples
}

TEST(LimitJerk, SpreadsAnIsolatedJumpAndKeepsTheEnds)
{
    std::vector<QPointF> p = samplesOf(std::vector<double>(120, 0.02));
    // Gives y half the motion of x, so the end checks cover both coordinates.
    for (QPointF &q : p)
        q.ry() = 0.5 * q.x();
    // In third differences the bump appears as 1, -3, 3, -1 times 2e-5, a peak of 6e-5 against a
    // jerk bound of 1e4 x T^3 = 1e-5. Its second difference, 4e-5, is far below 1e5 x T^2 = 0.1.
    p[60] += QPointF(2e-5, -1e-5); // one jerk spike, within the acceleration bound
    const std::vector<QPointF> before = p;
    const double acc = 1e5, jerk = 1;
    const std::vector<double> moved = limitJerk(p, acc, jerk, 0.01, T, false);
    ASSERT_EQ(moved.size(), p.size());
    EXPECT_EQ(p.front(), before.front());
    EXPECT_NEAR(p.back().x(), before.back().x(), 1e-13);
    EXPECT_NEAR(p.back().y(), before.back().y(), 1e-13);
    EXPECT_GT(*std::max_element(moved.begin(), moved.end()), 0);
    // The change stays within reach of the spike: 18 differences either side.
    for (size_t i = 0; i < p.size(); ++i) {
        // The 18 differences plus the 3 periods that a third difference spans give 21, so only
        // points 39 to 81 may move.
        if (i + 21 < 60 || i > 60 + 21) {
            EXPECT_LT(moved[i], 1e-15) << i;
        }
    }
    EXPECT_LE(maxAbsDiff(p, 3, 19, p.size() - 19), jerk * 1.05e4 * T * T * T * (1 + 1e-6));
}

TEST(LimitJerk, ShortListsAndTinyPeriodsPassUnchanged)
{
    std::vector<QPointF> p = samplesOf(std::vector<double>(30, 0.02));
    p[15].rx() += 1e-4;
    const std::vector<QPointF> before = p;
    // With too short a period or too few points the result is a single 0, not one entry per point.
    EXPECT_EQ(limitJerk(p, 1e9, 1, 0.01, 0.5e-4, false), std::vector<double> {0});
    EXPECT_EQ(p, before);
    std::vector<QPointF> two(2);
    EXPECT_EQ(limitJerk(two, 1e9, 1, 0.01, T, false), std::vector<double> {0});
    // 31 samples: filtered for acceleration only, not for jerk.
    const std::vector<double> moved = limitJerk(p, 1e9, 1, 0.01, T, false);
    EXPECT_EQ(p, before);
    EXPECT_EQ(*std::max_element(moved.begin(), moved.end()), 0);
}

TEST(LimitJerk, EdgeMarksFlagJerkTheFilterCannotReach)
{
    std::vector<QPointF> p = samplesOf(std::vector<double>(100, 0.0));
    p[5].rx() += 1e-4; // near the start: out of the sweeps' reach
    // Carrying the new x onward makes a lasting step instead of a spike. Its third differences are
    // 1e-4, -2e-4 and 1e-4 at points 5, 6 and 7, the range accepted for the mark below.
    for (size_t i = 6; i < p.size(); ++i)
        p[i].rx() = p[5].x();
    const std::vector<QPointF> before = p;
    std::vector<QPointF> q = p;
    const std::vector<double> plain = limitJerk(p, 1e9, 1, 0.02, T, false);
    const std::vector<double> marked = limitJerk(q, 1e9, 1, 0.02, T, true);
    EXPECT_EQ(*std::max_element(plain.begin(), plain.end()), 0);
    const auto at = std::max_element(marked.begin(), marked.end());
    // A mark rather than a distance moved: the whole step is only 1e-4.
    EXPECT_EQ(*at, 0.2);
    EXPECT_LE(at - marked.begin(), 7);
    EXPECT_GE(at - marked.begin(), 5);
}

} // namespace speedprofile_test
