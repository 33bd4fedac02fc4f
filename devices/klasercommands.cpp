// The four device languages of the laser service: IPG ASCII commands, HCHD
// Modbus RTU frames, BLAZER hexadecimal frames and the MOPA commands that
// motion card 1 relays.
#include "klaseralltyep.h"

#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/jobcontrol.h"
#include "settings/machinewaits.h"
#include "settings/pooltasks.h"
#include "settings/threadcall.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

const QString ascii = QStringLiteral("ascii");

// HCHD registers and coils.
constexpr quint16 coilShutter = 1000;
constexpr quint16 coilLaser = 1003;
constexpr quint16 regFrequency = 101; // kHz
constexpr quint16 regBurst = 102;
constexpr quint16 regMode = 105; // control mode + 512
constexpr quint16 regDividedFrequency = 190; // kHz
constexpr quint16 regPower = 195; // 195 and 196
constexpr quint16 regSpeed = 198; // 198 to 200
constexpr quint16 regRestitution = 201;
constexpr quint16 coilOn = 0xFF00;

// The integer part, as the devices take it; a value outside the register's
// range wraps as the 16-bit write does.
quint16 reg(double value)
{
    return quint16(qint64(std::trunc(value)));
}

} // namespace

// ---------------------------------------------------------------- IPG

namespace {

struct IpgSwitch
{
    const char *on, *onMessage, *off, *offMessage;
    // What a refusal names; nullptr: never refused.
    const char *what;
};

// The switches change how the laser emits: not while the machine is busy
// (a job cuts with the laser as it is).
bool ipgRefused(const char *what)
{
    return what && JobControl::ins().operatorActionRefused(what);
}

void ipgSwitch(KLaserAllTyep *laser, const IpgSwitch &s, bool state)
{
    if (ipgRefused(s.what))
        return;
    const char *message = state ? s.onMessage : s.offMessage;
    if (message)
        qInfo().noquote() << QString::fromUtf8(message);
    laser->senCmd(QString::fromLatin1(state ? s.on : s.off), ascii);
}

} // namespace

void KLaserAllTyep::useCompatibilityModle(bool state)
{
    ipgSwitch(this, {"EHC\r", "开启兼容模式", "EDC\r", "关闭兼容模式", "兼容模式"}, state);
}

void KLaserAllTyep::useModulationModle(bool state)
{
    ipgSwitch(this, {"EMOD\r", nullptr, "DMOD\r", nullptr, "调制模式"}, state);
}

void KLaserAllTyep::useGateModle(bool state)
{
    ipgSwitch(this, {"EGM\r", "开启Gate模式", "DGM\r", "关闭Gate模式", "Gate模式"}, state);
}

void KLaserAllTyep::usePluseModle(bool state)
{
    ipgSwitch(this, {"EPM\r", "开启脉冲模式", "DPM\r", "关闭脉冲模式", "脉冲模式"}, state);
}

void KLaserAllTyep::useRedLightOutContry(bool state)
{
    ipgSwitch(this, {"EEABC\r", "开启外部红光控制", "DEABC\r", "关闭外部红光控制", "外部红光控制"}, state);
}

void KLaserAllTyep::useAnalogContry(bool state)
{
    ipgSwitch(this, {"EEC\r", "开启外部模拟电压控制模式", "DEC\r", "关闭外部模拟电压控制模式", "模拟电压控制"}, state);
}

void KLaserAllTyep::useRedLight(bool state)
{
    ipgSwitch(this, {"ABN\r", "开启红光", "ABF\r", "关闭红光", nullptr}, state);
}

void KLaserAllTyep::useLaserOutcontrol(bool state)
{
    ipgSwitch(this, {"ELE\r", "开启外部激光使能", "DLE\r", "关闭外部激光使能", "外部激光使能"}, state);
}

void KLaserAllTyep::useLaserOpen(bool state)
{
    // Switching the emission off is never refused.
    ipgSwitch(this, {"EMON\r", "开启激光使能", "EMOFF\r", "关闭激光使能", state ? "激光使能" : nullptr}, state);
}

void KLaserAllTyep::useReposition()
{
    if (ipgRefused("复位报警"))
        return;
    senCmd(QStringLiteral("RERR\r"), ascii);
}

QString KLaserAllTyep::configurationLaser(double plusFreq, double plusDuty, double laserPower, int models)
{
    set_noCheckState(true);
    QThread::msleep(ipgPauseMs);
    if (models == 0)
        emit send_portCmdSign(QStringLiteral("DPM\r"), ascii);
    else if (models == 1)
        emit send_portCmdSign(QStringLiteral("EPM\r"), ascii);
    QThread::msleep(ipgPauseMs);
    if (!onlySendModel()) {
        // The pulse width in ms for a frequency in Hz and a duty in %.
        emit send_portCmdSign(QString::asprintf("SPW %.3f\r", plusDuty * 10 / plusFreq), ascii);
        QThread::msleep(ipgPauseMs);
        emit send_portCmdSign(QString::asprintf("SPRR %.3f\r", plusFreq), ascii);
        QThread::msleep(ipgPauseMs);
        emit send_portCmdSign(QString::asprintf("SDC %.3f\r", laserPower), ascii);
        QThread::msleep(ipgPauseMs);
    }
    set_noCheckState(false);
    return QStringLiteral("true");
}

// ---------------------------------------------------------------- HCHD

quint16 KLaserAllTyep::modBusCrc(const QByteArray &bytes)
{
    quint16 crc = 0xFFFF;
    for (const char c : bytes) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

QByteArray KLaserAllTyep::modBusFrame(quint16 registerAddress, quint8 functionCode, quint16 value, quint32 value2,
                                      quint16 value3)
{
    QByteArray frame;
    auto put16 = [&frame](quint16 v) {
        frame.append(char(v >> 8));
        frame.append(char(v & 0xFF));
    };
    frame.append(char(0x01));
    if (registerAddress == regPower) {
        frame.append(char(0x10));
        put16(regPower);
        put16(2);
        frame.append(char(4));
        put16(value3);
        put16(value);
    } else if (registerAddress == regSpeed) {
        frame.append(char(0x10));
        put16(regSpeed);
        put16(3);
        frame.append(char(6));
        put16(quint16(value2 >> 16));
        put16(quint16(value2 & 0xFFFF));
        put16(value);
    } else {
        frame.append(char(functionCode));
        put16(registerAddress);
        put16(value);
    }
    const quint16 crc = modBusCrc(frame);
    frame.append(char(crc & 0xFF));
    frame.append(char(crc >> 8));
    return frame;
}

QByteArray KLaserAllTyep::sendModBusCmd(quint16 registerAddress, quint8 functionCode, quint16 value, bool,
                                        quint32 value2, quint16 value3)
{
    sendModBusFrame(registerAddress, functionCode, value, value2, value3);
    return QByteArray();
}

bool KLaserAllTyep::sendModBusFrame(quint16 registerAddress, quint8 functionCode, quint16 value, quint32 value2,
                                    quint16 value3)
{
    // The port belongs to the GUI thread: the frame is written there, in order,
    // while the caller waits; the pause is the caller's own.
    // A coil switched on fires or opens: its door judges it on the port's
    // thread, right before the write; a stop counted as it went out switches
    // that coil off again, behind it on the same thread.
    const bool switchOn = functionCode == 5 && value == coilOn;
    bool sent = false;
    JobControl::ins().door(
        {QStringLiteral("coil %1 on").arg(registerAddress), switchOn ? JobControl::Door::SwitchesOn : JobControl::Door::Passes,
         0, {}, false, [&](const std::function<bool()> &mayWrite) {
             auto judgedAt = std::make_shared<std::atomic<quint64>>(0);
             sent = writeOnPortThread(modBusFrame(registerAddress, functionCode, value, value2, value3), frameLimitMs,
                                      [mayWrite, judgedAt] {
                                          judgedAt->store(JobControl::ins().stopCount());
                                          return mayWrite();
                                      });
             if (sent && switchOn && JobControl::ins().stopCount() != judgedAt->load())
                 writeOnPortThread(modBusFrame(registerAddress, 5, 0, 0, 0), frameLimitMs);
         }});
    if (!sent)
        qInfo().noquote() << QStringLiteral("请求报文发送失败");
    machinewaits::sleepMs(framePauseMs);
    return sent;
}

bool KLaserAllTyep::laserShutter(bool state)
{
    return sendModBusFrame(coilShutter, 5, state ? coilOn : 0, 0, 0);
}

void KLaserAllTyep::laserSwithc(bool state)
{
    sendModBusCmd(coilLaser, 5, state ? coilOn : 0, false, 0, 0);
}

void KLaserAllTyep::qmlOn_OfLaser(bool state)
{
    if (!state) {
        if (!endHandLaser() && !JobControl::ins().operatorActionRefused("关闭激光"))
            sendHandLaserOff(HandSwitch::Internal);
        return;
    }
    JobControl &jobs = JobControl::ins();
    const quint64 ticket = jobs.beginHeldTask(handLaserHold);
    if (!ticket)
        return;
    // On before its frame goes: a stop from now on ends it and posts its
    // off-frame to the port's thread, behind the on-frame.
    const HandSwitch before = m_handLaser.exchange(HandSwitch::Internal);
    bool decided = false, written = false;
    // Judged on the port's thread, where the stop's off-frame is written too,
    // right before the on-frame: one a stop has ended since is not written.
    settingsstore::runOnThreadOf(this, [&] {
        decided = jobs.door({QStringLiteral("coil %1 on").arg(coilLaser), JobControl::Door::SwitchesOn, ticket, {},
                             false,
                             [&](const std::function<bool()> &mayWrite) {
                                 written = writeJudged(modBusFrame(coilLaser, 5, coilOn, 0, 0), frameLimitMs, mayWrite);
                             },
                             [this] { return m_handLaser.load() == HandSwitch::Internal; }});
    });
    if (!written) {
        if (decided)
            qInfo().noquote() << QStringLiteral("请求报文发送失败");
        // The laser never heard it: what was off stays off, unless a stop has ended it already.
        HandSwitch on = HandSwitch::Internal;
        if (before == HandSwitch::None && m_handLaser.compare_exchange_strong(on, HandSwitch::None))
            jobs.endHeldAction(handLaserHold);
        return;
    }
    machinewaits::sleepMs(framePauseMs);
}

void KLaserAllTyep::sendLaserModel(int selectModle)
{
    sendModBusCmd(regMode, 6, quint16(selectModle + 512), false, 0, 0);
}

void KLaserAllTyep::sendLaserFre(double value)
{
    sendModBusCmd(regDividedFrequency, 6, reg(value / 1000), false, 0, 0);
    sendModBusCmd(regFrequency, 6, reg(value / 1000), false, 0, 0);
}

void KLaserAllTyep::sendLaserMinFre(double value)
{
    if (value > plusFreq()) {
        qInfo().noquote() << QStringLiteral("分频高于重频");
        return;
    }
    const qint64 whole = qint64(std::trunc(value));
    if (!std::isfinite(value) || whole <= 0 || qint64(std::trunc(plusFreq())) % whole != 0) {
        qInfo().noquote() << QStringLiteral("分频不是重频的整数比");
        return;
    }
    sendModBusCmd(regDividedFrequency, 6, reg(value / 1000), false, 0, 0);
}

void KLaserAllTyep::sendLaserPow(double value)
{
    // Register 195 travels first in the frame: it is value3.
    sendModBusCmd(regPower, 16, 0, false, 0, reg(value * 10));
}

void KLaserAllTyep::sendLaserBur(int number)
{
    sendModBusCmd(regBurst, 6, quint16(number), false, 0, 0);
}

void KLaserAllTyep::sendSpeed(double speed, double spacing)
{
    sendModBusCmd(regSpeed, 16, reg(spacing * 10), false, quint32(qint64(std::trunc(speed * 100))), 0);
}

void KLaserAllTyep::sendRestitution()
{
    sendModBusCmd(regRestitution, 6, 50, false, 0, 0);
}

void KLaserAllTyep::applied()
{
    sendModBusCmd(regMode, 6, quint16(laserContryM() + 512), false, 0, 0);
    sendLaserFre(plusFreq());
    sendLaserPow(contryLaserPower());
    sendModBusCmd(regBurst, 6, quint16(burstNumb()), false, 0, 0);
}

// ---------------------------------------------------------------- BLAZER

QString KLaserAllTyep::getBLAZERCmd(const QString &cmdBegin, double cmdVaule, bool exitXor, int biteCount,
                                    const QString &cmdEnd)
{
    const QString value = QString::number(qint64(std::trunc(cmdVaule)), 16)
                              .toUpper()
                              .rightJustified(2 * biteCount, QLatin1Char('0'));
    QString check;
    if (exitXor) {
        quint8 x = 0;
        for (const char c : QByteArray::fromHex((cmdBegin + value).toLatin1()))
            x ^= quint8(c);
        check = QString::number(x, 16).toUpper().rightJustified(2, QLatin1Char('0'));
    }
    const QString frame = cmdBegin + value + check + cmdEnd;
    qInfo().noquote() << QStringLiteral("sendCmd==") + frame;
    return frame;
}

void KLaserAllTyep::sendBlazer(double frequency, double laserPower, int pauseMs)
{
    const QString hex = QStringLiteral("hex");
    const QString end = QStringLiteral("EFF0");
    const QString freqFrame = getBLAZERCmd(QStringLiteral("1A06AA23"), frequency, true, 4, end);
    QThread::msleep(pauseMs);
    emit send_portCmdSign(freqFrame, hex);
    const QString powerFrame = getBLAZERCmd(QStringLiteral("1A06AA25"), laserPower * 100, true, 2, end);
    QThread::msleep(pauseMs);
    emit send_portCmdSign(powerFrame, hex);
}

// ---------------------------------------------------------------- MOPA

void KLaserAllTyep::sendCard(const QString &command)
{
    KMotionManager::ins()->getResponse(command);
}

void KLaserAllTyep::sendCardLine(const QString &line)
{
    KMotionManager::ins()->sendLine(line);
}

void KLaserAllTyep::initMoPa()
{
    sendCard(QStringLiteral("FLC ES,1"));
    machinewaits::sleepMs(mopaEnableSettleMs);
    for (const char *c : {"FLC MO,1", "FLC PW,0", "FLC PA,0", "FLC QW,0", "FLC RL,0"})
        sendCard(QString::fromLatin1(c));
}

void KLaserAllTyep::maPaInit()
{
    initMoPa();
}

namespace {

// 0 .. 255 of the MOPA power register from a percentage.
double mopaPower(double percent)
{
    return std::clamp(percent * 2.55, 0.0, 255.0);
}

// The hand-opened laser takes whole steps of the register.
double wholeMopaPower(double percent)
{
    return std::clamp(std::trunc(percent * 2.55), 0.0, 255.0);
}

} // namespace

void KLaserAllTyep::moPaOpen()
{
    JobControl &jobs = JobControl::ins();
    const quint64 ticket = jobs.beginHeldTask(handLaserHold);
    if (!ticket)
        return;
    m_handLaser = HandSwitch::Mopa;
    set_moPaOpenStatu(true);
    sendCard(QStringLiteral("FLC ES,1"));
    machinewaits::sleepMs(mopaEnableSettleMs);
    const bool sent = jobs.door({QStringLiteral("FLC PA,1"), JobControl::Door::SwitchesOn, ticket, [this] {
        sendCard(QStringLiteral("FLC MO,1"));
        sendCard(QStringLiteral("FLC PW,0"));
        sendCard(QString::asprintf("FLC QW,%.5f", j_moPaPlusWidth()));
        sendCard(QString::asprintf("FLC PW,%f", wholeMopaPower(j_moPapower())));
        sendCard(QString::asprintf("SPWM %f,%f", plusMinFreq(), plusDuty()));
        sendCard(QStringLiteral("FLC PA,1"));
    }});
    // A stop in the settle has switched it off and ended its hold, unless it
    // came before the source was marked on: then it goes off here.
    if (!sent)
        endHandLaser(true);
}

// ---------------------------------------------------------------- by hand

const QString KLaserAllTyep::handLaserHold = QStringLiteral("手动激光");

KLaserAllTyep::HandSwitch KLaserAllTyep::handSwitch() const
{
    switch (laserTypeInde()) {
    case General:
        return HandSwitch::PwmShot;
    case Mopa:
        return HandSwitch::Mopa;
    case Hchd:
        if (laserContryM() == 1)
            return HandSwitch::Internal;
        // Gate and the three trigger modes fire through the card's PWM output.
        return laserContryM() >= 2 && laserContryM() <= 5 ? HandSwitch::PwmShot : HandSwitch::None;
    default:
        return HandSwitch::None;
    }
}

bool KLaserAllTyep::sendHandLaserOff(HandSwitch kind)
{
    if (kind == HandSwitch::Mopa) {
        sendCard(QStringLiteral("FLC PA,0"));
        set_moPaOpenStatu(false);
    } else if (kind == HandSwitch::Internal) {
        return sendModBusFrame(coilLaser, 5, 0, 0, 0);
    }
    return true;
}

bool KLaserAllTyep::endHandLaser(bool waitForOff)
{
    const HandSwitch on = m_handLaser.exchange(HandSwitch::None);
    if (on == HandSwitch::None)
        return false;
    if (on == HandSwitch::Internal && (!waitForOff || QThread::currentThread() != thread())) {
        // Written on the port's thread, keeping no caller waiting: the hold
        // lasts until the port took it.
        m_offPending = true;
        settingsstore::postToThreadOf(this, [this] { offWhenWritten(); });
        return true;
    }
    finishHandLaserOff(on);
    return true;
}

void KLaserAllTyep::finishHandLaserOff(HandSwitch on)
{
    // Off before the hold ends: no job starts while it is still on.
    if (on == HandSwitch::Internal) {
        m_offPending = true;
        if (writePendingOff()) {
            machinewaits::sleepMs(framePauseMs);
            JobControl::ins().endHeldAction(handLaserHold);
        }
        return;
    }
    sendHandLaserOff(on);
    JobControl::ins().endHeldAction(handLaserHold);
}

bool KLaserAllTyep::offWhenWritten()
{
    if (!writePendingOff())
        return false;
    // The frame's pause, off the port's thread: the hold ends after it.
    m_offTasks.start([this] {
        machinewaits::sleepMs(framePauseMs);
        JobControl::ins().endHeldAction(handLaserHold);
    });
    return true;
}

bool KLaserAllTyep::writePendingOff()
{
    if (!m_offPending.load())
        return false;
    if (!queueFrame(modBusFrame(coilLaser, 5, 0, 0, 0), frameLimitMs)) {
        // The source may still be on: it keeps holding the machine, and the
        // frame goes out as soon as the port is open again.
        HandSwitch none = HandSwitch::None;
        m_handLaser.compare_exchange_strong(none, HandSwitch::Internal);
        qInfo().noquote() << QStringLiteral("请求报文发送失败");
        qWarning("激光器未收到关闭命令，激光可能仍开着");
        KWarning::ins()->showWarning(QStringLiteral("激光器未收到关闭命令，激光可能仍开着"), false);
        return false;
    }
    m_offPending = false;
    HandSwitch on = HandSwitch::Internal;
    m_handLaser.compare_exchange_strong(on, HandSwitch::None);
    return true;
}

void KLaserAllTyep::handLaserOff()
{
    if (endHandLaser() || JobControl::ins().operatorActionRefused("关闭激光"))
        return;
    sendHandLaserOff(handSwitch());
}

void KLaserAllTyep::setMoPa(double plusWidth, double plusPowers, double frequency, double duty)
{
    sendCard(QString::asprintf("FLC PW,%d", 0));
    sendCard(QStringLiteral("FLC PA,0"));
    sendCard(QString::asprintf("FLC QW,%.5f", plusWidth));
    sendCard(QString::asprintf("SPWM %f,%f", frequency, duty));
    sendCard(QString::asprintf("FLC PW,%f", mopaPower(plusPowers)));
}
