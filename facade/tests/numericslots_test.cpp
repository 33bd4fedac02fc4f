// The facade's arithmetic slots and the circle-face heights.
#include "devices/kdualplatform.h"
#include "facadetesting.h"
#include "logcapture.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <QPointF>

#include <climits>
#include <cmath>
#include <limits>

// Checks the facade's number helpers against tables of worked values, then the heights of a
// spherical cap. For the cap, getRadiusAngle turns the user settings into a stored radius, chord
// radius, angle and centre, and getRefeltZ reads these to give the height at a point. It therefore
// has to run again after the start point, area or table changes, whereas the cap's type takes
// effect without it. Settings are shared singletons, so the tests that change them put them back.
TEST_F(FacadeTest, getFixedNRoundsAsPrintedWithThatManyDecimals)
{
    struct Case
    {
        double value;
        int decimals;
        double expected;
    };
    // Decimals from 1 to 5 are taken as given. The cases with 0 and 7 come out with two decimals
    // instead, so 1.23456 with 7 gives 1.23.
    const Case cases[] = {
        {1.23456, 4, 1.2346},  {1.23456, 7, 1.23}, {1.23456, 1, 1.2},    {1.23456, 3, 1.235},
        {1.23456, 5, 1.23456}, {1.23456, 2, 1.23}, {-1.23456, 0, -1.23}, {-0.004, 2, 0.0},
        {2.675, 2, 2.67}, // 2.675 is stored just below, as printing shows it
    };
    for (const Case &c : cases)
        EXPECT_EQ(facade()->getFixedN(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    // The table cannot show this, since -0.0 compares equal to 0.0. As with printing, the sign of
    // a small negative value survives the rounding.
    EXPECT_TRUE(std::signbit(facade()->getFixedN(-0.004, 2)));
}

TEST_F(FacadeTest, getDistanceValueAddsAcrossZero)
{
    struct Case
    {
        double start, end, expected;
    };
    // Every expected value is the difference of the two magnitudes: -3 and 4 give 4 - 3 = 1, not
    // the 7 that lie between them.
    const Case cases[] = {{-3, 4, 1}, {-3, -4, 1}, {3, 4, 1}, {0, -2, 2}, {0, 2, 2}, {-0.5, 0, 0.5}};
    for (const Case &c : cases)
        EXPECT_EQ(facade()->getDistanceValue(c.start, c.end), c.expected) << c.start << ", " << c.end;
}

TEST_F(FacadeTest, displacementSetsOrClearsOneBitOfTheStepModulo32)
{
    struct Case
    {
        int source, step;
        bool set;
        int expected;
    };
    // The bit is the step modulo 32, so 33 sets bit 1 and gives 2. Step -30 is bit 2, and clearing
    // it in 6 (binary 110) leaves 2. Bit 31 is the sign bit, hence INT_MIN.
    const Case cases[] = {
        {5, 1, true, 7},
        {7, 0, false, 6},
        {0, 33, true, 2},
        {0, 31, true, INT_MIN},
        // A negative step counts from the other end instead of shifting by a negative count.
        {0, -1, true, INT_MIN},
        {0, -31, true, 2},
        {-1, -32, false, -2},
        {6, -30, false, 2},
    };
    for (const Case &c : cases)
        EXPECT_EQ(facade()->displacement(c.source, c.step, c.set), c.expected)
            << c.source << ", " << c.step << ", " << c.set;
}

TEST_F(FacadeTest, addMirrorOffsetMovesByTheGalvanometerOffset)
{
    KLayerParameter *layer = KLayerParameter::ins();
    // The layer parameters outlive the test, so the old offsets are kept here and set again at the
    // end.
    const double x = layer->galvanometerOffsetX(), y = layer->galvanometerOffsetY();
    layer->set_galvanometerOffsetX(1.5);
    layer->set_galvanometerOffsetY(-2.0);
    facade()->set_galvanometerOffsetXT(100); // the page copy is not what counts
    QPointF p(10, 20);
    facade()->addMirrorOffset(p);
    EXPECT_EQ(p, QPointF(11.5, 18.0));
    layer->set_galvanometerOffsetX(x);
    layer->set_galvanometerOffsetY(y);
}

// A spherical cap over the area W x H from (x0, y0) = (10, 20), 5 mm high.
class CircleFaceTest : public FacadeTest
{
protected:
    // Also called by hand from the test of unusable settings, to bring back good values between
    // its cases.
    void SetUp() override
    {
        FacadeTest::SetUp();
        KUserSetting *s = KUserSetting::ins();
        s->set_circleFace_StartX(10);
        s->set_circleFace_StartY(20);
        s->set_circleRectWidth(30);
        s->set_circleRectHeight(40);
        s->set_circleFace_ChordHeight(5);
        s->set_circleFace_StartZ(3);
        s->set_circleFace_Type(0);
    }
    void TearDown() override
    {
        KUserSetting::ins()->restoreDefaults();
        FacadeTest::TearDown();
    }
};

TEST_F(CircleFaceTest, capOfThirtyByFortyAndFiveHigh)
{
    // The diagonal of 30 x 40 is 50, so the chord radius is 25. The sphere's radius is (25 * 25 +
    // 5 * 5) / (2 * 5) = 65 and the angle is 2 * asin(25 / 65), about 45.24 degrees. The centre is
    // the start point plus the chord radius in x and y: (10 + 25, 20 + 25).
    facade()->getRadiusAngle();
    EXPECT_NEAR(facade()->radius_circleFace(), 65.0, 1e-9);
    EXPECT_NEAR(facade()->cr_circleFace(), 25.0, 1e-9);
    EXPECT_NEAR(facade()->angle_circleFace(), 45.2397, 1e-4);
    EXPECT_NEAR(facade()->center_circleFace().x(), 35.0, 1e-9);
    EXPECT_NEAR(facade()->center_circleFace().y(), 45.0, 1e-9);

    struct Case
    {
        double x, y;
        int type;
        double expected, tolerance;
    };
    // Type 0 subtracts the cap's height from the start height 3 and type 1 adds it. At distance d
    // the cap is sqrt(65 * 65 - d * d) - 60 high, where 60 is 65 - 5. For d = 15 that is about
    // 3.25, and for d = 25 it is 0. Beyond 25 the start height comes back exactly.
    const Case cases[] = {
        {35, 45, 0, 3 - 5, 1e-9},
        {35, 45, 1, 3 + 5, 1e-9}, // the top of the cap
        {60, 45, 0, 3, 1e-9},
        {35, 70, 1, 3, 1e-9}, // the boundary, up to rounding
        {35 + 30, 45, 0, 3, 0},
        {0, 0, 1, 3, 0}, // off the cap
        {35 + 24.9999, 45, 0, 3, 0.01},
        {35 + 24.9999, 45, 1, 3, 0.01}, // just inside
        {35 + 15, 45 + 20, 0, 3, 1e-9}, // at distance 25 on a diagonal
        {35, 45 - 15, 0, 3 - (std::sqrt(65.0 * 65 - 15 * 15) - 60), 1e-9},
    };
    for (const Case &c : cases) {
        KUserSetting::ins()->set_circleFace_Type(c.type);
        const double z = facade()->getRefeltZ(c.x, c.y);
        EXPECT_NEAR(z, c.expected, c.tolerance) << c.x << ", " << c.y << " type " << c.type;
    }
}

TEST_F(CircleFaceTest, unusableSettingsStoreNothingAndHeightsStayFinite)
{
    facade()->getRadiusAngle();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        // A pointer to the setter lets each row spoil a different setting while the others stay
        // good.
        void (KUserSetting::*set)(double);
        double value;
    };
    // 1e300 is finite itself, but its square overflows to infinity, so checking the inputs alone
    // would not catch it.
    const Case cases[] = {
        {"material height 0", &KUserSetting::set_circleFace_ChordHeight, 0},
        {"material height -1", &KUserSetting::set_circleFace_ChordHeight, -1},
        {"material height NaN", &KUserSetting::set_circleFace_ChordHeight, nan},
        {"material height infinite", &KUserSetting::set_circleFace_ChordHeight, inf},
        {"start X NaN", &KUserSetting::set_circleFace_StartX, nan},
        {"area infinite", &KUserSetting::set_circleRectWidth, inf},
        {"area overflowing", &KUserSetting::set_circleRectHeight, 1e300},
    };
    for (const Case &c : cases) {
        // Undoes the value spoiled by the previous case. The call after it stores the good cap
        // that the bad settings must leave alone.
        SetUp();
        facade()->getRadiusAngle();
        (KUserSetting::ins()->*c.set)(c.value);
        // Created after the good cap is stored, so it counts just the changes made by the call
        // with the bad value.
        ChangeCounter counter(facade());
        LogCapture log;
        facade()->getRadiusAngle();
        EXPECT_EQ(counter.total(), 0) << c.what << ": " << qPrintable(counter.fired());
        EXPECT_TRUE(log.contains(QStringLiteral("材料高度"))) << c.what;
        // The cap stored before still gives the heights.
        EXPECT_NEAR(facade()->getRefeltZ(35, 45), 3 - 5, 1e-9) << c.what;
        EXPECT_NEAR(facade()->radius_circleFace(), 65.0, 1e-9) << c.what;
    }
}

// Fault: table 2 took table 1's start point and area, though the circle-face
// page edits a set per table.
TEST_F(CircleFaceTest, eachTableFollowsItsOwnSet)
{
    KUserSetting *s = KUserSetting::ins();
    s->set_circleFace_StartX2(110);
    s->set_circleFace_StartY2(220);
    s->set_circleRectWidth2(30);
    s->set_circleRectHeight2(40);
    struct Case
    {
        bool platform2;
        // Both areas are 30 x 40, so the second cap's top is (110 + 25, 220 + 25).
        QPointF top, elsewhere; // the cap's top; the other table's top
    } cases[] = {
        {true, {135, 245}, {35, 45}},
        {false, {35, 45}, {135, 245}},
    };
    // Table 1 comes last, so the platform singleton is not left on table 2.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.platform2);
        KDualPlatform::ins()->platFormChange(c.platform2);
        ASSERT_TRUE(facade()->getRadiusAngle());
        EXPECT_NEAR(facade()->getRefeltZ(c.top.x(), c.top.y()), 3 - 5, 1e-9);
        EXPECT_EQ(facade()->getRefeltZ(c.elsewhere.x(), c.elsewhere.y()), 3.0);
    }
}

// Comparisons with NaN are false, so a plain "farther than the chord radius" test would let such a
// point through to the square root.
TEST_F(CircleFaceTest, pointsThatAreNotNumbersLieOffTheCap)
{
    facade()->getRadiusAngle();
    // A point that is not a number lies on no cap.
    EXPECT_EQ(facade()->getRefeltZ(std::nan(""), 45), 3.0);
    EXPECT_EQ(facade()->getRefeltZ(35, std::numeric_limits<double>::infinity()), 3.0);
}
