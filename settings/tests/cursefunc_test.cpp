// Speed-curve arithmetic: control intervals, the clamped spline, values by
// show type and the painted polyline.
#include "settings/cursefunc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace cursefunc_test {

namespace {

using Func = VqSplineFunc<KCursePoints>;

// The points must be set before value or sample is called, since both work from them.
KCurseFuncPtr fitted(const KCursePoints &points)
{
    auto func = std::make_shared<Func>();
    func->setPoints(points);
    return func;
}

// The function handed over has no points yet, so curvePointsToPolygon must set them itself before
// it can paint the spline.
QPolygonF polygonOf(const KCursePoints &points, int showType, int count = 2000)
{
    return curvePointsToPolygon(count, points, std::make_shared<Func>(), showType);
}

const KCursePoints diagonal {{0.2, 0.2}, {0.8, 0.8}};
const KCursePoints threeSteps {{0, 0.1}, {0.5, 0.4}, {1, 0.9}};

} // namespace

TEST(CurveFunction, segmentIndexPutsInteriorPointsIntoTheIntervalTheyStart)
{
    // An interior point belongs to the interval it starts, so 0.3 gives 1 and not 0. An x before
    // the first point counts as interval 0; from the last point on the answer is that point's
    // index, 4, which has no next point.
    const KCursePoints points {{0.1, 0}, {0.3, 0}, {0.5, 0}, {0.7, 0}, {0.9, 0}};
    const struct
    {
        double x;
        int expected;
    } cases[] = {{0.0, 0}, {0.1, 0}, {0.2, 0}, {0.3, 1}, {0.5, 2},
                 {0.6, 2}, {0.7, 3}, {0.8, 3}, {0.9, 4}, {1.5, 4}};
    for (const auto &c : cases)
        EXPECT_EQ(KCurseFunc::segmentIndex(points, c.x), c.expected) << "x " << c.x;
    EXPECT_EQ(KCurseFunc::segmentIndex(KCursePoints {{0.5, 0.5}}, 0.5), -1);
}

TEST(CurveFunction, smoothValueMeetsThePointsAndStaysInsideEachInterval)
{
    const KCurseFuncPtr func = fitted(diagonal);
    EXPECT_NEAR(func->value(0.2), 0.2, 1e-12);
    EXPECT_NEAR(func->value(0.8), 0.8, 1e-9);
    const double middle = func->value(0.5);
    EXPECT_GE(middle, 0.2);
    EXPECT_LE(middle, 0.8);

    // A sharp bend makes the spline overshoot the next point; value and
    // samples are cut to that point's y.
    const KCursePoints bend {{0, 0}, {0.1, 0.9}, {0.2, 0.92}, {1, 1}};
    const KCurseFuncPtr bent = fitted(bend);
    KCursePoints samples;
    bent->sample(400, 0, 1, samples);
    for (const QPointF &s : samples) {
        const int a = KCurseFunc::segmentIndex(bend, s.x());
        // From the last point on there is no next y to bound the sample, so the check stops before
        // it; reading bend[a + 1] there would run past the list.
        if (a < bend.size() - 1) {
            EXPECT_GE(s.y(), bend[a].y()) << s.x();
            EXPECT_LE(s.y(), bend[a + 1].y()) << s.x();
        }
    }
    // The curve arrives here after climbing 0.9 within 0.1 of x, yet may rise only from 0.9 to
    // 0.92.
    for (double x = 0.1; x < 0.2; x += 0.01)
        EXPECT_LE(bent->value(x), 0.92) << x;
}

TEST(CurveFunction, smoothPolygonRunsFromZeroToOne)
{
    const QPolygonF polygon = polygonOf(diagonal, 2);
    ASSERT_GE(polygon.size(), 4);
    // The points cover only 0.2 to 0.8, so flat pieces carry the first y back to x 0 and the last
    // y on to x 1.
    EXPECT_EQ(polygon[0], QPointF(0, 0.2));
    EXPECT_EQ(polygon[1], QPointF(0.2, 0.2));
    EXPECT_EQ(polygon[polygon.size() - 2], QPointF(0.8, 0.8));
    EXPECT_EQ(polygon.last(), QPointF(1, 0.8));
    for (int i = 1; i < polygon.size(); ++i)
        EXPECT_GE(polygon[i].x(), polygon[i - 1].x());

    // Fewer samples than points: one per interval plus the last point.
    const QPolygonF sparse = polygonOf(threeSteps, 2, 2);
    // These points already stand at x 0 and 1, so the added end pieces have no length and the
    // first and last vertices appear twice.
    EXPECT_EQ(sparse, QPolygonF({{0, 0.1}, {0, 0.1}, {0.5, 0.4}, {1, 0.9}, {1, 0.9}}));
}

TEST(CurveFunction, stepsAndLinesByShowType)
{
    // A step holds each y up to the next x and then jumps: 0.1 until 0.5, then 0.4 until 1.
    EXPECT_EQ(polygonOf(threeSteps, 0),
              QPolygonF({{0, 0.1}, {0, 0.1}, {0.5, 0.1}, {0.5, 0.4}, {1, 0.4}, {1, 0.9}, {1, 0.9}}));
    EXPECT_EQ(polygonOf(threeSteps, 1), QPolygonF({{0, 0.1}, {0, 0.1}, {0.5, 0.4}, {1, 0.9}, {1, 0.9}}));
    // Unknown show types paint nothing but still answer with the spline.
    const KCurseFuncPtr func = fitted(threeSteps);
    for (const int showType : {5, -1}) {
        EXPECT_TRUE(polygonOf(threeSteps, showType).isEmpty()) << showType;
        EXPECT_DOUBLE_EQ(curveValueAt(0.3, threeSteps, func, showType), func->value(0.3)) << showType;
    }
    EXPECT_TRUE(polygonOf(KCursePoints {{0.5, 0.5}}, 1).isEmpty());

    const struct
    {
        double x;
        int showType;
        double expected;
    } cases[] = {{0.5, 0, 0.1}, {0.25, 1, 0.25}, {0.75, 0, 0.4}, {1.2, 0, -1},
                 {1.2, 1, -1},  {1.2, 2, -1},    {-0.1, 2, -1}};
    // At x 0.5 the step still answers 0.1, the value before the jump. The line at 0.25 is halfway
    // from 0.1 to 0.4, so 0.25. An x outside 0..1 gives -1.
    for (const auto &c : cases)
        EXPECT_NEAR(curveValueAt(c.x, threeSteps, func, c.showType), c.expected, 1e-12)
            << "x " << c.x << " show type " << c.showType;
    EXPECT_EQ(curveValueAt(0.5, KCursePoints(), func, 1), -1);
}

// Regression: points the spline cannot take (too few, x not increasing) must
// give finite values instead of NaN or a crash.
TEST(CurveFunction, pointsTheSplineCannotTakeFallBackToLines)
{
    const KCursePoints cases[] = {
        {}, {{0.4, 0.3}}, {{0.5, 0.2}, {0.5, 0.6}}, {{0.2, 0.2}, {0.6, 0.5}, {0.4, 0.7}}};
    for (const KCursePoints &points : cases) {
        const KCurseFuncPtr func = fitted(points);
        // The range runs past both ends, so the values outside 0..1 must be finite too.
        for (double x = -0.1; x <= 1.1; x += 0.05)
            EXPECT_TRUE(std::isfinite(func->value(x))) << points.size() << " points, x " << x;
        KCursePoints samples;
        func->sample(100, 0, 1, samples);
        for (const QPointF &s : samples)
            EXPECT_TRUE(std::isfinite(s.y()));
    }
    // The line from (0.2, 0.2) to (0.6, 0.6) gives 0.4 here; the out-of-order third point at the
    // same x, with y 0.7, does not count.
    EXPECT_NEAR(fitted(KCursePoints {{0.2, 0.2}, {0.6, 0.6}, {0.4, 0.7}})->value(0.4), 0.4, 1e-12);
}

} // namespace cursefunc_test
