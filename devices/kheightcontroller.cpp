#include "kheightcontroller.h"

#include "motion/kcardlink.h"
#include "motion/kmccentrypoints.h"
#include "motion/kmcclibrary.h"
#include "motion/kwarning.h"
#include "settings/cuttersettings.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "settings/kdeviceconfig.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

const char address[] = "192.6.7.6";
constexpr int openTimeoutMs = 5000;
constexpr int linkPauseMs = 50;

// A length or speed on the wire: µm, truncated toward zero.
qint64 micro(double mm)
{
    return qint64(std::trunc(mm * 1000));
}

// Splits a reply of ";"-closed fields; empty when the count is not n.
QList<qint64> fields(const QString &reply, int n)
{
    QStringList pieces = reply.split(QLatin1Char(';'));
    if (!pieces.isEmpty())
        pieces.removeLast();
    if (pieces.size() != n)
        return {};
    QList<qint64> values;
    for (const QString &p : pieces)
        values.append(p.toLongLong()); // a piece that is not a number reads 0
    return values;
}

} // namespace

KHeightController::KHeightController(QObject *parent)
    : KHeightControllerBase(parent)
{
    set_enable(KDeviceConfig::ins()->enableHeightController());
    m_statusTimer.setInterval(statusPeriodMs);
    connectAlarms();
    connect(&cutterSettings(), &KCutterBase::stopFlagChanged, this, &KHeightController::onEmergencyStop,
            Qt::DirectConnection);
}

KHeightController::~KHeightController()
{
    m_statusTimer.stop();
    m_stopTasks.waitAll();
    if (m_holdsLink)
        cardlink::release(Card);
}

KHeightController *KHeightController::ins()
{
    // The first user may be the cutting thread: the object still belongs to
    // the GUI thread, whose timers and replies serve it.
    static KHeightController *instance = [] {
        auto *created = new KHeightController;
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return instance;
}

void KHeightController::init()
{
    if (!enable() || m_initialised)
        return;
    m_initialised = true;
    connect(&m_statusTimer, &QTimer::timeout, this, &KHeightController::getStatus);
    reconnect();
}

void KHeightController::deInit()
{
    m_statusTimer.stop();
}

void KHeightController::reconnect()
{
    if (!enable())
        return;
    // Its own moves hold nothing, but every stop ends them, before the stop's
    // lift; so does a stop that came while a motion went out. Heard from the
    // first link on, whether the start-up or a later switch-on made it.
    if (!m_hearsStops.exchange(true))
        JobControl::ins().onStopTask(this, [this](bool homingOnIt) { stopForStop(homingOnIt); });
    m_statusKnown = false;
    if (m_holdsLink) {
        cardlink::release(Card);
        m_holdsLink = false;
    }
    // The second motion manager may hold card 2 open: then the link is
    // shared as it stands, never closed under it.
    if (cardlink::holders(Card) == 0) {
        int opened = -1;
        {
            QMutexLocker lock(&KMccLibrary::cardMutex(Card));
            mccCall(&KMccEntryPoints::mcc_close, Card);
            mccCall(&KMccEntryPoints::mcc_config, Card, 1, openTimeoutMs, address);
            opened = mccCall(&KMccEntryPoints::mcc_open, Card);
        }
        if (opened == -1) {
            qInfo().noquote() << QStringLiteral("连接失败 ");
            set_ConnTimeOut(0);
            m_statusTimer.stop();
            return;
        }
    }
    cardlink::hold(Card);
    m_holdsLink = true;
    qInfo().noquote() << QStringLiteral("连接成功 ");
    set_ConnTimeOut(1);
    QThread::msleep(linkPauseMs);
    sendCmd(QStringLiteral("a"));
    QThread::msleep(linkPauseMs);
    sendCmd(QStringLiteral("#1j/"));
    QThread::msleep(linkPauseMs);
    getSetting();
    m_statusTimer.start(statusPeriodMs);
}

QString KHeightController::sendCmd(const QString &text)
{
    QString reply;
    exchange(text, true, &reply);
    return reply;
}

bool KHeightController::exchange(const QString &text, bool waitForCard, QString *replyText,
                                 const std::function<bool()> &mayWrite, bool acts)
{
    if (ConnTimeOut() <= 0 || text.isEmpty())
        return true;
    const QByteArray request = (QStringLiteral("^PRT_") + text).toLatin1();
    char reply[replySize];
    std::memset(reply, 0, sizeof reply);
    int result = -1;
    {
        // Card 2 is shared with the second motion manager: one exchange at a time.
        QMutex &card = KMccLibrary::cardMutex(Card);
        if (waitForCard)
            card.lock();
        else if (!card.tryLock())
            return false;
        // Read before the judgement: a stop counted after it finds this command on its way.
        const quint64 judgedAt = JobControl::ins().stopCount();
        if (mayWrite && !mayWrite()) {
            card.unlock();
            return true;
        }
        // Counted before the write: a stop asked while it is written stops it.
        if (acts)
            ++m_actsJudged;
        result = mccCall(&KMccEntryPoints::mcc_get_response, Card, request.constData(), reply, replySize);
        // The stop's own sequence (its lift) owes no stop to the stop it belongs to.
        if (text.startsWith(QLatin1String("4;")))
            m_stopOwed = false;
        else if (acts && !flowticket::carried().passes && JobControl::ins().stopCount() != judgedAt)
            m_stopOwed = true;
        card.unlock();
    }
    set_ConnTimeOut(result == 0 ? 1 : 0);
    if (result == 0 && replyText)
        *replyText = QString::fromLatin1(reply, int(qstrnlen(reply, replySize)));
    return true;
}

QString KHeightController::sendMotion(const char *what, const QString &text, const std::function<bool()> &stillOn,
                                      const std::function<void()> &onWrite, bool raise)
{
    if (cutterSettings().stopFlag()) {
        qWarning().noquote() << QStringLiteral("急停中，调高器不执行%1").arg(QString::fromUtf8(what));
        return QString();
    }
    // "3;" lifts the head out of following: it passes as a stop does, but
    // for homing's raise, which moves the head as a step of its flow.
    const bool acts = raise || !text.startsWith(QLatin1String("3;"));
    QString reply;
    // Judged with card 2 in hand: the stop's own "4;" waits for card 2 too,
    // so it follows whatever was judged before it.
    JobControl::ins().door({QStringLiteral("^PRT_") + text, JobControl::kindOf(acts), 0, {}, false,
                            [&](const std::function<bool()> &mayWrite) {
                                exchange(text, true, &reply,
                                         [&] {
                                             if (!mayWrite())
                                                 return false;
                                             if (onWrite)
                                                 onWrite();
                                             return true;
                                         },
                                         acts);
                            },
                            stillOn});
    return reply;
}

void KHeightController::onEmergencyStop()
{
    // A following head stops with the axes, but the card's poll that latched
    // the emergency stop kills the motors first: it never waits on card 2.
    if (cutterSettings().stopFlag()) {
        m_operatorMove = noMove;
        stopAfterExchange();
    }
}

bool KHeightController::operatorMotion(const char *what, const QString &text, int finishField)
{
    const QByteArray action = QStringLiteral("调高器%1").arg(QString::fromUtf8(what)).toUtf8();
    // Taken with the look: a stop after it drops the command.
    const quint64 ticket = JobControl::ins().ticketWhereFree(action.constData());
    if (!ticket)
        return false;
    sendOperatorMotion(ticket, what, text, finishField);
    return true;
}

void KHeightController::sendOperatorMotion(quint64 ticket, const char *what, const QString &text, int finishField)
{
    flowticket::Carry motion(ticket, flowticket::Flow::OperatorMove);
    if (finishField == noMove) {
        sendMotion(what, text);
        return;
    }
    // Marked on as it is judged, card 2 in hand: the stop's task, which
    // takes card 2 after it, finds the move on and stops it.
    bool marked = false;
    const QString reply = sendMotion(what, text, {}, [&] {
        m_moveFrom = m_statusAsked.load() + 1;
        m_operatorMove = finishField;
        marked = true;
    });
    if (marked && reply.isEmpty() && ConnTimeOut() <= 0)
        m_operatorMove = noMove;
}

bool KHeightController::home()
{
    return operatorMotion("回原点", QStringLiteral("0;"), 22);
}

bool KHeightController::capacitanceCalibration()
{
    return operatorMotion("电容标定", QStringLiteral("1;"), 18);
}

bool KHeightController::capacitanceCalibration(bool)
{
    return capacitanceCalibration();
}

void KHeightController::followOn()
{
    sendMotion("跟随", QStringLiteral("2;"));
}

bool KHeightController::operatorFollowOn()
{
    return operatorMotion("跟随", QStringLiteral("2;"));
}

void KHeightController::followOn(double height)
{
    sendMotion("跟随", QStringLiteral("16;%1;").arg(micro(height)));
}

void KHeightController::followOff()
{
    sendMotion("跟随关", QStringLiteral("3;"));
}

bool KHeightController::operatorFollowOff()
{
    return operatorMotion("跟随关", QStringLiteral("3;"));
}

void KHeightController::fastUp(const std::function<bool()> &stillOn)
{
    sendMotion("快速抬起", QStringLiteral("3;"), stillOn, {}, true);
}

void KHeightController::stop()
{
    m_operatorMove = noMove;
    // A silent controller may hold card 2 for its whole reply limit: the stop
    // that called this goes on, and the controller's stop follows the exchange.
    if (!exchange(QStringLiteral("4;"), false, nullptr))
        stopAfterExchange();
}

void KHeightController::stopAfterExchange(quint64 asked, const std::function<void()> &onWrite)
{
    // It stops what was written before it was asked, the command that keeps
    // card 2 busy now included; a move judged after it is not its to stop.
    m_stopTasks.start([this, asked, onWrite] {
        exchange(QStringLiteral("4;"), true, nullptr, [this, asked, &onWrite] {
            if (m_actsJudged.load() != asked)
                return false;
            if (onWrite)
                onWrite();
            return true;
        });
    });
}

void KHeightController::stopAfterExchange()
{
    stopAfterExchange(m_actsJudged.load());
}

void KHeightController::stopForAlarm()
{
    if (!m_hearsStops.load())
        return;
    // The move on when the alarm came, or a stop owed from before it; a move
    // accepted after the alarm runs on. The count first: a move judged after
    // it, even one read here as on, is left alone.
    const quint64 asked = m_actsJudged.load();
    const int moving = m_operatorMove.load();
    if (moving == noMove && !m_stopOwed.load())
        return;
    stopAfterExchange(asked, [this, moving] {
        int on = moving;
        m_operatorMove.compare_exchange_strong(on, noMove);
    });
}

void KHeightController::stopForStop(bool always)
{
    // Decided with card 2 in hand: a move marked on or a motion written
    // before now is seen here.
    exchange(QStringLiteral("4;"), true, nullptr, [this, always] {
        const bool moving = m_operatorMove.exchange(noMove) != noMove;
        return always || moving || m_stopOwed.load();
    });
}

void KHeightController::stopEmergency()
{
    stop();
}

void KHeightController::stopEmergency(bool)
{
    stop();
}

bool KHeightController::getStatus()
{
    // The window's thread never waits on card 2: a busy card skips this tick.
    const quint64 asked = ++m_statusAsked;
    QString reply;
    if (!exchange(QStringLiteral("5;"), false, &reply) || reply.isEmpty())
        return false;
    applyStatus(reply, asked);
    return true;
}

double KHeightController::heightNow()
{
    QString reply;
    exchange(QStringLiteral("5;"), true, &reply);
    const QList<qint64> f = fields(reply, statusFields);
    return f.isEmpty() ? std::numeric_limits<double>::quiet_NaN() : double(f.at(1)) / 1000;
}

void KHeightController::applyStatus(const QString &reply, quint64 asked)
{
    const QList<qint64> f = fields(reply, statusFields);
    if (f.isEmpty())
        return;
    // The operator's move has ended once a status asked after its command says so.
    int finish = m_operatorMove.load();
    if (finish >= 0 && finish < f.size() && asked >= m_moveFrom.load() && f.at(finish) != 0)
        m_operatorMove.compare_exchange_strong(finish, noMove);
    auto i = [&f](int index) { return int(f.at(index)); };
    set_ConnTimeOut(i(0));
    set_currentHeight(double(f.at(1)) / 1000);
    set_motorAlarm(i(2));
    set_qeiAlarm(i(3));
    set_upperLimitAlarm(i(4));
    set_lowerLimitAlarm(i(5));
    set_systemErrorAlarm(i(6));
    set_coordinateErrorAlarm(i(7));
    set_overtravelAlarm(i(8));
    set_capSmallAlarm(i(9));
    set_EdgeSearchRuning(i(10));
    set_EdgeSearchFinish(i(11));
    set_CuttingInPlaceSignal(i(12));
    set_DockingFinish(i(13));
    set_MenuDataUpdate(i(14));
    set_KeepFollowFlag(i(15));
    set_SystemRunState(i(16));
    set_MotorCalFinish(i(17));
    set_CapCalFinish(i(18));
    set_AutoCalFinish(i(19));
    set_AutoZoomWait(i(20));
    set_MoveCmdFinish(i(21));
    set_ReturnZeroFinish(i(22));
    set_LeapfrogToSafety(i(23));
    set_LeapfrogFinish(i(24));
    set_currentCapacitance(i(25));
    set_detalCapacitance(i(26));
    set_calibrationValue(i(27));
    set_calibrationStatus(i(28));
    set_SendCncAngleDataTimeOut(i(29));
    m_statusKnown = i(0) > 0;
}

void KHeightController::getSetting()
{
    const QString reply = sendCmd(QStringLiteral("6;"));
    if (!reply.isEmpty())
        applySettings(reply);
}

void KHeightController::applySettings(const QString &reply)
{
    const QList<qint64> f = fields(reply, settingsFields);
    if (f.isEmpty()) {
        QStringList pieces = reply.split(QLatin1Char(';'));
        if (!pieces.isEmpty())
            pieces.removeLast();
        qInfo().noquote() << QStringLiteral("接收数据有误 ") + QString::number(pieces.size());
        return;
    }
    auto mm = [&f](int index) { return double(f.at(index)) / 1000; };
    auto i = [&f](int index) { return int(f.at(index)); };
    set_firstHeight(mm(0));
    set_midPosition(mm(1));
    set_dockHeight(mm(2));
    set_maxRange(mm(3));
    set_followType(i(4));
    set_firstDelay(i(5));
    set_firstSpeed(mm(6));
    set_thirdEnable(i(7));
    set_thirdHeight(mm(8));
    set_thirdDelay(i(9));
    set_secondEnable(i(10));
    set_secondHeight(mm(11));
    set_secondDelay(i(12));
    set_jumpSpeed(mm(13));
    set_jogLowSpeed(mm(14));
    set_jogMidSpeed(mm(15));
    set_jogHigSpeed(mm(16));
    set_softLimitEnable(i(17));
    set_followErrorThreshold(mm(18));
    set_followErrorDelay(i(19));
    set_cutHitAlarmDelay(i(20));
    set_stopedRemainAlarmEnable(i(21));
    set_followLevel(i(22));
    set_followHeight(mm(23));
    set_rAngleFollowEnable(i(24));
    set_rAngleHeight(mm(25));
    set_thirdSpeed(mm(26));
    set_secondSpeed(mm(27));
    set_punchHitAlarmDelay(i(28));
    set_jumpHitAlarmDelay(i(29));
}

QString KHeightController::settingsText(int code) const
{
    const qint64 values[settingsFields] = {
        micro(firstHeight()),   micro(midPosition()),   micro(dockHeight()),    micro(maxRange()),
        followType(),           firstDelay(),           micro(firstSpeed()),    thirdEnable(),
        micro(thirdHeight()),   thirdDelay(),           secondEnable(),         micro(secondHeight()),
        secondDelay(),          micro(jumpSpeed()),     micro(jogLowSpeed()),   micro(jogMidSpeed()),
        micro(jogHigSpeed()),   softLimitEnable(),      micro(followErrorThreshold()), followErrorDelay(),
        cutHitAlarmDelay(),     stopedRemainAlarmEnable(), followLevel(),       micro(followHeight()),
        rAngleFollowEnable(),   micro(rAngleHeight()),  micro(thirdSpeed()),    micro(secondSpeed()),
        punchHitAlarmDelay(),   jumpHitAlarmDelay(),
    };
    QString text = QString::number(code) + QLatin1Char(';');
    for (qint64 v : values)
        text += QString::number(v) + QLatin1Char(';');
    return text;
}

void KHeightController::putSetting()
{
    sendCmd(settingsText(7));
}

void KHeightController::saveSetting()
{
    sendCmd(settingsText(8));
}

bool KHeightController::jogMove(bool isDown, int)
{
    const quint64 ticket = JobControl::ins().taskTicket();
    if (JobControl::ins().operatorActionRefused("调高器移动"))
        return false;
    sendOperatorMotion(ticket, "点动", QStringLiteral("9;%1;").arg(isDown ? 1 : 0), jogMoveOn);
    return true;
}

void KHeightController::jogStop()
{
    m_operatorMove = noMove;
    sendCmd(QStringLiteral("10;"));
}

bool KHeightController::moveStep(double pos, double)
{
    const quint64 ticket = JobControl::ins().taskTicket();
    // A Z step of the operator's hand: it also acts while a mark is centred by hand.
    if (JobControl::ins().handMoveRefused("调高器移动"))
        return false;
    sendOperatorMotion(ticket, "移动", QStringLiteral("11;%1;").arg(micro(pos)), 21);
    return true;
}

void KHeightController::moveTo(double pos, double)
{
    // Without a status the head's height is unknown: the move would take the
    // whole target as its distance.
    if (!m_statusKnown) {
        qWarning().noquote() << QStringLiteral("调高器尚未上报高度，不执行定位移动");
        return;
    }
    sendMotion("移动", QStringLiteral("11;%1;").arg(micro(pos - currentHeight())));
}

namespace {

QString frogJumpText(int time, double maxLen)
{
    return QStringLiteral("13;%1;%2;").arg(time).arg(micro(maxLen));
}

} // namespace

bool KHeightController::frogJump(int time, double maxLen, double)
{
    return operatorMotion("蛙跳", frogJumpText(time, maxLen));
}

void KHeightController::frogJumpAndFollowOn(int time, double maxLen, double, double)
{
    sendMotion("蛙跳", frogJumpText(time, maxLen));
}

bool KHeightController::searchEdge(double, double, double)
{
    return operatorMotion("寻边", QStringLiteral("14;"));
}

bool KHeightController::findEdge(double, double, double)
{
    return operatorMotion("寻边", QStringLiteral("14;"));
}

void KHeightController::resetAlarm()
{
    sendCmd(QStringLiteral("15;"));
}

void KHeightController::connectAlarms()
{
    // The reactions run here rather than in the interface, so that a run
    // without a window stops too.
    // logged: the log line between the warning and the stop, where there is one.
    auto alarm = [](const QString &text, const char *logged = nullptr) {
        KWarning::ins()->showWarningDelay(text, true);
        if (logged)
            qInfo("%s", logged);
        JobControl::ins().dellStop();
    };
    connect(this, &KHeightControllerBase::systemErrorAlarmChanged, this, [this, alarm] {
        static const char *const texts[] = {nullptr, "碰撞报警", "无电容报警", "电容丢失报警", "超偏差报警"};
        const int a = systemErrorAlarm();
        if (a >= 1 && a <= 4)
            alarm(QString::fromUtf8(texts[a]), "调高器报警停止");
    }, Qt::DirectConnection);
    struct Flag
    {
        void (KHeightControllerBase::*changed)();
        int (KHeightControllerBase::*value)() const;
        const char *text;
    };
    static const Flag flags[] = {
        {&KHeightControllerBase::lowerLimitAlarmChanged, &KHeightControllerBase::lowerLimitAlarm, "下限位报警"},
        {&KHeightControllerBase::upperLimitAlarmChanged, &KHeightControllerBase::upperLimitAlarm, "上限位报警"},
        {&KHeightControllerBase::qeiAlarmChanged, &KHeightControllerBase::qeiAlarm, "编码器报警"},
        {&KHeightControllerBase::motorAlarmChanged, &KHeightControllerBase::motorAlarm, "伺服报警"},
        {&KHeightControllerBase::coordinateErrorAlarmChanged, &KHeightControllerBase::coordinateErrorAlarm,
         "Z轴坐标错误"},
        {&KHeightControllerBase::overtravelAlarmChanged, &KHeightControllerBase::overtravelAlarm, "Z轴超行程"},
        {&KHeightControllerBase::capSmallAlarmChanged, &KHeightControllerBase::capSmallAlarm, "电容变小报警"},
    };
    for (const Flag &f : flags) {
        connect(this, f.changed, this, [this, f, alarm] {
            if ((this->*f.value)() != 0)
                alarm(QString::fromUtf8(f.text));
        }, Qt::DirectConnection);
    }
    // A failed curve is shown when it comes, the one the controller already
    // held at the first status included: the head must not follow on it unseen.
    connect(this, &KHeightControllerBase::calibrationStatusChanged, this, [this] {
        const int s = calibrationStatus();
        if (s == 0 || s == 3)
            KWarning::ins()->showWarningDelay(QStringLiteral("标定失败"), true);
    }, Qt::DirectConnection);
}
