/*
 * Drives the main motion card with text commands. A poll thread sets up the motors and then copies
 * motor lists and I/O words into properties, while callers' threads send moves and output changes.
 * getResponse takes each command through the emergency stop's gate and the job controller before
 * the card; the console, the file transfers and laserOffThroughLatch go to m_card directly. Pin
 * getters read the polled properties, whereas pin setters read the word afresh from the card under
 * its lock.
 */
#include "motion/kmotionmanager.h"

#include "devices/kdualplatform.h"
#include "motion/consolerule.h"
#include "motion/kcardreply.h"
#include "motion/kestopgate.h"
#include "motion/kiochangedell.h"
#include "motion/marklocator.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"
#include "settings/kdeviceconfig.h"

#include <QDebug>
#include <QMutexLocker>

#include <cstdio>

namespace {

// The range test comes first because a shift by a negative count or by 32 and more is undefined;
// such a pin reads as false. Word 128 gives true for pin 7 alone.
bool bitOf(int word, int pin)
{
    return pin >= 0 && pin < 32 && ((quint32(word) >> pin) & 1u);
}

} // namespace

KMotionManager::KMotionManager()
{
    // Direct, so currentX/Y/Z follow on the thread that stored axisPos. That may be the poll
    // thread or a caller of getState_axisPos, hence m_markMutex.
    connect(this, &KMotionManagerBase::axisPosChanged, this, &KMotionManager::followAxisPos,
            Qt::DirectConnection);
}

KMotionManager *KMotionManager::ins()
{
    static KMotionManager *manager = onApplicationThread(new KMotionManager);
    return manager;
}

bool KMotionManager::openCard(const QString &ip, int timeoutMs)
{
    const bool opened = m_card.open(Card, ip, timeoutMs);
    m_card.setLinkLost(!opened);
    return opened;
}

void KMotionManager::closeCard()
{
    m_card.close(Card);
}

void KMotionManager::startThread()
{
    if (isRunning())
        return;
    wait(); // a loop that ended is joined before the next start
    // Must precede start(): run() could otherwise find the stop request of the last close still
    // set and leave the loop without a cycle.
    m_loop.starting();
    start(QThread::InheritPriority);
}

void KMotionManager::run()
{
    openCard(QString::fromLatin1(Address), OpenTimeoutMs);
    const QList<double> scale = KDeviceConfig::ins()->countPerUnit();
    for (int motor = 1; motor <= Motors; ++motor)
        getResponse(QString::asprintf("#%d->%lldJ", motor, static_cast<long long>(scale.value(motor))));
    activation();
    getResponse(QStringLiteral("close buffer"));
    setOutputState(0);
    setExOutputState(0);
    m_loop.run(PollPeriodMs, [this]() { pollCycle(); });
}

void KMotionManager::pollCycle()
{
    QList<double> real = axisRealSpeed();
    QList<double> theory = axisThoerySpeed();
    cardreply::MotorLists lists {motorState(), axisPos(), &real, &theory};
    cardreply::readMotors([this](const QString &cmd) { return getResponse(cmd); },
                          KDeviceConfig::ins()->countPerUnit(), 5, lists);
    set_motorState(lists.state);
    set_axisPos(lists.pos);
    // Counted and signalled once states and positions are stored, so whoever sees the new count
    // finds the new values. The speeds are stored only after the signal.
    ++m_motorPolls;
    emit motorsPolled();
    set_axisRealSpeed(real);
    set_axisThoerySpeed(theory);

    // Of the six words just this one passes through ioReversBit. A poll without a word skips the
    // stop filter, so silence neither adds to its count nor resets it.
    if (pollWord("*GPRIN1", &KMotionManager::set_inputState, true))
        watchEmergencyStop(inputState());
    pollWord("*GPOUT1", &KMotionManager::set_outputState, false);
    pollWord("*L32EXOUT1", &KMotionManager::set_exOutputState, false);
    pollWord("*L32EXRIN1", &KMotionManager::set_exInputState, false);
    pollWord("*H24EXOUT1", &KMotionManager::set_exOutputStateH, false);
    pollWord("*H24EXRIN1", &KMotionManager::set_exInputStateH, false);
}

// Acts once per settled level. The poll that sees a change only restarts the count; each further
// poll at that level adds one until the threshold is reached. With a threshold of 3, the levels 0
// 1 1 1 1 send the kills on the last poll, and a 0 in between starts the count over.
void KMotionManager::watchEmergencyStop(int inputs)
{
    const bool level = bitOf(inputs, EmergencyStopInput);
    if (level != m_estopLevel) {
        m_estopLevel = level;
        m_estopPolls = 0;
        return;
    }
    if (m_estopPolls < KIoChangeDell::threshold && ++m_estopPolls == KIoChangeDell::threshold) {
        if (level)
            emergencyKills();
        else
            m_estopKilled = false;
    }
}

bool KMotionManager::emergencyKills()
{
    if (m_estopKilled.exchange(true))
        return false;
    // Set before the kills so that sendLine already refuses new program lines while the kills go
    // out.
    cutterSettings().set_stopFlag(true);
    for (int motor = 0; motor <= Motors; ++motor)
        getResponse(QString::asprintf("#%dK", motor));
    // Counted once the kills are out: the tick's stop comes after them.
    ++m_estopPresses;
    return true;
}

bool KMotionManager::pollWord(const char *query, void (KMotionManager::*store)(int), bool inverted)
{
    // No number, no news: a silent card must not read as all inputs low (the
    // emergency-stop input released).
    int word = 0;
    if (!cardreply::readWord(getResponse(QString::fromLatin1(query)), &word))
        return false;
    (this->*store)(inverted ? ioReversBit(word) : word);
    return true;
}

void KMotionManager::closeDevice(int lockTimeoutMs, const QStringList &laserOff)
{
    if (!m_loop.beginClose())
        return;
    send(QStringLiteral("close buffer"), lockTimeoutMs);
    send(QStringLiteral("SPWM CLOSE"), lockTimeoutMs);
    send(QStringLiteral("SPWM2 CLOSE"), lockTimeoutMs);
    for (const QString &off : laserOff)
        send(off, lockTimeoutMs);
    for (int motor = 1; motor <= Motors; ++motor)
        send(QString::asprintf("#%dk", motor), lockTimeoutMs);
    // The link should outlast the cycle in progress, so the loop is waited for first. The result
    // is not used: after CloseWaitMs the link is closed even if the loop still runs.
    m_loop.waitLeft(this, Card, CloseWaitMs);
    m_card.close(Card);
}

QString KMotionManager::send(const QString &cmd, int lockTimeoutMs)
{
    QString reply;
    sendThroughGates(cmd, lockTimeoutMs, reply);
    return reply;
}

// Tells whether the command was let through, not whether the card answered: reply can be empty
// with a true result, and changePin needs that difference to stay quiet about a refusal. The
// nested lambdas write to locals by reference, so they must run before this returns.
bool KMotionManager::sendThroughGates(const QString &cmd, int lockTimeoutMs, QString &reply)
{
    if (!estopAllows(cmd))
        return false;
    bool passed = false;
    JobControl::ins().sendThroughGate([&] {
        passed = JobControl::ins().door({cmd, JobControl::kindOf(movesOrFires(cmd)), 0,
                                         [&] { reply = m_card.getResponse(Card, cmd, lockTimeoutMs); }});
    });
    return passed;
}

QString KMotionManager::getResponse(const QString &cmd)
{
    return send(cmd, -1);
}

void KMotionManager::sendLine(const QString &cmd)
{
    // Every program line moves or fires once the buffer runs.
    if (cutterSettings().stopFlag())
        return;
    JobControl::ins().sendThroughGate(
        [&] { JobControl::ins().door({cmd, JobControl::Door::Moves, 0, [&] { m_card.sendLine(Card, cmd); }}); });
}

void KMotionManager::laserOffThroughLatch()
{
    for (const char *cmd : {"close buffer", "SPWM CLOSE", "SPWM2 CLOSE"})
        m_card.laserOffDoor(Card, QString::fromLatin1(cmd));
}

QString KMotionManager::getMccResponse(const QString &cmd)
{
    if (!consoleAllowed()) {
        qWarning().noquote() << QStringLiteral("Mcc命令被拒绝（需要权限且无任务运行）：%1").arg(cmd);
        return QString();
    }
    qInfo().noquote() << QStringLiteral("Mcc命令 -> ") + cmd;
    const QString reply = m_card.getResponse(Card, cmd);
    qInfo().noquote() << QStringLiteral("Mcc回应 <= ") + reply;
    return reply;
}

// Takes the first comma-separated field: "42,7" gives 42. An empty reply also gives 0, so a caller
// cannot tell an empty buffer from no answer.
int KMotionManager::getBufferCount()
{
    bool ok = false;
    const int count = getResponse(QStringLiteral("PR")).split(QLatin1Char(',')).value(0).toInt(&ok, 10);
    return ok ? count : 0;
}

void KMotionManager::activation()
{
    getResponse(QStringLiteral("a"));
    for (int motor = 1; motor <= Motors; ++motor)
        getResponse(QString::asprintf("#%dJ/", motor));
}

bool KMotionManager::acceptAxis(const char *slot, int axis) const
{
    return cardreply::acceptMotor(slot, axis);
}

// Writes the jog speed to the variable numbered axis * 100 + 24, so I524 for axis 5. The axis is
// not checked here; callers do that first.
void KMotionManager::setMoveSpeed(int axis)
{
    KCutterBase *cutter = &cutterSettings();
    const QList<double> speed =
        MarkLocator::ins().locationRunning() ? cutter->jogRunSpeed() : cutter->jogHandleSpeed();
    // With gantry_dual_driver set, axes 2 and 4 both get entry 2, whichever was asked for, so that
    // their speeds stay equal.
    if (cutter->gantry_dual_driver() && (axis == 2 || axis == 4)) {
        getResponse(QString::asprintf("I224=%f", speed.value(2)));
        getResponse(QString::asprintf("I424=%f", speed.value(2)));
    } else {
        getResponse(QString::asprintf("I%d24=%f", axis, speed.value(axis)));
    }
}

// Both tests come before the first command, so a refused move leaves the speed unchanged too. At
// 1000 counts per unit, 12.5 on axis 1 becomes "#1j=12500", sent after its speed.
void KMotionManager::moveTo(int axis, double position)
{
    long long counts = 0;
    if (!acceptAxis("moveTo", axis))
        return;
    if (!cardreply::toCounts(position, KDeviceConfig::ins()->countPerUnit().value(axis), &counts))
        return;
    setMoveSpeed(axis);
    getResponse(QString::asprintf("#%dj=%lld", axis, counts));
}

bool KMotionManager::operatorMoveTo(int axis, double position)
{
    JobControl &jobs = JobControl::ins();
    // A zero ticket means the interlock refused, and && then skips the door. A true result says
    // the door let moveTo run, not that the axis has arrived.
    const quint64 ticket = jobs.beginOperatorMove("移动", JobControl::moveHold(), JobControl::motorBit(axis));
    return ticket && jobs.door({QStringLiteral("移动"), JobControl::Door::Moves, ticket, [&] { moveTo(axis, position); }, true});
}

// The colon makes the jog relative where moveTo's equals sign makes it absolute, so no position
// has to be read first.
void KMotionManager::moveStep(int axis, double step)
{
    long long counts = 0;
    if (!acceptAxis("moveStep", axis))
        return;
    if (!cardreply::toCounts(step, KDeviceConfig::ins()->countPerUnit().value(axis), &counts))
        return;
    setMoveSpeed(axis);
    getResponse(QString::asprintf("#%dj:%lld", axis, counts));
}

void KMotionManager::moveToXY(QPointF xy)
{
    moveTo(1, xy.x());
    moveTo(KDualPlatform::ins()->isPlatform2() ? 4 : 2, xy.y());
}

void KMotionManager::moveToPositivelimit(int axis)
{
    if (!acceptAxis("moveToPositivelimit", axis))
        return;
    const bool reverse = KDeviceConfig::ins()->jogReverse().value(axis);
    getResponse(QString::asprintf(reverse ? "#%dj-" : "#%dj+", axis));
}

void KMotionManager::moveToNegativelimit(int axis)
{
    if (!acceptAxis("moveToNegativelimit", axis))
        return;
    const bool reverse = KDeviceConfig::ins()->jogReverse().value(axis);
    getResponse(QString::asprintf(reverse ? "#%dj+" : "#%dj-", axis));
}

// The sign of the speed carries the direction: 200 on a reversed axis 2 sends "#2F=-200". Widening
// before the negation keeps the most negative int from overflowing.
void KMotionManager::moveToPositivelimit(int axis, int speed)
{
    if (!acceptAxis("moveToPositivelimit", axis))
        return;
    const bool reverse = KDeviceConfig::ins()->jogReverse().value(axis);
    getResponse(QString::asprintf("#%dF=%lld", axis, reverse ? -static_cast<long long>(speed) : speed));
}

void KMotionManager::moveToNegativelimit(int axis, int speed)
{
    if (!acceptAxis("moveToNegativelimit", axis))
        return;
    const bool reverse = KDeviceConfig::ins()->jogReverse().value(axis);
    getResponse(QString::asprintf("#%dF=%lld", axis, reverse ? speed : -static_cast<long long>(speed)));
}

void KMotionManager::stopMoving(int axis)
{
    if (acceptAxis("stopMoving", axis))
        getResponse(QString::asprintf("#%dJS", axis));
}

QString KMotionManager::getMotorInfo(int axis)
{
    return acceptAxis("getMotorInfo", axis) ? getResponse(QString::asprintf("#%dMI", axis)) : QString();
}

// The general inputs as the card sends them, without ioReversBit, so a bit can differ from what
// getInputPinState returns.
int KMotionManager::getInputState()
{
    return cardreply::wordOr0(getResponse(QStringLiteral("*GPRIN1")));
}

int KMotionManager::getOutputState()
{
    return cardreply::wordOr0(getResponse(QStringLiteral("*GPOUT1")));
}

int KMotionManager::getExInputState()
{
    return cardreply::wordOr0(getResponse(QStringLiteral("*L32EXRIN1")));
}

int KMotionManager::getExOutputState()
{
    return cardreply::wordOr0(getResponse(QStringLiteral("*L32EXOUT1")));
}

int KMotionManager::getExInputStateH()
{
    return cardreply::wordOr0(getResponse(QStringLiteral("*H24EXRIN1")));
}

int KMotionManager::getExOutputStateH()
{
    return cardreply::wordOr0(getResponse(QStringLiteral("*H24EXOUT1")));
}

bool KMotionManager::getInputPinState(int pin)
{
    return bitOf(inputState(), pin);
}

bool KMotionManager::getOutputPinState(int pin)
{
    return bitOf(outputState(), pin);
}

bool KMotionManager::getExInputPinState(int pin)
{
    return bitOf(exInputState(), pin);
}

bool KMotionManager::getExOutputPinState(int pin)
{
    return bitOf(exOutputState(), pin);
}

bool KMotionManager::getExInputPinStateH(int pin)
{
    return bitOf(exInputStateH(), pin);
}

bool KMotionManager::getExOutputPinStateH(int pin)
{
    return bitOf(exOutputStateH(), pin);
}

// Replaces the whole word. It must not take the word's lock itself: changePin calls it with that
// lock held, and a QMutex locked twice by one thread deadlocks.
void KMotionManager::setOutputState(int state)
{
    getResponse(QString::asprintf("*GPOUT1=%d", state));
}

void KMotionManager::setExOutputState(int state)
{
    getResponse(QString::asprintf("*L32EXOUT1=%d", state));
}

void KMotionManager::setExOutputStateH(int state)
{
    getResponse(QString::asprintf("*H24EXOUT1=%d", state));
}

template<typename Change>
void KMotionManager::changePin(OutputWord &word, int pin, Change change)
{
    if (pin < 0 || pin > 31) {
        qWarning().noquote() << QStringLiteral("输出位 %1 不在 0 到 31 之间，未写入").arg(pin);
        return;
    }
    // Held from read to write. Without it two threads setting bits 3 and 5 of a zero word could
    // both read 0, and the later write, 32, would clear the 8 just set.
    QMutexLocker lock(&word.mutex);
    int value = 0;
    QString reply;
    // A gate that keeps the read back (a stopped job's) keeps the write: quietly.
    if (!sendThroughGates(QString::fromLatin1(word.query), -1, reply))
        return;
    if (!cardreply::readWord(reply, &value)) {
        // Writing a guessed word would switch every other output of it. A card
        // that is not linked, or whose loss was reported, writes nothing quietly.
        if (m_card.linked() && !m_card.linkLost())
            qWarning().noquote() << QStringLiteral("读取 %1 失败，输出位 %2 未写入")
                                        .arg(QString::fromLatin1(word.query))
                                        .arg(pin);
        return;
    }
    (this->*word.write)(int(change(quint32(value), 1u << pin)));
}

// Switching on passes the job controller's door as SwitchesOn, while switching off takes the
// separate sendSwitchOff. With 5 on the card, pin 1 on writes 7 and pin 0 off writes 4.
void KMotionManager::writePin(OutputWord &word, int pin, bool isOn)
{
    if (isOn) {
        JobControl::ins().door({QStringLiteral("%1 %2 on").arg(QString::fromLatin1(word.query)).arg(pin),
                                JobControl::Door::SwitchesOn, 0,
                                [&] { changePin(word, pin, [](quint32 value, quint32 bit) { return value | bit; }); }});
        return;
    }
    JobControl::ins().sendSwitchOff([&] { changePin(word, pin, [](quint32 value, quint32 bit) { return value & ~bit; }); });
}

void KMotionManager::invertOutputPin(int pin)
{
    changePin(m_general, pin, [](quint32 value, quint32 bit) { return value ^ bit; });
}

void KMotionManager::invertExOutputPin(int pin)
{
    changePin(m_extended, pin, [](quint32 value, quint32 bit) { return value ^ bit; });
}

void KMotionManager::setOutputPinState(int pin, bool isOn)
{
    writePin(m_general, pin, isOn);
}

void KMotionManager::setExOutputPinState(int pin, bool isOn)
{
    writePin(m_extended, pin, isOn);
}

void KMotionManager::setExOutputPinStateH(int pin, bool isOn)
{
    writePin(m_extendedH, pin, isOn);
}

// Flips the bits whose negation entry is true; bits beyond the list stay as they are. With true,
// false, true the value 1 becomes 4, and a second pass gives 1 again.
int KMotionManager::ioReversBit(int ioValue)
{
    const QList<bool> negation = cutterSettings().generalIoNegation();
    quint32 value = quint32(ioValue);
    for (int i = 0; i < negation.size() && i < 32; ++i) {
        if (negation.at(i))
            value ^= 1u << i;
    }
    return int(value);
}

// A read on the caller's thread outside the poll, without speeds. It neither raises motorPolls nor
// emits motorsPolled, so code waiting on those is not served by it.
void KMotionManager::getState_axisPos()
{
    cardreply::MotorLists lists {motorState(), axisPos()};
    cardreply::readMotors([this](const QString &cmd) { return getResponse(cmd); },
                          KDeviceConfig::ins()->countPerUnit(), 3, lists);
    set_motorState(lists.state);
    set_axisPos(lists.pos);
}

// Counts divided by the scale: 12500 at 1000 per unit is 12.5. An unreadable reply gives (0, 0),
// which looks the same as the origin.
QPointF KMotionManager::realCurrentXY()
{
    int x = 0, y = 0;
    if (!cardreply::readCsp1(getResponse(QStringLiteral("CSP1")), &x, &y))
        return QPointF(0, 0);
    const QList<double> scale = KDeviceConfig::ins()->countPerUnit();
    return QPointF(x / scale.value(1), y / scale.value(2));
}

void KMotionManager::fileDownload(const QString &filename)
{
    m_card.fileDownload(Card, filename);
}

void KMotionManager::fileUpload(const QString &filename, int mode)
{
    m_card.fileUpload(Card, filename, mode);
}

QByteArray KMotionManager::getDiffMeasure()
{
    QByteArray data;
    m_card.dataUpload(Card, data, 4);
    return data;
}

void KMotionManager::followAxisPos()
{
    const QList<double> pos = axisPos();
    set_currentX(pos.value(1));
    set_currentY(pos.value(KDualPlatform::ins()->isPlatform2() ? 4 : 2));
    set_currentZ(pos.value(3));
    const QPointF mark(pos.value(1), currentY());
    {
        QMutexLocker lock(&m_markMutex);
        // m_markSent lets the first mark out even at (0, 0), which equals a fresh m_lastMark.
        if (m_markSent && m_lastMark == mark)
            return;
        m_markSent = true;
        m_lastMark = mark;
    }
    // Emitted after the lock is released, so that a directly connected slot may lead back here
    // without a deadlock.
    emit notifyCutterPosition(mark);
}
