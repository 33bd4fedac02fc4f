// The homing groups of each machine variant, the motor definitions and soft
// limits on the card, the limit alarm and the jog clamp.
#include "axestesting.h"

#include "devices/kdualplatform.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "testsupport/logcapture.h"

#include <optional>

namespace {

using Motors = QList<std::pair<int, int>>; // (motor, card)

// Reduces a homing group to its (motor, card) pairs in their order, so that a test can compare it
// with a literal list, and checks on the way that each record is still in its initial state.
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

// Switches motor's soft limits: the forward one on at forward (mm) when
// forward is given, the negative one likewise.
void setSoftLimit(int motor, std::optional<double> forward, std::optional<double> negative)
{
    // Both sides are written on each call: a side not given is switched off and its position set
    // to 0, whatever an earlier call left there. The lists are changed as copies and handed back
    // whole through the setters.
    KCutter *c = KCutter::ins();
    QList<bool> forwardOn = c->forwardSoftLimitS();
    QList<double> forwardV = c->forwardSoftLimitV();
    QList<bool> negativeOn = c->negativeSoftLimitS();
    QList<double> negativeV = c->negativeSoftLimitV();
    forwardOn[motor] = forward.has_value();
    forwardV[motor] = forward.value_or(0);
    negativeOn[motor] = negative.has_value();
    negativeV[motor] = negative.value_or(0);
    c->set_forwardSoftLimitS(forwardOn);
    c->set_forwardSoftLimitV(forwardV);
    c->set_negativeSoftLimitS(negativeOn);
    c->set_negativeSoftLimitV(negativeV);
}

// Fixture for the axis tests. The variant switches live in program-wide objects, so TearDown puts
// back the ones that select the homing groups before the next test builds its own.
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

    // The axes at pos (mm, by motor), on the card and for the motion manager
    // alike: where the program's polls run, they read the card, and one that
    // read it before is over before the manager's positions are set.
    static void standAt(const QList<double> &pos)
    {
        const QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        // Index 0 is left out because the lists are indexed by motor number from 1. The card takes
        // counts, so 95 mm at 1000 counts per mm is set as 95000.
        for (int motor = 1; motor < pos.size() && motor < counts.size(); ++motor)
            mccsim_set_position(1, motor, pos[motor] * counts[motor]);
        KMotionManager *card = KMotionManager::ins();
        if (card->isRunning()) {
            const quint64 polls = card->motorPolls();
            // One more poll would not be enough: the one under way may have read the old positions
            // and would then overwrite those set below. The second poll to follow shows that this
            // one is over. A failed assertion here leaves only this helper, not the test that
            // called it.
            ASSERT_TRUE(waitFor([card, polls] { return card->motorPolls() >= polls + 2; }));
        }
        card->set_axisPos(pos);
    }
};

} // namespace

// Covers how the variant name, the Z axis and the double platform together choose the groups.
// Order matters in the comparison, within a group as well as between the two.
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
    // With no variant name, Z (motor 3) makes up the first group alone and the second platform
    // adds motor 4 to the second. The fifth case moves motor 3 into the second group instead. The
    // last one has both switches off and still gets fixed groups over two cards, 4 and 11 axes, so
    // the count checked below is 15.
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
    // This build covers motors 1 and 2. With the double platform switched on, a rebuild would add
    // motor 4 and raise both numbers to 3, so the 2 expected at the end shows that the refused
    // call left the groups alone.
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

// Checks the exact commands and their order, since a limit left on from earlier settings would go
// on acting on a motor that is no longer covered.
TEST_F(Axes, SoftLimitsGoToTheCardForTheCoveredMotorsAndTheRestAreSwitchedOff)
{
    cutter()->initAxis(); // motors 1 and 2
    setSoftLimit(1, 100, std::nullopt);
    setSoftLimit(2, std::nullopt, -5);

    cutter()->writeSoftLimits();
    // The variable ending in 14 takes a motor's forward limit and the one ending in 13 its
    // negative limit, in counts: 100 mm becomes 100000 and -5 mm becomes -5000. A side that is
    // switched off is sent as 0.0. Motors 3 to 13 are not covered and get 0.0 on both sides.
    QStringList expected {"I114=100000.000000", "I214=0.0", "I113=0.0", "I213=-5000.000000"};
    for (int motor = 3; motor <= 13; ++motor)
        expected << QString::asprintf("I%d13=0.0", motor) << QString::asprintf("I%d14=0.0", motor);
    EXPECT_EQ(ownCommands(), expected);
    // Read back from the simulated card, to show that it understood the command and did not merely
    // receive it.
    double limit = 0;
    ASSERT_EQ(mccsim_get_var(1, "I114", &limit), 0);
    EXPECT_DOUBLE_EQ(limit, 100000.0);

    mccsim_record_clear();
    // Switching off addresses the covered motors only, so four commands are expected here and not
    // the full set.
    cutter()->writeSoftLimitsOff();
    EXPECT_EQ(ownCommands(), QStringList({"I113=0.0", "I114=0.0", "I213=0.0", "I214=0.0"}));
}

TEST_F(Axes, MotorDefinitionsCarryTheWholeCountsPerUnit)
{
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    // A fractional value shows that the definition is cut down to whole counts and not rounded:
    // 812.9 is sent as 812.
    counts[3] = 812.9;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    cutter()->writeCountPerUnit();
    const QStringList sent = ownCommands();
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
        // The result tells only that the slot was found and called. Whether it was refused shows
        // in the empty command record and the log text; the second call, at level 1, must reach
        // the card.
        ASSERT_TRUE(QMetaObject::invokeMethod(cutter(), slot));
        EXPECT_TRUE(commands().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("被拒绝")));
        cutter()->set_userPermission(1);
        ASSERT_TRUE(QMetaObject::invokeMethod(cutter(), slot));
        EXPECT_FALSE(commands().isEmpty());
    }
}

// getActualValue takes length times direct as the wanted step and answers the part of it that the
// switched-on limit on that side allows, with its sign. Motor 1 has a forward limit only, motor 2
// has both.
TEST_F(Axes, JogStepsStopAtTheSwitchedOnSoftLimits)
{
    cutter()->initAxis(); // motors 1 and 2 covered
    setSoftLimit(1, 100, std::nullopt);
    setSoftLimit(2, 100, -20);
    struct Case
    {
        const char *what;
        int axis;
        double position;
        double length;
        int direct;
        double expected;
    };
    // At 95 a step of 10 would end at 105, so 5 is left up to the limit of 100. At 120 the answer
    // is 0 and not -20: an axis past its limit is not driven back. With direct -1 the step leads
    // away from the forward limit and stays whole. From -15 a step of -10 is cut to -5 by the
    // limit at -20. Motor 3 is outside the homing groups, so its position does not matter.
    const QList<Case> cases {
        {"inside", 1, 50, 10, 1, 10},
        {"shortened to the limit", 1, 95, 10, 1, 5},
        {"at the limit", 1, 100, 10, 1, 0},
        {"beyond the limit", 1, 120, 10, 1, 0},
        {"reversed jog runs the other way", 1, 95, 10, -1, -10},
        {"negative limit off", 1, 0, -1000, 1, -1000},
        {"negative side shortened", 2, -15, -10, 1, -5},
        {"at the negative limit", 2, -20, 10, -1, 0},
        {"no length", 1, 100, 0, 1, 0},
        {"motor not covered", 3, 1e6, 10, 1, 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QList<double> pos = settingsstore::filled(13, 0.0);
        pos[c.axis] = c.position;
        standAt(pos);
        EXPECT_DOUBLE_EQ(cutter()->getActualValue(c.length, c.direct, c.axis), c.expected);
    }
    // An axis that counts the other way: its negative limit bounds forward steps.
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    // The negative count turns the sides round. From -25 a forward step of 10 ends at -20, the
    // negative limit, which leaves 5. A backward step is bounded by the forward limit of 100, and
    // -25 already lies past it on that side, which leaves 0.
    counts[2] = -1000;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    QList<double> pos = settingsstore::filled(13, 0.0);
    pos[2] = -25;
    standAt(pos);
    EXPECT_DOUBLE_EQ(cutter()->getActualValue(10, 1, 2), 5) << "the negative limit -20 bounds forward steps";
    EXPECT_DOUBLE_EQ(cutter()->getActualValue(10, -1, 2), 0) << "the forward limit 100 lies above";
    standAt(settingsstore::filled(13, 0.0));
}

TEST_F(Axes, JogAndZeroMovesGoToTheCardUnlessSomethingRuns)
{
    cutter()->initAxis();
    setSoftLimit(1, 100, std::nullopt);
    QList<double> pos = settingsstore::filled(13, 0.0);
    pos[1] = 95;
    standAt(pos);
    KUserSetting::ins()->set_currentRelativeZero(QPointF(12, 34));

    // Picks the jog commands out of the record, both relative (j:) and absolute (j=), and then
    // clears it, so each call sees only what was sent since the last one.
    const auto moves = [] {
        QStringList out;
        for (const QString &c : commands())
            if (c.contains(QLatin1String("j:")) || c.contains(QLatin1String("j=")))
                out << c;
        mccsim_record_clear();
        return out;
    };
    // 1000 mm are asked for, but from 95 mm the limit at 100 leaves 5 mm, sent as 5000 counts.
    cutter()->jogHandleStep(1000, 1, 1);
    EXPECT_EQ(moves(), QStringList {"#1j:5000"});
    // The jog holds the machine until the card has run it to its end.
    mccsim_advance_us(10000000);
    // The simulated card's clock moves on only as advanced here. Without the wait the next move
    // could still find the machine held by the one before.
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
    cutter()->moveToZero();
    EXPECT_EQ(moves(), QStringList({"#1j=12000", "#2j=34000"}));
    mccsim_advance_us(10000000);
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
    // With the second table active the Y move goes to motor 4 in place of motor 2, while X stays
    // on motor 1.
    KDualPlatform::ins()->set_isPlatform2(true);
    cutter()->moveToZero();
    EXPECT_EQ(moves(), QStringList({"#1j=12000", "#4j=34000"}));
    KDualPlatform::ins()->set_isPlatform2(false);
    mccsim_advance_us(10000000);
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));

    const QList<std::pair<const char *, std::function<void(bool)>>> blockers {
        {"a job", [](bool on) { KCutter::ins()->set_isRunning(on); }},
        {"homing", [](bool on) { KMotionManager::ins()->set_homing(on); }},
        {"the exchange table", [](bool on) { KDualPlatform::ins()->set_isRunning(on); }},
    };
    for (const auto &[what, block] : blockers) {
        SCOPED_TRACE(what);
        block(true);
        // Capturing starts after the blocker is set, so the two warnings counted below belong to
        // the refused jog and the refused zero move, one each.
        LogCapture log;
        cutter()->jogHandleStep(10, 1, 2);
        cutter()->moveToZero();
        block(false);
        EXPECT_TRUE(moves().isEmpty());
        EXPECT_EQ(log.messages(QtWarningMsg).size(), 2);
    }
    standAt(settingsstore::filled(13, 0.0));
    KUserSetting::ins()->restoreDefaults();
}

TEST_F(Axes, ALimitSwitchAlarmsStopsAJobOrElseTheExchangeTable)
{
    cutter()->initAxis();
    // Motor 1 powers on at 10000 counts, exactly on its positive switch, while the negative switch
    // is far out of reach. The alarm can therefore only be the positive one.
    mccsim_motor_cfg cfg {};
    cfg.pos_switch = 10000;
    cfg.neg_switch = -1e9;
    cfg.home_lo = 1;
    cfg.power_on_offset = 10000; // on its positive switch
    mccsim_set_motor(1, 1, &cfg);
    KMotionManager::ins()->getState_axisPos();
    // Bit 0 of a motor's state reports the positive switch. Asserted because the checks below mean
    // nothing unless the card reports the switch.
    ASSERT_TRUE(KMotionManager::ins()->motorState().at(1) & 1);

    // With the flag off the switch is ignored and the job stays running; the same call with the
    // flag on must stop it.
    cutter()->set_limitAramFlag(false); // as while homing
    cutter()->set_isRunning(true);
    cutter()->getSoftLimitBitV();
    EXPECT_TRUE(cutter()->isRunning());

    cutter()->set_limitAramFlag(true);
    cutter()->getSoftLimitBitV();
    EXPECT_EQ(cutter()->alarmInformation(), QStringLiteral("报警:1号轴正限位报警"));
    EXPECT_FALSE(cutter()->isRunning());
    // The stop is finished in the background. It has to be over before the record is cleared, or
    // its late commands would look like a job stop in the check on the exchange table.
    EXPECT_TRUE(cardtesting::waitFor([] { return !KCutter::ins()->isCutStoping(); }));

    mccsim_record_clear();
    // The job has ended, so the same alarm now finds only the exchange table to stop.
    KDualPlatform::ins()->set_isRunning(true);
    cutter()->getSoftLimitBitV();
    EXPECT_FALSE(KDualPlatform::ins()->isRunning());
    EXPECT_FALSE(commands().contains(QStringLiteral("#4D0.000000"))) << "no job stop outside a job";
    // The motion manager outlives the test, and the bit left set would raise the alarm again for
    // whoever reads the state next.
    KMotionManager::ins()->set_motorState(settingsstore::filled(13, 0));
}

// The argument chooses the target: 1 the first selected entity, 2 the one before the current and 3
// the one after, going round at both ends. The lines start at x = 10, 20 and 30 mm, so the X
// command alone tells which was reached; the calls below visit 10, 30, 10 and 20.
TEST_F(Axes, ThePositioningCheckStepsThroughTheSelectedEntities)
{
    for (int i = 1; i <= 3; ++i) {
        auto line = KEntityPtr(new KEntityLine(10 * i, 5, 10 * i + 5, 5));
        // The lines are put on layer 1 and selected, as the stepping goes through selected
        // entities.
        line->setMaskedFlags(KEntity::LayerMask, 1);
        line->setFlag(KEntity::Selected, true);
        KDocument::ins()->addEntity(line);
    }
    const auto target = [] {
        QStringList out;
        for (const QString &c : commands())
            if (c.startsWith(QLatin1String("#1j=")))
                out << c;
        mccsim_record_clear();
        return out;
    };
    cutter()->moveToSelectEnt(1);
    EXPECT_EQ(target(), QStringList {"#1j=10000"});
    cutter()->moveToSelectEnt(2); // from the first back to the last
    EXPECT_EQ(target(), QStringList {"#1j=30000"});
    cutter()->moveToSelectEnt(3); // from the last on to the first
    EXPECT_EQ(target(), QStringList {"#1j=10000"});
    cutter()->moveToSelectEnt(3);
    EXPECT_EQ(target(), QStringList {"#1j=20000"});
    // The document is shared by the whole program, so the lines must not stay behind for another
    // test.
    KDocument::ins()->clear();
}
