/*
 * Checks the curve helpers against values worked out by hand: arcs, ellipses and cubics turned
 * into polygons, arcs from bulges, angle arithmetic, arc bounding boxes and clipping to a
 * rectangle. The polygon tests for arcs and cubics do not trust the point count alone but measure
 * how far chord midpoints lie from the true curve. Degenerate input such as a zero, negative or
 * NaN tolerance is expected to give a small fixed polygon. The tests share no state and can run in
 * any order.
 */
#include "geometry/curves.h"
#include "geometry/nearest.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ArcToPolygon, StepCountFollowsChordTolerance)
{
    struct Case
    {
        double r, start, end, tol;
        int points;
    };
    // The first row follows acos(1 - tol / r) = acos(0.999) = 0.0447; pi / 0.0447 = 70.2 is cut to
    // 70 steps, hence 71 points. The other rows fall back to two steps, so three points.
    const Case cases[] = {
        {10, 0, M_PI / 2, 0.01, int(M_PI / std::acos(0.999)) + 1}, // quarter arc: 70 steps
        {10, 0, M_PI / 2, 0, 3},                                   // tolerance 0
        {10, 0, M_PI / 2, 25, 3},                                  // tolerance above 2r
        {10, 0, 1e-9, 0.01, 3},                                    // tiny sweep still has 2 steps
        {10, 0, M_PI / 2, std::nan(""), 3},
        {10, 0, M_PI / 2, -0.5, 3},                                // negative tolerance
        {10, 0, 1e12, 0.01, 3},                                    // a step count past 32 bits
    };
    for (const Case &c : cases) {
        const QPolygonF poly = arcToPolygon(1, 2, c.r, c.start, c.end, c.tol);
        ASSERT_EQ(poly.size(), c.points) << "tol " << c.tol;
        EXPECT_NEAR(poly.first().x(), 1 + c.r * std::cos(c.start), 1e-12);
        EXPECT_NEAR(poly.last().y(), 2 + c.r * std::sin(c.end), 1e-12);
        // The two-step fallback ignores the tolerance, so its chords cannot be held to it.
        if (c.points > 3) {
            for (int i = 1; i < poly.size(); ++i) {
                const QPointF mid = (poly[i - 1] + poly[i]) / 2;
                // A chord is furthest from its arc at its middle, so r less the midpoint's
                // distance from the centre (1, 2) is the largest error of that chord.
                EXPECT_LE(c.r - std::hypot(mid.x() - 1, mid.y() - 2), c.tol * 1.0001);
            }
        }
    }
}

TEST(EllipseToPolygon, AtLeastSixSteps)
{
    EXPECT_EQ(ellipseToPolygon(0, 0, 10, 0, 0.5, 0, 0.01, 0.1).size(), 7);
    // The major axis is given as a vector from the centre: parameter 0 lies at (5, 5) + (0, 10) =
    // (5, 15), and parameter pi opposite it at (5, -5).
    const QPolygonF rotated = ellipseToPolygon(5, 5, 0, 10, 0.5, 0, M_PI, 0.01);
    EXPECT_NEAR(rotated.first().x(), 5, 1e-9); // major axis along +y
    EXPECT_NEAR(rotated.first().y(), 15, 1e-9);
    EXPECT_NEAR(rotated.last().y(), -5, 1e-9);
}

TEST(CubicToPolygon, ChordsWithinToleranceNeverNaN)
{
    const CubicPoints c{QPointF(0, 0), QPointF(1, 2), QPointF(3, 2), QPointF(4, 0)};
    // Carried from one tolerance to the next, so each tighter tolerance must give more points than
    // the one before.
    int previous = 0;
    for (double tol : {0.1, 0.01, 0.001}) {
        const QPolygonF poly = cubicToPolygon(c, tol);
        EXPECT_GT(poly.size(), previous) << tol;
        previous = poly.size();
        EXPECT_EQ(poly.first(), c[0]);
        EXPECT_NEAR(poly.last().x(), 4, 1e-12);
        for (int i = 1; i < poly.size(); ++i) {
            const QPointF mid = (poly[i - 1] + poly[i]) / 2;
            const QPointF on = nearestPointOnCubic(c, mid);
            EXPECT_LE(std::hypot(mid.x() - on.x(), mid.y() - on.y()), tol) << tol;
        }
    }
    // Tolerances that would scale by 0 or infinity give the chord.
    for (double tol : {0.0, std::nan(""), HUGE_VAL}) {
        const QPolygonF poly = cubicToPolygon(c, tol);
        ASSERT_EQ(poly.size(), 2) << tol;
        EXPECT_EQ(poly.first(), c[0]);
        EXPECT_EQ(poly.last(), c[3]);
    }
}

TEST(ArcFromBulge, HalfCircleBelowChord)
{
    // A bulge is the tangent of a quarter of the sweep, so 1 means a half circle. From (0, 0) to
    // (2, 0) it runs from pi to 2 pi through (1, -1). A bulge of 0 is expected to give the same
    // half circle.
    for (double bulge : {1.0, 0.0}) {
        const BulgeArc arc = arcFromBulge(0, 0, 2, 0, bulge);
        EXPECT_NEAR(arc.cx, 1, 1e-12);
        EXPECT_NEAR(arc.cy, 0, 1e-12);
        EXPECT_NEAR(arc.r, 1, 1e-12);
        EXPECT_NEAR(arc.start, M_PI, 1e-12);
        EXPECT_NEAR(arc.end, 2 * M_PI, 1e-12);
    }
    const BulgeArc cw = arcFromBulge(0, 0, 2, 0, -1);
    EXPECT_LT(cw.end - cw.start, 0);
    // tan(pi / 8) is a quarter turn, which from (1, 0) to (0, 1) is the unit circle's first
    // quadrant.
    const BulgeArc quarter = arcFromBulge(1, 0, 0, 1, std::tan(M_PI / 8));
    EXPECT_NEAR(quarter.end - quarter.start, M_PI / 2, 1e-12);
    EXPECT_NEAR(quarter.r, 1, 1e-12);
}

TEST(Angles, RangeAndDifference)
{
    EXPECT_TRUE(angleInRange(M_PI / 4 + 2 * M_PI, 0, M_PI / 2));
    EXPECT_FALSE(angleInRange(0, 0, M_PI / 2)); // bounds excluded
    // With the start above the end the range runs clockwise, from pi / 2 down through 0 to -pi /
    // 2, and so contains -pi / 4.
    EXPECT_TRUE(angleInRange(-M_PI / 4, M_PI / 2, -M_PI / 2));
    EXPECT_NEAR(angleDifference(0.1, 2 * M_PI - 0.1), 0.2, 1e-12);
    EXPECT_NEAR(angleDifference(5 * M_PI, 0), M_PI, 1e-12);
}

TEST(ArcBoundingRect, QuadrantPointsOnlyStrictlyInsideSweep)
{
    // The sweep passes pi / 2 and pi, which give bottom and left; right and top come from its end
    // points. QRectF calls the smaller y the top.
    const QRectF box = arcBoundingRect(0, 0, 1, 0, 3 * M_PI / 2);
    EXPECT_NEAR(box.left(), -1, 1e-12);
    EXPECT_NEAR(box.right(), 1, 1e-12);
    EXPECT_NEAR(box.top(), -1, 1e-12);
    EXPECT_NEAR(box.bottom(), 1, 1e-12);
    // No quadrant point lies between 0.1 and 0.2, so the end points alone make the box: its height
    // is sin 0.2 - sin 0.1 = 0.099.
    const QRectF small = arcBoundingRect(0, 0, 1, 0.1, 0.2);
    EXPECT_GT(small.left(), 0.9);
    EXPECT_LT(small.height(), 0.11);
    const QRectF cw = arcBoundingRect(0, 0, 1, M_PI, 0); // clockwise over the top? same set
    EXPECT_NEAR(cw.bottom(), 1, 1e-12);
}

TEST(ClipSegment, Codes)
{
    const QRectF rect(0, 0, 10, 10);
    struct Case
    {
        QPointF a, b;
        int code;
        QPointF q1, q2;
    };
    // q1 is the end nearer a, so the direction is kept. The line from (-5, 8) to (8, -5) has x + y
    // = 3 and cuts the edges at (0, 3) and (3, 0); the last row has x + y = -0.5 and misses the
    // corner.
    const Case cases[] = {
        {{-5, -5}, {-1, 20}, ClipOutside, {}, {}},
        {{1, 1}, {9, 9}, ClipInside, {1, 1}, {9, 9}},
        {{-5, 5}, {5, 5}, ClipEntering, {0, 5}, {5, 5}},
        {{5, 5}, {5, 15}, ClipLeaving, {5, 5}, {5, 10}},
        {{-5, 5}, {15, 5}, ClipCrossing, {0, 5}, {10, 5}},
        {{-5, 8}, {8, -5}, ClipCrossing, {0, 3}, {3, 0}},
        {{-1, 0.5}, {0.5, -1}, ClipOutside, {}, {}}, // passes the corner outside
    };
    for (const Case &c : cases) {
        QPointF q1, q2;
        const int code = clipSegmentToRect(c.a, c.b, rect, q1, q2);
        EXPECT_EQ(code, c.code) << c.a.x() << "," << c.a.y();
        if (code != ClipOutside) {
            EXPECT_NEAR(q1.x(), c.q1.x(), 1e-12);
            EXPECT_NEAR(q1.y(), c.q1.y(), 1e-12);
            EXPECT_NEAR(q2.x(), c.q2.x(), 1e-12);
            EXPECT_NEAR(q2.y(), c.q2.y(), 1e-12);
        }
    }
}

TEST(ClipPolyline, WholeInsideOutsideAndCrossing)
{
    const QRectF rect(0, 0, 10, 10);
    QVector<ClippedPoint> out;
    // The return value is 2 for a line wholly inside, border included, 0 for one outside, -1 for a
    // single point and 1 for one that is cut.
    EXPECT_EQ(clipPolylineToRect(QPolygonF(QVector<QPointF>{QPointF(0, 0), QPointF(10, 0), QPointF(10, 10)}), rect, out), 2);
    out.clear();
    EXPECT_EQ(clipPolylineToRect(QPolygonF(QVector<QPointF>{QPointF(20, 0), QPointF(30, 0)}), rect, out), 0);
    out.clear();
    EXPECT_EQ(clipPolylineToRect(QPolygonF(QVector<QPointF>{QPointF(5, 5)}), rect, out), -1);
    out.clear();
    // The exit lies within 0.001 of the previous vertex: only the crossing survives.
    EXPECT_EQ(clipPolylineToRect(QPolygonF(QVector<QPointF>{QPointF(5, 5), QPointF(9.9995, 5), QPointF(20, 5)}), rect, out), 1);
    ASSERT_EQ(out.size(), 3);
    EXPECT_EQ(out[1].cls, 1);
    EXPECT_DOUBLE_EQ(out[1].x, 10);

    QList<QPolygonF> pieces;
    const QPolygonF square(QVector<QPointF>{QPointF(5, 5), QPointF(15, 5), QPointF(15, 8), QPointF(5, 8), QPointF(5, 5)});
    // The outline leaves at (10, 5) and comes back at (10, 8). The parts before and after are
    // joined across the closing vertex (5, 5), giving one piece instead of two.
    EXPECT_EQ(clipPolygonToRect(square, rect, pieces), 1);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces.first().first(), QPointF(10, 8));
    EXPECT_EQ(pieces.first().last(), QPointF(10, 5));
}
