#include "klaseralltyep.h"

#include "devices/kdualplatform.h"
#include "devices/kserialports.h"
#include "motion/kwarning.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"
#include "settings/jsonfile.h"
#include "settings/machinewaits.h"
#include "settings/threadcall.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

const QString laserFile = QStringLiteral("Laser.json");
const QByteArray ipgEmissionOff("EMOFF\r");

// The status flags by bit of the status word; bits not listed are not decoded.
struct StatusBit
{
    int bit;
    void (KLaserAllTyepBase::*set)(bool);
};

const StatusBit statusBits[] = {
    {0, &KLaserAllTyepBase::set_cmdOut},
    {1, &KLaserAllTyepBase::set_temperatureOverheating},
    {2, &KLaserAllTyepBase::set_laserOpen},
    {3, &KLaserAllTyepBase::set_laserReflectionHeight},
    {4, &KLaserAllTyepBase::set_analogContry},
    {5, &KLaserAllTyepBase::set_plusWithLong},
    {8, &KLaserAllTyepBase::set_redLight},
    {9, &KLaserAllTyepBase::set_pulseWidthNarrowness},
    {10, &KLaserAllTyepBase::set_pluseModle},
    {11, &KLaserAllTyepBase::set_powerOutRange},
    {12, &KLaserAllTyepBase::set_modulationModle},
    {13, &KLaserAllTyepBase::set_compatibilityModle},
    {16, &KLaserAllTyepBase::set_gateModle},
    {17, &KLaserAllTyepBase::set_pulseEnergyHeight},
    {18, &KLaserAllTyepBase::set_laserOutcontrol},
    {19, &KLaserAllTyepBase::set_internalPowerFailure},
    {23, &KLaserAllTyepBase::set_dutyHeight},
    {24, &KLaserAllTyepBase::set_hypothermic},
    {26, &KLaserAllTyepBase::set_powerWarning},
    {27, &KLaserAllTyepBase::set_redLightOutContry},
    {28, &KLaserAllTyepBase::set_redLightWarn},
    {29, &KLaserAllTyepBase::set_keyError},
    {31, &KLaserAllTyepBase::set_meanPower},
};

} // namespace

const QString KLaserAllTyep::portOwner = QStringLiteral("激光器");
const QString KLaserAllTyep::unknownStatusText = QStringLiteral("激光器状态未知;");

KLaserAllTyep::KLaserAllTyep(QObject *parent)
    : KLaserAllTyepBase(parent)
{
    loadSetup();
    m_port = new QSerialPort(this);
    // Children, so that they move with the service to the window's thread.
    for (QTimer *timer : {&m_portTimer, &m_receiveTimer, &m_frameTimer})
        timer->setParent(this);
}

KLaserAllTyep::~KLaserAllTyep()
{
    deInit();
}

KLaserAllTyep *KLaserAllTyep::ins()
{
    // Whichever thread asks first (a job's), its port and timers serve the
    // window's thread.
    static KLaserAllTyep *instance = onApplicationThread(new KLaserAllTyep);
    return instance;
}

void KLaserAllTyep::init()
{
    if (m_initialised)
        return;
    m_initialised = true;
    getComParameter();
    m_portTimer.setInterval(portTimerMs);
    connect(&m_portTimer, &QTimer::timeout, this, &KLaserAllTyep::updateAvailablePorts);
    connect(m_port, &QSerialPort::errorOccurred, this, &KLaserAllTyep::serialError);
    connect(m_port, &QSerialPort::readyRead, this, [this] { m_receiveTimer.start(); });
    connect(m_port, &QSerialPort::bytesWritten, this, &KLaserAllTyep::framesWritten);
    m_frameTimer.setSingleShot(true);
    connect(&m_frameTimer, &QTimer::timeout, this, &KLaserAllTyep::framesOverdue);
    m_receiveTimer.setInterval(receiveQuietMs);
    connect(&m_receiveTimer, &QTimer::timeout, this, &KLaserAllTyep::timerUpdateRecive);
    connect(this, &KLaserAllTyep::send_portCmdSign, this, &KLaserAllTyep::senCmd);
    connect(this, &KLaserAllTyep::send_modBusCmdSign, this, &KLaserAllTyep::sendModBusCmd);
    m_portTimer.start();
}

void KLaserAllTyep::deInit()
{
    m_portTimer.stop();
    m_receiveTimer.stop();
    // An off-frame a stop left on its way goes out before the port closes:
    // the window's thread no longer serves the call that would write it.
    if (m_offPending.load() && !m_port->isOpen())
        qWarning("激光器未收到关闭命令，激光可能仍开着");
    else if (writePendingOff())
        JobControl::ins().endHeldAction(handLaserHold);
    if (m_port->isOpen())
        m_port->flush();
    portDisconnect();
    // The poll holds this object; it sees the closed port within one step.
    m_pollTasks.waitAll();
    m_offTasks.waitAll();
}

bool KLaserAllTyep::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(laserFile);
    if (read.status != jsonfile::ReadStatus::Ok)
        return false;
    readStoredJson(read.object);
    return true;
}

bool KLaserAllTyep::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(laserFile, object);
}

void KLaserAllTyep::getComParameter()
{
    set_baudRateList(serialports::choices("BaudRate", false));
    set_dataBitsList(serialports::choices("DataBits", false));
    set_parityList(serialports::choices("Parity", true));
    set_stopBitsList(serialports::choices("StopBits", false));
    set_flowControlList(serialports::choices("FlowControl", true));
}

void KLaserAllTyep::setPortParameter()
{
    m_port->setPortName(currentPortName());
    serialports::applyRows(*m_port, {baudRateInde(), dataBitsInde(), parityInde(), stopBitsInde(), flowControlInde()});
}

void KLaserAllTyep::updateAvailablePorts()
{
    const QStringList names = serialports::available();
    if (names.isEmpty())
        return;
    if (!names.contains(currentPortName())) {
        // The automatic choice never takes a port another service holds.
        const QString free = serialports::firstFree(names, portOwner);
        if (!free.isEmpty())
            set_currentPortName(free);
    }
    set_comList(names);
    if (!usesPort(laserTypeInde()))
        return;
    if (m_port->isOpen()) {
        set_isConnectSuc(true);
        return;
    }
    const QString name = currentPortName();
    if (!serialports::claim(name, portOwner)) {
        if (m_clashPort != name)
            qWarning().noquote() << QStringLiteral("激光器串口 %1 被占用").arg(name);
        m_clashPort = name;
        set_isConnectSuc(false);
        return;
    }
    m_clashPort.clear();
    setPortParameter();
    if (!m_port->open(QIODevice::ReadWrite)) {
        serialports::release(name, portOwner);
        set_isConnectSuc(false);
        return;
    }
    m_heldPort = name;
    m_pending.clear();
    m_statusKnown = false;
    set_isConnectSuc(true);
    // A switch-off the closed port could not take is its first frame.
    if (m_offCommandPending)
        senCmd(QString::fromLatin1(ipgEmissionOff), QStringLiteral("ascii"));
    if (m_offPending.load())
        offWhenWritten();
    if (watched(laserTypeInde()))
        startStatusPoll();
    qInfo().noquote() << QStringLiteral("串口打开成功");
}

void KLaserAllTyep::senCmd(const QString &cmd, const QString &sendType)
{
    static QMutex commandMutex;
    QByteArray bytes;
    if (sendType == QLatin1String("ascii"))
        bytes = cmd.toLatin1();
    else if (sendType == QLatin1String("hex"))
        bytes = QByteArray::fromHex(cmd.toLatin1());
    else
        return;
    QMutexLocker lock(&commandMutex);
    if (!m_port->isOpen()) {
        qInfo().noquote() << QStringLiteral("激光器串口未打开，命令未发送：%1").arg(QString::fromLatin1(bytes.toHex(' ')));
        // The emission's off is kept: the port's first command once it is open again.
        if (bytes == ipgEmissionOff)
            m_offCommandPending = true;
        return;
    }
    writeOffFirst();
    if (bytes == ipgEmissionOff)
        m_offCommandPending = false;
    // Never waited on here: a wait would read what the laser answers meanwhile
    // and leave the read notifier to fire on nothing (a read error).
    const qint64 taken = m_port->write(bytes);
    if (taken > 0)
        m_bytesQueued += taken;
    m_port->flush();
}

void KLaserAllTyep::closePort(const char *why)
{
    // What left the port and was not yet reported written is on the line too.
    if (m_port->isOpen())
        m_bytesOnLine += qMax<qint64>(0, m_bytesQueued - m_bytesWritten - m_port->bytesToWrite());
    m_port->close();
    serialports::release(m_heldPort, portOwner);
    m_heldPort.clear();
    m_pending.clear();
    m_receiveTimer.stop();
    m_frameTimer.stop();
    m_frames.clear();
    m_bytesQueued = m_bytesWritten = 0;
    m_statusKnown = false;
    set_isConnectSuc(false);
    if (why)
        qInfo().noquote() << QString::fromUtf8(why);
}

void KLaserAllTyep::portDisconnect()
{
    if (m_port && m_port->isOpen())
        closePort("串口断开链接");
}

void KLaserAllTyep::serialError()
{
    const QSerialPort::SerialPortError error = m_port->error();
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || !m_port->isOpen())
        return;
    qWarning().noquote() << QStringLiteral("激光器串口错误：%1").arg(m_port->errorString());
    closePort(nullptr);
}

void KLaserAllTyep::timerUpdateRecive()
{
    m_receiveTimer.stop();
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    m_pending.append(bytes);
    // A status word is complete with its carriage return; until then the
    // bytes wait for the rest. Anything that cannot become "STA..." is
    // another device's answer or noise, and is dropped.
    static const QByteArray prefix("STA");
    const int head = qMin(m_pending.size(), prefix.size());
    if (m_pending.left(head) != prefix.left(head) || m_pending.size() > maxPendingBytes) {
        m_pending.clear();
        return;
    }
    if (!m_pending.contains('\r'))
        return;
    const QByteArray reply = m_pending;
    m_pending.clear();
    getLaserBackCmd(reply);
}

bool KLaserAllTyep::parseStatusWord(const QByteArray &reply, int *word)
{
    if (!reply.startsWith("STA"))
        return false;
    const int cr = reply.indexOf('\r');
    const QByteArray text = cr < 0 ? reply : reply.left(cr);
    if (!text.startsWith("STA:"))
        return false;
    // As "%d" reads: blanks, a sign, digits; what follows the digits is ignored.
    const QByteArray number = text.mid(4);
    const char *start = number.constData();
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(start, &end, 10);
    if (end == start || errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return false;
    *word = int(value);
    return true;
}

void KLaserAllTyep::getLaserBackCmd(const QByteArray &backCmd)
{
    int word = 0;
    if (!parseStatusWord(backCmd, &word))
        return;
    applyStatusWord(word);
    m_statusKnown = true;
}

void KLaserAllTyep::applyStatusWord(int word)
{
    const quint32 bits = quint32(word);
    for (const StatusBit &b : statusBits)
        (this->*b.set)((bits >> b.bit) & 1u);
    set_laserAllState(word);
}

void KLaserAllTyep::sendRqueryCmd()
{
    senCmd(QStringLiteral("STA\r"), QStringLiteral("ascii"));
}

void KLaserAllTyep::stateQuery()
{
    startStatusPoll();
}

void KLaserAllTyep::startStatusPoll()
{
    bool idle = false;
    if (!m_pollRunning.compare_exchange_strong(idle, true))
        return;
    m_pollTasks.start([this] { statusPoll(); });
}

void KLaserAllTyep::statusPoll()
{
    KCutterBase *cutter = &cutterSettings();
    auto ended = [this, cutter] { return cutter->mainThreadStop() || !isConnectSuc(); };
    int queries = 0;
    while (!ended()) {
        for (int slept = 0; slept < statusPeriodMs && !ended(); slept += 50)
            QThread::msleep(50);
        if (ended())
            break;
        if (!noCheckState()) {
            // The port belongs to the laser's thread: the query goes out there.
            settingsstore::postToThreadOf(
                this, [this] { emit send_portCmdSign(QStringLiteral("STA\r"), QStringLiteral("ascii")); });
            ++queries;
        }
        // The first reply needs a moment: a laser counts as silent only
        // after it let a whole period pass unanswered.
        if (!m_statusKnown && queries < 2)
            continue;
        const bool clear = laserIsWarning();
        if (clear || (!cutter->isRunning() && !KDualPlatform::ins()->isRunning()))
            continue;
        qWarning().noquote() << QStringLiteral("激光器报警，停止加工");
        cutter->set_isRunning(false);
        KDualPlatform::ins()->set_isRunning(false);
        QMetaObject::invokeMethod(cutter, "stop", Qt::QueuedConnection);
    }
    applyStatusWord(0);
    m_statusKnown = false;
    m_pollRunning = false;
    // A port reopened while this poll was ending gets its own poll.
    if (isConnectSuc() && watched(laserTypeInde()) && !cutter->mainThreadStop())
        startStatusPoll();
}

bool KLaserAllTyep::laserIsWarning()
{
    QString text;
    if (watched(laserTypeInde()) && (!isConnectSuc() || !m_statusKnown))
        text += unknownStatusText;
    if (cmdOut())
        text += QStringLiteral("命令溢出;");
    if (temperatureOverheating())
        text += QStringLiteral("温度过高;");
    if (keyError())
        text += QStringLiteral("严重错误;");
    if (internalPowerFailure())
        text += QStringLiteral("电源报警;");
    if (dutyHeight())
        text += QStringLiteral("占空比过高;");
    KWarning *warning = KWarning::ins();
    if (!text.isEmpty()) {
        warning->tmp_showAndBuzzer(text, !showLaserWarning());
        set_showLaserWarning(true);
        return false;
    }
    if (showLaserWarning() && warning->isShowWarning())
        warning->set_isShowWarning(false);
    set_showLaserWarning(false);
    return true;
}

void KLaserAllTyep::useInternalControl(bool) { }

void KLaserAllTyep::checkContryM() { }

bool KLaserAllTyep::writeOnPortThread(const QByteArray &bytes, int limitMs, const std::function<bool()> &mayWrite)
{
    if (QThread::currentThread() == thread())
        return writeJudged(bytes, limitMs, mayWrite);
    // A call the port thread never runs (the laser gone first), or not within
    // portThreadWaitMs (that thread no longer serving its loop, as at the
    // program's end), counts as not sent; the work owns what it uses, and a
    // judgement the caller no longer waits for is never asked.
    struct Call
    {
        std::mutex mutex;
        bool abandoned = false;
        bool written = false;
    };
    auto call = std::make_shared<Call>();
    const bool ran = settingsstore::runOnThreadOf(
        this,
        [this, bytes, limitMs, call, mayWrite] {
            std::lock_guard<std::mutex> lock(call->mutex);
            if (call->abandoned)
                return;
            call->written = writeJudged(bytes, limitMs, mayWrite);
        },
        portThreadWaitMs);
    std::lock_guard<std::mutex> lock(call->mutex);
    call->abandoned = true;
    return ran && call->written;
}

bool KLaserAllTyep::writePort(const QByteArray &bytes, int limitMs)
{
    return writeJudged(bytes, limitMs, {});
}

bool KLaserAllTyep::writeJudged(const QByteArray &bytes, int limitMs, const std::function<bool()> &mayWrite)
{
    writeOffFirst();
    return (!mayWrite || mayWrite()) && queueFrame(bytes, limitMs);
}

void KLaserAllTyep::writeOffFirst()
{
    // A stop's off-frame still waiting for this thread goes out before
    // anything else, spaced from what follows as every frame is.
    if (m_offPending.load() && QThread::currentThread() == thread() && m_port->isOpen() && offWhenWritten())
        machinewaits::sleepMs(framePauseMs);
}

bool KLaserAllTyep::queueFrame(const QByteArray &bytes, int limitMs)
{
    if (!m_port->isOpen()) {
        qInfo().noquote() << QStringLiteral("激光器串口未打开，命令未发送：%1").arg(QString::fromLatin1(bytes.toHex(' ')));
        return false;
    }
    if (m_port->write(bytes) != bytes.size())
        return false;
    // Taken by the port, and handed to the line now rather than at the next
    // turn of the event loop: a caller's pause after it spaces the frames.
    // Whether it left within limitMs the port's bytesWritten tells; a frame
    // still waiting then is logged.
    m_bytesQueued += bytes.size();
    m_port->flush();
    m_frames.push_back({m_bytesQueued, QDeadlineTimer(limitMs)});
    if (!m_frameTimer.isActive())
        m_frameTimer.start(limitMs);
    return true;
}

void KLaserAllTyep::framesWritten(qint64 bytes)
{
    m_bytesWritten += bytes;
    m_bytesOnLine += bytes;
    while (!m_frames.empty() && m_frames.front().end <= m_bytesWritten)
        m_frames.pop_front();
    watchNextFrame();
}

void KLaserAllTyep::framesOverdue()
{
    // What left meanwhile is reported first: the timer and the port's write
    // notifier may be served in either order after a busy spell.
    if (m_port->isOpen())
        m_port->flush();
    while (!m_frames.empty() && m_frames.front().deadline.hasExpired()) {
        if (m_frames.front().end > m_bytesWritten)
            qInfo().noquote() << QStringLiteral("请求报文发送失败");
        m_frames.pop_front();
    }
    watchNextFrame();
}

void KLaserAllTyep::watchNextFrame()
{
    if (m_frames.empty())
        m_frameTimer.stop();
    else
        m_frameTimer.start(int(qMax<qint64>(0, m_frames.front().deadline.remainingTime())));
}
