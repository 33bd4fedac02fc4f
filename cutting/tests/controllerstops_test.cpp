// The height controller's stops on the two-card machine, against the head
// the simulated controller moves in card time: a stop's "4;" reaches the
// controller inside the stop's claim ("停止中"), an alarm's "4;" ends only
// the move on when it came, and neither reaches a move accepted after them.
#include "motorjob.h"
#include "secondcard.h"

#include "devices/kheightcontroller.h"
#include "motion/kmcclibrary.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/pooltasks.h"
#include "testsupport/logcapture.h"

#include <QMutexLocker>
#include <QRegularExpression>
#include <QThreadPool>

#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <pthread.h>

namespace {

constexpr int controllerCard = KSecondMotionManager::Card;
constexpr double dockMm = 2; // the controller's safe height, below its zero

int controllerRecords()
{
    return mccsim_record_count(controllerCard, MCCSIM_REC_HC);
}

// What the controller heard from record index from on, its status requests left out.
QStringList controllerSince(int from)
{
    QStringList heard;
    for (const QString &text : cardtesting::recordsSince(controllerCard, MCCSIM_REC_HC, from))
        if (text != QLatin1String("^PRT_5;"))
            heard << text;
    return heard;
}

// The threads that wrote the controller's stops ("^PRT_4;") from record index from on.
QList<unsigned long long> controllerStopThreads(int from)
{
    QList<unsigned long long> threads;
    for (int i = from, n = controllerRecords(); i < n; ++i) {
        mccsim_record r {};
        if (mccsim_record_get(controllerCard, MCCSIM_REC_HC, i, &r) == 0 && QByteArray(r.text) == "^PRT_4;")
            threads << r.thread;
    }
    return threads;
}

// The first move ("^PRT_11;...") of heard from index from on; -1 when none.
int moveIn(const QStringList &heard, int from = 0)
{
    return heard.indexOf(QRegularExpression(QStringLiteral("\\^PRT_11;.*")), from);
}

mccsim_hc_state head()
{
    mccsim_hc_state state {};
    mccsim_hc_get_state(&state);
    return state;
}

unsigned long long thisThread()
{
    return static_cast<unsigned long long>(pthread_self());
}

// Card 2 in another exchange: its lock held by a thread of its own until released.
class CardTwoBusy
{
public:
    CardTwoBusy()
        : m_thread([this] {
              QMutexLocker card(&KMccLibrary::cardMutex(controllerCard));
              m_held.set_value();
              m_released.get_future().wait();
          })
    {
        m_held.get_future().wait();
    }
    ~CardTwoBusy() { release(); }
    void release()
    {
        if (!m_thread.joinable())
            return;
        m_released.set_value();
        m_thread.join();
    }

private:
    std::promise<void> m_held;
    std::promise<void> m_released;
    std::thread m_thread;
};

class ControllerStops : public motorjob::MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        ASSERT_TRUE(secondcard::bringUp());
        // The head moves in card time, as fast as the wall clock.
        mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
        KLayerParameter::ins()->set_useHeightContry(true);
        controllersDock = hc->dockHeight();
        hc->set_dockHeight(dockMm);
    }
    void TearDown() override
    {
        mccsim_hold_replies(controllerCard, nullptr);
        KCutter::setDoorWatch({});
        EXPECT_TRUE(waitFor(atRest));
        mccsim_fault_clear(controllerCard);
        hc->set_dockHeight(controllersDock);
        secondcard::letGo();
        MotorCutting::TearDown();
    }

    // No stop claimed and no pool task left running.
    static bool atRest()
    {
        return !KCutter::ins()->isCutStoping() && QThreadPool::globalInstance()->activeThreadCount() == 0;
    }

    // The head stands still, and a status read since shows where.
    bool headKnownAtRest() const
    {
        return waitFor([this] {
            const mccsim_hc_state now = head();
            return !now.moving && !hc->operatorMoveOn() && std::abs(hc->currentHeight() - now.height_mm) < 0.001;
        });
    }

    // The head lowered by mm with the operator's Z step, at rest there.
    void lowerHead(double mm)
    {
        ASSERT_TRUE(headKnownAtRest());
        ASSERT_TRUE(hc->moveStep(mm, 0));
        ASSERT_TRUE(headKnownAtRest());
    }

    // The Z step of mm whose texts begin at record from and which began at
    // height start ran to its end: no stop reached it.
    void expectStepRanToItsEnd(int from, double start, double mm) const
    {
        ASSERT_TRUE(headKnownAtRest());
        ASSERT_TRUE(waitFor(atRest));
        const QStringList heard = controllerSince(from);
        const int step = moveIn(heard);
        ASSERT_GE(step, 0) << qPrintable(heard.join(' '));
        EXPECT_EQ(heard.indexOf(QStringLiteral("^PRT_4;"), step), -1)
            << "a stop behind the step: " << qPrintable(heard.join(' '));
        EXPECT_NEAR(head().height_mm - start, mm, 0.01) << "the step did not run to its end";
    }

    KHeightController *const hc = KHeightController::ins();
    double controllersDock = 0; // as the controller's settings had it
};

} // namespace

// Fault: the end of the exchange table's button travel sent the controller's
// "4;" by itself, from a task of its own behind card 2's exchange under way,
// outside the stop's claim: the claim could end before it, and the late "4;"
// stopped a Z step accepted after the claim. The stop's task, which holds the
// claim, sends it now.
TEST_F(ControllerStops, TheButtonTravelsControllerStopGoesOutWithinTheClaim)
{
    ASSERT_NE(cutter()->beginButtonTravel("移到上料"), 0u);
    const int from = controllerRecords();
    // The controller's stops on record when the claim ended, and the thread that ended it.
    std::atomic<int> stopsAtClaimEnd {-1};
    std::atomic<unsigned long long> claimEndedOn {0};
    QObject scope;
    QObject::connect(
        cutter(), &KCutterBase::isCutStopingChanged, &scope,
        [&] {
            if (KCutter::ins()->isCutStoping() || stopsAtClaimEnd.load() >= 0)
                return;
            claimEndedOn = thisThread();
            stopsAtClaimEnd = int(controllerSince(from).count(QStringLiteral("^PRT_4;")));
        },
        Qt::DirectConnection);
    {
        CardTwoBusy busy;
        cutter()->stop();
        EXPECT_FALSE(cutter()->buttonEnterMov());
        EXPECT_TRUE(cutter()->isCutStoping()) << "the claim ended while card 2 was in another exchange";
        // Card 2 free again, the controller answers the stop slowly: the
        // thread that writes it waits in the write meanwhile.
        mccsim_hold_replies(controllerCard, "^PRT_4;");
    }
    ASSERT_TRUE(waitFor([] { return mccsim_held_calls(controllerCard) == 1; })) << "the controller never heard the stop";
    // A pool task started now runs once the pool has taken up those started
    // before it: whichever thread is to end the claim is at work by then.
    const auto takenUp = std::make_shared<std::atomic<bool>>(false);
    settingsstore::startPooled([takenUp] { *takenUp = true; });
    ASSERT_TRUE(waitFor([takenUp] { return takenUp->load(); }));
    EXPECT_TRUE(cutter()->isCutStoping()) << "the claim ended while the controller's stop was being written";
    mccsim_hold_replies(controllerCard, nullptr);
    ASSERT_TRUE(waitFor(atRest));
    EXPECT_EQ(stopsAtClaimEnd.load(), 1) << "the claim ended before the controller heard the stop";
    EXPECT_EQ(controllerStopThreads(from), QList<unsigned long long> {claimEndedOn.load()})
        << "the controller's stop came from elsewhere than the task that held the claim";

    // The travel holds the machine until card 1 reports its motors at rest.
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }));
    ASSERT_TRUE(headKnownAtRest());
    const double start = head().height_mm;
    const int stepFrom = controllerRecords();
    ASSERT_TRUE(hc->moveStep(3, 0));
    expectStepRanToItsEnd(stepFrom, start, 3);
}

// Fault: an alarm that found nothing holding the machine sent its "4;" from a
// task that looked for a move on only once it had card 2: a Z step judged
// after the alarm, which had card 2 first, was stopped. The step on when the
// alarm came is the alarm's to stop, card 2 busy or not.
TEST_F(ControllerStops, AnAlarmStopsTheStepOnWhenItCameAndNoLaterOne)
{
    constexpr double stepMm = 3;
    struct Row
    {
        const char *what;
        // Brings the alarm (KCutter::dellStop) about around a Z step of stepMm.
        std::function<void()> alarmAroundAStep;
        bool stopped;
    };
    const Row rows[] = {
        {"the alarm as the step is judged, card 2 in its hand",
         [this] {
             // Shared with the watch, which another thread may still hold a copy of.
             struct Judgement
             {
                 std::atomic<unsigned long long> stepThread {0};
                 std::atomic<bool> reached {false};
                 std::atomic<bool> alarmed {false};
             };
             const auto judgement = std::make_shared<Judgement>();
             KCutter::DoorWatch watch;
             watch.judging = [judgement](const QString &command) {
                 if (thisThread() != judgement->stepThread.load() ||
                     !command.startsWith(QLatin1String("^PRT_11;")) || judgement->reached.exchange(true))
                     return;
                 waitWithoutEvents([judgement] { return judgement->alarmed.load(); });
             };
             KCutter::setDoorWatch(watch);
             std::thread step([this, judgement] {
                 judgement->stepThread = thisThread();
                 EXPECT_TRUE(hc->moveStep(stepMm, 0));
             });
             EXPECT_TRUE(waitFor([judgement] { return judgement->reached.load(); }))
                 << "the step never came to its judgement";
             cutter()->dellStop();
             judgement->alarmed = true;
             step.join();
             KCutter::setDoorWatch({});
         },
         false},
        {"the alarm as the step is on, card 2 in another exchange",
         [this] {
             ASSERT_TRUE(hc->moveStep(stepMm, 0));
             ASSERT_TRUE(hc->operatorMoveOn());
             CardTwoBusy busy;
             cutter()->dellStop();
         },
         true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ASSERT_TRUE(headKnownAtRest());
        const double start = head().height_mm;
        const int from = controllerRecords();
        row.alarmAroundAStep();
        EXPECT_FALSE(cutter()->isCutStoping()) << "an alarm with nothing on claimed a stop";
        if (!row.stopped) {
            expectStepRanToItsEnd(from, start, stepMm);
            continue;
        }
        ASSERT_TRUE(waitFor(atRest));
        const QStringList heard = controllerSince(from);
        const int step = moveIn(heard);
        ASSERT_GE(step, 0) << qPrintable(heard.join(' '));
        EXPECT_GT(heard.indexOf(QStringLiteral("^PRT_4;"), step), step)
            << "the step on went unstopped: " << qPrintable(heard.join(' '));
        EXPECT_FALSE(hc->operatorMoveOn());
    }
}

// Fault: the stop's own lift, written while a second stop was counted, left
// the controller a "4;" owed; the next alarm with nothing on sent it and
// halted the head short of its safe height.
TEST_F(ControllerStops, ASecondStopDuringTheStopsLiftLeavesTheLiftToItsEnd)
{
    lowerHead(8);
    const int from = controllerRecords();
    mccsim_hold_replies(controllerCard, "^PRT_11;*");
    cutter()->stop();
    ASSERT_TRUE(waitFor([] { return mccsim_held_calls(controllerCard) == 1; })) << "the stop did not lift the head";
    const quint64 stops = cutter()->stopCount();
    cutter()->stop();
    EXPECT_GT(cutter()->stopCount(), stops);
    mccsim_hold_replies(controllerCard, nullptr);
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    cutter()->dellStop();
    ASSERT_TRUE(waitFor(atRest));
    ASSERT_TRUE(headKnownAtRest());
    const QStringList heard = controllerSince(from);
    const int lift = moveIn(heard);
    ASSERT_GE(lift, 0) << qPrintable(heard.join(' '));
    EXPECT_EQ(heard.indexOf(QStringLiteral("^PRT_4;"), lift), -1)
        << "a stop behind the lift: " << qPrintable(heard.join(' '));
    EXPECT_NEAR(head().height_mm, dockMm, 0.1) << "the lift did not end at the safe height";
}

// Fault: the stop's lift measured its step from the last status poll, older
// than the Z step its "4;" had just halted: the head ended off its safe
// height, and "停止中" lasted the lift's whole time limit.
TEST_F(ControllerStops, TheStopsLiftAfterAHaltedStepEndsAtTheSafeHeight)
{
    ASSERT_TRUE(headKnownAtRest());
    const double start = head().height_mm;
    ASSERT_TRUE(hc->moveStep(8, 0));
    ASSERT_TRUE(waitFor([start] { return head().moving && std::abs(head().height_mm - start) > 0.5; }));
    LogCapture log;
    cutter()->stop();
    ASSERT_TRUE(waitFor(atRest));
    ASSERT_TRUE(headKnownAtRest());
    EXPECT_NEAR(head().height_mm, dockMm, 0.1) << "the lift did not end at the safe height";
    EXPECT_FALSE(log.contains(QStringLiteral("等待超时"))) << qPrintable(log.messages().join('\n'));
}

// Fault: a simulation started during a stop's claim ran its job and cleared
// the stop's request, on which the stop's lift waited. It is refused until
// the claim ends, which it does once the head is up or the controller lost.
TEST_F(ControllerStops, ASimulationIsRefusedWhileAStopIsClaimed)
{
    struct Row
    {
        const char *what;
        std::function<void()> answer; // the controller's answer to the stop's lift
    };
    const Row rows[] = {
        {"the controller answers", [] { mccsim_hold_replies(controllerCard, nullptr); }},
        {"the controller is lost",
         [] {
             mccsim_fault_reply_fail(controllerCard, "^PRT_*", -1);
             mccsim_hold_replies(controllerCard, nullptr);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        lowerHead(8);
        mccsim_hold_replies(controllerCard, "^PRT_11;*");
        cutter()->stop();
        ASSERT_TRUE(waitFor([] { return mccsim_held_calls(controllerCard) == 1; })) << "the stop did not lift the head";
        ASSERT_TRUE(cutter()->isCutStoping());
        LogCapture log;
        cutter()->simulate();
        EXPECT_TRUE(log.contains(QStringLiteral("停止中，模拟被拒绝"))) << qPrintable(log.messages().join('\n'));
        EXPECT_FALSE(cutter()->cuttingProcess().isRunning());
        EXPECT_FALSE(cutter()->isRunning());
        EXPECT_EQ(cutter()->cuttingMode(), "idle");
        row.answer();
        EXPECT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        EXPECT_FALSE(cutter()->cuttingProcess().isRunning());
        EXPECT_EQ(cutter()->cuttingMode(), "idle");
        // Once the claim has ended, the simulation starts.
        EXPECT_TRUE(runJob([this] { cutter()->simulate(); }));
        EXPECT_EQ(cutter()->cuttingProcess().jobMode(), "simulate");
    }
}
