/*
 * Pins down the arc geometry with figures simple enough to check by hand, mostly around the origin
 * with radius 10. The tests go from angles and single arcs to overlaps, crossings, exits from a
 * rectangle, bounding boxes and the choice of segment shape. Besides coordinates they fix the
 * numeric result codes, the order in which two points come back and what happens to degenerate
 * input, so a change in one of these shows up here.
 */
#include "arcgeom.h"
#include "otvtesthelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace NS_ORV_OTV2;

namespace {

constexpr double kEps = 1e-9;

void expectPoint(const TPointD &actual, double x, double y, const char *what, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x, x, tolerance) << what;
    EXPECT_NEAR(actual.y, y, tolerance) << what;
}

// The values come in the order of the rectangle's own fields, maximum y first, so they read like
// its initialisers.
void expectRect(const TOutsideRect &r, double maxY, double maxX, double minY, double minX, const char *what)
{
    EXPECT_NEAR(r.fMaxY, maxY, 1e-9) << what;
    EXPECT_NEAR(r.fMaxX, maxX, 1e-9) << what;
    EXPECT_NEAR(r.fMinY, minY, 1e-9) << what;
    EXPECT_NEAR(r.fMinX, minX, 1e-9) << what;
}

// Type 1 runs clockwise and type 2 counter-clockwise, here both about the origin; type 0, used
// further down, is a straight segment.
const TSegData kCw {1, {0, 0}};
const TSegData kCcw {2, {0, 0}};

} // namespace

TEST(ArcGeometry, VectorAngleCoversTheFourQuadrants)
{
    struct Case
    {
        double dx, dy, angle;
    };
    // Angles run counter-clockwise from the x axis and stay between 0 and 2π, so pointing down is
    // 3π/2 and not -π/2. Two equal points have no direction and give 0.
    const Case cases[] = {{1, 0, 0},       {0, 1, kPi / 2},      {-1, 0, kPi},          {0, -1, 3 * kPi / 2},
                          {1, 1, kPi / 4}, {-1, 1, 3 * kPi / 4}, {-1, -1, 5 * kPi / 4}, {1, -1, 7 * kPi / 4},
                          {0, 0, 0}};
    // The vectors start at (2, 3), so a result that ignored the start point would fail.
    for (const Case &c : cases)
        EXPECT_NEAR(VectorAngle({2, 3}, {2 + c.dx, 3 + c.dy}), c.angle, 1e-12) << c.dx << "," << c.dy;
    expectPoint(RotatePointCw({1, 0}, {0, 0}, kPi / 2), 0, -1, "clockwise quarter turn");
    // A negative angle turns the other way: (3, 2) lies one to the right of the pivot (2, 2) and
    // lands one to its left.
    expectPoint(RotatePointCw({3, 2}, {2, 2}, -kPi), 1, 2, "counter-clockwise half turn");
}

TEST(ArcGeometry, ArcSweepBulgeAndCentre)
{
    const CArc quarter({10, 0}, {0, 10}, kCcw);
    ASSERT_TRUE(quarter.IsValid());
    EXPECT_NEAR(quarter.GetAngle(), kPi / 2, kEps);
    // The bulge is the tangent of a quarter of the sweep, about 0.414 for 90°.
    EXPECT_NEAR(quarter.GetBulge(), std::tan(kPi / 8), kEps);
    EXPECT_NEAR(quarter.GetRadius(), 10, kEps);

    // The same two ends run clockwise cover the other 270°, and the bulge turns negative to show
    // the direction.
    const CArc cwLong({10, 0}, {0, 10}, kCw);
    EXPECT_NEAR(cwLong.GetAngle(), 3 * kPi / 2, kEps);
    EXPECT_LT(cwLong.GetBulge(), 0);

    // Equal ends mean a full turn, not an arc without length.
    const CArc whole({10, 0}, {10, 0}, kCcw);
    EXPECT_NEAR(whole.GetAngle(), k2Pi, kEps);

    EXPECT_FALSE(CArc({10, 0}, {0, 10}, {0, {0, 0}}).IsValid());
}

TEST(ArcGeometry, ArcCentreOffTheBisectorIsMoved)
{
    LibraryLog log;
    // A centre equally far from both ends must lie on x = 0. An error of 0.001 is put right
    // silently, while 0.01 in the next arc is put right too but leaves a message in the log.
    const CArc slightly({-10, 0}, {10, 0}, {2, {0.001, -1}});
    EXPECT_NEAR(slightly.GetCenter().x, 0, 1e-9);
    EXPECT_NEAR(slightly.GetCenter().y, -1, 1e-3);
    // Has to stand before the second arc is built, since that one does write the message.
    EXPECT_FALSE(log.contains("Force adjust"));

    const CArc far({-10, 0}, {10, 0}, {2, {0.01, -1}});
    EXPECT_NEAR(far.GetCenter().x, 0, 1e-9);
    EXPECT_NEAR(far.GetCenter().y, -1, 1e-2);
    EXPECT_TRUE(log.contains("[CArc::CArc]Force adjust center point of arc!"));
}

TEST(ArcGeometry, PointsOnArcsAndCircles)
{
    const CArc ccw({10, 0}, {0, 10}, kCcw); // first quadrant
    const CArc cw({0, 10}, {10, 0}, kCw); // the same arc run clockwise
    struct Case
    {
        TPointD p;
        double tolerance;
        int ccw, cw;
    };
    const double s = 10 / std::sqrt(2.0);
    // The codes are 0 on the arc, 5 on its circle but off the arc, 1 to the left of the direction
    // of travel and 2 to the right. Inside and outside therefore swap between the two columns
    // while 0 and 5 do not.
    const Case cases[] = {
        {{10, 0}, 0, 0, 0}, // an end point, even without tolerance
        {{s, s}, 1e-6, 0, 0}, // on the arc
        {{-s, -s}, 1e-6, 5, 5}, // on the circle, off the arc
        {{20, 20}, 1e-6, 2, 1}, // outside
        {{1, 1}, 1e-6, 1, 2}, // inside
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ccw.IsOnArc(c.p, c.tolerance), c.ccw) << c.p.x << "," << c.p.y;
        EXPECT_EQ(cw.IsOnArc(c.p, c.tolerance), c.cw) << c.p.x << "," << c.p.y;
    }
    // A circle uses the same side codes as an arc, again depending on the direction.
    const CCircle ccwCircle({10, 0}, {10, 0}, kCcw);
    const CCircle cwCircle({10, 0}, {10, 0}, kCw);
    EXPECT_EQ(ccwCircle.IsOnArc({1, 1}, 1e-6), 1);
    EXPECT_EQ(ccwCircle.IsOnArc({20, 0}, 1e-6), 2);
    EXPECT_EQ(cwCircle.IsOnArc({1, 1}, 1e-6), 2);
    EXPECT_EQ(cwCircle.IsOnArc({0, -10}, 1e-6), 0);
    // Ends one unit apart do not close, so they make no valid circle.
    EXPECT_FALSE(CCircle({10, 0}, {11, 0}, kCcw).IsValid());
}

TEST(ArcGeometry, OverlapClasses)
{
    const CArc arc({10, 0}, {0, 10}, kCcw);
    const CArc reversed({0, 10}, {10, 0}, kCw);
    const CArc otherRadius({5, 0}, {0, 5}, kCcw);
    const CArc later({0, 10}, {-10, 0}, kCcw); // starts where arc ends
    const CArc longer({10, 0}, {-10, 0}, kCcw); // same start, goes on
    const CCircle circle({10, 0}, {10, 0}, kCcw);
    // The codes describe the first shape against the second: 4 for the same curve, 2 when it lies
    // within the other, 3 when it contains the other and 0 for no overlap. The direction of travel
    // does not matter.
    EXPECT_EQ(arc.Intersects(arc, 1e-6), 4);
    EXPECT_EQ(arc.Intersects(reversed, 1e-6), 4);
    EXPECT_EQ(arc.Intersects(otherRadius, 1e-6), 0);
    EXPECT_EQ(arc.Intersects(circle, 1e-6), 2);
    // Sharing only the end point (0, 10) does not count as an overlap.
    EXPECT_EQ(arc.Intersects(later, 1e-6), 0);
    EXPECT_EQ(arc.Intersects(longer, 1e-6), 2);
    // Swapping the two arcs of the line above turns 2 into 3.
    EXPECT_EQ(longer.Intersects(arc, 1e-6), 3);
    EXPECT_EQ(circle.Intersects(circle, 1e-6), 4);
    EXPECT_EQ(circle.Intersects(arc, 1e-6), 3);
    EXPECT_EQ(circle.Intersects(otherRadius, 1e-6), 0);
}

TEST(ArcGeometry, CentresThroughTwoPoints)
{
    TPointD a, b;
    // Half the chord is 1, so the centres lie √(2 - 1) = 1 from the midpoint (1, 0), on either
    // side of it.
    ASSERT_TRUE(CircleCentresThroughPoints({0, 0}, {2, 0}, std::sqrt(2.0), a, b));
    expectPoint(a, 1, 1, "horizontal chord, first", 1e-6);
    expectPoint(b, 1, -1, "horizontal chord, second", 1e-6);
    // Half the chord is √2 and the distance √(4 - 2) = √2, which moves the midpoint (1, 1) by (1,
    // -1) and by (-1, 1).
    ASSERT_TRUE(CircleCentresThroughPoints({0, 0}, {2, 2}, 2, a, b));
    expectPoint(a, 2, 0, "oblique chord, first", 1e-6);
    expectPoint(b, 0, 2, "oblique chord, second", 1e-6);
    // Points 10 apart cannot lie on a circle of radius 1; the call fails but still sets both
    // results to the midpoint.
    EXPECT_FALSE(CircleCentresThroughPoints({0, 0}, {0, 10}, 1, a, b));
    expectPoint(a, 0, 5, "too small: midpoint");
    expectPoint(b, 0, 5, "too small: midpoint");
}

TEST(ArcGeometry, SegmentCrossingsAndLineCircleIntersections)
{
    TPointD at;
    // Leaving through the top edge, run left to right; entering finds nothing.
    ASSERT_TRUE(SegmentsCross({0, 0}, {0, 10}, {-5, 5}, {5, 5}, 1e-6, at));
    expectPoint(at, 0, 5, "leaving");
    EXPECT_FALSE(SegmentsCross({0, 10}, {0, 0}, {-5, 5}, {5, 5}, 1e-6, at));
    EXPECT_FALSE(SegmentsCross({0, 0}, {0, 4}, {-5, 5}, {5, 5}, 1e-6, at)); // stops short
    EXPECT_FALSE(SegmentsCross({0, 0}, {10, 0}, {0, 1}, {10, 1}, 1e-6, at)); // parallel

    int count = 0;
    TPointD a, b;
    // √(25 - 9) = 4, and the point with the positive root must come first.
    ASSERT_TRUE(LineCircleIntersections({3, -100}, {3, 100}, {0, 0}, 5, count, a, b));
    ASSERT_EQ(count, 2);
    expectPoint(a, 3, 4, "vertical, +root first");
    expectPoint(b, 3, -4, "vertical, second");
    ASSERT_TRUE(LineCircleIntersections({-9, 4}, {9, 4}, {0, 0}, 5, count, a, b));
    ASSERT_EQ(count, 2);
    expectPoint(a, 3, 4, "horizontal");
    // The line touches the circle at its top, so a single point is counted.
    ASSERT_TRUE(LineCircleIntersections({-10, 5}, {10, 5}, {0, 0}, 5, count, a, b));
    EXPECT_EQ(count, 1);
    ASSERT_TRUE(LineCircleIntersections({0, 0}, {1, 1}, {0, 0}, std::sqrt(2.0), count, a, b));
    ASSERT_EQ(count, 2);
    expectPoint(a, 1, 1, "oblique", 1e-9);
    expectPoint(b, -1, -1, "oblique", 1e-9);
    // The line passes about 7.07 from the centre, well outside radius 1. The call still succeeds,
    // because its result speaks of the line and not of hits.
    ASSERT_TRUE(LineCircleIntersections({0, 10}, {1, 11}, {0, 0}, 1, count, a, b));
    EXPECT_EQ(count, 0);
    // Two equal points give no line, the one case in which false is returned.
    EXPECT_FALSE(LineCircleIntersections({1, 1}, {1, 1}, {0, 0}, 1, count, a, b));
}

TEST(ArcGeometry, ExitPointFromRectangle)
{
    const TOutsideRect box {10, 10, 0, 0};
    TPointD at;
    ASSERT_TRUE(ExitPointFromRect(box, {5, 5}, {5, 20}, {0, {0, 0}}, at));
    expectPoint(at, 5, 10, "straight up");
    ASSERT_TRUE(ExitPointFromRect(box, {5, 5}, {-5, 5}, {0, {0, 0}}, at));
    expectPoint(at, 0, 5, "straight left");
    // Near a corner the top edge's line is crossed beyond the box; the exit is
    // the right edge. The crossing with the line once came out as the exit.
    ASSERT_TRUE(ExitPointFromRect(box, {9, 5}, {20, 11}, {0, {0, 0}}, at));
    // The path climbs 6 for every 11 to the right, so it reaches x = 10 after one unit at y ≈
    // 5.545. The line y = 10 is only met near x = 18.2, far beyond the corner.
    expectPoint(at, 10, 5 + 6.0 / 11, "near the corner", 1e-9);
    // A segment that stays inside has no exit.
    EXPECT_FALSE(ExitPointFromRect(box, {2, 2}, {3, 3}, {0, {0, 0}}, at));
    // Counter-clockwise about the corner (0, 0), radius 8, from 30° to 150°:
    // it meets the bottom edge's line off the arc and leaves through the left edge.
    const double c30 = 8 * std::cos(kPi / 6);
    ASSERT_TRUE(ExitPointFromRect(box, {c30, 4}, {-c30, 4}, kCcw, at));
    // The bottom line is met at (8, 0) and (-8, 0), which are 0° and 180° and off the arc; (0, 8)
    // at 90° lies both on the arc and on the left edge.
    expectPoint(at, 0, 8, "arc through the left edge", 1e-9);
}

TEST(ArcGeometry, ArcBoxes)
{
    // Quarter counter-clockwise from 0 to π/2 about (0, 0), radius 10.
    expectRect(ArcBoundingBox({10, 0}, {0, 10}, kCcw), 10, 10, 0, 0, "quarter");
    // The same ends clockwise: three quarters through π and 3π/2.
    expectRect(ArcBoundingBox({10, 0}, {0, 10}, kCw), 10, 10, -10, -10, "three quarters");
    // Counter-clockwise from 3π/2 to π/2 through 0: the whole circle's box.
    expectRect(ArcBoundingBox({0, -10}, {0, 10}, kCcw), 10, 10, -10, -10, "through zero");
    // Half circle counter-clockwise from π/2 to 3π/2 through π.
    expectRect(ArcBoundingBox({0, 10}, {0, -10}, kCcw), 10, 0, -10, -10, "left half");
    // Centre (1, 0) and radius 2 give x from -1 to 3 and y from -2 to 2, even though both ends are
    // the same point.
    expectRect(ArcBoundingBox({3, 0}, {3, 0}, {2, {1, 0}}), 2, 3, -2, -1, "full circle");
    // A straight segment gives back the empty box with its limits reversed, not the box of its two
    // ends.
    expectRect(ArcBoundingBox({3, 0}, {4, 0}, {0, {0, 0}}), -1e10, -1e10, 1e10, 1e10, "straight");
}

TEST(ArcGeometry, SegmentShapes)
{
    const TSegShape line = MakeSegmentShape({0, 0}, {1, 0}, {0, {0, 0}});
    // Exactly one of the three shapes is filled in, and the type together with the distance of the
    // ends decides which.
    ASSERT_TRUE(line.line && !line.arc && !line.circle);
    EXPECT_EQ(line.line->valid, 1);
    EXPECT_EQ(MakeSegmentShape({0, 0}, {0, 1e-7}, {0, {0, 0}}).line->valid, 0);
    // Ends 0.0001 apart count as meeting, so this becomes a full circle and not a tiny arc.
    const TSegShape circle = MakeSegmentShape({1, 0}, {1, 0.0001}, {1, {0, 0}});
    ASSERT_TRUE(circle.circle && !circle.arc);
    EXPECT_TRUE(circle.circle->IsValid());
    const TSegShape arc = MakeSegmentShape({1, 0}, {0, 1}, {2, {0, 0}});
    ASSERT_TRUE(arc.arc && !arc.circle);
    EXPECT_NEAR(arc.arc->GetAngle(), kPi / 2, kEps);
}
