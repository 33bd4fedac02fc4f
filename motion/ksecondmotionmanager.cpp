/*
 * Runs the second motion card from its own poll thread, which starts only when the settings count
 * more than one card. Axis names and stored values are read from a JSON file before that thread
 * starts, since its motor set-up needs the scales. Ordinary commands meet in send, where the
 * emergency stop's gate and the job controller's door judge them; the console and the file
 * download go to the card directly. The link is shared, so it is counted through cardlink and
 * closed only when no holder is left.
 */
#include "motion/ksecondmotionmanager.h"

#include "motion/consolerule.h"
#include "motion/kcardlink.h"
#include "motion/kcardreply.h"
#include "motion/kestopgate.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"
#include "settings/jsonfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QJsonObject>
#include <QMutexLocker>

namespace {

// Gives eleven names in either case: one customer variant has descriptive ones, the others get "1"
// to "11". loadSetup replaces them when the file holds names.
QStringList axisNames(CustomerVariant customer)
{
    if (customer == CustomerVariant::Sarquelin)
        return {QStringLiteral("平台1水平Z轴"), QStringLiteral("平台2水平Z轴"), QStringLiteral("压片X轴"),
                QStringLiteral("压片Z轴"),      QStringLiteral("平台1DD马达"),  QStringLiteral("平台2DD马达"),
                QStringLiteral("1号相机X"),     QStringLiteral("2号相机X"),     QStringLiteral("3号相机X"),
                QStringLiteral("4号相机X"),     QStringLiteral("R搬运旋转轴")};
    QStringList names;
    for (int i = 1; i <= 11; ++i)
        names << QString::number(i);
    return names;
}

const QString nameKey = QStringLiteral("otherAxisName");

} // namespace

KSecondMotionManager::KSecondMotionManager()
{
    // The first user may be a pool task (homing): the manager still belongs
    // to the GUI thread, whose widgets and timers connect to it.
    if (QCoreApplication *app = QCoreApplication::instance())
        moveToThread(app->thread());
    set_otherAxisName(axisNames(cutterCustomer()));
}

KSecondMotionManager *KSecondMotionManager::ins()
{
    static KSecondMotionManager *manager = onApplicationThread(new KSecondMotionManager);
    return manager;
}

void KSecondMotionManager::startThread()
{
    if (cutterSettings().boardCardNumb() <= 1 || isRunning())
        return;
    wait();
    // Read before the thread starts, so that its motor definitions use the stored scales.
    loadSetup();
    m_loop.starting();
    start(QThread::InheritPriority);
}

void KSecondMotionManager::run()
{
    bool opened = m_card.open(Card, QString::fromLatin1(Address), OpenTimeoutMs);
    if (!opened) {
        // One retry: the failed link is closed and given 300 ms before the second open. If that
        // fails too, set-up and polling still follow, but no hold on the link is taken.
        m_card.close(Card);
        msleep(300);
        opened = m_card.open(Card, QString::fromLatin1(Address), OpenTimeoutMs);
    }
    if (opened) {
        m_card.setLinkLost(false); // a fresh link of this run
        cardlink::hold(Card);
        // Remembers that this run took a hold, so that closeDevice gives back only what was taken
        // and leaves other holders' count alone.
        m_holdsLink = true;
    }
    second_setUp();
    sencond_activation();
    JobControl::ins().karCloseBuffer();
    second_setOutputState(0);
    second_getResponse(QStringLiteral("*L32EXOUT1=0"));
    m_loop.run(PollPeriodMs, [this]() { getMotionStates(); });
}

// The lists start from the stored properties and return to them after the read. Unlike on the main
// card, the input word is stored without bit inversion.
void KSecondMotionManager::getMotionStates()
{
    cardreply::MotorLists lists {otherAxis_motorState(), otherAxis_axisPos()};
    cardreply::readMotors([this](const QString &cmd) { return second_getResponse(cmd); },
                          otherAxis_countPerUnit(), 5, lists);
    set_otherAxis_motorState(lists.state);
    set_otherAxis_axisPos(lists.pos);
    // A word without a number leaves the polled word as it was.
    int word = 0;
    if (cardreply::readWord(second_getResponse(QStringLiteral("*GPRIN1")), &word))
        set_otherAxis_inputState(word);
    if (cardreply::readWord(second_getResponse(QStringLiteral("*GPOUT1")), &word))
        set_otherAxis_outputState(word);
}

void KSecondMotionManager::closeDevice(int lockTimeoutMs)
{
    if (!m_loop.beginClose())
        return;
    JobControl::ins().karCloseBuffer();
    send(QStringLiteral("SPWM CLOSE"), lockTimeoutMs);
    for (int motor = 1; motor <= Motors; ++motor)
        send(QString::asprintf("#%dk", motor), lockTimeoutMs);
    // Waited for before the hold is given up, so that a cycle in progress normally still has its
    // link. The exchange below then lets a hold be released just once.
    m_loop.waitLeft(this, Card, CloseWaitMs);
    if (m_holdsLink.exchange(false))
        cardlink::release(Card);
    // The height controller may still talk through card 2: its link stays.
    if (cardlink::holders(Card) == 0)
        m_card.close(Card);
}

void KSecondMotionManager::loadSetup()
{
    const jsonfile::ReadResult file = jsonfile::readObject(QString::fromLatin1(FileName));
    if (file.status != jsonfile::ReadStatus::Ok)
        return;
    const auto name = file.object.constFind(nameKey);
    // Empty parts are kept because a name belongs to its position: "A||C" gives three names with a
    // blank second one, where dropping it would move C up. For the same reason a name must not
    // contain the separator itself.
    if (name != file.object.constEnd())
        set_otherAxisName(name.value().toString().split(QLatin1Char('|'), Qt::KeepEmptyParts));
    readStoredJson(file.object);
}

bool KSecondMotionManager::saveSetup()
{
    QJsonObject object;
    object.insert(nameKey, otherAxisName().join(QLatin1Char('|')));
    writeStoredJson(object);
    return jsonfile::writeObject(QString::fromLatin1(FileName), object);
}

QString KSecondMotionManager::send(const QString &cmd, int lockTimeoutMs, const std::function<bool()> &stillOn)
{
    // Card 2's axes must not move under an emergency stop either.
    if (!estopAllows(cmd))
        return QString();
    // Stays empty when the door refuses the command. The lambda fills it by reference, so the door
    // must have run it before send returns.
    QString reply;
    // Card 2 may wait on its link: judged once it is in hand, so that a stop
    // counted meanwhile drops it, and one counted after it stops it with the
    // stop's own card-2 commands, which wait for this one.
    JobControl::ins().door({cmd, JobControl::kindOf(movesOrFires(cmd)), 0, {}, false,
                            [&](const std::function<bool()> &mayWrite) {
                                reply = m_card.getResponse(Card, cmd, lockTimeoutMs, mayWrite);
                            },
                            stillOn});
    return reply;
}

QString KSecondMotionManager::sendWhile(const QString &cmd, const std::function<bool()> &stillOn)
{
    return send(cmd, -1, stillOn);
}

QString KSecondMotionManager::second_getResponse(const QString &cmd)
{
    return send(cmd, -1);
}

QString KSecondMotionManager::second_getMccResponse(const QString &cmd)
{
    if (!consoleAllowed()) {
        qWarning().noquote() << QStringLiteral("second_Mcc命令被拒绝（需要权限且无任务运行）：%1").arg(cmd);
        return QString();
    }
    qInfo().noquote() << QStringLiteral("second_Mcc命令 -> ") + cmd;
    const QString reply = m_card.getResponse(Card, cmd);
    qInfo().noquote() << QStringLiteral("second_Mcc回应 <= ") + reply;
    return reply;
}

// Entry n of the scale list belongs to motor n, and entry 0 is not read. A scale of 2000 for motor
// 3 is sent as "#3->2000J".
void KSecondMotionManager::second_setUp()
{
    const QList<double> scale = otherAxis_countPerUnit();
    for (int motor = 1; motor <= Motors; ++motor)
        second_getResponse(
            QString::asprintf("#%d->%lldJ", motor, static_cast<long long>(scale.value(motor))));
}

void KSecondMotionManager::sencond_activation()
{
    second_getResponse(QStringLiteral("a"));
    // Blocks the calling thread for half a second. In run() this delays only the poll thread,
    // before its first cycle; a call from the GUI thread would freeze the window.
    msleep(500);
}

bool KSecondMotionManager::acceptAxis(const char *slot, int axis) const
{
    return cardreply::acceptMotor(slot, axis);
}

// The axis and the count conversion are tested before anything is sent, so a refused move does not
// change the jog speed either.
void KSecondMotionManager::second_moveTo(int axis, double position)
{
    if (!acceptAxis("second_moveTo", axis))
        return;
    long long counts = 0;
    if (!cardreply::toCounts(position, otherAxis_countPerUnit().value(axis), &counts))
        return;
    second_getResponse(QString::asprintf("I%d24=%f", axis, otherAxis_jogHandleSpeed().value(axis)));
    second_getResponse(QString::asprintf("#%dj=%lld", axis, counts));
}

// Turns the step into an absolute target from the last polled position: at 10, a step of -2.5 aims
// at 7.5. While the axis is moving, the step therefore counts from where the last poll saw it.
void KSecondMotionManager::second_moveStep(int axis, double step)
{
    if (acceptAxis("second_moveStep", axis))
        second_moveTo(axis, otherAxis_axisPos().value(axis) + step);
}

void KSecondMotionManager::second_stopMoving(int axis)
{
    if (acceptAxis("second_stopMoving", axis))
        second_getResponse(QString::asprintf("#%dJS", axis));
}

QString KSecondMotionManager::second_getMotorInfo(int axis)
{
    return acceptAxis("second_getMotorInfo", axis) ? second_getResponse(QString::asprintf("#%dMI", axis))
                                                   : QString();
}

int KSecondMotionManager::second_getInputState()
{
    return cardreply::wordOr0(second_getResponse(QStringLiteral("*GPRIN1")));
}

int KSecondMotionManager::second_getOutputState()
{
    return cardreply::wordOr0(second_getResponse(QStringLiteral("*GPOUT1")));
}

int KSecondMotionManager::second_getExInputState()
{
    return cardreply::wordOr0(second_getResponse(QStringLiteral("*L32EXRIN1")));
}

int KSecondMotionManager::second_getExOutputState()
{
    return cardreply::wordOr0(second_getResponse(QStringLiteral("*L32EXOUT1")));
}

// Reads the polled word and sends nothing, so it can lag the card by a cycle. A pin outside 0 to
// 31 gives false before any shift.
bool KSecondMotionManager::second_getInputPinState(int pin)
{
    return pin >= 0 && pin < 32 && ((quint32(otherAxis_inputState()) >> pin) & 1u);
}

void KSecondMotionManager::second_setOutputState(int state)
{
    second_getResponse(QString::asprintf("*GPOUT1=%d", state));
    int word = 0;
    // Read back at once so that the property shows the outputs the card reports without waiting
    // for the next poll; without a number it stays as it was.
    if (cardreply::readWord(second_getResponse(QStringLiteral("*GPOUT1")), &word))
        set_otherAxis_outputState(word);
}

template<typename Change>
void KSecondMotionManager::changeOutputPin(int pin, Change change)
{
    if (pin < 0 || pin > 31) {
        qWarning().noquote() << QStringLiteral("板卡 2 输出位 %1 不在 0 到 31 之间，未写入").arg(pin);
        return;
    }
    // Covers both the read and the write, so that two threads changing different pins do not
    // overwrite each other's bit. second_setOutputState runs under this lock and must not take it
    // again.
    QMutexLocker lock(&m_outputMutex);
    int value = 0;
    // Without the current word nothing is written, because a guessed one would switch the other
    // outputs as well. The warning is left out when the link is known to be down.
    if (!cardreply::readWord(second_getResponse(QStringLiteral("*GPOUT1")), &value)) {
        if (m_card.linked() && !m_card.linkLost())
            qWarning().noquote() << QStringLiteral("读取板卡 2 的 *GPOUT1 失败，输出位 %1 未写入").arg(pin);
        return;
    }
    // The whole word goes back with one bit changed: 5 with pin 1 switched on is written as 7, and
    // inverting pin 0 of 5 writes 4.
    second_setOutputState(int(change(quint32(value), 1u << pin)));
}

void KSecondMotionManager::second_setOutputPinState(int pin, bool isOn)
{
    changeOutputPin(pin, [isOn](quint32 value, quint32 bit) { return isOn ? (value | bit) : (value & ~bit); });
}

void KSecondMotionManager::second_invertOutputPin(int pin)
{
    changeOutputPin(pin, [](quint32 value, quint32 bit) { return value ^ bit; });
}

void KSecondMotionManager::second_setExOutputState(int state)
{
    second_getResponse(QString::asprintf("*L32EXOUT1=%d", state));
}

void KSecondMotionManager::second_fileDownload(const QString &filename)
{
    m_card.fileDownload(Card, filename);
}
