#include "geometry/splinefit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace splinefit_test {

namespace {

std::vector<SplinePoint> fit(const std::vector<SplinePoint> &points, int count, Spline *keep = nullptr)
{
    Spline local;
    Spline &s = keep ? *keep : local;
    s.setPoints(points, count);
    return s.fitAndSample(Spline::ClampedEnds);
}

} // namespace

TEST(SplineFit, CollinearPointsGiveCollinearSamplesCrowdedAtTheEnds)
{
    Spline s;
    const auto out = fit({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 5, &s);
    ASSERT_EQ(out.size(), 5u);
    // Zero end tangents: the middle knot is reproduced and the quarter
    // samples sit nearer the ends than a quarter of the way.
    const double expected[] = {0, 0.3125, 1, 1.6875, 2};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(out[i].x, expected[i], 1e-12) << i;
        EXPECT_EQ(out[i].y, 0) << i;
    }
    EXPECT_EQ(s.sampleParameters(), (std::vector<double> {0, 0.25, 0.5, 0.75, 1}));
    EXPECT_EQ(s.sampleDerivatives().front().x, 0);
    EXPECT_NEAR(s.sampleDerivatives().back().x, 0, 1e-12);
    EXPECT_EQ(s.positions().size(), 5u);
}

// Points evenly spaced on a circle have equal chords, so their knots fall on
// the sample parameters: the fit must pass through every point, and its
// second derivative must not jump at the interior knots.
TEST(SplineFit, InterpolatesAndIsTwiceContinuous)
{
    const int n = 9;
    std::vector<SplinePoint> points;
    for (int i = 0; i < n; ++i) {
        const double a = 0.2 * i;
        points.push_back({10 * std::cos(a), 10 * std::sin(a), 0});
    }
    const int perInterval = 200;
    Spline s;
    const auto out = fit(points, (n - 1) * perInterval + 1, &s);
    ASSERT_EQ(out.size(), std::size_t((n - 1) * perInterval + 1));
    for (int i = 0; i < n; ++i) {
        const SplinePoint &p = out[i * perInterval];
        EXPECT_NEAR(p.x, points[i].x, 1e-9) << i;
        EXPECT_NEAR(p.y, points[i].y, 1e-9) << i;
    }
    const auto &d = s.sampleDerivatives();
    const double dt = s.sampleParameters()[1];
    for (int i = 1; i + 1 < n; ++i) {
        const int k = i * perInterval;
        for (int axis = 0; axis < 2; ++axis) {
            const auto c = [&](int j) { return axis == 0 ? d[j].x : d[j].y; };
            const double left = (c(k) - c(k - 1)) / dt;
            const double right = (c(k + 1) - c(k)) / dt;
            // One-sided differences differ by about the third derivative times dt.
            EXPECT_NEAR(left, right, 0.02 * std::max(1.0, std::fabs(left)))
                << "knot " << i << " axis " << axis;
        }
    }
}

TEST(SplineFit, ExactRepeatsAreFittedOnce)
{
    Spline s;
    s.setPoints({{0, 0, 0}, {0, 0, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 1e-9}, {2, 0, 0}}, 3);
    s.fitAndSample();
    // The point differing only by 1e-9 mm in z stays, and makes a knot of its own.
    EXPECT_EQ(s.knots().size(), 4u);
}

TEST(SplineFit, TwoSamplesAreTheEnds)
{
    const auto out = fit({{1, 2, 0}, {3, 5, 0}, {4, -1, 0}}, 2);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].x, 1);
    EXPECT_EQ(out[0].y, 2);
    EXPECT_EQ(out[1].x, 4);
    EXPECT_EQ(out[1].y, -1);
}

// Inputs the fit cannot take come back unchanged, with no samples stored.
TEST(SplineFit, UnfittableInputIsReturnedUnchanged)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char *name;
        std::vector<SplinePoint> points;
        int count;
        int condition;
        std::size_t kept;
    };
    const Case cases[] = {
        {"one distinct point", {{1, 1, 0}, {1, 1, 0}}, 5, Spline::ClampedEnds, 1},
        {"no points", {}, 5, Spline::ClampedEnds, 0},
        {"one sample", {{0, 0, 0}, {1, 0, 0}}, 1, Spline::ClampedEnds, 2},
        {"negative count", {{0, 0, 0}, {1, 0, 0}}, -4, Spline::ClampedEnds, 2},
        {"not finite", {{0, 0, 0}, {nan, 0, 0}, {1, 0, 0}}, 5, Spline::ClampedEnds, 3},
        {"unknown end condition", {{0, 0, 0}, {1, 0, 0}}, 5, 2, 2},
    };
    for (const Case &c : cases) {
        Spline s;
        s.setPoints(c.points, c.count);
        const auto out = s.fitAndSample(c.condition);
        EXPECT_EQ(out.size(), c.kept) << c.name;
        EXPECT_TRUE(s.sampleParameters().empty()) << c.name;
    }
}

// A chord far below the rounding of the normalised parameter would give an
// interval of zero width and NaN samples.
TEST(SplineFit, VanishingChordGivesNoNaN)
{
    const auto out = fit({{0, 0, 0}, {1, 0, 0}, {1, 1e-17, 0}, {2, 0, 0}}, 50);
    ASSERT_EQ(out.size(), 50u);
    for (const SplinePoint &p : out)
        EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    EXPECT_EQ(out.back().x, 2);
}

} // namespace splinefit_test
