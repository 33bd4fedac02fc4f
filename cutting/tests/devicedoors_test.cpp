// Card 2 and the height controller on a two-card machine: a flow's command
// paused at each point of its way (its door, card 2's mutex, the write
// itself) and a stop, or "停止回零", given meanwhile. By card 2's own record
// the command is either absent or followed by that device's stop, nothing of
// the flow reaches the device after the stop, and the stop never waits on card 2.
#include "motorjob.h"
#include "secondcard.h"

#include "devices/kheightcontroller.h"
#include "motion/kmcclibrary.h"
#include "motion/ksecondmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/flowticket.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/logcapture.h"

#include <QFile>
#include <QRegularExpression>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using flowticket::Flow;

constexpr int card2 = KSecondMotionManager::Card;
constexpr int deviceKinds = MCCSIM_REC_CMD | MCCSIM_REC_HC;

// Where the flow's command is kept waiting.
enum class Pause { AtTheDoor, ForTheCard, InTheWrite };
// Who ends it meanwhile.
enum class Stopper { WindowThread, OwnThread, StopHoming };

const char *pauseName(Pause p)
{
    switch (p) {
    case Pause::AtTheDoor:
        return "at the door";
    case Pause::ForTheCard:
        return "waiting for card 2";
    case Pause::InTheWrite:
        return "inside the write";
    }
    return "";
}

const char *stopperName(Stopper s)
{
    switch (s) {
    case Stopper::WindowThread:
        return "a stop on the window's thread";
    case Stopper::OwnThread:
        return "a stop on a thread of its own";
    case Stopper::StopHoming:
        return "停止回零";
    }
    return "";
}

unsigned long long selfThread()
{
    return static_cast<unsigned long long>(pthread_self());
}

// The kernel's state of thread tid of this process: 'S' while it sleeps (on a mutex here).
char threadState(long tid)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return '?';
    const QByteArray line = stat.readAll();
    const int close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : '?';
}

// Card 2's mutex, held by a thread of its own so that the window's thread stays free to stop.
class CardHolder
{
public:
    CardHolder()
    {
        m_thread = std::thread([this] {
            QMutex &card = KMccLibrary::cardMutex(card2);
            card.lock();
            m_held = true;
            std::unique_lock<std::mutex> lock(m_mutex);
            // The hang guard alone: a stop that waits on the card is let go so the test can fail.
            m_cv.wait_for(lock, std::chrono::milliseconds(hangGuardMs), [this] { return m_release; });
            m_held = false;
            card.unlock();
        });
        waitFor([this] { return m_held.load(); });
    }
    ~CardHolder() { release(); }
    bool held() const { return m_held; }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_release = true;
        }
        m_cv.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_release = false;
    std::atomic<bool> m_held {false};
};

// Keeps the flow's command at one point of its way until released.
class PausePoint
{
public:
    PausePoint(Pause where, QString heldText) : m_where(where), m_heldText(std::move(heldText))
    {
        KCutter::DoorWatch watch;
        watch.before = [this](const QString &) {
            if (selfThread() != m_flowThread.load() || m_atDoor.exchange(true))
                return;
            m_flowTid = long(::syscall(SYS_gettid));
            if (m_where != Pause::AtTheDoor)
                return;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_cv.wait_for(lock, std::chrono::milliseconds(hangGuardMs), [this] { return m_released; });
        };
        KCutter::setDoorWatch(watch);
        if (m_where == Pause::ForTheCard)
            m_card = std::make_unique<CardHolder>();
        else if (m_where == Pause::InTheWrite)
            mccsim_hold_replies(card2, m_heldText.toLatin1().constData());
    }
    ~PausePoint()
    {
        release();
        KCutter::setDoorWatch({});
    }
    void flowRunsOn(unsigned long long thread) { m_flowThread = thread; }

    // The flow's command waits at this point.
    bool reached() const
    {
        switch (m_where) {
        case Pause::AtTheDoor:
            return m_atDoor;
        case Pause::ForTheCard:
            return m_atDoor && m_flowTid && threadState(m_flowTid) == 'S';
        case Pause::InTheWrite:
            return mccsim_held_calls(card2) == 1;
        }
        return false;
    }
    bool released() const { return m_releasedAt.load(); }
    void release()
    {
        if (m_releasedAt.exchange(true))
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
        if (m_card)
            m_card->release();
        if (m_where == Pause::InTheWrite)
            mccsim_hold_replies(card2, nullptr);
    }

private:
    const Pause m_where;
    const QString m_heldText;
    std::atomic<unsigned long long> m_flowThread {0};
    std::atomic<bool> m_atDoor {false};
    std::atomic<long> m_flowTid {0};
    std::unique_ptr<CardHolder> m_card;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    std::atomic<bool> m_releasedAt {false};
};

struct DeviceRecord
{
    QString text;
    unsigned long long thread;
};

std::vector<DeviceRecord> card2RecordsSince(int from)
{
    std::vector<DeviceRecord> out;
    const int total = mccsim_record_count(card2, deviceKinds);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        if (mccsim_record_get(card2, deviceKinds, i, &r) == 0)
            out.push_back({QString::fromUtf8(r.text), r.thread});
    }
    return out;
}

// What card 2 heard besides its own poll and the controller's status requests.
QStringList withoutPolls(const std::vector<DeviceRecord> &records)
{
    QStringList heard;
    for (const DeviceRecord &r : records)
        if (!r.text.endsWith(QLatin1String("MI")) && !r.text.startsWith(QLatin1String("^PRT_5;")) &&
            !r.text.startsWith(QLatin1String("*GP")))
            heard << r.text;
    return heard;
}

bool isMotor1Stop(const QString &text)
{
    return text == QLatin1String("#1JS") || text == QLatin1String("#1JS:");
}

bool isControllerStop(const QString &text)
{
    return text.startsWith(QLatin1String("^PRT_4;"));
}

class DeviceDoors : public motorjob::MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        ASSERT_TRUE(secondcard::bringUp());
    }
    void TearDown() override
    {
        EXPECT_TRUE(waitFor(atRest));
        secondcard::letGo();
        MotorCutting::TearDown();
    }

    // No stop claimed and no pool task left running.
    static bool atRest()
    {
        return !KCutter::ins()->isCutStoping() && QThreadPool::globalInstance()->activeThreadCount() == 0;
    }

    struct Row
    {
        const char *what;
        // The hold pattern of the flow's command inside the write.
        QString held;
        // Sends the flow's one command, on the flow's thread; homingRun is the run it belongs to.
        std::function<void(const std::atomic<int> &homingRun)> send;
        std::function<bool(const QString &)> isCommand;
        std::function<bool(const QString &)> isDeviceStop;
        bool homing = false;
    };

    static std::vector<Row> rows()
    {
        return {
            {"card 2's motion", QStringLiteral("#1j=1000"),
             [](const std::atomic<int> &) {
                 flowticket::Carry carry(KCutter::ins()->taskTicket(), Flow::OperatorMove);
                 KSecondMotionManager::ins()->second_getResponse(QStringLiteral("#1j=1000"));
             },
             [](const QString &t) { return t == QLatin1String("#1j=1000"); }, isMotor1Stop},
            {"a homing step on card 2", QStringLiteral("#1j-"),
             [](const std::atomic<int> &homingRun) {
                 flowticket::Carry carry(KCutter::ins()->taskTicket(), Flow::Homing);
                 const int run = homingRun.load();
                 KSecondMotionManager::ins()->sendWhile(QStringLiteral("#1j-"),
                                                        [&homingRun, run] { return homingRun.load() == run; });
             },
             [](const QString &t) { return t == QLatin1String("#1j-"); }, isMotor1Stop, true},
            {"the controller's move", QStringLiteral("^PRT_11;*"),
             [](const std::atomic<int> &) { KHeightController::ins()->moveStep(1.0, 0); },
             [](const QString &t) { return t.startsWith(QLatin1String("^PRT_11;")); }, isControllerStop},
        };
    }
};

} // namespace

// Faults: a card-2 or controller command judged before the stop's count and
// written after the stop's device stop (it ran on); "停止回零" overtaken by a
// homing step that waited for card 2; a stop that waited on a held card 2.
TEST_F(DeviceDoors, ACommandPausedOnItsWayIsDroppedOrStoppedBehindItsWrite)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.what);
        for (Pause pause : {Pause::AtTheDoor, Pause::ForTheCard, Pause::InTheWrite}) {
            SCOPED_TRACE(pauseName(pause));
            std::vector<Stopper> stoppers {Stopper::WindowThread, Stopper::OwnThread};
            if (row.homing)
                stoppers.push_back(Stopper::StopHoming);
            for (Stopper stopper : stoppers) {
                SCOPED_TRACE(stopperName(stopper));
                ASSERT_TRUE(waitFor(atRest));
                const int from = mccsim_record_count(card2, deviceKinds);
                std::atomic<int> homingRun {1};
                std::atomic<unsigned long long> flowThread {0};
                std::atomic<bool> stopReturned {false};
                std::atomic<bool> returnedWhileHeld {false};
                std::thread flow, stopping;
                {
                    PausePoint point(pause, row.held);
                    std::atomic<bool> go {false};
                    flow = std::thread([&] {
                        flowThread = selfThread();
                        point.flowRunsOn(flowThread);
                        while (!go)
                            std::this_thread::yield();
                        row.send(homingRun);
                    });
                    ASSERT_TRUE(waitFor([&] { return flowThread.load() != 0; }));
                    go = true;
                    const bool reached = waitFor([&] { return point.reached(); });
                    EXPECT_TRUE(reached) << "the command never waited " << pauseName(pause);
                    const auto stop = [&] {
                        KCutter::ins()->stop();
                        returnedWhileHeld = !point.released();
                        stopReturned = true;
                    };
                    if (stopper == Stopper::WindowThread) {
                        stop();
                    } else if (stopper == Stopper::OwnThread) {
                        stopping = std::thread(stop);
                        waitFor([&] { return stopReturned.load(); });
                    } else {
                        // As "停止回零" does: the run ends, then the axis's stop goes out, waiting for the card.
                        ++homingRun;
                        stopping = std::thread(
                            [] { KSecondMotionManager::ins()->second_getResponse(QStringLiteral("#1JS:")); });
                    }
                    if (stopper != Stopper::StopHoming) {
                        EXPECT_TRUE(returnedWhileHeld) << "the stop waited for card 2";
                    }
                }
                flow.join();
                if (stopping.joinable())
                    stopping.join();
                ASSERT_TRUE(waitFor(atRest));

                const std::vector<DeviceRecord> records = card2RecordsSince(from);
                int command = -1;
                for (int i = 0; i < int(records.size()) && command < 0; ++i)
                    if (records[i].thread == flowThread && row.isCommand(records[i].text))
                        command = i;
                const QStringList heard = withoutPolls(records);
                // Only a command already being written when the stop came reaches the device.
                EXPECT_EQ(command >= 0, pause == Pause::InTheWrite) << qPrintable(heard.join(' '));
                if (command < 0)
                    continue;
                int stopAt = -1;
                for (int i = command + 1; i < int(records.size()) && stopAt < 0; ++i)
                    if (row.isDeviceStop(records[i].text))
                        stopAt = i;
                EXPECT_GE(stopAt, 0) << "no stop of the device behind the command: " << qPrintable(heard.join(' '));
                for (int i = stopAt + 1; stopAt >= 0 && i < int(records.size()); ++i)
                    EXPECT_NE(records[i].thread, flowThread.load())
                        << "the flow after the stop: " << qPrintable(records[i].text);
            }
        }
    }
}

// Fault: the stop's card-2 stops, late behind a held card 2, went out after
// a flow accepted once the stop's claim had ended, and stopped that flow.
TEST_F(DeviceDoors, AFlowAfterAStopGoesOutBehindTheStopsCard2StopsAndRunsToItsEnd)
{
    // The controller's head moves in card time.
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 20);
    KHeightController *hc = KHeightController::ins();
    ASSERT_TRUE(waitFor(atRest));
    const int from = mccsim_record_count(card2, deviceKinds);
    mccsim_hold_replies(card2, "#1JS");
    LogCapture log;
    cutter()->stop();
    const bool held = waitFor([] { return mccsim_held_calls(card2) == 1; });
    EXPECT_TRUE(held) << "the stop's first card-2 stop never reached card 2";
    EXPECT_TRUE(cutter()->isCutStoping()) << "the claim ended before card 2 heard the stop";
    EXPECT_FALSE(hc->moveStep(1.0, 0));
    EXPECT_TRUE(log.contains(QStringLiteral("停止中，调高器移动被拒绝"))) << qPrintable(log.messages().join('\n'));
    mccsim_hold_replies(card2, nullptr);
    ASSERT_TRUE(waitFor(atRest));

    mccsim_hc_state start {};
    mccsim_hc_get_state(&start);
    ASSERT_TRUE(hc->moveStep(1.0, 0));
    ASSERT_TRUE(waitFor([hc] { return !hc->operatorMoveOn(); }));
    mccsim_hc_state end {};
    mccsim_hc_get_state(&end);
    EXPECT_NEAR(end.height_mm - start.height_mm, 1.0, 0.01) << "the move did not run to its end";

    const std::vector<DeviceRecord> records = card2RecordsSince(from);
    int move = -1;
    QStringList stops;
    const QStringList heard = withoutPolls(records);
    for (int i = 0; i < int(records.size()); ++i) {
        const QString &text = records[i].text;
        if (move < 0 && text.startsWith(QLatin1String("^PRT_11;")))
            move = i;
        if (QRegularExpression(QStringLiteral("^#\\d+JS$")).match(text).hasMatch() || isControllerStop(text)) {
            if (move < 0)
                stops << text;
            else
                ADD_FAILURE() << "a stop behind the new move: " << qPrintable(text);
        }
    }
    ASSERT_GE(move, 0) << qPrintable(heard.join(' '));
    for (int motor = 1; motor <= KSecondMotionManager::Motors; ++motor)
        EXPECT_TRUE(stops.contains(QStringLiteral("#%1JS").arg(motor)))
            << "#" << motor << "JS not before the new move: " << qPrintable(heard.join(' '));
}
