// Automatic corner rounding: which corners are rounded, where the chain then
// starts, and every fillet tangent to both legs it joins.
#include "geometry/cornerfillet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace cornerfillet_test {

namespace {

using Chain = std::vector<KCutSegment>;

// Joins each corner to the next and the last back to the first, so n corners give n segments and
// segment i starts at corner i. The start corner lies between the last segment and segment 0.
Chain polygon(const std::vector<QPointF> &corners)
{
    Chain c;
    for (size_t i = 0; i < corners.size(); ++i)
        c.emplace_back(corners[i], corners[(i + 1) % corners.size()]);
    return c;
}

// Folds the difference of two headings into 0 to pi, so headings on either side of the wrap
// compare as close: 0.01 and 2 pi - 0.01 differ by 6.26, which folds to 0.02.
double angleGap(double a, double b)
{
    double d = std::fmod(std::fabs(a - b), 2 * M_PI);
    return std::min(d, 2 * M_PI - d);
}

double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// Each arc starts where the segment before it ends and ends where the next
// starts, running along both; a closed chain wraps around.
void expectTangentFillets(const Chain &out, double radius)
{
    const size_t n = out.size();
    for (size_t i = 0; i < n; ++i) {
        if (!out[i].isArc())
            continue;
        const KCutSegment &arc = out[i];
        // n is added before 1 is taken off because size_t is unsigned; for i = 0 this gives n - 1,
        // the last segment.
        const KCutSegment &before = out[(i + n - 1) % n];
        const KCutSegment &after = out[(i + 1) % n];
        EXPECT_NEAR(arc.r, radius, 1e-9);
        EXPECT_LT(distance(before.endPoint(), arc.startPoint()), 1e-9) << "arc " << i;
        EXPECT_LT(distance(arc.endPoint(), after.startPoint()), 1e-9) << "arc " << i;
        EXPECT_LT(angleGap(before.endAngle(), arc.startAngle()), 1e-9) << "arc " << i;
        EXPECT_LT(angleGap(arc.endAngle(), after.startAngle()), 1e-9) << "arc " << i;
    }
}

KCornerRounding rounding(double r, bool keepStart = false, double minAngle = 5, double maxAngle = 180)
{
    KCornerRounding k;
    k.radius = r;
    k.keepStart = keepStart;
    k.minAngle = minAngle;
    k.maxAngle = maxAngle;
    return k;
}

} // namespace

TEST(CornerFillet, RectangleStartsOnTheLastSideUnlessTheStartIsKept)
{
    const Chain rect = polygon({{0, 0}, {20, 0}, {20, 10}, {0, 10}});
    int rounded = 0;
    // At a right angle a fillet takes r / tan(45 degrees) = 2 mm off each leg, so the sides keep
    // 16 and 6 mm, and four lines plus four arcs make 8 segments.
    const Chain all = roundCorners(rect, true, false, false, rounding(2), &rounded);
    EXPECT_EQ(rounded, 4);
    ASSERT_EQ(all.size(), 8u);
    EXPECT_TRUE(all.front().isArc());
    EXPECT_LT(distance(all.front().startPoint(), QPointF(0, 2)), 1e-9) << "2 mm before the start corner";
    EXPECT_NEAR(all.front().sweep, M_PI / 2, 1e-9) << "counter-clockwise like the contour";
    expectTangentFillets(all, 2);

    const Chain kept = roundCorners(rect, true, false, false, rounding(2, true), &rounded);
    EXPECT_EQ(rounded, 3);
    ASSERT_EQ(kept.size(), 7u);
    EXPECT_EQ(kept.front().startPoint(), QPointF(0, 0));
    EXPECT_EQ(kept.back().endPoint(), QPointF(0, 0));
}

TEST(CornerFillet, ShortenedLegsLeaveTheNextCornerSharp)
{
    int rounded = 0;
    // The fillet at (3, 0) leaves 1 mm of the second side, too little for another 2 mm at (3, 3).
    // The one at (0, 3) shortens the last side likewise, so the start corner stays sharp too: four
    // lines and two arcs.
    const Chain out = roundCorners(polygon({{0, 0}, {3, 0}, {3, 3}, {0, 3}}), true, false, false, rounding(2), &rounded);
    EXPECT_EQ(rounded, 2);
    ASSERT_EQ(out.size(), 6u);
    // Corners one and three: after the first and the third side.
    EXPECT_TRUE(out[1].isArc());
    EXPECT_FALSE(out[2].isArc());
    EXPECT_TRUE(out[4].isArc());
    EXPECT_EQ(out.front().startPoint(), QPointF(0, 0));
    expectTangentFillets(out, 2);
}

TEST(CornerFillet, AnglesOutsideTheLimitsStaySharp)
{
    // A 179.5 degree bend either way, and a 4 degree spike.
    const double bend = 0.5 * M_PI / 180;
    for (double sign : {1.0, -1.0}) {
        const Chain chain {KCutSegment(QPointF(0, 0), QPointF(10, 0)),
                           KCutSegment(QPointF(10, 0), QPointF(10 + 10 * std::cos(bend), sign * 10 * std::sin(bend)))};
        int rounded = -1;
        // Limits of 0 to 360 exclude neither bend, so the count of 0 has to come from the corner
        // being almost straight.
        roundCorners(chain, false, false, false, rounding(2, false, 0, 360), &rounded);
        EXPECT_EQ(rounded, 0) << sign;
    }
    // The triangle has angles of 4, 90 and 86 degrees. Its short side is about 7 mm, enough for
    // both fillets, which take 2 and 2.14 mm.
    const double h = 100 * std::tan(4 * M_PI / 180);
    int rounded = 0;
    const Chain spike = roundCorners(polygon({{0, 0}, {100, 0}, {100, h}}), true, false, false, rounding(2), &rounded);
    EXPECT_EQ(rounded, 2);
    EXPECT_EQ(spike.front().startPoint(), QPointF(0, 0)) << "the 4 degree start corner is below the minimum";
    expectTangentFillets(spike, 2);
}

TEST(CornerFillet, MaterialSideOfTheCornerAngle)
{
    const KCutSegment a(QPointF(0, 0), QPointF(10, 0));
    const KCutSegment left(QPointF(10, 0), QPointF(10, 10));
    // Left turn of a counter-clockwise part: convex. Cut as a hole: re-entrant.
    EXPECT_NEAR(cornerAngle(a, left, false, false), 90, 1e-9);
    EXPECT_NEAR(cornerAngle(a, left, true, false), 270, 1e-9);
    EXPECT_NEAR(cornerAngle(a, KCutSegment(QPointF(10, 0), QPointF(20, 0)), false, false), 180, 1e-9);
    EXPECT_EQ(cornerAngle(a, KCutSegment(QPointF(10, 0), QPointF(10.0005, 0)), false, false), 180);
    KCutSegment x = a, y = left, arc;
    // At a right angle the cut-back equals the radius. A refused fillet must leave the legs as
    // they were, hence the check of x below.
    EXPECT_FALSE(filletLines(x, y, 20, arc)) << "legs of 10 mm are too short for t = 20";
    EXPECT_EQ(x.endPoint(), QPointF(10, 0));
}

} // namespace cornerfillet_test
