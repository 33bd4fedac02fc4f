// The soft limits against the extent of the work, before a job and in the
// job's frame after registration.
#include "facadetesting.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "cutting/softlimitcheck.h"
#include "motion/kwarning.h"
#include "settings/kdeviceconfig.h"
#include "settings/kusersetting.h"

#include <QThreadPool>

namespace {

// The limits of motor 1 and of a Y motor: switched on, and where (mm).
struct LimitSet
{
    // By default a set limits nothing: each switch is off and each position is 0.
    bool xForwardOn = false;
    double xForward = 0;
    bool xNegativeOn = false;
    double xNegative = 0;
    bool yForwardOn = false;
    double yForward = 0;
    bool yNegativeOn = false;
    double yNegative = 0;
};

// Spreads the set over lists of 13 entries indexed by motor number. X goes to entry 1 and Y to
// entry yAxis, while the other motors stay off at 0. yAxis must be below 13 and differ from 1, or
// the Y values would overwrite the X ones.
softlimits::Limits limitsOn(const LimitSet &set, int yAxis)
{
    softlimits::Limits limits {settingsstore::filled(13, false), settingsstore::filled(13, false),
                               settingsstore::filled(13, 0.0), settingsstore::filled(13, 0.0)};
    limits.forwardOn[1] = set.xForwardOn;
    limits.forward[1] = set.xForward;
    limits.negativeOn[1] = set.xNegativeOn;
    limits.negative[1] = set.xNegative;
    limits.forwardOn[yAxis] = set.yForwardOn;
    limits.forward[yAxis] = set.yForward;
    limits.negativeOn[yAxis] = set.yNegativeOn;
    limits.negative[yAxis] = set.yNegative;
    return limits;
}

// mm: the work's extent as left, right, low y, high y.
QRectF work(double left, double right, double low, double high)
{
    // The low y becomes the rectangle's top and the high y its bottom, so work(100, 600, 0, 10) is
    // 500 wide and 10 high with positive sizes.
    return QRectF(QPointF(left, low), QPointF(right, high));
}

} // namespace

// Runs a table of work boxes through limitsReached() for either Y motor. The lists are compared
// whole, so the order of the texts matters as well: X before Y, and positive before negative.
TEST(SoftLimits, WhichLimitsTheWorkReaches)
{
    LimitSet xPlus500;
    xPlus500.xForwardOn = true;
    xPlus500.xForward = 500;
    LimitSet xMinus500;
    xMinus500.xNegativeOn = true;
    xMinus500.xNegative = -500;
    LimitSet bothY;
    // The allowed band is y 200 to 500. Work from 100 to 600 leaves it at both ends, while work
    // from 550 to 600 reaches only the positive limit, because its low edge is above 200.
    bothY.yForwardOn = bothY.yNegativeOn = true;
    bothY.yForward = 500;
    bothY.yNegative = 200;
    LimitSet zeroAndOff;
    zeroAndOff.xForwardOn = true; // at 0: never counts
    zeroAndOff.yForward = 50; // switched off
    LimitSet around;
    around.xForwardOn = around.xNegativeOn = around.yForwardOn = around.yNegativeOn = true;
    // Work up to 999 passes and work up to 1000 is reported; on the negative side a low edge of 0
    // passes and -10 is reported.
    around.xForward = around.yForward = 1000;
    around.xNegative = around.yNegative = -10;

    struct Case
    {
        const char *what;
        LimitSet limits;
        QRectF box;
        QStringList texts;
    };
    // A limit counts as reached when the work's edge touches or passes it, not only when the limit
    // lies inside the box. With the positive X limit at 500, a right edge of 500 or 700 is
    // reported and 499 is not. With the negative one at -500, a left edge of -700 is reported and
    // -400 is not.
    const std::vector<Case> cases {
        {"positive X limit inside", xPlus500, work(100, 600, 0, 10), {"X轴正限位-"}},
        {"work wholly past the positive X limit", xPlus500, work(600, 700, 0, 10), {"X轴正限位-"}},
        {"work ending on the positive X limit", xPlus500, work(100, 500, 0, 10), {"X轴正限位-"}},
        {"work short of the positive X limit", xPlus500, work(100, 499, 0, 10), {}},
        {"work wholly past the negative X limit", xMinus500, work(-700, -600, 0, 10), {"X轴负限位-"}},
        {"work beside the negative X limit", xMinus500, work(-400, 100, 0, 10), {}},
        {"both Y limits inside", bothY, work(0, 10, 100, 600), {"Y轴正限位-", "Y轴负限位-"}},
        {"work wholly past the positive Y limit", bothY, work(0, 10, 550, 600), {"Y轴正限位-"}},
        {"a limit at 0 and a limit switched off", zeroAndOff, work(-100, 100, 0, 100), {}},
        {"work between all four limits", around, work(0, 999, 0, 999), {}},
        {"every limit reached, in order", around, work(-10, 1000, -10, 1000),
         {"X轴正限位-", "X轴负限位-", "Y轴正限位-", "Y轴负限位-"}},
    };
    for (const Case &c : cases) {
        // Motors 2 and 4 are the Y axes of the two tables; the expected texts are the same for
        // both.
        for (int yAxis : {2, 4}) {
            SCOPED_TRACE(QStringLiteral("%1, Y motor %2").arg(QString::fromUtf8(c.what)).arg(yAxis).toStdString());
            EXPECT_EQ(softlimits::limitsReached(c.box, limitsOn(c.limits, yAxis), yAxis), c.texts);
            // The other table's Y limits say nothing about this table.
            if (!c.texts.filter(QStringLiteral("Y")).isEmpty()) {
                // Asks about the other Y motor with the limits unchanged. Only the Y texts must
                // vanish, since the X limits on motor 1 hold for both tables.
                EXPECT_TRUE(
                    softlimits::limitsReached(c.box, limitsOn(c.limits, yAxis), yAxis == 2 ? 4 : 2)
                        .filter(QStringLiteral("Y"))
                        .isEmpty());
            }
        }
    }
}

class SoftLimitCheck : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        KCutter::ins()->restoreDefaults();
        KDualPlatform::ins()->restoreDefaults();
        KUserSetting::ins()->restoreDefaults();
        KDeviceConfig::ins()->restoreDefaults();
        KWarning::ins()->set_isShowWarning(false);
    }
    void TearDown() override
    {
        // addLine() fills the shared document, so its shapes would otherwise reach the next test.
        KDocument::ins()->clear();
        KWarning::ins()->set_isShowWarning(false);
        KCutter::ins()->restoreDefaults();
        KDualPlatform::ins()->restoreDefaults();
        FacadeTest::TearDown();
    }

    // Adds the line to the shared document and also returns it, so that a test can build its own
    // entity list. Selection matters only to tests that cut selected work alone.
    static KEntityPtr addLine(double x1, double y1, double x2, double y2, int layer, bool selected = false)
    {
        auto line = KEntityPtr(new KEntityLine(x1, y1, x2, y2));
        line->setMaskedFlags(KEntity::LayerMask, layer);
        line->setFlag(KEntity::Selected, selected);
        KDocument::ins()->addEntity(line);
        return line;
    }

    // Switches a limit on and places it in one go. The properties hold whole lists, so each list
    // is copied, changed at one motor and written back, which keeps limits set by earlier calls.
    // The motor must be a valid index into them.
    static void setLimit(int motor, bool forward, double mm)
    {
        KCutter *cutter = KCutter::ins();
        QList<bool> on = forward ? cutter->forwardSoftLimitS() : cutter->negativeSoftLimitS();
        QList<double> at = forward ? cutter->forwardSoftLimitV() : cutter->negativeSoftLimitV();
        on[motor] = true;
        at[motor] = mm;
        if (forward) {
            cutter->set_forwardSoftLimitS(on);
            cutter->set_forwardSoftLimitV(at);
        } else {
            cutter->set_negativeSoftLimitS(on);
            cutter->set_negativeSoftLimitV(at);
        }
    }
};

TEST_F(SoftLimitCheck, TheJobsWorkAgainstTheLimitsOfTheCurrentTable)
{
    // Motor 4 belongs to the second table. The line below spans y 150 to 250 and would reach both
    // of its limits, yet the first check must name X alone.
    setLimit(1, true, 500);
    setLimit(4, true, 200);
    setLimit(4, false, 180);
    // Work wholly past the X limit, on the first table: refused with the warning.
    addLine(600, 150, 700, 250, 1);
    EXPECT_TRUE(facade()->checkOutSoftLimit());
    // The alarm is the text of each reached limit joined in order, followed by one common ending.
    EXPECT_EQ(KCutter::ins()->alarmInformation(), QStringLiteral("X轴正限位-在切割范围之内"));
    // On the second table its Y limits count too.
    KWarning::ins()->set_isShowWarning(false);
    // Now 250 is past the positive limit of 200 and 150 is below the negative one of 180, so both
    // Y texts join the X text.
    KDualPlatform::ins()->set_isPlatform2(true);
    EXPECT_TRUE(facade()->checkOutSoftLimit());
    EXPECT_EQ(KCutter::ins()->alarmInformation(), QStringLiteral("X轴正限位-Y轴正限位-Y轴负限位-在切割范围之内"));
    // Only the selected work, when only that is cut: a piece between the limits.
    KUserSetting::ins()->set_onlyCutSelected(true);
    // This piece, x 10 to 20 and y 185 to 195, fits between 180 and 200 and short of 500. The
    // first line is still in the document but unselected, so a pass shows that it was left out.
    addLine(10, 185, 20, 195, 1, true);
    // Clears the text of the previous check; otherwise the emptiness test below would see the old
    // alarm.
    KCutter::ins()->set_alarmInformation(QString());
    KWarning::ins()->set_isShowWarning(false);
    EXPECT_FALSE(facade()->checkOutSoftLimit());
    EXPECT_TRUE(KCutter::ins()->alarmInformation().isEmpty());
}

TEST_F(SoftLimitCheck, NothingToCutPassesSilently)
{
    // The line reaches x 600, past this limit, so only its layer keeps it from being refused.
    setLimit(1, true, 500);
    // Layer 0 holds auxiliary shapes that are never cut.
    addLine(100, 0, 600, 0, 0);
    KCutter::ins()->set_alarmInformation(QString());
    EXPECT_FALSE(facade()->checkOutSoftLimit());
    EXPECT_TRUE(KCutter::ins()->alarmInformation().isEmpty());
}

TEST_F(SoftLimitCheck, TheJobFrameChecksTheRegisteredWorkTheSameWay)
{
    KDeviceConfig *device = KDeviceConfig::ins();
    // The cut range of 0 to 1000 on both axes contains both lines below, which leaves the X limit
    // at 500 as the one bound that the first of them exceeds.
    device->set_cutRangeLeft(0);
    device->set_cutRangeTop(0);
    device->set_cutRangeRight(1000);
    device->set_cutRangeBottom(1000);
    setLimit(1, true, 500);
    const KEntityList work {addLine(600, 10, 700, 20, 1)};
    // Here the problem comes back as a string, with the same wording as the alarm, and an empty
    // string means the work fits. The entities are passed in directly rather than taken from the
    // document.
    EXPECT_EQ(KCutter::ins()->mappedRangeProblem(work, 0), QStringLiteral("X轴正限位-在切割范围之内"));
    const KEntityList inside {addLine(100, 10, 200, 20, 1)};
    // The right edge at 200 is short of 500, so nothing is reported.
    EXPECT_TRUE(KCutter::ins()->mappedRangeProblem(inside, 0).isEmpty());
}
