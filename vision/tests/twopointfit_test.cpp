// The two-mark registration: rotation and offset recovered from marks moved
// by a known rigid motion, and the pairs that cannot be fitted.
#include "vision/twopointfit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

TEST(TwoPointFit, RecoversTheRigidMotionOfTheMarks)
{
    struct Case
    {
        double angleDeg, dx, dy;
        QPointF t0, t1;
    };
    const Case cases[] = {
        {0, 0, 0, {0, 0}, {10, 0}},
        {90, 1, 2, {0, 0}, {10, 0}},
        {-30, -5.5, 7.25, {100, 50}, {140, 80}},
        {179.5, 3, -4, {-20, 5}, {30, -5}}, // near the wrap of the angle
        {-179.5, 3, -4, {-20, 5}, {30, -5}},
    };
    for (const Case &c : cases) {
        const double a = c.angleDeg * pi / 180;
        auto move = [&](QPointF p) {
            return QPointF(p.x() * std::cos(a) - p.y() * std::sin(a) + c.dx, p.x() * std::sin(a) + p.y() * std::cos(a) + c.dy);
        };
        const TwoPointFit fit = fitTwoPoints(c.t0, c.t1, move(c.t0), move(c.t1));
        ASSERT_TRUE(fit.ok) << c.angleDeg;
        EXPECT_NEAR(fit.angle * 180 / pi, c.angleDeg, 1e-9);
        EXPECT_NEAR(fit.offsetX, c.dx, 1e-9) << c.angleDeg;
        EXPECT_NEAR(fit.offsetY, c.dy, 1e-9) << c.angleDeg;
    }
}

TEST(TwoPointFit, CoincidentMarksCannotBeFitted)
{
    EXPECT_FALSE(fitTwoPoints({1, 1}, {1, 1}, {0, 0}, {5, 0}).ok);
    EXPECT_FALSE(fitTwoPoints({0, 0}, {5, 0}, {2, 2}, {2, 2}).ok);
    // Below 0.0001 mm a coordinate counts as 0: these two coincide.
    EXPECT_FALSE(fitTwoPoints({0.00005, 0}, {0, -0.00005}, {0, 0}, {5, 0}).ok);
}

} // namespace
