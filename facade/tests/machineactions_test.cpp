// The facade's machine actions against the simulated card in step time: every
// sleep of an action moves the card's clock on and reads the motors back, as
// the poll thread would, so that waits take no real time.
#include "facadetesting.h"
#include "logcapture.h"

#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "document/karcentity.h"
#include "document/klineentity.h"
#include "document/kdocument.h"
#include "settings/machinewaits.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "vision/kvisionview.h"

#include <QRegularExpression>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <limits>

namespace {

// The recorded texts of one kind on card, in order.
QStringList recorded(int kind, int card = 1)
{
    // The simulator keeps one list of records for each card and kind, until mccsim_record_clear()
    // empties them. Tests clear just before the action so that the list holds that action alone.
    QStringList texts;
    const int n = mccsim_record_count(card, kind);
    for (int i = 0; i < n; ++i) {
        mccsim_record r {};
        mccsim_record_get(card, kind, i, &r);
        texts << QString::fromUtf8(r.text);
    }
    return texts;
}

// The commands of card that match pattern (absolute moves, jog stops ...).
QStringList commandsMatching(const char *pattern, int card = 1)
{
    const QRegularExpression re(QString::fromLatin1(pattern));
    QStringList out;
    for (const QString &text : recorded(MCCSIM_REC_CMD, card))
        if (re.match(text).hasMatch())
            out << text;
    return out;
}

// The lower-case j with an equals sign marks a move to a target, such as "#3j=5000". The pattern
// is case-sensitive, so a stop such as "#3JS" isn't matched.
QStringList moves()
{
    return commandsMatching("^#\\d+j=");
}

unsigned outputWord(int word)
{
    unsigned value = 0;
    mccsim_get_output(1, word, &value);
    return value;
}

bool bit(unsigned word, int pin)
{
    return (word >> pin) & 1u;
}

// The motor's actual position in counts, not its target. SetUp sets 1000 counts per unit, so 5 mm
// reads as 5000.
double countsOf(int motor)
{
    mccsim_motor_state state {};
    mccsim_get_motor(1, motor, &state);
    return state.act_counts;
}

// Runs the facade on the simulated card, with the clock moved on only by the action's own sleeps.
// The settings objects are singletons, so SetUp puts them back before each test. Tests with a
// table of cases call SetUp and TearDown again for each row, which means both must work when
// repeated.
class MachineActions : public FacadeTest
{
protected:
    void SetUp() override
    {
        FacadeTest::SetUp();
        KCutter *cutter = KCutter::ins();
        cutter->restoreDefaults();
        cutter->cuttingProcess().stopRequest = false;
        KLayerParameter::ins()->restoreDefaults();
        KDualPlatform::ins()->restoreDefaults();
        KDeviceConfig::ins()->restoreDefaults();
        KMachineSetting::ins()->restoreDefaults();
        KUserSetting::ins()->restoreDefaults();
        KHeightController::ins()->restoreDefaults();
        KVisionView *view = KVisionView::ins();
        view->set_isAutoMarkLoc(false);
        view->set_offsetX(0);
        view->set_offsetY(0);
        view->set_cameraHeight(0);
        facade()->resetPositioningStep();

        // In step mode the card's time stands still until simulatedSleep() advances it, so a motor
        // told to move stays put for an action that doesn't wait.
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        // One scale for all axes makes the expected commands easy to read: a target of 5 mm goes
        // out as 5000.
        KDeviceConfig::ins()->set_countPerUnit(settingsstore::filled(13, 1000.0));
        KMotionManager::ins()->activation();
        // Reads the motors once, so that the first check of an action works on the state of this
        // card and not on that of the test before.
        KMotionManager::ins()->getState_axisPos();

        sleeps = 0;
        sleptMs = 0;
        onSleep = nullptr;
        refreshMotors = true;
        // The hook captures this fixture, so TearDown has to remove it before the fixture goes
        // away.
        machinewaits::setSleep([this](int ms) { simulatedSleep(ms); });
        // Last, so that the commands sent by opening and activating the card don't show up in a
        // test's records.
        mccsim_record_clear();
    }
    void TearDown() override
    {
        // A travel runs in its own task and sleeps through the hook. It has to end before the hook
        // is removed and the card closed.
        cardtesting::waitFor([] { return !KAddNewFunction::ins()->travelRunning(); });
        machinewaits::setSleep({});
        KCutter::ins()->cuttingProcess().stopRequest = false;
        KCutter::ins()->restoreDefaults();
        KDualPlatform::ins()->restoreDefaults();
        KLayerParameter::ins()->restoreDefaults();
        KDocument::ins()->clear();
        KMotionManager::ins()->closeCard();
        FacadeTest::TearDown();
    }

    // The simulated passage of ms: the card runs on, and the motor states and
    // the height controller's status are read as their pollers would.
    void simulatedSleep(int ms)
    {
        // The number is taken once from the atomic counter, so that the limit check and the
        // callback below work with the same value even if another thread sleeps too.
        const int n = ++sleeps;
        sleptMs += ms;
        // The cast comes before the multiplication, so that milliseconds times 1000 is worked out
        // in the wider type.
        mccsim_advance_us(static_cast<long long>(ms) * 1000);
        // With refreshMotors off the card still runs on, but the program keeps its old picture of
        // the motors.
        if (refreshMotors)
            KMotionManager::ins()->getState_axisPos();
        if (heightController)
            KHeightController::ins()->getStatus();
        // Runs after the clock and the readings have moved on. The first sleep has number 1, and a
        // stop set here is seen by the action when its sleep returns.
        if (onSleep)
            onSleep(n);
        // A wait that never ends fails the test instead of hanging it.
        if (n == 20000) {
            // Compared with == so that the failure is reported once. Both the stop and the
            // program's end are set, because a wait may watch either of them.
            ADD_FAILURE() << "a wait did not end";
            KCutter::ins()->cuttingProcess().stopRequest = true;
            KCutter::ins()->set_mainThreadStop(true);
        }
    }

    // The head on axis 3 of card 1, the safe height at safeMm.
    static void useZ(double safeMm)
    {
        // A height of 0 is where the head already stands after SetUp, so useZ(0) switches the axis
        // on without asking for a lift.
        KLayerParameter::ins()->set_useAxisZ(true);
        KLayerParameter::ins()->set_layerSecureHeight(safeMm);
    }

    // The height controller of card 2, linked, its status known.
    void useHeightController()
    {
        // The order matters: the setting and the controller are enabled before init() and
        // reconnect(), and the status is read only once the link stands.
        KDeviceConfig::ins()->set_enableHeightController(true);
        KHeightController *hc = KHeightController::ins();
        hc->set_enable(true);
        hc->init();
        hc->reconnect();
        ASSERT_TRUE(hc->isConnect());
        // A poll that finds card 2 in another exchange skips its turn.
        ASSERT_TRUE(cardtesting::waitFor([hc] { return hc->getStatus(); }));
        ASSERT_TRUE(hc->statusKnown());
        KCutter::ins()->set_existHeightControl(true);
        KLayerParameter::ins()->set_useHeightContry(true);
        // From here on simulatedSleep() also polls the controller. Without that its height would
        // stay as last read and a wait for a lift wouldn't see it arrive.
        heightController = true;
        mccsim_record_clear();
    }

    static void addLine(double x1, double y1, double x2, double y2, bool selected = true)
    {
        // The actions under test look for selected entities, so a line is selected unless the
        // caller says otherwise. Coordinates are in mm.
        auto line = KEntityPtr(new KEntityLine(x1, y1, x2, y2));
        line->setMaskedFlags(KEntity::LayerMask, 1);
        line->setFlag(KEntity::Selected, selected);
        KDocument::ins()->addEntity(line);
    }

    // Atomic because a travel sleeps in its own task while the test reads the counters.
    std::atomic<int> sleeps {0};
    std::atomic<int> sleptMs {0};
    // Not atomic: set it before the action starts and leave it alone until the action has ended.
    std::function<void(int)> onSleep;
    std::atomic<bool> refreshMotors {true};
    bool heightController = false;
};

} // namespace

TEST_F(MachineActions, SafeHeightOnTheZAxis)
{
    struct Case
    {
        const char *what;
        double safe; // mm
        std::function<void()> arrange;
        // Direct moves and streamed lines are listed apart, since a lift uses one way or the
        // other: "#3j=5000" at once, or the lines of lift while the job's buffer is open.
        QStringList moves;
        QStringList lines;
        bool logsArrival;
        bool waits;
    };
    // The on-line "G04D0" behind the lines is recorded with them.
    const QStringList lift {"G06D50.000000", "G04D10", "G01Z5.000000", "G04D0"};
    const std::vector<Case> cases {
        {"already at the height", 0.0, [] {}, {}, {}, false, false},
        {"stop requested: moved, not waited for", 5.0,
         [] { KCutter::ins()->cuttingProcess().stopRequest = true; }, {"#3j=5000"}, {}, true, false},
        {"automatic mark location: moved and waited for", 5.0,
         [] { KVisionView::ins()->set_isAutoMarkLoc(true); }, {"#3j=5000"}, {}, true, true},
        {"the job's lift, streamed into its program", 5.0, [] { KCutter::ins()->karOpenBuffer(); }, {}, lift,
         true, true},
    };
    // Each row gets its own SetUp and TearDown, so a stop request or an open buffer from one row
    // can't reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        useZ(c.safe);
        c.arrange();
        // Cleared after arrange(), because opening the buffer may itself leave records on the
        // card.
        mccsim_record_clear();
        LogCapture log;
        EXPECT_TRUE(facade()->moveSafeHeightZ());
        EXPECT_EQ(moves(), c.moves);
        EXPECT_EQ(recorded(MCCSIM_REC_LINE), c.lines);
        EXPECT_EQ(log.contains(QStringLiteral("已经到达安全高度")), c.logsArrival);
        EXPECT_EQ(sleeps > 0, c.waits);
        // Only a lift that was waited for has had card time to arrive: 5 mm times 1000 counts,
        // give or take one. In the stop case the clock never moved.
        if (c.waits) {
            EXPECT_NEAR(countsOf(3), 5000, 1);
        }
        TearDown();
    }
}

TEST_F(MachineActions, SafeHeightOnTheHeightController)
{
    struct Case
    {
        const char *what;
        // A height other than 0 is forced onto the controller, so that the lift finds the head
        // there. With 1.0 against a dock of 1.02 the gap is 0.02 mm and no lift is sent.
        double current; // mm, the controller's height before
        double dock; // mm
        bool stop;
        bool result;
        bool moves;
    };
    const Case cases[] = {
        {"within the tolerance", 1.0, 1.02, false, true, false},
        {"2.0 against -2.0 counts as there", 2.0, -2.0, false, true, false},
        {"lifted and waited for", 0.0, 3.0, false, true, true},
        {"stop requested: false after one poll", 0.0, 3.0, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        useHeightController();
        KHeightController *hc = KHeightController::ins();
        // In the rows at 1.0 and 2.0 this switches the poll in simulatedSleep() off again. The
        // rows that start at 0 need it to see the lift arrive.
        heightController = c.current == 0.0; // a set height is kept from the poll
        hc->set_currentHeight(c.current);
        hc->set_dockHeight(c.dock);
        KCutter::ins()->cuttingProcess().stopRequest = c.stop;
        // The lift asks the controller where the head stands before it moves.
        if (c.current != 0.0)
            mccsim_hc_force_field(1, qint64(c.current * 1000), 1);
        LogCapture log;
        EXPECT_EQ(facade()->moveSafeHeightZ(), c.result);
        // filter() with a plain string looks for that text as it stands, so the caret is part of
        // what was sent and not a pattern's anchor.
        const QStringList sent = recorded(MCCSIM_REC_HC, 2).filter(QStringLiteral("^PRT_11;"));
        EXPECT_EQ(sent.size(), c.moves ? 1 : 0) << sent.join(' ').toStdString();
        // The Z motor must stay still when the height controller does the lifting.
        EXPECT_TRUE(moves().isEmpty());
        // The lift was sent before the stop was noticed, so the row expects one command, one sleep
        // and false.
        if (c.stop) {
            EXPECT_EQ(sleeps, 1);
        }
        if (c.moves && c.result) {
            EXPECT_LT(std::fabs(hc->currentHeight() - c.dock), 0.1);
            EXPECT_TRUE(log.contains(QStringLiteral("已经到达安全高度")));
        }
        TearDown();
    }
}

// Regression: the job's lift waited for the card's buffer whatever happened.
TEST_F(MachineActions, TheJobsLiftEndsOnAStopTheExitOrItsTimeLimit)
{
    struct Case
    {
        const char *what;
        std::function<void(int)> onSleep;
        const char *logged;
        // The exact number of sleeps shows that a stop or the exit is noticed after the first one.
        // The stuck buffer sleeps 20 ms at a time, so its limit divided by 20 gives the count.
        int sleeps;
    };
    const std::vector<Case> cases {
        {"stop", [](int) { KCutter::ins()->cuttingProcess().stopRequest = true; }, "停止", 1},
        {"program ending", [](int) { KCutter::ins()->set_mainThreadStop(true); }, "程序退出", 1},
        {"stuck buffer", nullptr, "等待超时", machinewaits::safeHeightBufferLimitMs / 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        useZ(5.0);
        // With the buffer open the lift goes into the job's program, and the wait is then for the
        // buffer to run it.
        KCutter::ins()->karOpenBuffer();
        mccsim_fault_pr_stuck(1, 3);
        // Keeps the motor readings old, so that the wait can't end through a fresh one and only
        // the row's own cause is left.
        refreshMotors = false;
        // The stuck row assigns nullptr, which leaves the callback empty, and simulatedSleep()
        // then skips it.
        onSleep = c.onSleep;
        LogCapture log;
        EXPECT_FALSE(facade()->moveSafeHeightZ());
        EXPECT_EQ(sleeps, c.sleeps);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
        EXPECT_FALSE(log.contains(QStringLiteral("已经到达安全高度")));
        // The fault belongs to the simulated card, so it is lifted before TearDown and the next
        // row use that card.
        mccsim_fault_clear(1);
        TearDown();
    }
}

TEST_F(MachineActions, CameraHeightWaitsForWhatMoved)
{
    KVisionView::ins()->set_cameraHeight(4.0);
    // This only brings the Z axis into use. The target of the move below is the camera height of
    // 4.0, not the safe height given here.
    useZ(0);
    // Z with a height controller fitted: the wait watches Z, not the controller.
    useHeightController();
    {
        LogCapture log;
        EXPECT_TRUE(facade()->moveClearPosion());
        // 4.0 mm at 1000 counts per mm. The count read back below shows that the call returned
        // only after Z had arrived.
        EXPECT_EQ(moves(), QStringList {"#3j=4000"});
        EXPECT_NEAR(countsOf(3), 4000, 1);
        EXPECT_TRUE(log.contains(QStringLiteral("已经到位")));
        EXPECT_TRUE(recorded(MCCSIM_REC_HC, 2).filter(QStringLiteral("^PRT_11;")).isEmpty());
    }
    // The controller alone.
    KLayerParameter::ins()->set_useAxisZ(false);
    // The Z move above is still in the records and has to go, because the next block expects no Z
    // command at all.
    mccsim_record_clear();
    {
        LogCapture log;
        EXPECT_TRUE(facade()->moveClearPosion());
        EXPECT_TRUE(moves().isEmpty());
        EXPECT_EQ(recorded(MCCSIM_REC_HC, 2).filter(QStringLiteral("^PRT_11;")).size(), 1);
        EXPECT_LT(std::fabs(KHeightController::ins()->currentHeight() - 4.0), 0.1);
        EXPECT_TRUE(log.contains(QStringLiteral("调高器等待")));
    }
    // Back at 0 for the mark location: the same move, without its log lines.
    KVisionView::ins()->set_cameraHeight(0.0);
    LogCapture quiet;
    facade()->autoIdentifyMoveClearPosion();
    EXPECT_LT(std::fabs(KHeightController::ins()->currentHeight()), 0.1);
    EXPECT_FALSE(quiet.contains(QStringLiteral("调高器等待")));
    // A stop ends the wait with false.
    KCutter::ins()->cuttingProcess().stopRequest = true;
    // The head is back near 0, so asking for 4.0 again gives a real move with something to wait
    // for. At its target already, the call could return before it looked at the stop.
    KVisionView::ins()->set_cameraHeight(4.0);
    EXPECT_FALSE(facade()->moveClearPosion());
}

// Regression: a target that was not a number went to the card.
TEST_F(MachineActions, ATargetThatIsNotANumberMovesNothing)
{
    // Both kinds matter: NaN makes every ordered comparison false, and infinity is a valid double
    // that no axis can reach.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        std::function<void()> act;
        // The log has to name the value that was refused, so an operator can tell which setting to
        // correct.
        const char *named;
    };
    const std::vector<Case> cases {
        {"safe height",
         [&] {
             useZ(nan);
             EXPECT_FALSE(facade()->moveSafeHeightZ());
         },
         "安全高度"},
        {"camera height",
         [&] {
             // Z is in use with a harmless safe height, so the refusal can only come from the
             // camera height.
             useZ(0);
             KVisionView::ins()->set_cameraHeight(inf);
             EXPECT_FALSE(facade()->moveClearPosion());
         },
         "相机高度"},
        {"fixed point",
         [&] {
             // Only X is bad. The call passes 1 and 2 as well, and still neither axis may move.
             KDualPlatform::ins()->set_fixedPointX(nan);
             facade()->moveToFixedPoint(1, 2);
         },
         "定点X"},
        {"entity point",
         [&] {
             // A selected line gives the action a valid point. The camera's offset is taken off
             // it, so 5 less minus infinity is what makes Y infinite.
             addLine(10, 5, 20, 5);
             KVisionView::ins()->set_offsetY(-inf);
             facade()->moveToSelectEnt(1);
         },
         "图形位置Y"},
        {"unload position",
         [&] {
             // Y alone is bad, yet the X move and the lift must not go out either, so the target
             // has to be checked before the first move.
             KDualPlatform::ins()->set_double_unloadPosY1(nan);
             facade()->buttonMoveToUnload();
             // The travel has a task of its own, so its end is waited for before the records are
             // read. The assertion leaves only this lambda, not the test.
             ASSERT_TRUE(cardtesting::waitFor([] { return !KAddNewFunction::ins()->travelRunning(); }));
             EXPECT_FALSE(KCutter::ins()->buttonEnterMov());
         },
         "下料位Y"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        LogCapture log;
        c.act();
        // Covers both ways to the card, the direct move and the streamed line.
        EXPECT_TRUE(moves().isEmpty()) << moves().join(' ').toStdString();
        EXPECT_TRUE(recorded(MCCSIM_REC_LINE).isEmpty());
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.named)));
        TearDown();
    }
}

TEST_F(MachineActions, TravelToLoadAndUnloadOnEitherTable)
{
    KDualPlatform *table = KDualPlatform::ins();
    struct Case
    {
        bool load;
        bool second;
        QStringList moves;
    };
    // All eight positions differ, so a wrong coordinate shows at once: 10 must go out as 10000.
    // Each travel lifts Z to 5 mm first, then moves motor 1 with motor 2, or with motor 4 for the
    // second table.
    const Case cases[] = {
        {true, false, {"#3j=5000", "#1j=10000", "#2j=20000"}},
        {false, false, {"#3j=5000", "#1j=30000", "#2j=40000"}},
        {true, true, {"#3j=5000", "#1j=50000", "#4j=60000"}},
        {false, true, {"#3j=5000", "#1j=70000", "#4j=80000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("load %1 table 2 %2").arg(c.load).arg(c.second).toStdString());
        SetUp();
        useZ(5.0);
        table->set_double_loadPosX1(10);
        table->set_double_loadPosY1(20);
        table->set_double_unloadPosX1(30);
        table->set_double_unloadPosY1(40);
        table->set_double_loadPosX2(50);
        table->set_double_loadPosY2(60);
        table->set_double_unloadPosX2(70);
        table->set_double_unloadPosY2(80);
        table->set_isPlatform2(c.second);
        // Collects each change of the travel flag. It must go on once and off once, without
        // flickering between the lift and the table's moves.
        QList<bool> seen;
        const auto connection = QObject::connect(KCutter::ins(), &KCutterBase::buttonEnterMovChanged,
                                                 [&] { seen << KCutter::ins()->buttonEnterMov(); });
        if (c.load)
            facade()->buttonMoveToload();
        else
            facade()->buttonMoveToUnload();
        ASSERT_TRUE(cardtesting::waitFor([] { return !KAddNewFunction::ins()->travelRunning(); }));
        // The lambda refers to locals of this row, so the connection has to go before they do.
        QObject::disconnect(connection);
        EXPECT_EQ(moves(), c.moves);
        EXPECT_EQ(seen, (QList<bool> {true, false}));
        // For "#2j=20000" the character at index 1 is the motor, 2, and the text from index 4 is
        // the target, 20000. This works because the motors here have one digit.
        const QString y = c.moves.at(2);
        EXPECT_NEAR(countsOf(y.at(1).digitValue()), y.mid(4).toDouble(), 1) << "the task waited for the table";
        TearDown();
    }
}

TEST_F(MachineActions, TravelStopsBeforeItsNextMove)
{
    struct Case
    {
        const char *what;
        // before() sets what already holds when the travel is asked for, onSleep what happens
        // while it is under way. The moves are those that may still have gone out by then.
        std::function<void()> before;
        std::function<void(int)> onSleep;
        QStringList moves;
    };
    const std::vector<Case> cases {
        {"a job runs", [] { KCutter::ins()->set_isRunning(true); }, nullptr, {}},
        {"the exchange table runs", [] { KDualPlatform::ins()->set_isRunning(true); }, nullptr, {}},
        {"the jog pad holds the machine", [] { KCutter::ins()->beginHeldAction(KCutter::jogHold); }, nullptr, {}},
        {"the program ends before the task", [] { KCutter::ins()->set_mainThreadStop(true); }, nullptr, {}},
        {"the program ends during the lift", [] {}, [](int) { KCutter::ins()->set_mainThreadStop(true); },
         {"#3j=5000"}},
        {"the move is cancelled during the lift", [] {},
         [](int) { KCutter::ins()->endButtonTravel(); }, {"#3j=5000"}},
        {"the move is cancelled during the travel", [] {},
         [](int n) {
             // Cancelling at the first sleep, as in the row above, would leave the lift alone. By
             // the 20th both table moves are expected to be out, so this row cancels the wait for
             // the table itself.
             if (n == 20)
                 KCutter::ins()->endButtonTravel();
         },
         {"#3j=5000", "#1j=100000", "#2j=100000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        useZ(5.0);
        // A target of 100 mm on both axes makes the table's part of the travel long next to the 5
        // mm lift.
        KDualPlatform::ins()->set_double_loadPosX1(100);
        KDualPlatform::ins()->set_double_loadPosY1(100);
        c.before();
        // Read after before(), so the check below asks that a refused or cancelled travel leaves
        // the flag as it found it.
        const bool wasSet = KCutter::ins()->buttonEnterMov();
        onSleep = c.onSleep;
        facade()->buttonMoveToload();
        ASSERT_TRUE(cardtesting::waitFor([] { return !KAddNewFunction::ins()->travelRunning(); }));
        EXPECT_EQ(moves(), c.moves);
        EXPECT_EQ(KCutter::ins()->buttonEnterMov(), wasSet);
        // Gives back the hold taken by the jog pad row, so that the rows after it aren't refused
        // because of it.
        KCutter::ins()->endHeldAction(KCutter::jogHold);
        TearDown();
    }
}

// Fault: the travel was shown under the interlock's locks: what heard of it
// and asked the interlock from another thread waited on its listener.
TEST_F(MachineActions, WhatHearsOfATravelMayAskTheInterlockAtOnce)
{
    KCutter *cutter = KCutter::ins();
    std::future<bool> jog;
    // Starts with a value that can't pass for ready, so the check below fails if the listener
    // never asked.
    std::future_status asked = std::future_status::deferred;
    const auto connection = QObject::connect(
        cutter, &KCutterBase::buttonEnterMovChanged, cutter,
        [&] {
            // The flag changes again when the travel ends, and only its first showing is of
            // interest. A second assignment would also replace the future that holds the answer.
            if (!cutter->buttonEnterMov() || jog.valid())
                return;
            // launch::async forces a real second thread. Asked from this one, a recursive lock
            // would let the call through and hide the problem.
            jog = std::async(std::launch::async, [cutter] { return cutter->beginHeldAction(KCutter::jogHold); });
            // The direct connection keeps the emitting code waiting here until the jog has its
            // answer. If a lock were still held the jog couldn't finish, and the time limit turns
            // that into a failure.
            asked = jog.wait_for(std::chrono::milliseconds(hangGuardMs));
        },
        Qt::DirectConnection);
    facade()->buttonMoveToload();
    QObject::disconnect(connection);
    ASSERT_TRUE(jog.valid()) << "the travel was not shown";
    EXPECT_EQ(asked, std::future_status::ready) << "the jog waited for the listener";
    // The jog is asked for while the travel flag is on, so the right answer is a refusal. A true
    // here would mean that two movements hold the machine together.
    EXPECT_FALSE(jog.get()) << "the interlock knew of the travel when it was shown";
    ASSERT_TRUE(cardtesting::waitFor([] { return !KAddNewFunction::ins()->travelRunning(); }));
    EXPECT_FALSE(cutter->buttonEnterMov());
}

TEST_F(MachineActions, MovesOfTheInterfaceWaitForTheJobAndTheExchangeTable)
{
    // A selected line and the air in use give each action something to do, so an empty record can
    // only come from the interlock.
    addLine(10, 5, 20, 5);
    KLayerParameter::ins()->set_useAir(true);
    struct Refused
    {
        const char *what;
        std::function<void()> act;
    };
    const std::vector<Refused> moving {
        {"fixed point", [] { KAddNewFunction::ins()->moveToFixedPoint(1, 2); }},
        {"line end", [] { KAddNewFunction::ins()->moveToLineP(true); }},
        {"positioning check", [] { KAddNewFunction::ins()->moveToSelectEnt(1); }},
        {"blow air", [] { KAddNewFunction::ins()->openAir(); }},
    };
    // The first pass has the job running, the second the exchange table. Each of them alone must
    // be enough to refuse the moves.
    for (int who = 0; who < 2; ++who) {
        if (who == 0)
            KCutter::ins()->set_isRunning(true);
        else
            KDualPlatform::ins()->set_isRunning(true);
        for (const Refused &r : moving) {
            SCOPED_TRACE(r.what);
            mccsim_record_clear();
            LogCapture log;
            r.act();
            // Not even a command that sets a pressure or a speed may go out before the refusal.
            EXPECT_TRUE(recorded(MCCSIM_REC_CMD).isEmpty()) << recorded(MCCSIM_REC_CMD).join(' ').toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("被拒绝")));
        }
        // Stops, switching off and "M2" still go out.
        mccsim_record_clear();
        // These calls must work while the machine is busy, since they end something. The expected
        // records are one stop for each of the 12 motors, a pressure of 0 and the line "M2".
        facade()->stopAllAxis();
        facade()->set_airIO(false, true, true);
        facade()->sendM2Change();
        EXPECT_EQ(commandsMatching("^#\\d+JS$").size(), 12);
        EXPECT_TRUE(recorded(MCCSIM_REC_CMD).contains(QStringLiteral("#3D0.000000")));
        EXPECT_EQ(recorded(MCCSIM_REC_LINE), QStringList {"M2"});
        // Both flags are cleared whichever was set, so the second pass starts with the table's
        // flag alone.
        KCutter::ins()->set_isRunning(false);
        KDualPlatform::ins()->set_isRunning(false);
    }
    // Idle again, the same moves go out.
    mccsim_record_clear();
    // The same call was refused above. Now it goes to the line's start at 10 and 5 mm, which shows
    // that the refusal left nothing behind.
    facade()->moveToSelectEnt(1);
    EXPECT_EQ(moves(), (QStringList {"#1j=10000", "#2j=5000"}));
}

TEST_F(MachineActions, ThePositioningCheckWrapsAtBothEnds)
{
    // The lines start at x = 10, 20 and 30, so the target in X tells which entity the step stands
    // on.
    for (int i = 1; i <= 3; ++i)
        addLine(10 * i, 5, 10 * i + 5, 5);
    // Returns the moves of motor 1 and empties the records, so each check sees only the step just
    // made.
    const auto xTarget = [] {
        const QStringList x = commandsMatching("^#1j=");
        mccsim_record_clear();
        return x;
    };
    // From a fresh index, "previous" is the last entity.
    facade()->moveToSelectEnt(2);
    EXPECT_EQ(xTarget(), QStringList {"#1j=30000"});
    // From the last, "next" is the first.
    facade()->moveToSelectEnt(3);
    EXPECT_EQ(xTarget(), QStringList {"#1j=10000"});
    // The box centre, less the camera's offset.
    facade()->set_moveToArcCenterT(true);
    // The step goes on to the second line, from x = 20 to 25. Its centre is 22.5, less the offset
    // of 1.5 that gives 21, so 21000 goes out.
    KVisionView::ins()->set_offsetX(1.5);
    facade()->moveToSelectEnt(3);
    EXPECT_EQ(xTarget(), QStringList {"#1j=21000"});
    facade()->set_moveToArcCenterT(false);
    KVisionView::ins()->set_offsetX(0);

    // Regression: with the step on the last and the selection shrunk to one,
    // "previous" stepped down past the end and moved nothing.
    facade()->moveToSelectEnt(3);
    // Called only to drop the move of this step, which has brought the index to the third line.
    xTarget();
    // Deselecting the first two leaves one selected line while the step still stands on the third
    // place, past the end of what is now selected.
    const KEntityList all = KDocument::ins()->entities();
    for (int i : {0, 1})
        all[i]->setFlag(KEntity::Selected, false);
    facade()->moveToSelectEnt(2);
    // The only entity left starts at x = 30, so that is the one place a step can lead to.
    EXPECT_EQ(xTarget(), QStringList {"#1j=30000"});
}

TEST_F(MachineActions, MoveToALineEndNeedsOneSelectedLine)
{
    // The ends differ in both coordinates, so the start (10, 5) and the end (20, 7) can't be
    // mistaken for each other.
    addLine(10, 5, 20, 7);
    facade()->moveToLineP(true);
    EXPECT_EQ(moves(), (QStringList {"#1j=10000", "#2j=5000"}));
    mccsim_record_clear();
    facade()->moveToLineP(false);
    EXPECT_EQ(moves(), (QStringList {"#1j=20000", "#2j=7000"}));

    struct Case
    {
        const char *what;
        std::function<void()> arrange;
    };
    // The rows build on each other: the first adds a second line to the one above, the second
    // clears the document and leaves a single selected arc.
    const std::vector<Case> cases {
        {"two lines", [] { addLine(0, 0, 1, 1); }},
        {"one arc",
         [] {
             KDocument::ins()->clear();
             auto arc = KEntityPtr(new KEntityArc(0, 0, 5, 0, M_PI / 2));
             arc->setMaskedFlags(KEntity::LayerMask, 1);
             arc->setFlag(KEntity::Selected, true);
             KDocument::ins()->addEntity(arc);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        mccsim_record_clear();
        LogCapture log;
        facade()->moveToLineP(true);
        EXPECT_TRUE(moves().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("请选择一条直线")));
    }
}

TEST_F(MachineActions, AirAndVacuumPins)
{
    KLayerParameter *layers = KLayerParameter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    // Pins 5 and 6 are set here, while the rows that expect 12 or 8 show where the customer name
    // or the machine type overrides these settings.
    table->set_airNoticeIo(5);
    table->set_adsorNoticeIo(6);
    layers->set_useAir(true);
    layers->set_useAdsorb(true);
    layers->set_defualtAir(0.4);
    struct Case
    {
        const char *what;
        const char *customer;
        std::function<void()> act;
        int pin;
    };
    const std::vector<Case> cases {
        {"air for cutting", "", [] { KAddNewFunction::ins()->set_airIO(true, true, false); }, 5},
        {"vacuum", "", [] { KAddNewFunction::ins()->set_adsorIO(true); }, 6},
        {"blow", "", [] { KAddNewFunction::ins()->openAir(); }, 5},
        {"dolvemar air", "dolvemar", [] { KAddNewFunction::ins()->set_airIO(true, true, false); }, 12},
        {"dolvemar vacuum", "dolvemar", [] { KAddNewFunction::ins()->set_adsorIO(true); }, 8},
        {"dolvemar blow", "dolvemar", [] { KAddNewFunction::ins()->openAir(); }, 12},
        {"glass splitting with air on one table", "",
         [] {
             // These settings together select the other pin. SetUp isn't run between the rows, so
             // the loop switches crackWithAir off again after each of them.
             KMachineSetting::ins()->set_currentMachineType(0);
             KMachineSetting::ins()->set_useDoublePlat(false);
             KUserSetting::ins()->set_crackWithAir(true);
             KAddNewFunction::ins()->set_airIO(true, false, false);
         },
         12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        KCutter::ins()->set_customerName(QString::fromLatin1(c.customer));
        // All outputs are off before the action, so the word can be compared as a whole. Pin 5
        // must give exactly 32, and a second pin switched by mistake would show.
        KMotionManager::ins()->setOutputState(0);
        c.act();
        EXPECT_EQ(outputWord(MCCSIM_WORD_GP), 1u << c.pin);
        KUserSetting::ins()->set_crackWithAir(false);
    }
    // Blowing sets the default pressure and settles before the output.
    mccsim_record_clear();
    KCutter::ins()->set_customerName(QString());
    // The rows above have already blown air and slept, so the count starts again to measure this
    // call alone.
    sleptMs = 0;
    facade()->openAir();
    EXPECT_TRUE(recorded(MCCSIM_REC_CMD).contains(QStringLiteral("#3D0.400000")));
    EXPECT_EQ(sleptMs, 500);
}

TEST_F(MachineActions, ClosingTheAirByHandSendsPressureZeroFirst)
{
    // With the air not in use, only the third argument of set_airIO(), the force, lets the
    // switching off through.
    KLayerParameter::ins()->set_useAir(false);
    KMotionManager::ins()->setOutputPinState(5, true);
    mccsim_record_clear();
    facade()->set_airIO(false, true, true);
    const QStringList sent = recorded(MCCSIM_REC_CMD);
    const int pressure = sent.indexOf(QStringLiteral("#3D0.000000"));
    // Searching a list by expression needs the whole text to match, hence the trailing wildcard
    // for the value.
    const int output = sent.indexOf(QRegularExpression(QStringLiteral("\\*GPOUT1=.*")));
    // A missing command gives -1. Without this check the output's index would be greater than
    // that, and the order would seem right with no pressure sent.
    ASSERT_GE(pressure, 0);
    EXPECT_GT(output, pressure);
    EXPECT_FALSE(bit(outputWord(MCCSIM_WORD_GP), 5));
    // Without the force nothing is switched.
    KMotionManager::ins()->setOutputPinState(5, true);
    facade()->set_airIO(false, true, false);
    EXPECT_TRUE(bit(outputWord(MCCSIM_WORD_GP), 5));
}

TEST_F(MachineActions, StopAllAxisLeavesWhatTheOpenBufferDrives)
{
    struct Case
    {
        bool bufferOpen;
        bool second;
        QList<int> skipped;
    };
    // An open buffer drives motors 1, 2 and 3, or 1, 3 and 4 with the second table, so these get
    // no stop. With it closed all 12 are stopped.
    const Case cases[] = {{false, false, {}}, {true, false, {1, 2, 3}}, {true, true, {1, 3, 4}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("buffer %1 table 2 %2").arg(c.bufferOpen).arg(c.second).toStdString());
        KCutter::ins()->set_bufferIsOpen(c.bufferOpen);
        KDualPlatform::ins()->set_isPlatform2(c.second);
        mccsim_record_clear();
        facade()->stopAllAxis();
        // Built in motor order, so the comparison checks the order of the stops as well as which
        // motors get one.
        QStringList expected;
        for (int motor = 1; motor <= 12; ++motor)
            if (!c.skipped.contains(motor))
                expected << QStringLiteral("#%1JS").arg(motor);
        EXPECT_EQ(commandsMatching("JS$"), expected);
        EXPECT_TRUE(commandsMatching("JS$", 2).isEmpty());
    }
    KCutter::ins()->set_bufferIsOpen(false);
}

// Card 2's axis stops are the stop's, sent from its task (card 2 may keep it
// waiting), and its claim lasts until they are on card 2.
TEST_F(MachineActions, AStopStopsTheSecondCardFromItsTask)
{
    KCutter::ins()->set_boardCardNumb(2);
    KSecondMotionManager::ins()->startThread();
    // The second card's thread must have polled at least once, so that its link is up before the
    // stop has something to send there.
    ASSERT_TRUE(cardtesting::waitPolls(2, 1));
    mccsim_record_clear();
    facade()->stopAllAxis();
    EXPECT_TRUE(commandsMatching("JS$", 2).isEmpty()) << "the jog stop alone is card 1's";
    QStringList expected;
    for (int motor = 1; motor <= 12; ++motor)
        expected << QStringLiteral("#%1JS").arg(motor);
    // Atomic because the listener is connected directly and runs on whichever thread ends the
    // claim.
    std::atomic<bool> claimEndedBeforeThem {false};
    QMetaObject::Connection watch = QObject::connect(
        KCutter::ins(), &KCutterBase::isCutStopingChanged, KCutter::ins(),
        [&] {
            // Looks at card 2's records at the very moment the claim ends. A check after the waits
            // below would come too late to tell which of the two was first.
            if (!KCutter::ins()->isCutStoping() && commandsMatching("JS$", 2) != expected)
                claimEndedBeforeThem = true;
        },
        Qt::DirectConnection);
    KCutter::ins()->stop();
    EXPECT_TRUE(cardtesting::waitFor([&] { return commandsMatching("JS$", 2) == expected; }))
        << qPrintable(commandsMatching("JS$", 2).join('|'));
    EXPECT_TRUE(cardtesting::waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    // Cut before the result is read, so that the listener can't run again and use locals that are
    // going away.
    QObject::disconnect(watch);
    EXPECT_FALSE(claimEndedBeforeThem);
    // The thread is told to end and given up to five seconds. The lost link is cleared after that,
    // so that this shutdown doesn't show in a later test.
    KSecondMotionManager::ins()->closeDevice();
    KSecondMotionManager::ins()->wait(5000);
    KSecondMotionManager::ins()->setLinkLost(false);
}
