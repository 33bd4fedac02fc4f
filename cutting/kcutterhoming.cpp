// Homing of the main axes and of the auxiliary axis. Both run as tasks on the
// global thread pool; the homing records live under their mutex, and the
// task steps its own copies, publishing them after every step.

#include "cutting/cardlines.h"
#include "cutting/kcutter.h"
#include "settings/listentry.h"
#include "settings/machinewaits.h"

#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/pooltasks.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

constexpr qint64 homingTimeoutMs = 600000;
constexpr qint64 auxiliaryTimeoutMs = 1200000;
constexpr int homingPollMs = 30;
constexpr int auxiliaryPollMs = 50;
constexpr int gantryEnableMs = 50;
constexpr int raiseSettleMs = 1000;
constexpr int axesStopSettleMs = 1000;
constexpr int glassCuttingOutput = 12;
constexpr int gateInputs[] = {0, 6};
// The auxiliary axis homes at this fixed speed.
constexpr int auxiliaryHomingSpeed = 30;

enum HomingState { Start = 0, AtNegativeLimit = 1, InPosition = 2, Homing = 3, Done = 4, Raised = 10 };

bool bit(int word, int mask)
{
    return (word & mask) != 0;
}

qint64 steadyMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void setGlassCuttingOutput(bool on)
{
    KMotionManager::ins()->setOutputPinState(glassCuttingOutput, on);
}

// The status word of motor a on card c as last polled.
int statusWord(int axis, int card)
{
    if (card == 1)
        return entryOf(KMotionManager::ins()->motorState(), axis);
    return entryOf(KSecondMotionManager::ins()->otherAxis_motorState(), axis);
}

// Ends the pool task's count however it leaves.
// Counts a homing task while it runs; the interlock reads the count.
struct TaskCount
{
    explicit TaskCount(std::atomic<int> &c)
        : count(c)
    { }
    ~TaskCount()
    {
        --count;
        KCutter::ins()->refreshMachineBusy();
    }
    std::atomic<int> &count;
};

// The services the homing tasks use are made on the caller's thread, so
// that none of them first comes to life on a pool thread.
void makeServices()
{
    KSecondMotionManager::ins();
    KHeightController::ins();
    KDualPlatform::ins();
    KLayerParameter::ins();
    KMachineSetting::ins();
}

} // namespace

qint64 KCutter::homingClockMs() const
{
    return steadyMs() + m_homingClockOffsetMs.load();
}

int KCutter::busFlag(int axis, int card)
{
    // A failing query reads as 0: a pulse drive.
    return int(cardCommand(QString::asprintf("i%d06", axis), card).trimmed().toDouble());
}

void KCutter::searchHome()
{
    KMotionManager *mm = KMotionManager::ins();
    if (existHeightControl() && KHeightController::ins()->ConnTimeOut() <= 0) {
        qInfo("调高器未连接");
        return;
    }
    const CustomerVariant variant = customer();
    if (variant == CustomerVariant::Dolvemar && KLayerParameter::ins()->saftyGate()) {
        for (int input : gateInputs)
            if (mm->getInputPinState(input))
                return;
    }
    // One homing at a time: a second task would step the same motors.
    if (mm->homing() || m_axisTasks.load() > 0) {
        qWarning("回零进行中");
        return;
    }
    // Counted as homing from the interlock's look on, and the ticket with it:
    // a stop since then ends the task before any command of its own.
    const quint64 ticket = takeWhereFree(QStringLiteral("回零"), QString(), false, [this] { ++m_axisTasks; });
    if (!ticket)
        return;
    const quint64 run = m_homingRuns.load();
    if (variant == CustomerVariant::BexRaGlassCutting)
        setGlassCuttingOutput(true);
    closedLoop();
    qInfo("回零");
    // The limits off before the flag: a stop's restore follows them.
    writeSoftLimitsOff();
    mm->set_homing(true);
    {
        settingsstore::Lock lock(m_homingMutex);
        for (KHomingGroup *group : {&m_homingGroup1, &m_homingGroup2})
            for (KHomingAxis &record : *group)
                record.state = record.done = 0;
    }
    makeServices();
    flowticket::Carry homing(ticket, flowticket::Flow::Homing);
    settingsstore::startPooled([this, ticket, run] {
        TaskCount count(m_axisTasks);
        homingTask(ticket, run);
    });
}

bool KCutter::controllerRaises(int axis, int card) const
{
    // The controller stands in for the head's Z of card 1 only: card 2's
    // motor 3 is an axis of its own.
    return existHeightControl() && axis == motorZ && card == 1;
}

bool KCutter::homingRunOn(quint64 run)
{
    if (m_homingRuns.load() == run)
        return true;
    // Once per ended run: the next stop's drops, keyed by its ticket, are logged too.
    if (m_droppedRunLogged.exchange(run) != run)
        qWarning("已停止，停止前的命令未发送");
    return false;
}

void KCutter::homingCommand(quint64 ticket, quint64 run, const QString &cmd, int card)
{
    homingStepCommand(ticket, cmd, card, [this, run] { return homingRunOn(run); });
}

void KCutter::homingStepCommand(quint64 ticket, const QString &cmd, int card, const std::function<bool()> &stillOn)
{
    if (card == 1) {
        door({cmd, Door::Moves, ticket, [&] {
                  if (!stillOn || stillOn())
                      cardCommand(cmd, card);
              }});
        return;
    }
    // Card 2 may keep its caller waiting: not under the stop's lock. Its own
    // door judges the stop and the run with card 2 in hand, so that neither a
    // stop nor "停止回零" is overtaken by a step that was waiting for the card.
    flowticket::Carry carry(ticket, flowticket::carried().flow);
    KSecondMotionManager::ins()->sendWhile(cmd, stillOn);
}

void KCutter::homingTask(quint64 ticket, quint64 run)
{
    KMotionManager *mm = KMotionManager::ins();
    if (gantry_dual_driver()) {
        homingCommand(ticket, run, QStringLiteral("I419=0"), 1);
        homingCommand(ticket, run, QStringLiteral("a"), 1);
        machinewaits::sleepMs(gantryEnableMs);
        for (const char *cmd : {"#4J/", "#2HMZ", "#4HMZ"})
            homingCommand(ticket, run, QString::fromLatin1(cmd), 1);
    }
    const qint64 start = homingClockMs();
    KHomingGroup first = homingGroup1();
    KHomingGroup second = homingGroup2();
    const auto allDone = [](const KHomingGroup &group) {
        return std::all_of(group.cbegin(), group.cend(), [](const KHomingAxis &a) { return a.done != 0; });
    };
    const auto publish = [this](KHomingGroup &stored, const KHomingGroup &stepped) {
        settingsstore::Lock lock(m_homingMutex);
        stored = stepped;
    };
    for (;;) {
        // The program's end stops the task too, so that the pool can be waited for.
        if (!mm->homing() || mainThreadStop() || m_homingRuns.load() != run)
            return;
        // A stop counted before the homing showed found none to end: it ends here, as a stop ends it.
        if (stopCount() >= ticket) {
            if (stopHomingAxes(run))
                restoreAfterHoming();
            return;
        }
        machinewaits::sleepMs(homingPollMs);
        mm->getState_axisPos();
        KSecondMotionManager::ins()->getMotionStates();
        homingStep(first, ticket, run);
        publish(m_homingGroup1, first);
        if (allDone(first)) {
            homingStep(second, ticket, run);
            publish(m_homingGroup2, second);
            if (allDone(second)) {
                finishHoming(ticket, run);
                return;
            }
        }
        if (homingClockMs() - start > homingTimeoutMs) {
            qInfo("超时，回零失败");
            stopSearchHome();
            return;
        }
    }
}

void KCutter::finishHoming(quint64 ticket, quint64 run)
{
    KMotionManager *mm = KMotionManager::ins();
    KDualPlatform *table = KDualPlatform::ins();
    // The closing moves hold the machine until they have ended, from before
    // the homing lets go of it.
    const auto bit = &JobControl::motorBit;
    holdTravel(homingHold, bit(motorZ) | bit(1) | bit(2) | bit(4));
    mm->set_homing(false);
    bool moved = false;
    door({QStringLiteral("回零完成移动"), Door::Moves, ticket, [&] {
        if (!homingRunOn(run))
            return;
        mm->moveTo(motorZ, KLayerParameter::ins()->layerSecureHeight());
        if (KMachineSetting::ins()->useDoublePlat()) {
            mm->moveTo(1, table->double_loadPosX2());
            mm->moveTo(2, table->double_loadPosY1());
            mm->moveTo(4, table->double_loadPosY2());
        } else if (table->isPlatform2()) {
            mm->moveTo(1, table->double_loadPosX2());
            mm->moveTo(4, table->double_loadPosY2());
        } else {
            mm->moveTo(1, table->double_loadPosX1());
            mm->moveTo(2, table->double_loadPosY1());
        }
        travelSent();
        moved = true;
    }});
    if (!moved) {
        // A stop came first: the closing travel never went out.
        endTravel();
        // The homing's end restored what it changed.
        if (m_homingRuns.load() != run)
            return;
    }
    writeSoftLimits();
    if (customer() == CustomerVariant::BexRaGlassCutting)
        setGlassCuttingOutput(false);
    if (moved)
        qInfo("回零完成");
}

void KCutter::homingStep(KHomingGroup &group, quint64 ticket, quint64 run)
{
    const auto send = [this, ticket, run](const QString &cmd, int card) { homingCommand(ticket, run, cmd, card); };
    KSecondMotionManager *second = KSecondMotionManager::ins();
    for (KHomingAxis &record : group) {
        // Ended by a stop or "停止回零" while an axis before this one waited for its card.
        if (m_homingRuns.load() != run)
            return;
        const int a = record.axis;
        const int c = record.card;
        const bool bus = busFlag(a, c) != 0;
        if (c != 1)
            second->getMotionStates();
        const int status = statusWord(a, c);
        const double speed = c == 1
            ? entryOf(bus ? runinZeroSpeed() : NegativeLimitSpeed(), a)
            : entryOf(bus ? second->otherAxis_runinZeroSpeed() : second->otherAxis_NegativeLimitSpeed(), a);
        if (controllerRaises(a, c) && record.state == Start) {
            qInfo("调高器快速上台");
            // An acting command of this homing: judged with card 2 in hand,
            // against the stop and this run.
            flowticket::Carry raise(ticket, flowticket::carried().flow);
            KHeightController::ins()->fastUp([this, run] { return homingRunOn(run); });
            machinewaits::sleepMs(raiseSettleMs);
            record.state = Raised;
            continue;
        }
        switch (record.state) {
        case Start:
            if (bus) {
                send(QString::asprintf("I%d25=%.2f", a, speed), c);
                send(QString::asprintf("#%dJ/", a), c);
                send(QString::asprintf("#%dhm", a), c);
                record.state = InPosition;
            } else {
                send(QString::asprintf("I%d24=%.2f", a, speed), c);
                send(QString::asprintf("#%dj-", a), c);
                record.state = AtNegativeLimit;
            }
            break;
        case AtNegativeLimit:
            if (bit(status, negativeLimitBit)) {
                qInfo("卡%d轴%d到负极限状态", c, a);
                record.state = InPosition;
            }
            break;
        case InPosition:
            if (bit(status, inPositionBit)) {
                qInfo("卡%d轴%d到位状态", c, a);
                if (busFlag(a, c) == 0)
                    send(QString::asprintf("#%dhm", a), c);
                record.state = Homing;
            }
            break;
        case Homing:
            if (bit(status, homedBit)) {
                if (gantry_dual_driver() && a == 2 && c == 1)
                    send(QStringLiteral("#4hmz"), 1);
                qInfo("卡%dAxis=%d回零完成", c, a);
                record.done = 1;
                record.state = Done;
            }
            break;
        default:
            record.done = 1;
            break;
        }
    }
}

void KCutter::stopSearchHome()
{
    // Still homing until the limits and speeds are back: no jog or start meanwhile.
    ++m_axisTasks;
    if (!stopHomingAxes(m_homingRuns.load(), true)) {
        TaskCount ended(m_axisTasks); // ended already
        return;
    }
    // Card 1's axes stopped at once; card 2's and the controller's stops may
    // wait for card 2, which the window's thread never does.
    settingsstore::startPooled([this] {
        TaskCount count(m_axisTasks);
        stopDevicesThatWait(false);
        restoreAfterHoming();
    });
}

bool KCutter::stopHomingAxes(quint64 run, bool deferDevices)
{
    {
        // A homing command checks the run under this lock, or with card 2 in
        // hand: none follows. A run ends once, whoever ends it first.
        StopCountLock lock(m_stopCountMutex);
        if (m_homingRuns.load() != run)
            return false;
        ++m_homingRuns;
    }
    qInfo("终止回零");
    KMotionManager::ins()->set_homing(false);
    const KHomingGroup records = homingGroup1() + homingGroup2();
    for (const KHomingAxis &record : records) {
        // The controller's stop stands for the axis it raised; every other
        // axis, card 2's motor 3 among them, gets its own on its own card.
        const bool onController = controllerRaises(record.axis, record.card);
        if (deferDevices && (onController || record.card != 1)) {
            // Card 2 may keep the caller waiting: a task sends these.
            std::lock_guard<std::mutex> lock(m_stopDevicesMutex);
            if (onController)
                m_stopDevices.controllerStop = true;
            else
                m_stopDevices.homingAxes.append(record.axis);
        } else if (onController) {
            // The homing's own task, which may wait for card 2.
            KHeightController::ins()->stopForStop(true);
        } else {
            cardCommand(QString::asprintf("#%dJS:", record.axis), record.card);
        }
    }
    if (customer() == CustomerVariant::BexRaGlassCutting)
        setGlassCuttingOutput(false);
    return true;
}

void KCutter::restoreAfterHoming()
{
    machinewaits::sleepMs(axesStopSettleMs);
    writeSoftLimits();
    const QList<double> speeds = jogRunSpeed();
    for (int motor = 1; motor <= KMotionManager::Motors; ++motor)
        cardCommand(QString::asprintf("I%d24=%.2f", motor, entryOf(speeds, motor)), 1);
}

void KCutter::endHomingByStop()
{
    // The auxiliary axis's homing ends at its next poll, sending its own stop.
    set_backZeroStatus(false);
    const quint64 run = m_homingRuns.load();
    if (!KMotionManager::ins()->homing())
        return;
    // Still homing until the limits and speeds are back: no jog meanwhile.
    ++m_axisTasks;
    if (!stopHomingAxes(run, true)) {
        TaskCount ended(m_axisTasks); // its task ended that run already
        return;
    }
    settingsstore::startPooled([this] {
        TaskCount count(m_axisTasks);
        restoreAfterHoming();
    });
}

void KCutter::otherAxsiSearchHome()
{
    const quint64 ticket =
        takeWhereFree(QStringLiteral("辅助轴回零"), QString(), false, [this] { ++m_axisTasks; });
    if (!ticket)
        return;
    // Set only once accepted: a refused press leaves the dialog as it was.
    set_backZeroStatus(true);
    qInfo("%d轴开始回零", otherAxsiNumb());
    writeSoftLimitsOff();
    makeServices();
    flowticket::Carry homing(ticket, flowticket::Flow::AuxiliaryHoming);
    settingsstore::startPooled([this, ticket] {
        TaskCount count(m_axisTasks);
        otherAxisHomingTask(ticket);
    });
}

void KCutter::otherAxisHomingTask(quint64 ticket)
{
    const int a = otherAxsiNumb();
    const bool sarquelin = customer() == CustomerVariant::Sarquelin;
    const int c = sarquelin ? 2 : 1;
    KSecondMotionManager *second = KSecondMotionManager::ins();
    const qint64 start = homingClockMs();
    int s = 0;
    // Its steps go out only while no stop came since it was accepted.
    const auto send = [this, ticket](const QString &cmd, int card) { homingStepCommand(ticket, cmd, card); };
    for (;;) {
        if (mainThreadStop())
            return;
        const double savedSpeed =
            sarquelin ? entryOf(second->otherAxis_jogHandleSpeed(), a) : entryOf(jogHandleSpeed(), a);
        KMotionManager::ins()->getState_axisPos();
        second->getMotionStates();
        const int status = statusWord(a, c);
        // A stop counted before the homing showed found none to end: it ends here too.
        if (!backZeroStatus() || stopCount() >= ticket) {
            set_backZeroStatus(false);
            qInfo("%d轴停止回零", a);
            cardCommand(QString::asprintf("#%dJS", a), c);
            writeSoftLimits();
            return;
        }
        machinewaits::sleepMs(auxiliaryPollMs);
        switch (s) {
        case 0: {
            const int flag = busFlag(a, c);
            if (flag != 0) {
                qInfo("总线==%d", flag);
                send(QString::asprintf("I%d25=%d", a, auxiliaryHomingSpeed), c);
                send(QString::asprintf("#%dJ/", a), c);
                send(QString::asprintf("#%dhm", a), c);
                s = 2;
            } else {
                qInfo("非总线==%d", flag);
                send(QString::asprintf("#%dhmz", a), c);
                send(QString::asprintf("I%d24=%d", a, auxiliaryHomingSpeed), c);
                send(QString::asprintf("#%dj-", a), c);
                s = 1;
            }
            break;
        }
        case 1:
            if (bit(status, negativeLimitBit))
                s = 2;
            break;
        case 2:
            if (bit(status, inPositionBit)) {
                if (busFlag(a, c) == 0)
                    send(QString::asprintf("#%dhm", a), c);
                s = bit(status, homedBit) ? 4 : 3;
            } else if (bit(status, homedBit)) {
                s = 3;
            }
            break;
        case 3:
            if (bit(status, homedBit))
                s = 4;
            break;
        default:
            break;
        }
        if (homingClockMs() - start > auxiliaryTimeoutMs) {
            cardCommand(QString::asprintf("#%dJ/", a), c);
            set_backZeroStatus(false);
            qInfo("超时，回零失败");
        }
        if (s > 3) {
            cardCommand(QString::asprintf("I%d24=%f", a, savedSpeed), c);
            set_backZeroStatus(false);
            qInfo("回零完成");
        }
    }
}
