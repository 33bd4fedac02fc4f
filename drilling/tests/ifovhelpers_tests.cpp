/*
 * Pins down the planner's geometric helpers, its jerk limiter and its spline with small inputs
 * whose results can be worked out by hand. Most cases sit where behaviour changes: legs of no
 * length, turns at the cutting limit, ties, empty input and points nearly in line.
 */
#include "ifovhelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NS_ORV_OTV2;

namespace {

TEST(IfovHelpers, TurnAngle)
{
    EXPECT_NEAR(turnAngle({0, 0}, {1, 0}, {2, 0}), 0, 1e-12);
    EXPECT_NEAR(turnAngle({0, 0}, {1, 0}, {1, 1}), M_PI / 2, 1e-8);
    EXPECT_NEAR(turnAngle({0, 0}, {1, 0}, {0, 0}), 3.14159265, 1e-8); // a reversal
    // Any ordered comparison with NaN is false, so a test for a turn above some limit does not
    // fire on a leg of no length.
    EXPECT_TRUE(std::isnan(turnAngle({0, 0}, {0, 0}, {1, 0}))); // no leg, no number
}

TEST(IfovHelpers, SplitAtCorners)
{
    // Only the three inner corners are cut, which gives four sides. The closing point, where the
    // path starts and ends, is no cut.
    const PlanPolyline square {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    const std::vector<PlanPolyline> sides = splitAtCorners({square});
    ASSERT_EQ(sides.size(), 4u);
    for (const PlanPolyline &s : sides)
        EXPECT_EQ(s.size(), 2u);
    // Neighbouring pieces share the corner: the second side starts at (1,0), where the first one
    // ended.
    EXPECT_EQ(sides[1].front().x, 1);
    EXPECT_EQ(sides[1].front().y, 0);

    // Turns of 0.2 rad, of exactly 0.3 rad, and a leg of no length never cut.
    for (double turn : {0.2, 0.3}) {
        PlanPolyline bend {{0, 0}};
        double heading = 0;
        for (int i = 0; i < 8; ++i) {
            bend.push_back({bend.back().x + std::cos(heading), bend.back().y + std::sin(heading)});
            // The factor keeps each turn just below its nominal value, 0.2999999997 for 0.3, so
            // that rounding cannot lift it over the limit.
            heading += turn * (1 - 1e-9);
        }
        EXPECT_EQ(splitAtCorners({bend}).size(), 1u) << turn;
    }
    EXPECT_EQ(splitAtCorners({{{0, 0}, {0, 0}, {1, 0}}}).size(), 1u);
    const std::vector<PlanPolyline> dot = splitAtCorners({{{2, 3}}});
    ASSERT_EQ(dot.size(), 1u);
    EXPECT_EQ(dot[0].size(), 2u); // one point becomes two that coincide
    EXPECT_EQ(splitAtCorners({{{0, 0}, {1, 0}, {0, 0}}}).size(), 2u);
}

TEST(IfovHelpers, PowInt)
{
    // The base comes first: 3 squared is 9, whereas 2 cubed would be 8.
    EXPECT_EQ(powInt(3, 2), 9);
    EXPECT_EQ(powInt(2, 5), 32);
}

TEST(IfovHelpers, Smoothers)
{
    // The middle becomes the mean of all three, 3/3 = 1. The last value moves as well, unlike with
    // the inner smoother below.
    std::vector<double> v {0, 0, 3};
    smoothPolyline(v, 1);
    EXPECT_NEAR(v[0], 0, 1e-12);
    EXPECT_NEAR(v[1], 1, 1e-12);
    EXPECT_NEAR(v[2], 2.4, 1e-12);
    std::vector<double> two {1, 5};
    smoothPolylineInner(two, 3);
    EXPECT_EQ(two, (std::vector<double> {1, 5}));
    // The ends stay and the means use the input values: (0+3+0)/3 = 1, then (3+0+3)/3 = 2. Reading
    // the already smoothed 1 would give 4/3 instead.
    std::vector<double> inner {0, 3, 0, 3};
    smoothPolylineInner(inner, 1);
    EXPECT_EQ(inner, (std::vector<double> {0, 1, 2, 3}));
    std::vector<double> line {0, 1, 2, 3, 4};
    smoothPolylineCompensated(line, 2, 1);
    EXPECT_NEAR(line[2], 2, 1e-12); // a straight run stays in its middle
}

TEST(IfovHelpers, CircleThroughPoints)
{
    PlanPoint c;
    double r = 0;
    EXPECT_FALSE(circleThroughPoints({0, 1}, {1, 1}, {2, 1}, c, r));
    // Almost in line counts as in line: a circle through these would need a radius of about 2000.
    EXPECT_FALSE(circleThroughPoints({1, 0}, {1, 1}, {1.0005, 2}, c, r));
    EXPECT_FALSE(circleThroughPoints({0, 0}, {1, 1}, {2, 2}, c, r)); // one slanted line
    ASSERT_TRUE(circleThroughPoints({0, 0}, {1, 1}, {2, 0}, c, r));
    EXPECT_NEAR(c.x, 1, 1e-12);
    EXPECT_NEAR(c.y, 0, 1e-12);
    EXPECT_NEAR(r, 1, 1e-12);
}

TEST(IfovHelpers, NearestPolygonByStart)
{
    PlanMultiPolygon polygons(3);
    polygons[0].outer() = {{10, 10}, {11, 10}, {10, 11}, {10, 10}};
    polygons[1].outer() = {{1, 1}, {2, 1}, {1, 2}, {1, 1}};
    polygons[2].outer() = {{1, 1}, {3, 1}, {1, 3}, {1, 1}};
    EXPECT_EQ(nearestPolygonByStart(polygons, {0, 0}), 1u); // the earlier of two ties
    // For an empty list the result is 0, which is no valid index, so a caller has to test for
    // emptiness first.
    EXPECT_EQ(nearestPolygonByStart({}, {0, 0}), 0u);
}

// Samples of a trajectory at 1 ms with one jerk spike of ten times the limit.
TEST(IfovHelpers, LimitJerkSpreadsASpike)
{
    // The limit is scaled to differences per sample: 50000 * 1e-9 = 5e-5, so the spike is 5e-4.
    const double t = 0.001, limit = 50000 * t * t * t;
    const int n = 400, k = 200;
    std::vector<double> jerk(n, 0.0);
    jerk[k] = 10 * limit;
    std::vector<PlanPoint> samples(n);
    double a = 0, v = 1e-3, x = 0;
    for (int i = 1; i < n; ++i) {
        // Summing three times makes the third difference of the positions equal jerk[i], which is
        // what jerkAt recovers below.
        a += jerk[size_t(i)];
        v += a;
        x += v;
        samples[size_t(i)] = {x, -x};
    }
    const std::vector<PlanPoint> input = samples;
    limitJerk(samples, t);
    // The jerk at the spike is 0.9 of the limit, and nothing beyond the kernel moved.
    auto jerkAt = [&](int i) {
        const double v1 = samples[size_t(i)].x - samples[size_t(i - 1)].x;
        const double v0 = samples[size_t(i - 1)].x - samples[size_t(i - 2)].x;
        const double vm = samples[size_t(i - 2)].x - samples[size_t(i - 3)].x;
        return (v1 - v0) - (v0 - vm);
    };
    EXPECT_NEAR(jerkAt(k), 0.9 * limit, 1e-15);
    // jerkAt looks back three samples, so 3 is the first index it can take.
    for (int i = 3; i < n; ++i)
        EXPECT_LE(std::fabs(jerkAt(i)), limit * (1 + 1e-6)) << i;
    // From sample 245 on, the path must be back on the input, although the spike changed speed and
    // acceleration for good.
    for (int i = k + 35 + 10; i < n; ++i) {
        EXPECT_NEAR(samples[size_t(i)].x, input[size_t(i)].x, 1e-9) << i;
        EXPECT_NEAR(samples[size_t(i)].y, input[size_t(i)].y, 1e-9) << i;
    }

    // Short or smooth trajectories come back as they were.
    std::vector<PlanPoint> shortOne(input.begin(), input.begin() + 91);
    // These 91 samples end well before the spike at 200, so there is nothing to limit.
    std::vector<PlanPoint> copy = shortOne;
    limitJerk(copy, t);
    for (size_t i = 0; i < copy.size(); ++i)
        EXPECT_NEAR(copy[i].x, shortOne[i].x, 1e-12);
}

} // namespace

#include "ifovspline.h"

namespace {

TEST(IfovSpline, TypesAndKnots)
{
    CPlanSpline s;
    EXPECT_FALSE(s.Set({0, 1, 2}, {0, 1, 4}, 31));
    EXPECT_FALSE(s.Set({0, 1, 2}, {0, 1, 4}, 30, true));
    EXPECT_FALSE(s.Set({0, 2, 1}, {0, 1, 4}, 10));
    // Two knots of equal time merge into one, too few for a spline.
    EXPECT_FALSE(s.Set({1, 1}, {0, 1}, 10));
    EXPECT_FALSE(s.IsSet());
    ASSERT_TRUE(s.Set({0, 1, 1, 2}, {0, 5, 1, 2}, 10)); // the knots of equal time merge, the later value wins
    // At time 1 the values 5 and 1 compete and the later one holds; halfway to (2, 2) the result
    // is then 1.5.
    EXPECT_DOUBLE_EQ(s(1), 1);
    EXPECT_DOUBLE_EQ(s(1.5), 1.5);
    ASSERT_TRUE(s.Set({0, 1, 2, 3}, {0, 1, 0, 1}, 30));
    EXPECT_DOUBLE_EQ(s(2), 0);
}

} // namespace
