/*
 * Checks the interpolating spline against GSL's natural cubic spline on random data, and against
 * hand-worked values for the linear kind, for points on a line, for the continuation past the
 * ends, for interval lookup and for refused input. Each test fits its own spline and then asks it
 * for values, derivatives or intervals. The random test prints its seed, so a failing run can be
 * repeated.
 */
#include "geometry/vqspline.h"

#include <gsl/gsl_errno.h>
#include <gsl/gsl_interp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>

namespace vqspline_test {

namespace {

// libgsl's natural cubic spline as the independent reference.
class GslNaturalSpline
{
public:
    GslNaturalSpline(const std::vector<double> &x, const std::vector<double> &y)
        : m_x(x)
        , m_y(y)
    {
        m_interp = gsl_interp_alloc(gsl_interp_cspline, x.size());
        gsl_interp_init(m_interp, m_x.data(), m_y.data(), m_x.size());
        m_accel = gsl_interp_accel_alloc();
    }
    ~GslNaturalSpline()
    {
        gsl_interp_accel_free(m_accel);
        gsl_interp_free(m_interp);
    }
    double value(double x) const { return gsl_interp_eval(m_interp, m_x.data(), m_y.data(), x, m_accel); }
    double d1(double x) const { return gsl_interp_eval_deriv(m_interp, m_x.data(), m_y.data(), x, m_accel); }
    double d2(double x) const { return gsl_interp_eval_deriv2(m_interp, m_x.data(), m_y.data(), x, m_accel); }

private:
    // gsl_interp does not keep the data arrays, so these copies must live as long as the object
    // and be passed to every evaluation.
    std::vector<double> m_x, m_y;
    gsl_interp *m_interp = nullptr;
    gsl_interp_accel *m_accel = nullptr;
};

} // namespace

TEST(VqSpline, CubicMatchesIndependentNaturalSpline)
{
    // PRANIX_SEED=<seed> repeats a run.
    const char *given = std::getenv("PRANIX_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : std::random_device {}();
    std::cout << "seed " << seed << std::endl;
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::uniform_real_distribution<double> gap(0.01, 3), value(-50, 50);
    for (int round = 0; round < 20; ++round) {
        // Sizes run from 3, the fewest points GSL's cspline accepts, up to 3 + 19 * 7 = 136.
        const int n = 3 + round * 7;
        std::vector<double> x {value(rng)}, y {value(rng)};
        for (int i = 1; i < n; ++i) {
            // A gap of at least 0.01 keeps x strictly increasing, which both splines require.
            x.push_back(x.back() + gap(rng));
            y.push_back(value(rng));
        }
        vq::spline s;
        EXPECT_TRUE(std::isfinite(s.fitPoints(x, y)));
        const GslNaturalSpline ref(x, y);
        std::uniform_real_distribution<double> inside(x.front(), x.back());
        for (int k = 0; k < 200; ++k) {
            // The first n probes land exactly on the abscissae, where two pieces meet; the rest
            // fall anywhere between the ends.
            const double at = k < n ? x[k] : inside(rng);
            // Rounding error grows with the size of the values and with each differentiation, so
            // the tolerance scales with the value and loosens tenfold per order.
            const double scale = 1 + std::fabs(ref.value(at));
            ASSERT_NEAR(s.valueAt(at), ref.value(at), 1e-9 * scale) << "n " << n << " x " << at;
            ASSERT_NEAR(s.derivativeAt(1, at), ref.d1(at), 1e-8 * scale) << "n " << n << " x " << at;
            ASSERT_NEAR(s.derivativeAt(2, at), ref.d2(at), 1e-7 * scale) << "n " << n << " x " << at;
        }
        // Natural ends.
        EXPECT_NEAR(s.derivativeAt(2, x.front()), 0, 1e-12);
        EXPECT_NEAR(s.derivativeAt(2, x.back()), 0, 1e-9);
    }
}

TEST(VqSpline, LinearContinuesTheEndSlopes)
{
    vq::spline s;
    // The linear kind leaves all second-order coefficients at zero, so the returned c0 is exactly
    // 0.
    EXPECT_EQ(s.fitPoints({0, 1, 3}, {0, 2, 2}, vq::spline::Linear), 0);
    const struct
    {
        // The slopes are 2 on [0, 1] and 0 on [1, 3]. At x = 1 the interval to the right answers,
        // hence slope 0, and at x = -1 the first slope carries on to 0 + 2 * -1 = -2.
        double x, value, slope;
    } cases[] = {{0.5, 1, 2}, {2, 2, 0}, {4, 2, 0}, {-1, -2, 2}, {1, 2, 0}, {3, 2, 0}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(s.valueAt(c.x), c.value) << c.x;
        EXPECT_DOUBLE_EQ(s.derivativeAt(1, c.x), c.slope) << c.x;
        EXPECT_EQ(s.derivativeAt(2, c.x), 0) << c.x;
    }
}

TEST(VqSpline, NaturalCubicReproducesALineEverywhere)
{
    vq::spline s;
    // All five points lie on y = 2x + 1, so the slope differences vanish and the line must also
    // hold at -10 and 20.
    s.fitPoints({-2, 0, 0.5, 4, 9}, {-3, 1, 2, 9, 19});
    for (double x : {-10.0, -2.0, -1.0, 0.25, 3.0, 9.0, 20.0}) {
        EXPECT_NEAR(s.valueAt(x), 2 * x + 1, 1e-12) << x;
        EXPECT_NEAR(s.derivativeAt(1, x), 2, 1e-12) << x;
    }
    // Orders outside 1 to 3 give 0 rather than NaN on a fitted spline.
    EXPECT_EQ(s.derivativeAt(4, 1), 0);
    EXPECT_EQ(s.derivativeAt(0, 1), 0);
}

TEST(VqSpline, ContinuesAsAParabolaOutsideTheAbscissae)
{
    vq::spline s;
    s.fitPoints({0, 1, 2, 3}, {0, 1, 0, 2});
    for (double end : {0.0, 3.0}) {
        const double dir = end == 0 ? -1 : 1;
        const double x = end + dir * 0.7;
        const double slope = s.derivativeAt(1, end);
        // The second derivative at the ends is 0, so the continuation is straight.
        EXPECT_NEAR(s.valueAt(x), s.valueAt(end) + slope * (x - end), 1e-12);
        // There is no cubic term outside the abscissae, so the third derivative is exactly 0.
        EXPECT_EQ(s.derivativeAt(3, x), 0);
    }
}

TEST(VqSpline, IntervalLookup)
{
    vq::spline s;
    s.fitPoints({0, 1, 3, 4}, {0, 0, 0, 0});
    const struct
    {
        double x;
        // An abscissa belongs to the interval that starts there. From the last one onwards the
        // index is n - 1 = 3, the entry that holds the coefficients of the right-hand
        // continuation.
        int interval;
    } cases[] = {{-5, 0}, {0, 0}, {0.99, 0}, {1, 1}, {3.5, 2}, {4, 3}, {7, 3}};
    for (const auto &c : cases)
        EXPECT_EQ(s.intervalOf(c.x), c.interval) << c.x;
}

TEST(VqSpline, InputThatBreaksTheInvariantLeavesItUnfitted)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct
    {
        std::vector<double> x, y;
        int type;
    } cases[] = {
        {{0, 1, 2}, {0, 1}, vq::spline::Cubic}, // sizes differ
        {{0}, {1}, vq::spline::Linear}, // one point
        {{0, 1, 1}, {0, 1, 2}, vq::spline::Cubic}, // repeated abscissa
        {{0, 2, 1}, {0, 1, 2}, vq::spline::Linear}, // not increasing
        {{0, nan, 2}, {0, 1, 2}, vq::spline::Cubic}, // not a number
        {{0, 1, 2}, {0, HUGE_VAL, 2}, vq::spline::Cubic},
        {{0, 1, 2}, {0, 1, 2}, 20}, // unknown kind
    };
    for (const auto &c : cases) {
        vq::spline s;
        // A good fit comes first, so the checks below also prove that a refused refit discards the
        // earlier curve.
        s.fitPoints({0, 1, 2}, {5, 5, 5});
        EXPECT_TRUE(std::isnan(s.fitPoints(c.x, c.y, c.type)));
        EXPECT_FALSE(s.isFitted());
        EXPECT_TRUE(std::isnan(s.valueAt(0.5)));
        EXPECT_TRUE(std::isnan(s.derivativeAt(1, 0.5)));
    }
}

} // namespace vqspline_test
