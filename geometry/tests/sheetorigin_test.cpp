/*
 * Checks how spaceAngleAndOrigin finds a sheet's corner and turn from points A and B on one edge
 * and C and D on the other. The two lines cross at the origin; when one pair coincides, the origin
 * is the foot of that point on the other line. Refused input must leave both outputs as they were.
 */
#include "geometry/sheetorigin.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SheetOrigin, OriginAndAngleFromMeasuredPoints)
{
    struct Case
    {
        const char *name;
        QPointF a, b, c, d;
        QPointF origin;
        // In each case this is the direction from the origin to A, less 360 unless it is 0: 30
        // gives -330, 90 gives -270.
        double angle; // degrees
    };
    const Case cases[] = {
        // A sheet turned by 30 degrees about its corner (10, 5): edge points
        // along its bottom edge and up its left edge.
        {"four points",
         {10 + 8.660254037844387, 5 + 5},
         {10 + 17.32050807568877, 5 + 10},
         {10 - 2.5, 5 + 4.330127018922193},
         {10 - 5, 5 + 8.660254037844386},
         {10, 5},
         -330},
        {"A = B: foot on CD", {5, 3}, {5, 3}, {0, 0}, {10, 0}, {5, 0}, -270},
        {"C = D: foot on AB", {10, 0}, {20, 0}, {3, 4}, {3, 4}, {3, 0}, 0},
        {"C = D, A behind the foot", {0, 0}, {10, 0}, {3, 4}, {3, 4}, {3, 0}, -180},
    };
    for (const Case &c : cases) {
        QPointF origin(-1, -1);
        double angle = 1;
        ASSERT_TRUE(spaceAngleAndOrigin(c.a, c.b, c.c, c.d, origin, angle)) << c.name;
        EXPECT_NEAR(origin.x(), c.origin.x(), 1e-9) << c.name;
        EXPECT_NEAR(origin.y(), c.origin.y(), 1e-9) << c.name;
        EXPECT_NEAR(angle, c.angle, 1e-9) << c.name;
    }
}

TEST(SheetOrigin, ParallelOrSinglePointEdgesAreRefused)
{
    // Shared by all three calls, so the closing checks catch a write by any of them.
    QPointF origin(7, 7);
    double angle = 7;
    EXPECT_FALSE(spaceAngleAndOrigin({0, 0}, {10, 0}, {0, 5}, {10, 5}, origin, angle));
    EXPECT_FALSE(spaceAngleAndOrigin({0, 0}, {0, 0}, {1, 1}, {1, 1}, origin, angle));
    EXPECT_FALSE(spaceAngleAndOrigin({0, 0}, {NAN, 0}, {1, 1}, {1, 3}, origin, angle));
    EXPECT_EQ(origin, QPointF(7, 7));
    EXPECT_EQ(angle, 7);
}
