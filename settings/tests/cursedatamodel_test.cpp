// The curve point model: validated moves, adding, deleting and clearing with
// the operator's warnings, display texts in machine units, and full scales.
#include "cursetesting.h"
#include "logcapture.h"
#include "settings/kdeviceconfig.h"

#include <cmath>
#include <limits>

namespace cursedatamodel_test {
namespace {

// The trailing space belongs to the expected text, because the warnings are compared as whole
// strings.
const QString tooManyPoints = QString::fromUtf8("点数过多，最多256个点 ");
const QString gapTooSmall = QString::fromUtf8("间距太小，无法插入 ");

// These are also the default points that a fresh layer holds and clearing restores. Halving their
// only gap gives (0.5, 0.5), the middle point of the next list.
const KCursePoints diagonal {{0.2, 0.2}, {0.8, 0.8}};
const KCursePoints withMiddle {{0.2, 0.2}, {0.5, 0.5}, {0.8, 0.8}};

using CurvePointModel = CurveEditorTest;

TEST_F(CurvePointModel, startsOnLayerOnesPowerCurveInPercent)
{
    EXPECT_EQ(model()->curseModel(), diagonal);
    EXPECT_EQ(model()->rowCount(), 2);
    EXPECT_EQ(model()->data(model()->index(1), KCurseDataModel::XRole).toDouble(), 0.8);
    // Row 2 is past the two points; data must answer an invalid QVariant rather than read beyond
    // the list.
    EXPECT_FALSE(model()->data(model()->index(2), KCurseDataModel::XRole).isValid());
    EXPECT_EQ(model()->roleNames().value(Qt::UserRole + 2), "y");
    EXPECT_EQ(model()->currentIndex(), 1);
    EXPECT_EQ(model()->showType(), 2);
    EXPECT_FALSE(model()->isAbsShow());
    EXPECT_EQ(model()->currentCount(), 2);
    EXPECT_EQ(model()->xUnitString(), "Speed(%)");
    EXPECT_EQ(model()->yUnitString(), "Power(%)");
    // lineSpeed is indexed by layer; the editor starts on layer 1, whose speed is the full scale
    // of x.
    EXPECT_EQ(model()->maxXValue(), KProcessParameter::ins()->lineSpeed().at(1));
}

// x and y are judged apart: a refused x still lets a valid y through, and the call answers false
// only when neither was taken. For point 0, (0.9, 0.1) moves y alone, while (0.9, 0.9) fails on
// both because the next point is (0.8, 0.8). An index outside the list changes nothing.
TEST_F(CurvePointModel, actSetAtKeepsPointsBetweenTheirNeighbours)
{
    const struct
    {
        int index;
        double x, y;
        bool result;
        KCursePoints after;
    } cases[] = {
        {1, 0.9, 0.5, true, {{0.2, 0.2}, {0.9, 0.5}}},
        {0, 0.9, 0.1, true, {{0.2, 0.1}, {0.8, 0.8}}}, // x beyond the next point refused
        {0, 0.9, 0.9, false, diagonal},
        {0, 0, 0, true, {{0, 0}, {0.8, 0.8}}},
        {1, 1, 1, true, {{0.2, 0.2}, {1, 1}}},
        {0, 0.0005, 0.1, true, {{0.2, 0.1}, {0.8, 0.8}}}, // within 0.001 of 0
        {1, 0.2005, 0.2005, false, diagonal}, // within 0.001 of the first point
        {0, -0.1, 0.1, true, {{0.2, 0.1}, {0.8, 0.8}}},
        {1, 1.2, 0.9, true, {{0.2, 0.2}, {0.8, 0.9}}},
        {0, std::numeric_limits<double>::infinity(), std::nan(""), false, diagonal},
        {2, 0.5, 0.5, false, diagonal},
        {-1, 0.5, 0.5, false, diagonal},
    };
    for (const auto &c : cases) {
        // Each case starts from the same curve again, since an accepted move stays in the model
        // and the store.
        useCurve(diagonal);
        EXPECT_EQ(model()->actSetAt(c.index, c.x, c.y), c.result)
            << c.index << " (" << c.x << ", " << c.y << ")";
        EXPECT_EQ(model()->curseModel(), c.after) << c.index << " (" << c.x << ", " << c.y << ")";
        // An edit must reach the store at once, without a separate call to save it.
        EXPECT_EQ(store()->currentCurseData().points, c.after) << "uploaded";
    }
    EXPECT_TRUE(notice.warnings.isEmpty());
}

TEST_F(CurvePointModel, addingInsertsOnTheCurveAndSelectsTheNewPoint)
{
    // Selection 1 is the last point and 7 lies past the list, so neither has a gap after it; the
    // new point must still land in the only gap, halfway between 0.2 and 0.8.
    for (const int selected : {0, 1, 7}) {
        useCurve(diagonal, 1, selected);
        model()->actBtnAdd();
        EXPECT_EQ(model()->curseModel(), withMiddle) << selected;
        EXPECT_EQ(model()->currentIndex(), 1) << selected;
        EXPECT_EQ(model()->currentCount(), 3);
        EXPECT_EQ(store()->currentCurseData().points, withMiddle);
    }
    useCurve(diagonal, 1, 0);
    model()->actTouchAdd(0.5);
    EXPECT_EQ(model()->curseModel(), withMiddle);
    EXPECT_EQ(model()->currentIndex(), 1);
    // Nothing is added at 0.2, where a point already stands, at 0.1, left of the first point, or
    // at 1.5 and -0.2, outside 0..1. These refusals are silent and keep the selection.
    for (const double x : {0.2, 1.5, 0.1, -0.2}) {
        useCurve(diagonal, 1, 0);
        model()->actTouchAdd(x);
        EXPECT_EQ(model()->curseModel(), diagonal) << x;
        EXPECT_EQ(model()->currentIndex(), 0) << x;
    }
    EXPECT_TRUE(notice.warnings.isEmpty());
}

TEST_F(CurvePointModel, addingWarnsOnNarrowGapsAndFullLists)
{
    // The gap is 0.204 - 0.2 = 0.004, too narrow for either way of adding: its middle, 0.202,
    // would stand only 0.002 from both neighbours.
    useCurve({{0.2, 0.2}, {0.204, 0.3}}, 1, 0);
    model()->actBtnAdd();
    model()->actTouchAdd(0.202);
    EXPECT_EQ(model()->currentCount(), 2);
    EXPECT_EQ(notice.warnings, QStringList({gapTooSmall, gapTooSmall}));

    KCursePoints full;
    // Neighbours stand 1/256 = 0.0039 apart, narrower than the gap refused above, so the expected
    // text also shows that the full list is reported ahead of the narrow gap.
    for (int i = 0; i < 256; ++i)
        full.append(QPointF(i / 256.0, i / 256.0));
    useCurve(full, 1, 0);
    notice.warnings.clear();
    model()->actBtnAdd();
    // This x lies halfway between the points at 128/256 and 129/256, so it does not hit an
    // existing one.
    model()->actTouchAdd(0.5 + 1 / 512.0);
    EXPECT_EQ(model()->currentCount(), 256);
    EXPECT_EQ(notice.warnings, QStringList({tooManyPoints, tooManyPoints}));

    // A model without points (never filled) only logs.
    store()->currentCurseData().points.clear();
    // Takes the emptied curve from the store into the model, which until then holds the 256
    // points.
    model()->download();
    LogCapture log;
    notice.warnings.clear();
    model()->actBtnAdd();
    EXPECT_EQ(model()->currentCount(), 0);
    EXPECT_TRUE(log.contains(QString::fromUtf8("没有初始化数据")));
    EXPECT_TRUE(notice.warnings.isEmpty());
}

TEST_F(CurvePointModel, deletingSparesTheEndsAndTheLastTwoPoints)
{
    useCurve(withMiddle, 2, 1);
    model()->actDelete();
    EXPECT_EQ(model()->curseModel(), diagonal);
    // The selection stays at 1, which is now the last point.
    EXPECT_EQ(model()->currentIndex(), 1);
    EXPECT_EQ(store()->currentCurseData().points, diagonal);

    // The operator's delete spares both end points even though three points would allow one to go.
    for (const int selected : {0, 2}) {
        useCurve(withMiddle, 2, selected);
        model()->actDelete();
        EXPECT_EQ(model()->currentCount(), 3) << selected;
    }
    useCurve(diagonal, 2, 1);
    model()->actDelete();
    // With two points left, remove refuses as well, and insert does not append at row 2, behind
    // the last point, although (0.9, 0.9) would keep the order.
    model()->remove(0);
    model()->insert(2, 0.9, 0.9);
    EXPECT_EQ(model()->curseModel(), diagonal);

    useCurve(withMiddle);
    // Unlike actDelete, remove may take an end point as long as two points remain.
    model()->remove(0);
    EXPECT_EQ(model()->curseModel(), KCursePoints({{0.5, 0.5}, {0.8, 0.8}}));
}

TEST_F(CurvePointModel, clearingRestoresTheDefaultPoints)
{
    useCurve(withMiddle, 1, 2);
    // clear leaves the selected index as it was, while actClear below sets it back to 0.
    model()->clear();
    EXPECT_EQ(model()->curseModel(), diagonal);
    EXPECT_EQ(model()->currentIndex(), 2);
    EXPECT_EQ(store()->currentCurseData().points, diagonal);

    useCurve(withMiddle, 1, 2);
    model()->actClear();
    EXPECT_EQ(model()->curseModel(), diagonal);
    EXPECT_EQ(model()->currentIndex(), 0);
    EXPECT_EQ(model()->currentCount(), 2);
}

TEST_F(CurvePointModel, textsInMachineUnitsAndPercent)
{
    store()->set_freqOrPower(true);
    model()->set_isAbsShow(true);
    // Texts multiply the stored 0..1 value by the full scale: 0.5 * 200 gives 100.00mm/s and 0.25
    // * 50000 gives 12500.00Hz. The text setters divide back, so "25000" gives 25000 / 50000 =
    // 0.5.
    model()->set_maxXValue(200);
    model()->set_maxYValue(50000);
    EXPECT_EQ(model()->getXValueString(0.5), "100.00mm/s");
    EXPECT_EQ(model()->getXValueString(0.5, false), "100.00");
    EXPECT_EQ(model()->getYValueString(0.25), "12500.00Hz");
    EXPECT_DOUBLE_EQ(model()->setXValueString("100"), 0.5);
    EXPECT_EQ(model()->setXValueString("abc"), 0.0);
    EXPECT_DOUBLE_EQ(model()->setYValueString("25000"), 0.5);
    EXPECT_EQ(model()->xUnitString(), "Speed(mm/s)");
    EXPECT_EQ(model()->yUnitString(), "Frequency(Hz)");

    model()->set_isAbsShow(false);
    EXPECT_EQ(model()->getYValueString(0.25), "25.00%");
    EXPECT_EQ(model()->getXValueString(0.5), "50.00%");
    // In percent a typed number is divided by 100 and not by the full scale of 200, so "40" gives
    // 0.4.
    EXPECT_DOUBLE_EQ(model()->setXValueString("40"), 0.4);
    EXPECT_EQ(model()->xUnitString(), "Speed(%)");
    EXPECT_EQ(model()->yUnitString(), "Frequency(%)");

    store()->set_freqOrPower(false);
    EXPECT_EQ(model()->yUnitString(), "Power(%)");
    model()->set_isAbsShow(true);
    EXPECT_EQ(model()->yUnitString(), "Power(W)");
    model()->set_maxYValue(400);
    EXPECT_EQ(model()->getYValueString(0.5), "200.00W");
}

TEST_F(CurvePointModel, fullScalesFollowTheEditedLayersParameters)
{
    KProcessParameter *parameters = KProcessParameter::ins();
    // The parameters and the device configuration are shared instances that outlive the test, so
    // their values are kept here and written back at the end.
    const QList<double> power = parameters->laserPower(), duty = parameters->laserDuty();
    const QList<double> speed = parameters->lineSpeed();
    const double maxPower = KDeviceConfig::ins()->maxPower();

    QList<double> changed = power;
    // Index 1 is the layer being edited; other elements would not move the editor's scale.
    changed[1] = 80;
    parameters->set_laserPower(changed);
    changed = duty;
    changed[1] = 50;
    parameters->set_laserDuty(changed);
    KDeviceConfig::ins()->set_maxPower(1000);
    EXPECT_DOUBLE_EQ(model()->maxYValue(), 400); // W: 50 % duty of 80 % of 1000 W

    // A new full scale changes the displayed texts, so the table has to be told. One signal is
    // enough, and more are accepted.
    SignalCount refreshed(model(), &QAbstractItemModel::dataChanged);
    changed = speed;
    changed[1] = 321;
    parameters->set_lineSpeed(changed);
    EXPECT_EQ(model()->maxXValue(), 321);
    EXPECT_GE(refreshed.count, 1);

    store()->set_freqOrPower(true);
    // For frequency the full scale is the layer's own frequency, not scaled by power or duty.
    EXPECT_EQ(model()->maxYValue(), parameters->laserFreq().at(1));

    parameters->set_laserPower(power);
    parameters->set_laserDuty(duty);
    parameters->set_lineSpeed(speed);
    KDeviceConfig::ins()->set_maxPower(maxPower);
}

TEST_F(CurvePointModel, showingAbsoluteValuesRefreshesTheTable)
{
    // As the connection's receiver it ends the connection with this test, because the lambda
    // refers to a local list.
    QObject context;
    QList<QModelIndex> refreshed;
    QObject::connect(model(), &QAbstractItemModel::dataChanged, &context,
                     [&](const QModelIndex &from, const QModelIndex &to) { refreshed << from << to; });
    model()->set_isAbsShow(true);
    // Regression: the change named two invalid indexes, which the editor's
    // table ignored, so its cells kept the old texts.
    ASSERT_EQ(refreshed.size(), 2);
    EXPECT_EQ(refreshed[0], model()->index(0));
    EXPECT_EQ(refreshed[1], model()->index(model()->rowCount() - 1));
    EXPECT_EQ(model()->xUnitString(), "Speed(mm/s)");
    EXPECT_EQ(model()->yUnitString(), "Power(W)");
}

TEST_F(CurvePointModel, hitTestOfControlPoints)
{
    int index = -1;
    EXPECT_TRUE(model()->isPtInControlPts(QPointF(0.81, 0.79), 0.05, index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(model()->isPtInControlPts(QPointF(0.19, 0.2), 0.05, index));
    EXPECT_EQ(index, 0);
    // Cleared so that the 0 left by the last hit cannot pass for the result of the miss.
    index = -1;
    EXPECT_FALSE(model()->isPtInControlPts(QPointF(0.5, 0.5), 0.05, index));
    EXPECT_EQ(index, -1);
}

} // namespace
} // namespace cursedatamodel_test
