/*
 * Checks the functions that find the point of a line, circle, arc, ellipse or cubic nearest to a
 * query. Lines and cubics clamp to their ends, while arcs and ellipses answer a query outside the
 * sweep with a point far away that the caller has to recognise. Input that is not finite gives the
 * DBL_MAX marker. Line and cubic distances are compared in single precision, so those results are
 * held to 1e-3 and the circular ones to 1e-12.
 */
#include "geometry/nearest.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace nearest_test {

namespace {

const double NaN = std::nan("");

// The tolerance has no default, since the right one depends on the function under test.
void expectNear(const QPointF &actual, const QPointF &expected, double tol)
{
    EXPECT_NEAR(actual.x(), expected.x(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
    EXPECT_NEAR(actual.y(), expected.y(), tol) << "expected (" << expected.x() << ", " << expected.y() << ")";
}

} // namespace

TEST(NearestPointOnLine, ProjectsAndClampsToTheEnds)
{
    struct Case
    {
        QPointF p1, p2, query, expected;
    };
    // On the diagonal, (0, 10) projects to the parameter (0 * 10 + 10 * 10) / 200 = 0.5, hence (5,
    // 5). The degenerate segment has length 0 to divide by and must still give its one point.
    const Case cases[] = {
        {{0, 0}, {10, 0}, {4, 3}, {4, 0}},       {{0, 0}, {10, 10}, {0, 10}, {5, 5}},
        {{0, 0}, {10, 0}, {-5, 2}, {0, 0}}, // before the start
        {{0, 0}, {10, 0}, {25, -2}, {10, 0}}, // beyond the end
        {{3, 4}, {3, 4}, {8, 9}, {3, 4}}, // degenerate segment
        {{-2, 7}, {8, 7}, {1.25, 7}, {1.25, 7}}, // on the segment
    };
    for (const Case &c : cases)
        expectNear(nearestPointOnLine(c.p1.x(), c.p1.y(), c.p2.x(), c.p2.y(), c.query), c.expected, 1e-3);
}

TEST(NearestPointOnLine, DistanceIsComparedInSinglePrecision)
{
    const QPointF p1(0, 0), p2(1, 0), query(0.1, 0.3);
    const SegmentDistance f {p1, p2, query};
    EXPECT_EQ(f(0), double(0.1f * 0.1f + 0.3f * 0.3f));
    // Makes sure that single and double precision really differ for these numbers; otherwise the
    // line above would prove nothing.
    EXPECT_NE(f(0), 0.1 * 0.1 + 0.3 * 0.3);
    const CubicPoints c {QPointF(0, 0), QPointF(1, 0), QPointF(2, 0), QPointF(3, 0)};
    // Parameter 0 is the first control point, again the origin, so the same number must come out.
    EXPECT_EQ((CubicDistance {c, query})(0), double(0.1f * 0.1f + 0.3f * 0.3f));
}

TEST(NearestPointOnCircle, RadialProjectionAndCentre)
{
    expectNear(nearestPointOnCircle(1, 1, 2, QPointF(1, 5)), QPointF(1, 3), 1e-12);
    // The centre has no direction of its own; atan2(0, 0) is 0, which gives the point at +x.
    expectNear(nearestPointOnCircle(1, 1, 2, QPointF(1, 1)), QPointF(3, 1), 1e-12); // centre: angle 0
}

TEST(NearestPointOnArc, InsideSweepOnlyStrictly)
{
    const QPointF none(DBL_MAX, DBL_MAX);
    struct Case
    {
        double start, end;
        QPointF query, expected;
    };
    // An end angle below the start means a clockwise sweep. The range 3 pi to 3.5 pi is the third
    // quadrant after taking off a turn, and (-1, -1) lies in it. Both limits are excluded, so
    // whoever needs the ends has to consider them separately.
    const Case cases[] = {
        {0, M_PI / 2, {3, 3}, {std::sqrt(0.5), std::sqrt(0.5)}},
        {0, M_PI / 2, {-2, 0}, none}, // behind the arc
        {0, M_PI / 2, {5, 0}, none}, // exactly at the start direction
        {0, M_PI / 2, {0, 7}, none}, // exactly at the end direction
        {M_PI / 2, -M_PI / 2, {2, 0}, {1, 0}}, // clockwise sweep through 0
        {3 * M_PI, 3.5 * M_PI, {-1, -1}, {-std::sqrt(0.5), -std::sqrt(0.5)}}, // angles past a turn
        {0, M_PI / 2, {NaN, 1}, none},
    };
    for (const Case &c : cases) {
        const QPointF n = nearestPointOnArc(0, 0, 1, c.start, c.end, c.query);
        if (c.expected == none)
            EXPECT_EQ(n, none) << c.start << " " << c.end;
        else
            expectNear(n, c.expected, 1e-12);
    }
}

TEST(NearestPointOnEllipse, RadialInTheCircleFrame)
{
    // Ratio 0 is a circle of radius a.
    expectNear(nearestPointOnEllipse(0, 0, 2, 0, 0, 0, M_PI, QPointF(0, 5)), QPointF(0, 2), 1e-12);
    // Major axis along +y, a = 4, b = 2: the point straight along the minor axis.
    expectNear(nearestPointOnEllipse(1, 1, 0, 4, 0.5, -M_PI, M_PI, QPointF(-9, 1)), QPointF(-1, 1), 1e-12);
    // Along the major axis: the centre (1, 1) plus 4 in y.
    expectNear(nearestPointOnEllipse(1, 1, 0, 4, 0.5, -M_PI, M_PI, QPointF(1, 9)), QPointF(1, 5), 1e-12);
    // Outside the sweep the answer is far away.
    const QPointF far = nearestPointOnEllipse(0, 0, 2, 0, 0.5, 0, M_PI / 2, QPointF(0, -5));
    // Only the size is checked, not equality with the exact marker that the arc function returns.
    EXPECT_GT(std::fabs(far.x()) + std::fabs(far.y()), 1e300);
}

TEST(NearestPointOnCubic, StraightCubicIsClampedProjection)
{
    // Evenly spaced control points make the parameter proportional to the length, so the cubic
    // must behave like the line from (0, 0) to (3, 3).
    const CubicPoints straight {QPointF(0, 0), QPointF(1, 1), QPointF(2, 2), QPointF(3, 3)};
    expectNear(cubicPoint(straight, 0.5), QPointF(1.5, 1.5), 1e-12);
    struct Case
    {
        QPointF query, expected;
    };
    const Case cases[] = {
        {{0, 2}, {1, 1}},
        {{-4, -1}, {0, 0}},
        {{9, 8}, {3, 3}},
    };
    for (const Case &c : cases)
        expectNear(nearestPointOnCubic(straight, c.query), c.expected, 1e-3);

    const CubicPoints bent {QPointF(0, 0), QPointF(0, 4), QPointF(4, 4), QPointF(4, 0)};
    // By symmetry the nearest point is at parameter 0.5, where y = 3/8 * 4 + 3/8 * 4 = 3.
    expectNear(nearestPointOnCubic(bent, QPointF(2, 10)), QPointF(2, 3), 1e-3);
}

TEST(NearestPoint, NonFiniteInputFindsNothing)
{
    const QPointF none(DBL_MAX, DBL_MAX);
    EXPECT_EQ(nearestPointOnLine(0, 0, NaN, 1, QPointF(1, 1)), none);
    EXPECT_EQ(nearestPointOnLine(0, 0, 1, 1, QPointF(NaN, 1)), none);
    EXPECT_EQ(nearestPointOnCircle(0, 0, 1, QPointF(NaN, NaN)), none);
    // One bad coordinate in an inner control point is enough, even though both ends are finite.
    const CubicPoints c {QPointF(0, 0), QPointF(NaN, 1), QPointF(2, 2), QPointF(3, 3)};
    EXPECT_EQ(nearestPointOnCubic(c, QPointF(1, 1)), none);
    EXPECT_TRUE(isNoNearestPoint(nearestPointOnLine(0, 0, 1, 1, QPointF(INFINITY, 0))));
}

} // namespace nearest_test
