// The height controller against the simulated controller of card 2.
#include "cutting/kcutter.h"
#include "devices/kheightcontroller.h"
#include "lasertestsupport.h"
#include "logcapture.h"
#include "motion/kcardlink.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/machinecontrols.h"
#include "motion/tests/cardtesting.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"

#include <QRegularExpression>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

QStringList hcTexts()
{
    return cardTexts(MCCSIM_REC_HC, 2);
}

// A status read and applied: a poll that finds card 2 in another exchange
// (a stop's task of the case before, the second manager's poll) skips its turn.
bool readStatus(KHeightController &hc)
{
    return waitFor([&hc] { return hc.getStatus(); });
}

// The card library is loaded by the card service, which the program starts
// before the height controller.
void freshCards()
{
    resetSharedState();
    KMotionManager::ins();
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
}

class HeightControl : public testing::Test
{
protected:
    void SetUp() override
    {
        freshCards();
        KDeviceConfig::ins()->set_enableHeightController(true);
        hc = std::make_unique<KHeightController>();
        hc->init();
        ASSERT_TRUE(hc->isConnect());
        mccsim_record_clear();
    }
    void TearDown() override
    {
        hc.reset();
        resetSharedState();
        KDeviceConfig::ins()->restoreDefaults();
    }
    // The texts one action sent.
    template<typename F> QStringList sent(F action)
    {
        mccsim_record_clear();
        action();
        return hcTexts();
    }

    std::unique_ptr<KHeightController> hc;
};

TEST_F(HeightControl, CommandTexts)
{
    ASSERT_TRUE(readStatus(*hc));
    ASSERT_TRUE(hc->statusKnown());
    hc->set_currentHeight(3.5);
    struct Case
    {
        const char *what;
        std::function<void()> action;
        QStringList texts;
    } cases[] = {
        {"follow at 1.5", [&] { hc->followOn(1.5); }, {"^PRT_16;1500;"}},
        {"step up a quarter", [&] { hc->moveStep(-0.25, 10); }, {"^PRT_11;-250;"}},
        {"to 6 from 3.5", [&] { hc->moveTo(6.0, 10); }, {"^PRT_11;2500;"}},
        {"to 5 from 3.2, truncated",
         [&] {
             hc->set_currentHeight(3.2);
             hc->moveTo(5.0, 10);
         },
         {"^PRT_11;1799;"}},
        {"jog down and its end",
         [&] {
             hc->jogMove(true, 2);
             hc->jogStop();
         },
         {"^PRT_9;1;", "^PRT_10;"}},
        {"leapfrog", [&] { hc->frogJump(200, 3.5, 9); }, {"^PRT_13;200;3500;"}},
        {"leapfrog and follow", [&] { hc->frogJumpAndFollowOn(200, 3.5, 9, 1); }, {"^PRT_13;200;3500;"}},
        {"home", [&] { hc->home(); }, {"^PRT_0;"}},
        {"follow, off, fast up, stop",
         [&] {
             hc->followOn();
             hc->followOff();
             hc->fastUp();
             hc->stopEmergency(true);
         },
         {"^PRT_2;", "^PRT_3;", "^PRT_3;", "^PRT_4;"}},
        {"edge",
         [&] {
             EXPECT_TRUE(hc->findEdge(1, 2, 3));
             hc->searchEdge(1, 2, 3);
         },
         {"^PRT_14;", "^PRT_14;"}},
        {"alarm reset, jog stop",
         [&] {
             hc->resetAlarm();
             hc->jogStop();
         },
         {"^PRT_15;", "^PRT_10;"}},
        {"what does nothing",
         [&] {
             hc->followStop();
             hc->keepFollowOn();
             hc->setFollowLevel(3);
         },
         {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sent(c.action), c.texts) << c.what;
}

// The operator's entries ask the job controller's interlock; the program's
// flows, which run inside the job, and the stops do not.
TEST_F(HeightControl, OperatorEntriesWaitForTheJobItsFlowsAndStopsDoNot)
{
    ASSERT_TRUE(readStatus(*hc));
    ASSERT_TRUE(hc->statusKnown());
    hc->set_currentHeight(3.5);
    KCutter::ins()->set_isRunning(true);
    struct Entry
    {
        const char *what;
        std::function<bool()> press;
    } entries[] = {
        {"调高器回原点", [&] { return hc->home(); }},
        {"调高器电容标定", [&] { return hc->capacitanceCalibration(true); }},
        {"调高器跟随", [&] { return hc->operatorFollowOn(); }},
        {"调高器跟随关", [&] { return hc->operatorFollowOff(); }},
        {"调高器移动", [&] { return hc->moveStep(1, 10); }},
        {"调高器移动", [&] { return hc->jogMove(true, 0); }},
        {"调高器蛙跳", [&] { return hc->frogJump(200, 3.5, 9); }},
        {"调高器寻边", [&] { return hc->searchEdge(1, 2, 3); }},
        {"调高器寻边", [&] { return hc->findEdge(1, 2, 3); }},
    };
    for (const Entry &e : entries) {
        LogCapture log;
        bool done = true;
        EXPECT_TRUE(sent([&] { done = e.press(); }).isEmpty()) << e.what;
        EXPECT_FALSE(done) << e.what;
        EXPECT_TRUE(log.contains(QStringLiteral("加工中，%1被拒绝").arg(QString::fromUtf8(e.what)))) << e.what;
    }
    EXPECT_TRUE(KCutter::ins()->heldAction().isEmpty()) << "a refused jog holds nothing";
    EXPECT_EQ(sent([&] {
                  hc->moveTo(6.0, 10);
                  hc->followOn();
                  hc->followOn(1.5);
                  hc->frogJumpAndFollowOn(200, 3.5, 9, 1);
                  hc->fastUp();
                  hc->followOff();
                  hc->stop();
                  hc->jogStop();
              }),
              (QStringList {"^PRT_11;2500;", "^PRT_2;", "^PRT_16;1500;", "^PRT_13;200;3500;", "^PRT_3;", "^PRT_3;",
                            "^PRT_4;", "^PRT_10;"}));
    KCutter::ins()->set_isRunning(false);
    bool done = false;
    EXPECT_EQ(sent([&] { done = hc->operatorFollowOn() && hc->moveStep(-0.5, 10); }),
              (QStringList {"^PRT_2;", "^PRT_11;-500;"}))
        << "idle, the same entries go";
    EXPECT_TRUE(done);
}

// The controller moves the head by itself: its moves hold nothing, and each
// is on (for a stop to end) from its command until the status reports its
// end, or its jog until jogStop.
TEST_F(HeightControl, ItsOwnMovesHoldNothingAndAreOnUntilTheirEnd)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_TRUE(readStatus(*hc));
    ASSERT_TRUE(hc->statusKnown());
    EXPECT_EQ(sent([&] { hc->jogMove(true, 0); }), QStringList {"^PRT_9;1;"});
    EXPECT_TRUE(cutter->heldAction().isEmpty());
    EXPECT_TRUE(cutter->machineBusy().isEmpty());
    EXPECT_TRUE(hc->operatorMoveOn());
    EXPECT_EQ(sent([&] { hc->jogStop(); }), QStringList {"^PRT_10;"});
    EXPECT_FALSE(hc->operatorMoveOn());

    for (const auto &move : std::vector<std::pair<const char *, std::function<bool()>>> {
             {"Z step", [&] { return hc->moveStep(2, 10); }},
             {"回原点", [&] { return hc->home(); }},
             {"电容标定", [&] { return hc->capacitanceCalibration(); }}}) {
        SCOPED_TRACE(move.first);
        ASSERT_TRUE(move.second());
        EXPECT_TRUE(hc->operatorMoveOn());
        EXPECT_TRUE(cutter->machineBusy().isEmpty());
        EXPECT_TRUE(waitFor([&] {
            mccsim_advance_us(100000);
            hc->getStatus();
            return !hc->operatorMoveOn();
        })) << "its finish field ends it";
    }
    ASSERT_TRUE(hc->home());
    hc->stop();
    EXPECT_FALSE(hc->operatorMoveOn()) << "the controller's stop ends it";
}

// Fault: the controller's own move held the stop-count lock across its
// exchange, and its status poll waited for card 2: a controller that stopped
// answering kept the stop, and the window's thread, waiting for its reply limit.
TEST_F(HeightControl, ASilentControllerKeepsNoStopWaiting)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_TRUE(readStatus(*hc));
    ASSERT_TRUE(hc->statusKnown());
    mccsim_record_clear();
    mccsim_hold_replies(2, "^PRT_11;*");
    std::thread step([&] { hc->moveStep(2, 10); });
    ASSERT_TRUE(waitFor([] { return mccsim_held_calls(2) == 1; }));
    EXPECT_FALSE(hc->getStatus()) << "a status was read while the step held card 2";
    const quint64 stops = cutter->stopCount();
    cutter->stop();
    EXPECT_GT(cutter->stopCount(), stops);
    EXPECT_EQ(mccsim_held_calls(2), 1) << "the status poll and the stop returned while the step still waited";
    mccsim_hold_replies(2, nullptr);
    step.join();
    // The controller's stop follows the step that went out before it.
    EXPECT_TRUE(waitFor([] {
        const QStringList texts = hcTexts();
        const int lift = texts.indexOf(QStringLiteral("^PRT_11;2000;"));
        return lift >= 0 && texts.indexOf(QStringLiteral("^PRT_4;"), lift) > lift;
    })) << qPrintable(hcTexts().join('|'));
    EXPECT_FALSE(hc->operatorMoveOn());
    EXPECT_TRUE(waitFor([cutter] { return !cutter->isCutStoping(); }));
}

// The job's lift to the safe height is the program's own flow: it moves the
// head while the job runs, where the operator's moves are refused.
TEST(HeightControlFlow, TheJobsLiftMovesTheHeadWhileTheJobRuns)
{
    freshCards();
    ProgramHeightController program;
    KHeightController *hc = program.hc;
    ASSERT_TRUE(hc->isConnect());
    ASSERT_TRUE(readStatus(*hc));
    ASSERT_TRUE(hc->statusKnown());
    KCutter *cutter = KCutter::ins();
    KLayerParameter::ins()->set_useHeightContry(true);
    hc->set_currentHeight(0);
    hc->set_dockHeight(3);
    cutter->set_isRunning(true);
    // A stopping job: the lift is sent and not waited for.
    cutter->cuttingProcess().stopRequest = true;
    mccsim_record_clear();
    MachineControls::ins().moveSafeHeightZ();
    EXPECT_EQ(hcTexts().filter(QStringLiteral("^PRT_11;")), QStringList {"^PRT_11;3000;"});
    mccsim_record_clear();
    EXPECT_FALSE(hc->moveStep(1, 10));
    EXPECT_TRUE(hcTexts().isEmpty());

    cutter->cuttingProcess().stopRequest = false;
    KLayerParameter::ins()->restoreDefaults();
    resetSharedState();
}

// Fault: a controller command held on card 2 when the machine stopped had
// its "4;" deferred behind card 2's exchange, which was then the stop's own
// lift: the late "4;" halted the lift and left the head low. The stop's "4;"
// now goes from its task before its lift; the emergency stop's "4;" (no lift
// under it) follows whatever went before it.
TEST(HeightControlFlow, AStopsControllerStopGoesBeforeItsOwnLift)
{
    struct Row
    {
        const char *what;
        std::function<void()> stop;
        bool lifts;
    };
    const std::vector<Row> rows = {
        {"a stop", [] { KCutter::ins()->stop(); }, true},
        {"the emergency stop", [] { KCutter::ins()->set_stopFlag(true); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        freshCards();
        ProgramHeightController program;
        KHeightController *hc = program.hc;
        ASSERT_TRUE(hc->isConnect());
        ASSERT_TRUE(readStatus(*hc));
        ASSERT_TRUE(hc->statusKnown());
        KLayerParameter::ins()->set_useHeightContry(true);
        // The head stands away from its safe height: the stop lifts it.
        KLayerParameter::ins()->set_layerSecureHeight(1);
        hc->set_dockHeight(3);
        mccsim_record_clear();
        mccsim_hold_replies(2, "^PRT_11;*");
        std::thread step([hc] { hc->moveStep(2, 10); });
        ASSERT_TRUE(waitFor([] { return mccsim_held_calls(2) == 1; }));
        row.stop();
        mccsim_hold_replies(2, nullptr);
        step.join();
        // The head stands where it was until the controller has heard the
        // stop; then card time runs, and the stop's lift ends at its height.
        ASSERT_TRUE(waitFor([] { return hcTexts().contains(QStringLiteral("^PRT_4;")); }));
        KCutter *cutter = KCutter::ins();
        ASSERT_TRUE(waitFor([cutter] {
            mccsim_advance_us(100000);
            return !cutter->isCutStoping();
        }));
        QThreadPool::globalInstance()->waitForDone(30000);
        const QStringList texts = hcTexts();
        const int stepped = texts.indexOf(QStringLiteral("^PRT_11;2000;"));
        ASSERT_GE(stepped, 0) << qPrintable(texts.join('|'));
        const int stopped = texts.indexOf(QStringLiteral("^PRT_4;"), stepped);
        EXPECT_GT(stopped, stepped) << qPrintable(texts.join('|'));
        const int lifted = texts.indexOf(QRegularExpression(QStringLiteral("\\^PRT_11;.*")), stepped + 1);
        EXPECT_EQ(lifted > stopped, row.lifts) << qPrintable(texts.join('|'));
        EXPECT_EQ(texts.lastIndexOf(QStringLiteral("^PRT_4;")), stopped) << qPrintable(texts.join('|'));
        cutter->set_stopFlag(false);
        KLayerParameter::ins()->restoreDefaults();
    }
    resetSharedState();
}

TEST_F(HeightControl, SettingsTravelTruncatedToMicrometres)
{
    hc->set_firstHeight(1.2345);
    hc->set_midPosition(-0.0005);
    hc->set_followType(2);
    hc->set_followLevel(30);
    hc->set_followHeight(-1.5);
    hc->set_jumpHitAlarmDelay(77);
    const QString expected = "7;1234;0;0;0;2;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;30;-1500;0;0;0;0;0;77;";
    EXPECT_EQ(hc->settingsText(7), expected);
    EXPECT_EQ(sent([&] { hc->putSetting(); }), QStringList {"^PRT_" + expected});
    EXPECT_EQ(sent([&] { hc->saveSetting(); }).value(0), "^PRT_8" + expected.mid(1));
    // The controller keeps them: read back, they come as they went.
    hc->set_firstHeight(9);
    hc->getSetting();
    EXPECT_EQ(hc->firstHeight(), 1.234);
    EXPECT_EQ(hc->followHeight(), -1.5);
    EXPECT_EQ(hc->jumpHitAlarmDelay(), 77);
}

TEST_F(HeightControl, RepliesOfTheWrongShapeChangeNothing)
{
    ASSERT_TRUE(readStatus(*hc));
    const int capacitance = hc->currentCapacitance();
    ASSERT_GT(hc->ConnTimeOut(), 0);
    for (int fault : {MCCSIM_HC_FIELDS_34, MCCSIM_HC_FIELDS_36}) {
        mccsim_hc_force_field(25, capacitance + 1234, 1);
        mccsim_hc_fault(fault, 1);
        ASSERT_TRUE(readStatus(*hc)) << fault;
        EXPECT_EQ(hc->currentCapacitance(), capacitance) << fault;
    }
    // A piece that is not a number reads 0.
    mccsim_hc_fault(MCCSIM_HC_NON_NUMERIC, 1);
    mccsim_hc_force_field(6, 0, 1);
    ASSERT_TRUE(readStatus(*hc));
    EXPECT_EQ(hc->ConnTimeOut(), 0);
    hc->reconnect();
    ASSERT_TRUE(hc->isConnect());

    LogCapture log;
    mccsim_fault_reply_text(2, "^PRT_6;", "1;2;3;", 1);
    hc->set_followLevel(5);
    hc->getSetting();
    EXPECT_TRUE(log.contains(QStringLiteral("接收数据有误 3")));
    EXPECT_EQ(hc->followLevel(), 5);
}

TEST_F(HeightControl, FieldZeroAndSilenceDisconnectUntilReconnect)
{
    mccsim_hc_fault(MCCSIM_HC_FIELD0_ZERO, 1);
    ASSERT_TRUE(readStatus(*hc));
    EXPECT_FALSE(hc->isConnect());
    EXPECT_TRUE(sent([&] {
                    hc->home();
                    hc->getStatus();
                }).isEmpty())
        << "nothing is sent until reconnect";
    hc->reconnect();
    EXPECT_TRUE(hc->isConnect());
    EXPECT_EQ(hcTexts().mid(0, 3), (QStringList {"^PRT_a", "^PRT_#1j/", "^PRT_6;"}));
    mccsim_hc_fault(MCCSIM_HC_SILENT, 1);
    // An unanswered status request ends the link (a poll that found card 2 busy asks again).
    EXPECT_TRUE(waitFor([this] {
        hc->getStatus();
        return !hc->isConnect();
    }));
    EXPECT_EQ(hc->sendCmd(QStringLiteral("5;")), QString());
}

TEST_F(HeightControl, ReconnectKeepsALinkAnotherHolderHasOpen)
{
    cardlink::hold(KHeightController::Card); // the second motion manager
    hc->reconnect();
    EXPECT_TRUE(hc->isConnect());
    int closes = 0;
    for (int i = 0, n = mccsim_record_count(2, MCCSIM_REC_CALL); i < n; ++i) {
        mccsim_record r {};
        mccsim_record_get(2, MCCSIM_REC_CALL, i, &r);
        closes += QByteArray(r.text) == "mcc_close";
    }
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(cardlink::holders(KHeightController::Card), 2);
    cardlink::release(KHeightController::Card);
    hc.reset();
    EXPECT_EQ(cardlink::holders(KHeightController::Card), 0);
}

TEST(HeightControlOff, DisabledIsANoOp)
{
    resetSharedState();
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    mccsim_reset();
    KDeviceConfig::ins()->set_enableHeightController(false);
    KHeightController hc;
    hc.init();
    hc.reconnect();
    hc.home();
    hc.getStatus();
    EXPECT_EQ(hc.ConnTimeOut(), 0);
    EXPECT_EQ(hc.calibrationStatus(), -1);
    EXPECT_EQ(mccsim_record_count(2, MCCSIM_REC_ALL), 0);
    KDeviceConfig::ins()->restoreDefaults();
}

TEST_F(HeightControl, AlarmsShowAndStopHeadless)
{
    QObject scope; // ends the connections below with the test
    QStringList shown;
    QObject::connect(KCutter::ins(), &KCutter::alarmInformationChanged, &scope,
                     [&] { shown << KCutter::ins()->alarmInformation(); });
    QObject stopScope;
    int stops = 0;
    QObject::connect(KCutter::ins(), &KCutter::stopped, &stopScope, [&] { ++stops; });
    KCutter::ins()->set_isRunning(true);
    mccsim_hc_force_field(6, 1, 1);
    ASSERT_TRUE(readStatus(*hc));
    ASSERT_EQ(shown.size(), 1) << "the first status's calibration state is no calibration failure";
    EXPECT_EQ(shown.at(0), QStringLiteral("碰撞报警"));
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(KCutter::ins()->isRunning());

    // The operator calibrates once the stop has run its course.
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
    shown.clear();
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_hc_calibration_result(0);
    hc->capacitanceCalibration();
    ASSERT_TRUE(readStatus(*hc));
    EXPECT_EQ(hc->calibrationStatus(), 0x10);
    mccsim_advance_us(1500000);
    ASSERT_TRUE(readStatus(*hc));
    ASSERT_EQ(hc->calibrationStatus(), 0);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.last(), QStringLiteral("标定失败"));
}

// The warning, the system alarm's own log line, the stop, in that order; a
// flag alarm logs no line of its own.
TEST_F(HeightControl, OnlyTheSystemAlarmLogsItsStop)
{
    const struct
    {
        int field; // of the status reply
        const char *warning;
        bool logged;
    } cases[] = {
        {6, "碰撞报警", true},    {6, "无电容报警", true},    {6, "电容丢失报警", true},
        {6, "超偏差报警", true},  {2, "伺服报警", false},     {3, "编码器报警", false},
        {4, "上限位报警", false}, {5, "下限位报警", false},   {7, "Z轴坐标错误", false},
        {8, "Z轴超行程", false},  {9, "电容变小报警", false},
    };
    int systemValue = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.warning);
        // The reactions, in the log beside what they log themselves.
        QObject scope;
        QObject::connect(KCutter::ins(), &KCutter::alarmInformationChanged, &scope,
                         [] { qInfo("shown %s", qUtf8Printable(KCutter::ins()->alarmInformation())); });
        QObject::connect(KCutter::ins(), &KCutter::dellStopRequested, &scope, [] { qInfo("stopped"); });
        LogCapture log;
        // Two statuses read with the alarm: it reacts once.
        mccsim_hc_force_field(c.field, c.field == 6 ? ++systemValue : 1, 2);
        ASSERT_TRUE(readStatus(*hc));
        ASSERT_TRUE(readStatus(*hc));
        QStringList seen;
        for (const QString &m : log.messages())
            if (m.startsWith(QLatin1String("shown ")) || m == QLatin1String("stopped") ||
                m.contains(QStringLiteral("调高器报警停止")))
                seen << m;
        QStringList expected {QStringLiteral("shown ") + QString::fromUtf8(c.warning)};
        if (c.logged)
            expected << QStringLiteral("调高器报警停止");
        expected << QStringLiteral("stopped");
        EXPECT_EQ(seen.join('|').toStdString(), expected.join('|').toStdString());
        ASSERT_TRUE(readStatus(*hc)); // the alarm clears
    }

    // A system value without a meaning does nothing.
    LogCapture log;
    mccsim_hc_force_field(6, 5, 1);
    ASSERT_TRUE(readStatus(*hc));
    EXPECT_FALSE(log.contains(QStringLiteral("调高器报警停止")));
}

// Fault: the height controller called card 2 beside the second motion
// manager's binding, outside its lock, so that their exchanges interleaved.
TEST_F(HeightControl, CardTwoServesOneExchangeAtATime)
{
    KCutter::ins()->set_boardCardNumb(2);
    KSecondMotionManager *second = KSecondMotionManager::ins();
    second->startThread();
    ASSERT_TRUE(cardtesting::waitPolls(2, 2));
    // The job's moves measure from a status.
    ASSERT_TRUE(readStatus(*hc));
    mccsim_fault_latency(2, MCCSIM_CLASS_ALL, 200, 200, 7);
    LogCapture log;
    mccsim_record_clear();
    // Status poll, pendant Z steps and a job's height moves start together,
    // beside the second manager's own poll, and go on until it has polled among them.
    constexpr int rounds = 60;
    std::atomic<bool> managerPolled {false};
    std::atomic<int> ready {0};
    auto together = [&ready] {
        ++ready;
        while (ready.load() < 3)
            std::this_thread::yield();
    };
    std::vector<std::thread> users;
    users.emplace_back([&] {
        together();
        for (int i = 0; i < rounds || !managerPolled.load(); ++i)
            hc->getStatus();
    });
    users.emplace_back([&] {
        together();
        for (int i = 0; i < rounds || !managerPolled.load(); ++i)
            hc->moveStep(i % 2 ? 0.01 : -0.01, 10);
    });
    const quint64 job = JobControl::ins().taskTicket();
    users.emplace_back([&] {
        flowticket::Carry flow(job, flowticket::Flow::Job);
        together();
        for (int i = 0; i < rounds || !managerPolled.load(); ++i)
            hc->moveTo(2.0 + (i % 3) * 0.5, 10);
    });
    EXPECT_TRUE(waitFor([] { return cardTexts(MCCSIM_REC_CMD, 2).contains(QStringLiteral("#1MI")); }))
        << "the second manager never polled among them";
    managerPolled = true;
    for (std::thread &user : users)
        user.join();
    mccsim_fault_latency(2, MCCSIM_CLASS_ALL, 0, 0, 7);

    // A status poll that finds card 2 in another exchange skips its turn: the
    // second manager's poll held on card 2, a status poll returns without
    // reaching the card, while the poll still waits.
    mccsim_hold_replies(2, "#1MI");
    ASSERT_TRUE(waitFor([] { return mccsim_held_calls(2) == 1; }));
    // Counted once card 2 is held: the controller's own timer polls meanwhile too.
    const int statusBefore = int(hcTexts().count(QStringLiteral("^PRT_5;")));
    std::atomic<bool> polled {false};
    std::atomic<bool> read {false};
    std::thread poll([&] {
        read = hc->getStatus();
        polled = true;
    });
    const bool returned = waitFor([&polled] { return polled.load(); });
    EXPECT_TRUE(returned);
    EXPECT_FALSE(read) << "the status poll read a status while card 2 was in another exchange";
    EXPECT_EQ(mccsim_held_calls(2), 1) << "the status poll waited for card 2";
    EXPECT_EQ(hcTexts().count(QStringLiteral("^PRT_5;")), statusBefore) << "the status poll reached card 2";
    mccsim_hold_replies(2, nullptr);
    poll.join();

    second->closeDevice();
    second->wait(5000);
    KCutter::ins()->set_boardCardNumb(1);
    EXPECT_EQ(mccsim_record_count(2, MCCSIM_REC_OVERLAP), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("接收数据有误")));
}

// Fault: a failed curve the controller already held at the first status went unseen.
TEST_F(HeightControl, AFailedCurveHeldAtStartUpIsShownOnce)
{
    for (int held : {0, 3, 1}) {
        SCOPED_TRACE(held);
        hc = std::make_unique<KHeightController>();
        hc->init();
        LogCapture log;
        mccsim_hc_force_field(28, held, 3);
        ASSERT_TRUE(readStatus(*hc));
        ASSERT_TRUE(readStatus(*hc));
        ASSERT_EQ(hc->calibrationStatus(), held);
        EXPECT_EQ(log.messages().count(QStringLiteral("标定失败")), held == 1 ? 0 : 1);
        KWarning::ins()->set_isShowWarning(false);
    }
}

TEST_F(HeightControl, EmergencyStopRefusesMovesAndStopsOnce)
{
    ASSERT_TRUE(readStatus(*hc));
    LogCapture log;
    // The stop goes from a task of its own: the card's poll that latched it never waits on card 2.
    mccsim_record_clear();
    KCutter::ins()->set_stopFlag(true);
    EXPECT_TRUE(waitFor([this] { return !hcTexts().isEmpty(); }));
    EXPECT_EQ(hcTexts(), QStringList {"^PRT_4;"});
    // Its task has let card 2 go: what follows finds the card free.
    ASSERT_TRUE(waitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    EXPECT_TRUE(sent([&] {
                    hc->home();
                    hc->capacitanceCalibration();
                    hc->followOn();
                    hc->followOn(1);
                    hc->followOff();
                    hc->fastUp();
                    hc->jogMove(false, 0);
                    hc->moveStep(1, 1);
                    hc->moveTo(1, 1);
                    hc->frogJump(1, 1, 1);
                    hc->searchEdge(1, 1, 1);
                }).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("急停")));
    EXPECT_EQ(sent([&] {
                  hc->stop();
                  hc->resetAlarm();
                  hc->jogStop();
                  hc->getStatus();
                  hc->getSetting();
                  hc->putSetting();
              }).size(),
              6);
    EXPECT_TRUE(sent([] { KCutter::ins()->set_stopFlag(true); }).isEmpty()) << "the stop goes once per latch";
}

TEST(HeightControlStart, MoveToBeforeAStatusIsRefused)
{
    resetSharedState();
    // The card library is loaded as the program has it, by card 1's manager,
    // whatever case ran before.
    openSimulatedCard();
    KDeviceConfig::ins()->set_enableHeightController(true);
    KHeightController hc;
    hc.init();
    LogCapture log;
    mccsim_record_clear();
    hc.moveTo(5, 10);
    EXPECT_TRUE(hcTexts().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("尚未上报高度")));
    ASSERT_TRUE(readStatus(hc));
    hc.moveTo(hc.currentHeight() + 1, 10);
    const QStringList sent = hcTexts();
    ASSERT_FALSE(sent.isEmpty()) << "the move after a status went nowhere";
    EXPECT_EQ(sent.last(), QStringLiteral("^PRT_11;1000;"));
    KDeviceConfig::ins()->restoreDefaults();
}

} // namespace
