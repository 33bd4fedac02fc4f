#include "geometry/chaining.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(TurnAngle, StraightIsZeroReversalIsPi)
{
    struct Case
    {
        QPointF a, b, c;
        double turn; // rad
    };
    const Case cases[] = {
        {{0, 0}, {1, 0}, {2, 0}, 0},
        {{0, 0}, {1, 0}, {0, 0}, M_PI},
        {{0, 0}, {1, 0}, {1, 5}, M_PI / 2},
        {{0, 0}, {1, 0}, {2, 1}, M_PI / 4},
        {{0, 0}, {1, 0}, {0, 1}, 3 * M_PI / 4},
        {{0, 0}, {1e-7, 0}, {0, 1}, 0}, // first leg too short
        {{0, 0}, {1, 0}, {1, 1e-7}, 0}, // second leg too short
        {{0.1, 0.1}, {0.3, 0.3}, {0.7, 0.7}, 0}, // rounding must not make a NaN
    };
    for (const Case &c : cases)
        EXPECT_NEAR(turnAngle(c.a, c.b, c.c), c.turn, 1e-7) << c.c.x() << "," << c.c.y();
}
