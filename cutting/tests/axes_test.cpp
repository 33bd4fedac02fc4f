// The homing groups of each machine variant, the motor definitions and soft
// limits on the card, the limit alarm and the jog clamp.
#include "axestesting.h"

#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "testsupport/logcapture.h"

namespace {

using Motors = QList<std::pair<int, int>>; // (motor, card)

Motors motorsOf(const KHomingGroup &group)
{
    Motors out;
    for (const KHomingAxis &a : group) {
        EXPECT_EQ(a.state, 0);
        EXPECT_EQ(a.done, 0);
        out.append({a.axis, a.card});
    }
    return out;
}

class Axes : public AxesTest
{
protected:
    void TearDown() override
    {
        cutter()->set_customerName(QString());
        KLayerParameter::ins()->set_useAxisZ(false);
        KMachineSetting::ins()->set_useDoublePlat(false);
        AxesTest::TearDown();
    }
};

} // namespace

TEST_F(Axes, InitAxisBuildsTheHomingGroupsOfEachVariant)
{
    struct Case
    {
        const char *customer;
        bool axisZ;
        bool doublePlatform;
        Motors first;
        Motors second;
    };
    const QList<Case> cases {
        {"", false, false, {}, {{1, 1}, {2, 1}}},
        {"", true, false, {{3, 1}}, {{1, 1}, {2, 1}}},
        {"", false, true, {}, {{1, 1}, {2, 1}, {4, 1}}},
        {"dolvemar", true, true, {{3, 1}}, {{1, 1}, {2, 1}, {4, 1}}},
        {"bex_ra_punch", true, true, {}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {"sarquelin",
         false,
         false,
         {{3, 1}, {1, 2}, {2, 2}, {4, 2}},
         {{1, 1}, {2, 1}, {4, 1}, {3, 2}, {5, 2}, {6, 2}, {7, 2}, {8, 2}, {9, 2}, {10, 2}, {11, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.customer) + (c.axisZ ? " Z" : "") + (c.doublePlatform ? " double" : ""));
        cutter()->set_customerName(QString::fromLatin1(c.customer));
        KLayerParameter::ins()->set_useAxisZ(c.axisZ);
        KMachineSetting::ins()->set_useDoublePlat(c.doublePlatform);
        cutter()->initAxis();
        EXPECT_EQ(motorsOf(cutter()->homingGroup1()), c.first);
        EXPECT_EQ(motorsOf(cutter()->homingGroup2()), c.second);
        EXPECT_EQ(cutter()->limitAxsiNumb(), c.first.size() + c.second.size());
    }
}

// Regression: a rebuild while homing ran freed the records the homing task used.
TEST_F(Axes, InitAxisIsRefusedWhileHoming)
{
    cutter()->initAxis();
    KMachineSetting::ins()->set_useDoublePlat(true);
    KMotionManager::ins()->set_homing(true);
    LogCapture log;
    cutter()->initAxis();
    KMotionManager::ins()->set_homing(false);
    EXPECT_TRUE(log.contains(QStringLiteral("回零进行中")));
    EXPECT_EQ(cutter()->homingGroup2().size(), 2);
    EXPECT_EQ(cutter()->limitAxsiNumb(), 2);
}

TEST_F(Axes, SoftLimitsGoToTheCardForTheCoveredMotorsAndTheRestAreSwitchedOff)
{
    cutter()->initAxis(); // motors 1 and 2
    QList<bool> forwardOn = cutter()->forwardSoftLimitS();
    QList<double> forward = cutter()->forwardSoftLimitV();
    QList<bool> negativeOn = cutter()->negativeSoftLimitS();
    QList<double> negative = cutter()->negativeSoftLimitV();
    forwardOn[1] = true;
    forward[1] = 100;
    negativeOn[2] = true;
    negative[2] = -5;
    cutter()->set_forwardSoftLimitS(forwardOn);
    cutter()->set_forwardSoftLimitV(forward);
    cutter()->set_negativeSoftLimitS(negativeOn);
    cutter()->set_negativeSoftLimitV(negative);

    cutter()->writeSoftLimits();
    QStringList expected {"I114=100000.000000", "I214=0.0", "I113=0.0", "I213=-5000.000000"};
    for (int motor = 3; motor <= 13; ++motor)
        expected << QString::asprintf("I%d13=0.0", motor) << QString::asprintf("I%d14=0.0", motor);
    EXPECT_EQ(commands(), expected);
    double limit = 0;
    ASSERT_EQ(mccsim_get_var(1, "I114", &limit), 0);
    EXPECT_DOUBLE_EQ(limit, 100000.0);

    mccsim_record_clear();
    cutter()->writeSoftLimitsOff();
    EXPECT_EQ(commands(), QStringList({"I113=0.0", "I114=0.0", "I213=0.0", "I214=0.0"}));
}

TEST_F(Axes, MotorDefinitionsCarryTheWholeCountsPerUnit)
{
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    counts[3] = 812.9;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    cutter()->writeCountPerUnit();
    const QStringList sent = commands();
    ASSERT_EQ(sent.size(), 12);
    EXPECT_EQ(sent.at(0), "#1->1000J");
    EXPECT_EQ(sent.at(2), "#3->812J");
    EXPECT_EQ(sent.at(11), "#12->1000J");
}

TEST_F(Axes, TheOperatorsCardSettingsNeedALevel)
{
    cutter()->initAxis();
    for (const char *slot : {"setUpCountPerUnit", "setSoftLimits", "disableSoftLimit"}) {
        SCOPED_TRACE(slot);
        cutter()->set_userPermission(0);
        mccsim_record_clear();
        LogCapture log;
        ASSERT_TRUE(QMetaObject::invokeMethod(cutter(), slot));
        EXPECT_TRUE(commands().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("被拒绝")));
        cutter()->set_userPermission(1);
        ASSERT_TRUE(QMetaObject::invokeMethod(cutter(), slot));
        EXPECT_FALSE(commands().isEmpty());
    }
}
