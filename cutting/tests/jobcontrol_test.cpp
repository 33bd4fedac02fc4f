// The job controller's states against the simulated card.
#include "cuttertesting.h"
#include "jobtranscript.h"

#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class JobController : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        cutter()->set_noLinkSuccess(false);
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        counts[1] = counts[2] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        mccsim_record_clear();
    }
    void TearDown() override
    {
        cutter()->cuttingProcess().wait(hangGuardMs);
        // A stop's travel holds the machine until its motors rest or the stop
        // gives up on them: free, and shown free, as the next test finds it
        // (no poll runs here to publish the travel's end).
        waitFor([] { return !KCutter::ins()->isCutStoping() && KCutter::ins()->machineBusy().isEmpty(); });
        cutter()->refreshMachineBusy();
        KMotionManager::ins()->closeCard();
    }

    // The text commands card 1 received since the last look, read from any thread.
    static QStringList received()
    {
        QStringList texts;
        const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
        for (int i = 0; i < total; ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            texts << QString::fromUtf8(r.text);
        }
        return texts;
    }
    // The same, and the next look starts after them.
    static QStringList commands()
    {
        const QStringList texts = received();
        mccsim_record_clear();
        return texts;
    }

    static bool jobEnded()
    {
        return KCutter::ins()->cuttingProcess().wait(hangGuardMs) && !KCutter::ins()->isRunning();
    }
};

} // namespace

TEST_F(JobController, AnAcceptedStartRunsOneJobThatEndsIdle)
{
    for (const char *slot : {"cut", "simulate", "runTrack", "runBorder", "cutTestModel", "checkPoint"}) {
        SCOPED_TRACE(slot);
        QStringList modes;
        const auto connection = QObject::connect(cutter(), &KCutter::cuttingModeChanged,
                                                 [&] { modes << cutter()->cuttingMode(); });
        ASSERT_TRUE(QMetaObject::invokeMethod(cutter(), slot));
        EXPECT_TRUE(jobEnded());
        QObject::disconnect(connection);
        const QString mode =
            QString::fromLatin1(slot == QByteArray("checkPoint") ? "checkPointtModel" : slot);
        EXPECT_EQ(cutter()->cuttingProcess().jobMode(), mode);
        EXPECT_EQ(modes.first(), mode);
        EXPECT_EQ(cutter()->cuttingMode(), "idle");
        EXPECT_FALSE(cutter()->isPaused());
    }
}

// Regression: a refused start left its mode behind.
TEST_F(JobController, ARefusedStartChangesNothing)
{
    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        const char *slot;
        const char *logged; // nullptr: silent
    };
    const std::vector<Case> cases {
        {"running", [] { KCutter::ins()->set_isRunning(true); }, "cut", nullptr},
        {"running, start button", [] { KCutter::ins()->set_isRunning(true); }, "begineCut",
         "正在加工过程中，不允许再次开始"},
        {"simulating", [] { KCutter::ins()->set_isRunning(true); }, "simulate", nullptr},
        {"button move", [] { KCutter::ins()->beginButtonTravel("移到上料"); }, "runTrack", nullptr},
        {"counts below one",
         [] {
             QList<double> counts = KDeviceConfig::ins()->countPerUnit();
             counts[2] = 0.5;
             KDeviceConfig::ins()->set_countPerUnit(counts);
         },
         "cut", "电机2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.arrange();
        const bool wasRunning = cutter()->isRunning();
        LogCapture log;
        QMetaObject::invokeMethod(cutter(), c.slot);
        EXPECT_EQ(cutter()->cuttingMode(), "idle");
        EXPECT_EQ(cutter()->isRunning(), wasRunning);
        EXPECT_FALSE(cutter()->cuttingProcess().isRunning());
        EXPECT_TRUE(commands().isEmpty());
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
        }
        cutter()->set_isRunning(false);
        cutter()->buttonTravelDone(cutter()->stopCount() + 1);
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        counts[2] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
    }
    // The button move does not hold back a simulation.
    const quint64 travel = cutter()->beginButtonTravel("移到上料");
    cutter()->simulate();
    EXPECT_TRUE(jobEnded());
    EXPECT_EQ(cutter()->cuttingProcess().jobMode(), "simulate");
    cutter()->buttonTravelDone(travel);
}

TEST_F(JobController, PauseAndResumeHoldTheJobAndTellTheCard)
{
    struct Case
    {
        bool running, paused, flying;
        const char *event;
        bool pausedAfter;
        QStringList sent;
    };
    const std::vector<Case> cases {
        {false, false, false, "pause", false, {}},   {true, false, false, "pause", true, {}},
        {true, true, false, "pause", true, {}},      {true, false, true, "pause", true, {"RE"}},
        {true, true, false, "resume", false, {"R"}}, {true, true, true, "resume", false, {"R", "R"}},
        {true, false, false, "resume", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.event << " running " << c.running << " paused " << c.paused
                                        << " flying " << c.flying);
        cutter()->set_isRunning(c.running);
        cutter()->set_isPaused(c.paused);
        cutter()->set_isFlying(c.flying);
        commands();
        LogCapture log;
        QMetaObject::invokeMethod(cutter(), c.event);
        EXPECT_EQ(cutter()->isPaused(), c.pausedAfter);
        EXPECT_EQ(cutter()->isRunning(), c.running);
        EXPECT_EQ(commands(), c.sent);
        EXPECT_TRUE(log.contains(c.event == QByteArray("pause") ? "暂停" : "继续"));
    }
    cutter()->set_isRunning(false);
    cutter()->set_isPaused(false);
    cutter()->set_isFlying(false);
}

TEST_F(JobController, StopIdlesAtOnceAndSwitchesTheLaserOffFromAPoolTask)
{
    cutter()->set_isRunning(true);
    cutter()->set_isPaused(true);
    cutter()->set_isCirculateCut(true);
    cutter()->set_cuttingMode("cut");
    cutter()->cuttingProcess().stopRequest = false;
    cutter()->stop();
    EXPECT_FALSE(cutter()->isRunning());
    EXPECT_FALSE(cutter()->isPaused());
    EXPECT_FALSE(cutter()->isCirculateCut());
    EXPECT_EQ(cutter()->cuttingMode(), "idle");
    EXPECT_TRUE(cutter()->cuttingProcess().stopRequest);
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    jobtranscript::expectStopSequence(jobtranscript::entries(), 0, false);
    unsigned int outputs = 0;
    mccsim_get_output(1, 0, &outputs);
    EXPECT_EQ(outputs & 0x1c, 0x8u) << "idle outputs: 2 off, 3 on, 4 off";
    commands();

    // Idle, the sequence runs all the same; under an alarm the outputs stay.
    cutter()->set_alarm(true);
    KMotionManager::ins()->setOutputState(0x14);
    commands();
    cutter()->stop();
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    jobtranscript::expectStopSequence(jobtranscript::entries(), 0, false);
    mccsim_get_output(1, 0, &outputs);
    EXPECT_EQ(outputs & 0x1c, 0x14u);
    cutter()->set_alarm(false);
    commands();

    // Under the emergency stop the axes are not stopped again.
    cutter()->set_stopFlag(true);
    cutter()->stop();
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    jobtranscript::expectStopSequence(jobtranscript::entries(), 0, false, true);
    cutter()->set_stopFlag(false);
    commands();

    // While a stop runs, a second does nothing at all.
    cutter()->set_isCutStoping(true);
    cutter()->set_isRunning(true);
    cutter()->stop();
    EXPECT_TRUE(cutter()->isRunning());
    EXPECT_TRUE(commands().isEmpty());
    cutter()->set_isCutStoping(false);
    cutter()->set_isRunning(false);
}

TEST_F(JobController, StopDuringAButtonMoveStopsOnlyThatMove)
{
    ASSERT_NE(cutter()->beginButtonTravel("移到上料"), 0u);
    cutter()->cuttingProcess().stopRequest = false;
    cutter()->stop();
    EXPECT_EQ(commands(), QStringList({"#1J/", "#2J/"}));
    EXPECT_FALSE(cutter()->buttonEnterMov());
    // Claimed until the stop's task has told the devices that listen for it.
    EXPECT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    EXPECT_TRUE(commands().isEmpty()) << "the travel's stop is its motors' alone";
    EXPECT_FALSE(cutter()->cuttingProcess().stopRequest);
}

// Fault: the stop tested isCutStoping and set it in two steps, so stops that
// came at once (the panel's, the pendant's key 13, an alarm's) each ran the
// whole sequence. Every round releases several stops together, and the one
// that claims the sequence goes on only once all the others have come and
// gone, so that every one of them overlaps it, however the threads run.
TEST_F(JobController, StopsAtOnceRunTheSequenceOnce)
{
    constexpr int stoppers = 6;
    constexpr int rounds = 30;
    LogCapture log;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        const int before = log.count(QStringLiteral("stop停止"));
        std::atomic<int> ready {0};
        std::atomic<int> returned {0};
        std::atomic<bool> go {false};
        QObject hook;
        QObject::connect(
            cutter(), &KCutterBase::isCutStopingChanged, &hook,
            [&returned] {
                // Two claimers would each wait for a return that never comes: the guard ends that.
                QElapsedTimer guard;
                guard.start();
                while (KCutter::ins()->isCutStoping() && returned.load() < stoppers - 1 &&
                       guard.elapsed() < hangGuardMs)
                    QThread::yieldCurrentThread();
            },
            Qt::DirectConnection);
        std::vector<std::thread> threads;
        for (int i = 0; i < stoppers; ++i) {
            threads.emplace_back([&] {
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                KCutter::ins()->stop();
                ++returned;
            });
        }
        while (ready.load() < stoppers)
            std::this_thread::yield();
        go = true;
        for (std::thread &t : threads)
            t.join();
        ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        ASSERT_EQ(log.count(QStringLiteral("stop停止")) - before, 1) << "round " << round;
    }
}

// Fault: a move the interlock accepted on the GUI thread and sent later from
// a task (the vision dialog's "移动") went out after a "停止" given in
// between. A stop drops it; a move accepted after the stop goes out.
TEST_F(JobController, AMoveAcceptedBeforeAStopIsNeverSent)
{
    LogCapture log;
    const quint64 ticket = cutter()->beginOperatorMove("移动", JobControl::moveHold(), JobControl::motorBit(1));
    ASSERT_NE(ticket, 0u);
    cutter()->stop();
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    bool sent = false;
    const auto move = [&sent](quint64 ticket) {
        return KCutter::ins()->door({QStringLiteral("移动"), JobControl::Door::Moves, ticket, [&sent] { sent = true; }, true});
    };
    EXPECT_FALSE(move(ticket));
    EXPECT_FALSE(sent);
    EXPECT_TRUE(log.contains(QStringLiteral("已停止，停止前的命令未发送")));

    ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); })) << "the stop frees the machine";
    const quint64 after = cutter()->beginOperatorMove("移动", JobControl::moveHold(), JobControl::motorBit(1));
    ASSERT_NE(after, 0u);
    EXPECT_TRUE(move(after));
    EXPECT_TRUE(sent);
    cutter()->stop();
}

// Fault: a ticket waited for a door's send in progress; on a slow card the
// window's 20 ms lamp tick, which takes one, held the window for seconds.
TEST_F(JobController, ATicketIsTakenWhileADoorSends)
{
    const quint64 ticket = cutter()->taskTicket();
    std::atomic<bool> sending {false}, release {false};
    std::thread door([&] {
        cutter()->door({QStringLiteral("step"), JobControl::Door::Moves, ticket, [&] {
                            sending = true;
                            while (!release)
                                std::this_thread::yield();
                        }});
    });
    ASSERT_TRUE(waitFor([&] { return sending.load(); }));
    std::atomic<quint64> taken {0};
    std::thread asker([&] { taken = cutter()->taskTicket(); });
    const bool answered = waitFor([&] { return taken.load() != 0; });
    release = true;
    door.join();
    asker.join();
    EXPECT_TRUE(answered) << "the ticket waited for the send";
    EXPECT_EQ(taken.load(), ticket);
}

// Fault: a job's closing that began at a command the stop's count dropped,
// before the stop set its request, switched its outputs off ahead of the
// stop's axis stop. Here the stop waits after its count until the closing
// either waits for it or has sent its switch-offs.
TEST_F(JobController, AJobsClosingSwitchesOffAfterTheAxisStopOfAStopJustCounted)
{
    const QString customer = cutter()->customerName();
    cutter()->set_customerName(QStringLiteral("bex_ra"));
    KMotionManager::ins()->setOutputPinState(15, true);
    const quint64 ticket = cutter()->taskTicket();
    cutter()->set_isRunning(true);
    commands();

    // The first write of the word with output 15 off, of those the card received.
    const auto switchedOff = [](const QStringList &sent) {
        for (int i = 0; i < sent.size(); ++i)
            if (sent[i].startsWith(QLatin1String("*GPOUT1=")) && !(sent[i].mid(8).toUInt() & (1u << 15)))
                return i;
        return -1;
    };
    std::atomic<bool> counted {false}, closingWaits {false};
    KCutter::DoorWatch watch;
    watch.stopCounted = [&] {
        counted = true;
        waitWithoutEvents([&] { return closingWaits || switchedOff(received()) >= 0; });
    };
    watch.closingWaits = [&] { closingWaits = true; };
    KCutter::setDoorWatch(watch);
    std::thread job([&] {
        flowticket::Carry carry(ticket, flowticket::Flow::Job);
        waitWithoutEvents([&] { return counted.load(); });
        cutter()->cutEndPinChange();
    });
    cutter()->stop();
    job.join();
    KCutter::setDoorWatch({});
    cutter()->set_customerName(customer);

    const QStringList sent = commands();
    const int axisStop = int(sent.indexOf(QRegularExpression(QStringLiteral("^#\\d+JS$"))));
    const int switchOff = switchedOff(sent);
    ASSERT_GE(axisStop, 0) << qPrintable(sent.join(' '));
    ASSERT_GE(switchOff, 0) << qPrintable(sent.join(' '));
    EXPECT_GT(switchOff, axisStop) << qPrintable(sent.join(' '));
}

// Fault: an alarm ended only a running job; a held jog outlived it.
TEST_F(JobController, AnAlarmEndsWhatIsOnAndWithNothingOnSendsNothing)
{
    cutter()->dellStop();
    EXPECT_FALSE(cutter()->isCutStoping());
    EXPECT_TRUE(commands().isEmpty());

    ASSERT_TRUE(cutter()->beginHeldAction(KCutter::jogHold));
    cutter()->dellStop();
    EXPECT_TRUE(cutter()->heldAction().isEmpty()) << "the jog's hold ends";
    EXPECT_FALSE(commands().isEmpty()) << "the stop's axis stop";
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    commands();

    cutter()->set_isRunning(true);
    cutter()->dellStop();
    EXPECT_FALSE(cutter()->isRunning());
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    jobtranscript::expectStopSequence(jobtranscript::entries(), 0, false);
}

TEST_F(JobController, MotorLoopsCloseOncePerRun)
{
    cutter()->set_hasClosedLoop(false);
    cutter()->closedLoop();
    QStringList expected;
    for (int motor = 1; motor <= 12; ++motor)
        expected << QStringLiteral("#%1J/").arg(motor);
    EXPECT_EQ(commands(), expected);
    EXPECT_TRUE(cutter()->hasClosedLoop());
    cutter()->closedLoop();
    EXPECT_TRUE(commands().isEmpty());
}

TEST_F(JobController, ShutdownSavesStopsTheJobAndTheLaserModulation)
{
    cutter()->set_oneLineNumber(9);
    EXPECT_TRUE(cutter()->deInit());
    EXPECT_TRUE(cutter()->cuttingProcess().stopRequest);
    EXPECT_EQ(commands(), QStringList({"EPWM CLOSE", "EPWM2 CLOSE"}));
    EXPECT_EQ(cutterFileObject().value("oneLineNumber").toInt(), 9);
}

TEST_F(JobController, ImmediateCommandsSayWhatTheCardIsTold)
{
    KLayerParameter::ins()->set_maxVoltage(10);
    cutter()->sendLaserPowrCmd(50);
    cutter()->sendAirPressCmd(2.5);
    EXPECT_EQ(commands(), QStringList({"#4D5.000000", "#3D2.500000"}));

    // The operator's console needs a level above 0.
    cutter()->set_userPermission(0);
    EXPECT_TRUE(cutter()->sendDifferentCmd(QStringLiteral("P1"), 1).isEmpty());
    EXPECT_TRUE(commands().isEmpty());
    cutter()->set_userPermission(1);
    cutter()->sendDifferentCmd(QStringLiteral("P1"), 1);
    EXPECT_EQ(commands(), QStringList({"P1"}));
    cutter()->set_userPermission(0);

    // A stop ends the wait; the galvo goes home only with its buffer open.
    cutter()->cuttingProcess().stopRequest = true;
    EXPECT_EQ(cutter()->waitCmdExecute(), "mStop");
    EXPECT_EQ(cutter()->waitCmdOver(), "return");
    EXPECT_TRUE(commands().isEmpty());
    cutter()->cuttingProcess().stopRequest = false;
    EXPECT_EQ(cutter()->waitCmdExecute(), "");
    EXPECT_EQ(cutter()->waitCmdOver(), "break");
}
