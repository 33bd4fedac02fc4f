// Homing of the main axes and of the auxiliary axis on the simulated card.
#include "axestesting.h"

#include "devices/kheightcontroller.h"
#include "motion/kwarning.h"
#include "settings/klayerparameter.h"
#include "testsupport/logcapture.h"

using cardtesting::waitFor;

namespace {

constexpr int mm = 1000; // counts per mm of every motor here

// Starts a pulse drive at startMm, turned into counts: 20 mm becomes an offset of 20000, between
// the switches at -5000 and 500000. Fields not set here stay zero, bus among them, so a test that
// wants a bus drive sets that on its copy.
mccsim_motor_cfg pulseMotor(double startMm)
{
    mccsim_motor_cfg cfg {};
    cfg.pos_switch = 500 * mm;
    cfg.neg_switch = -5 * mm;
    cfg.home_lo = 1; // no window: the home move ends at 0
    cfg.home_hi = 0;
    cfg.power_on_offset = startMm * mm;
    return cfg;
}

// Puts four motors on card 1 at known places. A test starts homing through cutter(), moves the
// card on with runCardUntil() until homingEnded() holds, then checks the order of the recorded
// texts, the log and the simulator's own motor states.
class Homing : public AxesTest
{
protected:
    void SetUp() override
    {
        AxesTest::SetUp();
        for (int motor = 1; motor <= 4; ++motor) {
            // The motors stand at 20, 40, 60 and 80 mm, so each has to travel down past 0 before
            // it meets the negative switch at -5 mm.
            const mccsim_motor_cfg cfg = pulseMotor(20 * motor);
            mccsim_set_motor(1, motor, &cfg);
        }
        mccsim_set_option("bus_home_ms", 200);
        mccsim_record_clear();
    }
    void TearDown() override
    {
        // A failed ASSERT leaves the test early, perhaps with homing still on. It is stopped here
        // so that the wait below can end.
        if (KMotionManager::ins()->homing())
            cutter()->stopSearchHome();
        cutter()->set_backZeroStatus(false);
        // The settings below are put back after this wait, so that a task still at work does not
        // see them change under it.
        EXPECT_TRUE(waitFor([] { return !KCutter::ins()->axisTaskRunning(); }));
        cutter()->set_gantry_dual_driver(false);
        cutter()->set_existHeightControl(false);
        cutter()->set_customerName(QString());
        KLayerParameter::ins()->set_useAxisZ(false);
        AxesTest::TearDown();
    }

    // Moves the card's time on while the homing task works, until done holds.
    template<typename Done> static bool runCardUntil(Done done)
    {
        return waitFor([&] {
            // Each look moves the card on by 50 ms before done is asked, so twenty looks make one
            // second of card time. Without the step a motor under way would never arrive.
            mccsim_advance_us(50000);
            return done();
        });
    }
    // What was sent besides the polls of the motor states and drive types.
    static QStringList actions()
    {
        // The polls are told by their endings alone, so a command that happens to end in "MI" or
        // "06" is dropped too and cannot be checked through this list.
        QStringList out;
        for (const QString &c : commands())
            if (!c.endsWith(QLatin1String("MI")) && !c.endsWith(QLatin1String("06")))
                out << c;
        return out;
    }
    static bool homingEnded()
    {
        // Both are needed: the homing flag can fall while the task is still finishing, as it does
        // after a stop.
        return !KMotionManager::ins()->homing() && !KCutter::ins()->axisTaskRunning();
    }
    static bool homed(int motor)
    {
        // Asks the simulator rather than the program. The state starts zeroed, so a read that
        // fills nothing in counts as not homed.
        mccsim_motor_state st {};
        mccsim_get_motor(1, motor, &st);
        return st.status & MCCSIM_ST_HOMED;
    }
};

} // namespace

TEST_F(Homing, PulseAndBusDrivesHomeAndTheMachineParks)
{
    // Motor 2 becomes the bus drive and motor 1 stays a pulse drive, so one run covers both ways
    // of homing.
    mccsim_motor_cfg bus = pulseMotor(30);
    bus.bus = 1;
    mccsim_set_motor(1, 2, &bus);
    cutter()->initAxis(); // X, Y
    LogCapture log;
    cutter()->searchHome();
    EXPECT_TRUE(KMotionManager::ins()->homing());
    ASSERT_TRUE(runCardUntil(homingEnded));
    EXPECT_TRUE(log.contains(QStringLiteral("回零完成")));
    EXPECT_TRUE(homed(1));
    EXPECT_TRUE(homed(2));

    const QStringList sent = commands();
    // The pulse drive: towards its negative limit first, "#1hm" once it stands there.
    const int limit = sent.indexOf(QStringLiteral("#1j-"));
    ASSERT_GE(limit, 0);
    // The speed has to be the text right before the jog; anywhere earlier would not do.
    EXPECT_EQ(sent.at(limit - 1), QStringLiteral("I124=50.00"));
    EXPECT_EQ(sent.count(QStringLiteral("#1hm")), 1);
    EXPECT_GT(sent.indexOf(QStringLiteral("#1hm")), limit);
    EXPECT_TRUE(log.contains(QStringLiteral("卡1轴1到负极限状态")));
    // The bus drive homes by itself, at once.
    EXPECT_EQ(sent.count(QStringLiteral("#2hm")), 1);
    const int busHome = sent.indexOf(QStringLiteral("#2hm"));
    EXPECT_EQ(sent.mid(busHome - 2, 2), QStringList({"I225=50.00", "#2J/"}));
    EXPECT_FALSE(sent.contains(QStringLiteral("#2j-")));
    // Soft limits off first, on again at the end; then the park moves.
    EXPECT_LT(sent.indexOf(QStringLiteral("I113=0.0")), limit);
    // lastIndexOf is used because only the final write matters: if I1313=0.0 were sent just at the
    // start, its last place would be before "#2hm" and the check would fail.
    EXPECT_GT(sent.lastIndexOf(QStringLiteral("I1313=0.0")), sent.indexOf(QStringLiteral("#2hm")));
    EXPECT_TRUE(sent.contains(QStringLiteral("#3j=0")));
    for (const KHomingAxis &a : cutter()->homingGroup2())
        EXPECT_EQ(a.done, 1);
}

TEST_F(Homing, TheGantryFollowerIsZeroedAfterMotor2)
{
    // Motor 4 follows motor 2 on card 1, so its zero is only right once motor 2 has reached its
    // own.
    mccsim_set_gantry(1, 2, 4);
    cutter()->set_gantry_dual_driver(true);
    cutter()->initAxis();
    LogCapture log;
    cutter()->searchHome();
    ASSERT_TRUE(runCardUntil(homingEnded));
    const QStringList sent = commands();
    const int start = sent.indexOf(QStringLiteral("I419=0"));
    ASSERT_GE(start, 0);
    // The five texts must come in one unbroken run. Case counts in these comparisons: "#4HMZ"
    // belongs to this opening run, while the "#4hmz" checked below is the separate zeroing after
    // motor 2's home.
    EXPECT_EQ(sent.mid(start, 5), QStringList({"I419=0", "a", "#4J/", "#2HMZ", "#4HMZ"}));
    EXPECT_EQ(sent.count(QStringLiteral("#4hmz")), 1);
    EXPECT_GT(sent.indexOf(QStringLiteral("#4hmz")), sent.indexOf(QStringLiteral("#2hm")));
    EXPECT_TRUE(log.contains(QStringLiteral("卡1Axis=2回零完成")));
}

TEST_F(Homing, ZUnderAHeightControllerIsRaisedNeverHomed)
{
    KDeviceConfig::ins()->set_enableHeightController(true);
    KHeightController::ins()->init();
    KHeightController::ins()->reconnect();
    // A ConnTimeOut of 0 makes searchHome() refuse, so the test has no meaning unless the
    // controller is connected by now.
    ASSERT_GT(KHeightController::ins()->ConnTimeOut(), 0);
    cutter()->set_existHeightControl(true);
    KLayerParameter::ins()->set_useAxisZ(true);
    cutter()->initAxis(); // Z first, then X and Y
    mccsim_record_clear();
    LogCapture log;
    cutter()->searchHome();
    ASSERT_TRUE(runCardUntil(homingEnded));
    EXPECT_TRUE(log.contains(QStringLiteral("调高器快速上台")));
    EXPECT_TRUE(log.contains(QStringLiteral("回零完成")));
    const QStringList sent = commands();
    EXPECT_FALSE(sent.contains(QStringLiteral("#3j-")));
    EXPECT_FALSE(sent.contains(QStringLiteral("#3hm")));
    QStringList raised;
    // The raise is a controller text recorded on card 2 under MCCSIM_REC_HC, so it is gathered
    // here instead of being looked for in commands().
    for (int i = 0; i < mccsim_record_count(2, MCCSIM_REC_HC); ++i) {
        mccsim_record r {};
        mccsim_record_get(2, MCCSIM_REC_HC, i, &r);
        raised << QString::fromUtf8(r.text);
    }
    EXPECT_TRUE(raised.contains(QStringLiteral("^PRT_3;"))) << raised.join(' ').toStdString();
    KHeightController::ins()->deInit();
}

TEST_F(Homing, HomingIsRefusedWithoutTheHeightControllerOrBehindAnOpenGate)
{
    cutter()->initAxis();
    cutter()->set_existHeightControl(true);
    KHeightController::ins()->set_ConnTimeOut(0);
    LogCapture log;
    cutter()->searchHome();
    EXPECT_TRUE(log.contains(QStringLiteral("调高器未连接")));
    EXPECT_FALSE(KMotionManager::ins()->homing());
    EXPECT_TRUE(commands().isEmpty());
    // Lifted again so that the second refusal can come from the gate alone.
    cutter()->set_existHeightControl(false);

    cutter()->set_customerName(QStringLiteral("dolvemar"));
    KLayerParameter::ins()->set_saftyGate(true);
    KMotionManager::ins()->set_inputState(1 << 6);
    cutter()->searchHome();
    EXPECT_FALSE(KMotionManager::ins()->homing());
    EXPECT_TRUE(commands().isEmpty());
    // TearDown() resets the customer name but neither the gate setting nor the inputs, so both are
    // put back here.
    KLayerParameter::ins()->set_saftyGate(false);
    KMotionManager::ins()->set_inputState(0);
}

TEST_F(Homing, AMotorThatNeverHomesTimesOutAndEverythingIsRestored)
{
    mccsim_motor_alarm(1, 2, 1); // Y refuses to move
    cutter()->initAxis();
    LogCapture log;
    cutter()->searchHome();
    ASSERT_TRUE(runCardUntil([] { return homed(1); }));
    // Motor 1 is home by now. Clearing here makes the stops sent at the time-out the first entries
    // of actions().
    mccsim_record_clear();
    // Moves the homing clock, not the card's time, so the time-out comes without being waited for.
    cutter()->advanceHomingClock(600001);
    ASSERT_TRUE(runCardUntil(homingEnded));
    EXPECT_TRUE(log.contains(QStringLiteral("超时，回零失败")));
    EXPECT_FALSE(log.messages().contains(QStringLiteral("回零完成")));
    const QStringList sent = actions();
    EXPECT_EQ(sent.mid(0, 2), QStringList({"#1JS:", "#2JS:"}));
    EXPECT_TRUE(sent.contains(QStringLiteral("I113=0.0")));
    EXPECT_TRUE(sent.contains(QStringLiteral("I1314=0.0")));
    // The restore is checked by its ends: the last twelve texts begin with I124 and close with
    // I1224.
    EXPECT_EQ(sent.mid(sent.size() - 12).first(), QStringLiteral("I124=50.00"));
    EXPECT_EQ(sent.last(), QStringLiteral("I1224=50.00"));
}

TEST_F(Homing, StopDuringHomingEndsTheTaskAndStopsTheMotors)
{
    cutter()->initAxis();
    cutter()->searchHome();
    // Waiting for motor 2's jog, and then 100 ms of card time, makes the stop meet motors already
    // under way.
    ASSERT_TRUE(runCardUntil([] { return commands().contains(QStringLiteral("#2j-")); }));
    mccsim_advance_us(100000);
    cutter()->stopSearchHome();
    EXPECT_FALSE(KMotionManager::ins()->homing());
    EXPECT_TRUE(waitFor([] { return !KCutter::ins()->axisTaskRunning(); }));
    for (int motor : {1, 2}) {
        mccsim_motor_state st {};
        mccsim_get_motor(1, motor, &st);
        EXPECT_EQ(st.moving, 0) << motor;
        EXPECT_FALSE(st.status & MCCSIM_ST_HOMED) << motor;
    }
    const int stopped = commands().indexOf(QStringLiteral("#1JS:"));
    mccsim_advance_us(1000000);
    // The card gets a further second, and the task's thread some real time, in which a homing that
    // outlived the stop would show itself.
    QThread::msleep(100);
    EXPECT_FALSE(commands().mid(stopped).contains(QStringLiteral("#1hm"))) << "nothing homes after the stop";
}

TEST_F(Homing, StopWhileIdleStillSendsItsStopsAndRestores)
{
    cutter()->initAxis();
    QList<double> speeds = cutter()->jogRunSpeed();
    // The list is indexed by motor number: entry 2 set to 80 must come back as I224=80.00, which
    // shows that the restore reads the current setting.
    speeds[2] = 80;
    cutter()->set_jogRunSpeed(speeds);
    cutter()->stopSearchHome();
    // Card 2's stops and the restore follow from a task: the button never waits for card 2.
    QStringList sent;
    ASSERT_TRUE(waitFor([&] {
        // Kept from the look that met the condition, so the checks below work on the list that
        // already holds the restore's last text.
        sent = commands();
        return sent.contains(QStringLiteral("I1224=50.00"));
    }));
    EXPECT_EQ(sent.mid(0, 2), QStringList({"#1JS:", "#2JS:"}));
    EXPECT_TRUE(sent.contains(QStringLiteral("I1213=0.0")));
    EXPECT_TRUE(sent.contains(QStringLiteral("I224=80.00")));
    EXPECT_EQ(sent.last(), QStringLiteral("I1224=50.00"));
}

TEST_F(Homing, TheAuxiliaryAxisHomesAndStopsWithItsOwnTexts)
{
    KMotionManager::ins()->activation(); // the loops closed at start-up
    cutter()->initAxis();
    QList<double> speeds = cutter()->jogHandleSpeed();
    speeds[4] = 70;
    cutter()->set_jogHandleSpeed(speeds);
    LogCapture log;
    // The flag is raised by the caller before the call, and its fall is what tells the test that
    // the axis is done.
    cutter()->set_backZeroStatus(true);
    cutter()->otherAxsiSearchHome();
    ASSERT_TRUE(runCardUntil([] { return !KCutter::ins()->backZeroStatus(); }));
    EXPECT_TRUE(waitFor([] { return !KCutter::ins()->axisTaskRunning(); }));
    const QStringList sent = commands();
    const int start = sent.indexOf(QStringLiteral("#4hmz"));
    // Homing runs at its own speed of 30. The jog speed of 70 set above must return only after
    // "#4hm", as checked below.
    ASSERT_GE(start, 0);
    EXPECT_EQ(sent.mid(start, 3), QStringList({"#4hmz", "I424=30", "#4j-"}));
    EXPECT_EQ(sent.count(QStringLiteral("#4hm")), 1);
    EXPECT_TRUE(sent.contains(QStringLiteral("I424=70.000000")));
    EXPECT_EQ(sent.count(QStringLiteral("#4JS")), 1) << "the ending pass stops the axis";
    EXPECT_LT(sent.indexOf(QStringLiteral("#4hm")), sent.indexOf(QStringLiteral("I424=70.000000")));
    EXPECT_TRUE(log.contains(QStringLiteral("4轴停止回零")));

    // The time-out: the axis's enable text, then the normal end.
    mccsim_motor_alarm(1, 4, 1);
    mccsim_record_clear();
    log.clear();
    cutter()->set_backZeroStatus(true);
    cutter()->otherAxsiSearchHome();
    // The clock is moved only once the jog has gone out, so that the time-out strikes a homing
    // already under way.
    ASSERT_TRUE(runCardUntil([] { return commands().contains(QStringLiteral("#4j-")); }));
    cutter()->advanceHomingClock(1200001);
    ASSERT_TRUE(runCardUntil([] { return !KCutter::ins()->axisTaskRunning(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("超时，回零失败")));
    EXPECT_TRUE(commands().contains(QStringLiteral("#4J/")));
    EXPECT_TRUE(commands().contains(QStringLiteral("#4JS")));
}

TEST_F(Homing, AnsweringYesToTheHomingQuestionHomes)
{
    cutter()->initAxis();
    // The slot runs inside the signal's emission and gives the answer before it sets btIsEnter, so
    // whoever sees the flag finds the answer in place. KWarning outlives the test, hence the
    // disconnect afterwards.
    const auto answer = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [] {
        KWarning::ins()->set_btRet(KWarning::yesButton);
        KWarning::ins()->set_btIsEnter(true);
    });
    cutter()->askHomingAgain();
    EXPECT_TRUE(cutter()->checkMotorStatus());
    QObject::disconnect(answer);
    EXPECT_TRUE(KMotionManager::ins()->homing());
    ASSERT_TRUE(runCardUntil(homingEnded));
    EXPECT_TRUE(homed(1));
    EXPECT_TRUE(homed(2));
}

TEST_F(Homing, UnderTheEmergencyStopNoMotorMoves)
{
    cutter()->initAxis();
    cutter()->set_stopFlag(true);
    cutter()->searchHome();
    // Twenty steps of 100 ms give two seconds of card time, with short real pauses for the task to
    // try its motion texts.
    for (int i = 0; i < 20; ++i) {
        mccsim_advance_us(100000);
        QThread::msleep(5);
    }
    EXPECT_FALSE(commands().contains(QStringLiteral("#1j-"))) << "the gate refuses the motion texts";
    mccsim_motor_state st {};
    mccsim_get_motor(1, 1, &st);
    // Motor 1 must still stand at its starting 20 mm, which is 20000 counts.
    EXPECT_DOUBLE_EQ(st.act_counts, 20 * mm);
    // Homing is ended while the emergency stop still holds; released first, the gate could let a
    // waiting jog through.
    cutter()->stopSearchHome();
    cutter()->set_stopFlag(false);
    EXPECT_TRUE(waitFor([] { return !KCutter::ins()->axisTaskRunning(); }));
}
