// The operator's interlock: one answer to "may the operator start a machine
// action now?", read by every operator entry and, through machineBusy, by
// the buttons' enabling rules.
#include "kcutter.h"

#include "devices/kdualplatform.h"
#include "motion/kmotionmanager.h"
#include "settings/flowticket.h"
#include "settings/threadcall.h"
#include "vision/kvisionview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

const QString KCutter::jogHold = QStringLiteral("点动");
const QString KCutter::laserHold = QStringLiteral("激光");
const QString KCutter::shotHold = QStringLiteral("点射");
const QString KCutter::homingHold = QStringLiteral("回零");

QString KCutter::busyBesides(const QString &ownHold, bool handMove) const
{
    return busyFor(ownHold, QThread::currentThread(), handMove);
}

QString KCutter::busyFor(const QString &ownHold, const QThread *asker, bool handMove) const
{
    // While the operator centres a mark by hand, what else holds the machine
    // comes first: the hand moves wait for nothing but that. A stop ends the wait.
    const bool hand = handAlignment() && !m_process.stopRequest;
    HoldQuery query;
    query.ownHold = ownHold;
    query.asker = asker;
    query.handsFree = hand && handMove;
    if (hand) {
        const QString held = firstSeen(query, [](const HoldEntry &e) { return e.held; });
        if (!held.isEmpty())
            return held;
    }
    return firstSeen(query, [](const HoldEntry &) { return true; });
}

QString KCutter::firstSeen(const HoldQuery &query, bool (*which)(const HoldEntry &)) const
{
    for (const HoldEntry &entry : holdList()) {
        if (!which(entry))
            continue;
        const QString text = entry.seen(*this, query);
        if (!text.isEmpty())
            return text;
    }
    return QString();
}

std::vector<const KCutter::HoldEntry *> KCutter::holdsOn() const
{
    std::vector<const HoldEntry *> on;
    const HoldQuery nobody;
    for (const HoldEntry &entry : holdList())
        if (!entry.seen(*this, nobody).isEmpty())
            on.push_back(&entry);
    return on;
}

QString KCutter::tableSwitchWaitsFor() const
{
    return firstSeen(HoldQuery(), [](const HoldEntry &e) { return e.holdsTable; });
}

QString KCutter::travelBesides(const QString &ownHold) const
{
    const QString travel = m_travel.underway(cardNow());
    if (!travel.isEmpty() && travel != ownHold)
        return travel + QStringLiteral("中");
    return QString();
}

void KCutter::endTravel()
{
    m_travel.stop(KMotionManager::ins()->motorPolls(), std::chrono::milliseconds(stopRestWaitMs));
}

OperatorTravel::Card KCutter::cardNow() const
{
    const KMotionManager *mm = KMotionManager::ins();
    OperatorTravel::Card card;
    card.polling = mm->polling();
    card.linkLost = mm->linkLost();
    // The count first: the words read after it are at least that fresh.
    card.polls = mm->motorPolls();
    card.states = mm->motorState();
    return card;
}

namespace {

// A press judged as it arrived (a key read late by a busy thread, a pendant
// key read before its look) carries the stop count of that moment: a stop
// counted since refuses what it would begin. True, logged, then. A handed
// start cancels itself, with its own text (startJobSince).
bool pressedBeforeStop(quint64 stops, const char *what)
{
    const flowticket::Carried carried = flowticket::carried();
    if (carried.ticket == 0 || carried.ticket > stops || carried.flow == flowticket::Flow::HandedStart)
        return false;
    qWarning("已停止，停止前的%s未执行", what);
    return true;
}

} // namespace

QString KCutter::machineBusy() const
{
    return busyBesides(QString());
}

bool KCutter::operatorActionRefused(const char *what, const QString &ownHold) const
{
    if (pressedBeforeStop(m_stops.load(), what))
        return true;
    const QString busy = busyBesides(ownHold);
    if (busy.isEmpty())
        return false;
    qWarning("%s，%s被拒绝", qUtf8Printable(busy), what);
    return true;
}

bool KCutter::handMoveRefused(const char *what, const QString &ownHold) const
{
    if (pressedBeforeStop(m_stops.load(), what))
        return true;
    const QString busy = busyBesides(ownHold, true);
    if (busy.isEmpty())
        return false;
    qWarning("%s，%s被拒绝", qUtf8Printable(busy), what);
    return true;
}

quint64 KCutter::takeWhereFree(const QString &what, const QString &hold, bool handMove,
                               const std::function<void()> &take)
{
    quint64 ticket = 0;
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        // The look and the ticket are one step against a stop's count: a stop
        // counted after the look is one the ticket knows of.
        StopCountLock count(m_stopCountMutex);
        if (pressedBeforeStop(m_stops.load(), qUtf8Printable(what)))
            return 0;
        // A second press of the control that holds it is the same hold.
        const QString busy = busyBesides(hold, handMove);
        if (!busy.isEmpty()) {
            qWarning("%s，%s被拒绝", qUtf8Printable(busy), qUtf8Printable(what));
            return 0;
        }
        take();
        ticket = m_stops.load() + 1;
    }
    // Announced after the locks: what hears of it may end a hold or stop.
    publishHeld();
    refreshMachineBusy();
    return ticket;
}

QString KCutter::heldNow() const
{
    std::lock_guard<std::mutex> lock(m_heldNowMutex);
    return m_heldNow;
}

void KCutter::setHeldNow(const QString &what)
{
    std::lock_guard<std::mutex> lock(m_heldNowMutex);
    // A second press of the same hold is the same take.
    if (!what.isEmpty() && what != m_heldNow)
        ++m_heldTakes;
    m_heldNow = what;
}

void KCutter::publishHeld()
{
    // The latest each time, one publisher at a time: a change published from
    // another thread cannot land after a later one. Its listeners may end or
    // take a hold again on this thread.
    std::lock_guard<std::recursive_mutex> lock(m_publishHeldMutex);
    set_heldAction(heldNow());
    set_buttonEnterMov(m_buttonTravel.load());
}

int KCutter::beginHeldTake(const QString &what)
{
    int take = 0;
    return beginHeldTask(what, &take) ? take : 0;
}

void KCutter::endHeldTake(const QString &what, int take)
{
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        {
            std::lock_guard<std::mutex> now(m_heldNowMutex);
            // A stop ended that hold; a later one is someone else's.
            if (m_heldNow != what || int(m_heldTakes) != take)
                return;
        }
        setHeldNow(QString());
    }
    publishHeld();
    refreshMachineBusy();
}

bool KCutter::beginHeldAction(const QString &what)
{
    return beginHeldTask(what) != 0;
}

quint64 KCutter::beginHeldTask(const QString &what, int *take)
{
    return takeWhereFree(what, what, false, [&] {
        setHeldNow(what);
        if (take) {
            std::lock_guard<std::mutex> lock(m_heldNowMutex);
            *take = int(m_heldTakes);
        }
    });
}

bool KCutter::beginHeldJog(const QString &hold)
{
    return takeWhereFree(hold, hold, true, [&] { setHeldNow(hold); }) != 0;
}

quint64 KCutter::beginMove(const char *what, const QString &hold, unsigned motors, bool handMove)
{
    return takeWhereFree(QString::fromUtf8(what), hold, handMove,
                         [&] { m_travel.begin(hold, motors, cardNow()); });
}

quint64 KCutter::taskTicket()
{
    // Read without the count's lock: a stop counts itself alone under it, so
    // the lock would give no other number, only wait for a door's send in
    // progress, which on a slow card keeps the window's lamp tick waiting.
    return m_stops.load() + 1;
}

quint64 KCutter::ticketWhereFree(const char *what, const QString &ownHold)
{
    return takeWhereFree(QString::fromUtf8(what), ownHold, false, [] {});
}

bool KCutter::ticketValid(quint64 ticket) const
{
    return ticket != 0 && ticket == m_stops.load() + 1 && !isCutStoping();
}

namespace {

std::mutex doorWatchMutex;
KCutter::DoorWatch doorWatch;

void watchCommand(std::function<void(const QString &)> KCutter::DoorWatch::*event, const QString &command)
{
    std::function<void(const QString &)> heard;
    {
        std::lock_guard<std::mutex> lock(doorWatchMutex);
        heard = doorWatch.*event;
    }
    if (heard)
        heard(command);
}

void watchBefore(const QString &command)
{
    watchCommand(&KCutter::DoorWatch::before, command);
}

void watchEvent(std::function<void()> KCutter::DoorWatch::*event)
{
    std::function<void()> heard;
    {
        std::lock_guard<std::mutex> lock(doorWatchMutex);
        heard = doorWatch.*event;
    }
    if (heard)
        heard();
}

void watchSent(const QString &command)
{
    std::function<void(const QString &, const flowticket::Carried &)> sent;
    {
        std::lock_guard<std::mutex> lock(doorWatchMutex);
        sent = doorWatch.sent;
    }
    if (sent) {
        flowticket::Carried carried = flowticket::carried();
        carried.passes = carried.passes || KCuttingProcess::inClosingSteps() || KCuttingProcess::inStopSequence();
        sent(command, carried);
    }
}

} // namespace

void KCutter::setDoorWatch(DoorWatch watch)
{
    std::lock_guard<std::mutex> lock(doorWatchMutex);
    doorWatch = std::move(watch);
}

void KCutter::logDropped(quint64 ticket)
{
    if (m_droppedLogged.exchange(ticket) != ticket)
        qWarning("已停止，停止前的命令未发送");
}

namespace {
thread_local bool t_holdsStopCount = false;
} // namespace

KCutter::StopCountLock::StopCountLock(std::mutex &mutex)
    : lock(mutex)
    , previous(t_holdsStopCount)
{
    t_holdsStopCount = true;
}

KCutter::StopCountLock::~StopCountLock()
{
    t_holdsStopCount = previous;
}

bool KCutter::holdsStopCount()
{
    return t_holdsStopCount;
}

namespace {
// A stop reaches its axis stop in moments; one that does not is no reason to
// keep a job's closing from switching off.
constexpr int stopOnItsWayWaitMs = 2000;
thread_local int t_cardStateDepth = 0;
thread_local int t_stopsOnTheirWay = 0; // this thread's own
} // namespace

KCutter::CardStateLock::CardStateLock(std::recursive_mutex &mutex)
    : lock(mutex)
{
    ++t_cardStateDepth;
}

KCutter::CardStateLock::~CardStateLock()
{
    --t_cardStateDepth;
}

KCutter::StopOnItsWay::StopOnItsWay(KCutter &cutter)
    : m_cutter(cutter)
{
    {
        StopCountLock lock(cutter.m_stopCountMutex);
        ++cutter.m_stops;
        ++cutter.m_stopsOnTheirWay;
    }
    ++t_stopsOnTheirWay;
    watchEvent(&DoorWatch::stopCounted);
}

void KCutter::StopOnItsWay::arrived()
{
    if (m_arrived)
        return;
    m_arrived = true;
    --t_stopsOnTheirWay;
    --m_cutter.m_stopsOnTheirWay;
}

void KCutter::awaitStopsOnTheirWay() const
{
    // Not where it would wait on itself: under the card-state lock the stop
    // needs, or on the thread of a stop on its way.
    if (t_cardStateDepth > 0 || t_stopsOnTheirWay > 0)
        return;
    if (m_stopsOnTheirWay.load() > 0)
        watchEvent(&DoorWatch::closingWaits);
    QElapsedTimer waited;
    waited.start();
    while (m_stopsOnTheirWay.load() > 0) {
        if (waited.elapsed() > stopOnItsWayWaitMs) {
            qWarning("停止 %d ms 内未到达轴停止，关闭输出不再等待", stopOnItsWayWaitMs);
            return;
        }
        QThread::msleep(1);
    }
}

namespace {

// A send with no judgement of its own to make: a device's waits for it all the same.
void sendAsIs(const JobControl::Door &door)
{
    if (door.inHand)
        door.inHand([] { return true; });
    else
        door.send();
}

} // namespace

bool KCutter::door(const Door &door)
{
    if (door.kind == Door::Passes) {
        sendAsIs(door);
        return true;
    }
    const flowticket::Carried carried = flowticket::carried();
    const quint64 ticket = door.ticket ? door.ticket : carried.ticket;
    const bool passes =
        !door.ticket && (carried.passes || KCuttingProcess::inClosingSteps() || KCuttingProcess::inStopSequence());
    if (passes || ticket == 0) {
        if (!passes && !flowticket::onWindowThread())
            flowticket::reportUntagged(door.command);
        sendAsIs(door);
        watchSent(door.command);
        return true;
    }
    // What the send reaches (the cards' own doors inside a flow's step) sees the ticket just checked.
    flowticket::Carry carry(ticket, door.operatorMove ? flowticket::Flow::OperatorMove : carried.flow);
    const auto travels = [&] {
        if (door.operatorMove)
            m_travel.sent(KMotionManager::ins()->motorPolls());
    };
    const auto sent = [&] {
        watchSent(door.command);
        return true;
    };
    if (door.inHand) {
        // Judged with the device in hand: a stop counted from here on sends
        // its own commands to the device after this write.
        watchBefore(door.command);
        bool written = false;
        door.inHand([&] {
            watchCommand(&DoorWatch::judging, door.command);
            if (!ticketValid(ticket)) {
                logDropped(ticket);
                return false;
            }
            written = !door.stillOn || door.stillOn();
            return written;
        });
        if (written)
            travels();
        return written && sent();
    }
    if (holdsStopCount()) {
        // A door inside a step that holds the lock: the step's decision is its own.
        if (!ticketValid(ticket)) {
            logDropped(ticket);
            return false;
        }
        door.send();
        travels();
        return sent();
    }
    watchBefore(door.command);
    {
        StopCountLock lock(m_stopCountMutex);
        if (!ticketValid(ticket)) {
            logDropped(ticket);
            return false;
        }
        if (door.stillOn && !door.stillOn())
            return false;
        door.send();
        travels();
    }
    return sent();
}

quint64 KCutter::beginOperatorMove(const char *what, const QString &hold, unsigned motors)
{
    return beginMove(what, hold, motors, false);
}

void KCutter::holdTravel(const QString &hold, unsigned motors)
{
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        m_travel.begin(hold, motors, cardNow());
    }
    refreshMachineBusy();
}

void KCutter::travelSent()
{
    m_travel.sent(KMotionManager::ins()->motorPolls());
}

bool KCutter::handMoveUnderway()
{
    return !heldNow().isEmpty() || !m_travel.underway(cardNow()).isEmpty();
}

void KCutter::endHeldAction(const QString &what)
{
    {
        std::lock_guard<std::mutex> lock(m_heldMutex);
        if (heldNow() != what)
            return;
        setHeldNow(QString());
    }
    publishHeld();
    refreshMachineBusy();
}

bool KCutter::clearStopRequest(quint64 ticket)
{
    watchBefore(QStringLiteral("clearStopRequest"));
    // A stop counts under this lock before it requests: one counted since the
    // ticket keeps its request, one counted after the clearing requests anew.
    StopCountLock lock(m_stopCountMutex);
    if (m_process.isRunning())
        return false;
    if (!ticketValid(ticket)) {
        logDropped(ticket);
        return false;
    }
    m_process.stopRequest = false;
    return true;
}

void KCutter::refreshMachineBusy()
{
    // Worked out and published on the window's thread only: a refresh worked
    // out on another thread just before a later change could land after that
    // change's own refresh and show a state that has ended ("停止中" after the
    // stop's end).
    if (QThread::currentThread() != thread()) {
        settingsstore::postToThreadOf(this, [this] { refreshMachineBusy(); });
        return;
    }
    set_machineBusy(busyFor(QString(), nullptr));
    set_tableSwitchBusy(tableSwitchWaitsFor());
}

void KCutter::connectBusySources()
{
    const auto refresh = [this] { refreshMachineBusy(); };
    connect(this, &KCutterBase::isRunningChanged, this, refresh);
    connect(this, &KCutterBase::isCutStopingChanged, this, refresh);
    connect(this, &KCutterBase::buttonEnterMovChanged, this, refresh);
    connect(this, &KCutterBase::heldActionChanged, this, refresh);
    connect(&m_process, &QThread::started, this, refresh);
    connect(&m_process, &QThread::finished, this, refresh);
    connect(KDualPlatform::ins(), &KDualPlatformBase::isRunningChanged, this, refresh);
    connect(KDualPlatform::ins(), &QThread::started, this, refresh);
    connect(KDualPlatform::ins(), &QThread::finished, this, refresh);
    connect(KMotionManager::ins(), &KMotionManagerBase::homingChanged, this, refresh);
    connect(KVisionView::ins(), &KVisionViewBase::isAutoMarkLocChanged, this, refresh);
    connect(this, &KCutterBase::handAlignmentChanged, this, refresh);
    connect(this, &KCutterBase::backZeroStatusChanged, this, refresh);
    // The end of an operator's move is seen on the poll that finds its motors at rest.
    connect(
        KMotionManager::ins(), &KMotionManager::motorsPolled, this,
        [this] {
            m_travel.underway(cardNow());
            if (m_travel.takeEnded())
                refreshMachineBusy();
        },
        Qt::DirectConnection);
}
