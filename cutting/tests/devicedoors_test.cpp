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
#include <memory>
#include <mutex>
#include <set>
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

// Card 2's mutex, held by a thread of its own so that the window's thread
// stays free to stop; taken from any thread, the flow's own at its door among them.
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
        waitWithoutEvents([this] { return m_held.load(); });
    }
    ~CardHolder() { release(); }
    // Card 2's mutex is taken by this holder now.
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

// Keeps the flow's command at one point of its way until released: the
// first command of flow that isCommand names, on whatever thread sends it.
// It also tells which of card 2's records, from index from on, the flow sent
// through its doors: a pool thread is no flow's for good.
class PausePoint
{
public:
    PausePoint(Pause where, Flow flow, std::function<bool(const QString &)> isCommand,
               const QString &heldText, int from)
        : m_where(where)
    {
        KCutter::DoorWatch watch;
        watch.sent = [this, flow, from](const QString &command, const flowticket::Carried &carried) {
            if (carried.flow != flow || carried.passes)
                return;
            // The write has just ended on this thread: its records are this
            // thread's last on card 2.
            const QByteArray text = command.toUtf8();
            const unsigned long long self = selfThread();
            std::lock_guard<std::mutex> lock(m_mutex);
            for (int i = mccsim_record_count(card2, deviceKinds) - 1; i >= from; --i) {
                mccsim_record r {};
                if (mccsim_record_get(card2, deviceKinds, i, &r) != 0 || r.thread != self)
                    continue;
                if (text != r.text)
                    break;
                m_flowsRecords.insert(r.seq);
            }
        };
        watch.before = [this, flow, isCommand = std::move(isCommand)](const QString &command) {
            if (flowticket::carried().flow != flow || !isCommand(command) || m_atDoor.exchange(true))
                return;
            m_flowTid = long(::syscall(SYS_gettid));
            m_flowThread = selfThread();
            if (m_where == Pause::ForTheCard) {
                // Taken as the command comes to its door: the flow's own
                // exchanges before it find card 2 free.
                auto card = std::make_unique<CardHolder>();
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!m_released)
                    m_card = std::move(card);
                return;
            }
            if (m_where != Pause::AtTheDoor)
                return;
            std::unique_lock<std::mutex> lock(m_mutex);
            m_waiting = true;
            m_cv.wait_for(lock, std::chrono::milliseconds(hangGuardMs), [this] { return m_released; });
            m_waiting = false;
        };
        KCutter::setDoorWatch(watch);
        if (m_where == Pause::InTheWrite)
            mccsim_hold_replies(card2, heldText.toLatin1().constData());
    }
    ~PausePoint()
    {
        release();
        KCutter::setDoorWatch({});
    }
    // The thread the flow's command came to its door on; 0 before.
    unsigned long long flowThread() const { return m_flowThread; }
    // Card 2's record seq is of a command the flow sent through its door.
    bool flowSent(long long seq) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_flowsRecords.count(seq) != 0;
    }

    // The flow's command waits at this point.
    bool reached() const
    {
        switch (m_where) {
        case Pause::AtTheDoor:
            return m_waiting;
        case Pause::ForTheCard: {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_card && threadState(m_flowTid) == 'S';
        }
        case Pause::InTheWrite:
            return mccsim_held_calls(card2) == 1;
        }
        return false;
    }
    // The command is still kept there, as the door, card 2's mutex or card 2
    // itself tells: it waits in the pause, the holder has the card, card 2
    // has not answered the write.
    bool stillHeld() const
    {
        switch (m_where) {
        case Pause::AtTheDoor:
            return m_waiting;
        case Pause::ForTheCard: {
            std::lock_guard<std::mutex> lock(m_mutex);
            return m_card && m_card->held();
        }
        case Pause::InTheWrite:
            return mccsim_held_calls(card2) == 1;
        }
        return false;
    }
    void release()
    {
        std::unique_ptr<CardHolder> card;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_released)
                return;
            m_released = true;
            card = std::move(m_card);
        }
        m_cv.notify_all();
        if (card)
            card->release();
        if (m_where == Pause::InTheWrite)
            mccsim_hold_replies(card2, nullptr);
    }

private:
    const Pause m_where;
    std::atomic<unsigned long long> m_flowThread {0};
    std::atomic<bool> m_atDoor {false};
    std::atomic<long> m_flowTid {0};
    std::atomic<bool> m_waiting {false};
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    std::unique_ptr<CardHolder> m_card;
    std::set<long long> m_flowsRecords;
};

// The two-card machine homes with its height controller: the controller's
// head is raised first ("^PRT_3;"), then card 2's axes home ("#1j-" first).
// The layers use the controller for Z. All of it is put back at the end.
class HomingMachine
{
public:
    HomingMachine()
    {
        KCutter *cutter = KCutter::ins();
        KLayerParameter *layers = KLayerParameter::ins();
        m_customer = cutter->customerName();
        m_cards = cutter->boardCardNumb();
        m_otherAxis = cutter->otherAxsiNumb();
        m_axisZ = layers->useAxisZ();
        m_heightController = layers->useHeightContry();
        cutter->set_customerName(QStringLiteral("sarquelin"));
        layers->set_useAxisZ(false);
        layers->set_useHeightContry(true);
        cutter->initAxis();
    }
    ~HomingMachine()
    {
        KCutter *cutter = KCutter::ins();
        KLayerParameter *layers = KLayerParameter::ins();
        cutter->set_customerName(m_customer);
        cutter->set_boardCardNumb(m_cards);
        cutter->set_otherAxsiNumb(m_otherAxis);
        layers->set_useAxisZ(m_axisZ);
        layers->set_useHeightContry(m_heightController);
        cutter->initAxis();
    }

private:
    QString m_customer;
    int m_cards = 1;
    int m_otherAxis = 4;
    bool m_axisZ = false;
    bool m_heightController = false;
};

struct DeviceRecord
{
    QString text;
    unsigned long long thread;
    long long seq;
};

std::vector<DeviceRecord> card2RecordsSince(int from)
{
    std::vector<DeviceRecord> out;
    const int total = mccsim_record_count(card2, deviceKinds);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        if (mccsim_record_get(card2, deviceKinds, i, &r) == 0)
            out.push_back({QString::fromUtf8(r.text), r.thread, r.seq});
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

    // No stop claimed, no homing and no pool task left running.
    static bool atRest()
    {
        return !KCutter::ins()->isCutStoping() && !KMotionManager::ins()->homing() &&
            !KCutter::ins()->axisTaskRunning() && QThreadPool::globalInstance()->activeThreadCount() == 0;
    }

    struct Row
    {
        const char *what;
        // The flow the command belongs to.
        Flow flow;
        // The hold pattern of the flow's command inside the write.
        QString held;
        // A real homing: starts it, as the program does, and returns. Any
        // other: sends the flow's one command, on a thread of the flow's own.
        std::function<void()> send;
        std::function<bool(const QString &)> isCommand;
        std::function<bool(const QString &)> isDeviceStop;
        bool homing = false;
    };

    static std::vector<Row> rows()
    {
        const auto homing = [] { KCutter::ins()->searchHome(); };
        return {
            {"card 2's motion", Flow::OperatorMove, QStringLiteral("#1j=1000"),
             [] {
                 flowticket::Carry carry(KCutter::ins()->taskTicket(), Flow::OperatorMove);
                 KSecondMotionManager::ins()->second_getResponse(QStringLiteral("#1j=1000"));
             },
             [](const QString &t) { return t == QLatin1String("#1j=1000"); }, isMotor1Stop},
            // Card 2's first axis of the homing, once the controller raised the head.
            {"homing's step on card 2", Flow::Homing, QStringLiteral("#1j-"), homing,
             [](const QString &t) { return t == QLatin1String("#1j-"); }, isMotor1Stop, true},
            {"homing's raise by the controller", Flow::Homing, QStringLiteral("^PRT_3;*"), homing,
             [](const QString &t) { return t.startsWith(QLatin1String("^PRT_3;")); }, isControllerStop, true},
            {"the controller's move", Flow::OperatorMove, QStringLiteral("^PRT_11;*"),
             [] { KHeightController::ins()->moveStep(1.0, 0); },
             [](const QString &t) { return t.startsWith(QLatin1String("^PRT_11;")); }, isControllerStop},
        };
    }
};

} // namespace

// Faults: a card-2 or controller command judged before the stop's count and
// written after the stop's device stop (it ran on); homing's raise passing
// its door unjudged and written after the stop's "4;"; "停止回零" overtaken
// by a homing step or raise that waited for card 2; a stop that waited on a
// held card 2.
TEST_F(DeviceDoors, ACommandPausedOnItsWayIsDroppedOrStoppedBehindItsWrite)
{
    for (const Row &row : rows()) {
        SCOPED_TRACE(row.what);
        std::unique_ptr<HomingMachine> machine;
        if (row.homing)
            machine = std::make_unique<HomingMachine>();
        for (Pause pause : {Pause::AtTheDoor, Pause::ForTheCard, Pause::InTheWrite}) {
            SCOPED_TRACE(pauseName(pause));
            std::vector<Stopper> stoppers {Stopper::WindowThread, Stopper::OwnThread};
            if (row.homing)
                stoppers.push_back(Stopper::StopHoming);
            for (Stopper stopper : stoppers) {
                SCOPED_TRACE(stopperName(stopper));
                ASSERT_TRUE(waitFor(atRest));
                const int from = mccsim_record_count(card2, deviceKinds);
                std::atomic<bool> stopReturned {false};
                std::atomic<bool> returnedWhileHeld {false};
                std::thread flow, stopping;
                PausePoint point(pause, row.flow, row.isCommand, row.held, from);
                if (row.homing)
                    row.send();
                else
                    flow = std::thread(row.send);
                const bool reached = waitFor([&] { return point.reached(); });
                EXPECT_TRUE(reached) << "the command never waited " << pauseName(pause);
                const auto stop = [&] {
                    if (stopper == Stopper::StopHoming)
                        KCutter::ins()->stopSearchHome();
                    else
                        KCutter::ins()->stop();
                    returnedWhileHeld = point.stillHeld();
                    stopReturned = true;
                };
                if (stopper == Stopper::OwnThread) {
                    stopping = std::thread(stop);
                    waitFor([&] { return stopReturned.load(); });
                } else {
                    // The window's thread: the stop button, or the homing veil's "停止回零".
                    stop();
                }
                if (reached) {
                    EXPECT_TRUE(returnedWhileHeld) << "the stop waited for card 2";
                }
                point.release();
                if (flow.joinable())
                    flow.join();
                if (stopping.joinable())
                    stopping.join();
                ASSERT_TRUE(waitFor(atRest));

                const std::vector<DeviceRecord> records = card2RecordsSince(from);
                // The flow's: what it sent through its doors, and all a thread
                // of its own wrote; a pool thread runs other tasks once the homing's ended.
                const auto ofFlow = [&](const DeviceRecord &r) {
                    return point.flowSent(r.seq) || (!row.homing && r.thread == point.flowThread());
                };
                int command = -1;
                for (int i = 0; i < int(records.size()) && command < 0; ++i)
                    if (ofFlow(records[i]) && row.isCommand(records[i].text))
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
                EXPECT_GE(stopAt, 0) << "no stop of the device behind the command: "
                                     << qPrintable(heard.join(' '));
                for (int i = stopAt + 1; stopAt >= 0 && i < int(records.size()); ++i)
                    EXPECT_FALSE(ofFlow(records[i]))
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
