/*
 * Talks to a range finder over Modbus TCP with one request outstanding at a time. Requests raised
 * as signals are queued to this object's thread; a read reply becomes colon-separated text and
 * goes, by its start register, to a handler that updates properties. A status read may carry an
 * action name, which makes its handler raise a follow-up write. A pool task samples the distance
 * while isUpdate is set, and measureDistance() lets another thread wait for a fresh reading.
 * Losing the link frees the request slot and clears the reading.
 */
#include "kmodbusserialport.h"

#include "settings/fixedn.h"
#include "settings/jsonfile.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMetaEnum>
#include <QModbusDataUnit>
#include <QModbusReply>
#include <QModbusTcpClient>
#include <QThread>
#include <QtConcurrent>

#include <algorithm>

namespace {

const QString modbusSettingsFile = QStringLiteral("ModBusTcp.json");
const QString noAction = QStringLiteral("NULL");
// The longest single sleep of a sampling pause, and so roughly how late a stop is noticed.
constexpr int samplingStepMs = 20;
constexpr int measurePollMs = 10;
constexpr int maxReadCount = 125; // registers of one read
constexpr int maxWriteCount = 123; // registers of one write

QModbusDataUnit::RegisterType registerType(int code)
{
    // Reads in this class use code 3, input registers; its writes use 4, which falls to the
    // default, holding registers.
    switch (code) {
    case 0: return QModbusDataUnit::Invalid;
    case 1: return QModbusDataUnit::DiscreteInputs;
    case 2: return QModbusDataUnit::Coils;
    case 3: return QModbusDataUnit::InputRegisters;
    default: return QModbusDataUnit::HoldingRegisters;
    }
}

// What the client library would send: an address that fits the 16-bit field
// and a count it can frame; anything else is refused before it is sent.
QString requestProblem(int regAddr, int regCount, int maxCount)
{
    if (regAddr < 0 || regAddr > 0xFFFF)
        return QStringLiteral("寄存器地址 %1 超出 0..65535").arg(regAddr);
    if (regCount < 1 || regCount > maxCount)
        return QStringLiteral("寄存器数量 %1 超出 1..%2").arg(regCount).arg(maxCount);
    // Checks the last register touched: address 65535 with count 1 passes, with count 2 it would
    // reach 65536.
    if (regAddr + regCount - 1 > 0xFFFF)
        return QStringLiteral("寄存器 %1 起的 %2 个超出 65535").arg(regAddr).arg(regCount);
    return QString();
}

template<typename E> const char *enumName(E value)
{
    // valueToKey() returns null for a value the enum does not name.
    const char *name = QMetaEnum::fromType<E>().valueToKey(value);
    return name ? name : "?";
}

double rounded3(double value)
{
    return getFixedN(value, 3);
}

} // namespace

KModBusSerialPort::KModBusSerialPort(QObject *parent)
    : KModBusSerialPortBase(parent)
{
    // What the user interface's connector does for the other services: every
    // request runs on this object's thread, whoever raised it.
    connect(this, &KModBusSerialPort::readDataSign, this, &KModBusSerialPort::readData, Qt::QueuedConnection);
    // A queued signal has no way to hand back the result, so the lambda drops the bool; failures
    // show in the log or not at all.
    connect(this, &KModBusSerialPort::writeDataSign, this,
            [this](int value, int regTyp, int regAddr, int regCount) { writeDatas(value, regTyp, regAddr, regCount); },
            Qt::QueuedConnection);
    connect(this, &KModBusSerialPort::mudBusTcpConSuChanged, this, [this] {
        if (!mudBusTcpConSu())
            linkDropped();
    }, Qt::QueuedConnection);
}

KModBusSerialPort::~KModBusSerialPort()
{
    // Set before the wait so that the sampling loop and its pauses end. The wait has no time limit
    // because the task uses this object.
    m_ending = true;
    set_isUpdate(0);
    waitForSampling(-1);
    if (m_client && m_client->state() != QModbusDevice::UnconnectedState)
        m_client->disconnectDevice();
    // Deleted here although it is a child: left to the QObject destructor, it would go only after
    // this class's own members are gone.
    delete m_client;
}

KModBusSerialPort *KModBusSerialPort::ins()
{
    // The first user may be the cutting thread: the object still belongs to
    // the GUI thread, whose timers and replies serve it.
    static KModBusSerialPort *instance = [] {
        auto *created = new KModBusSerialPort;
        // The move works because the object has no parent and is still owned by the thread that
        // has just created it. Without an application object it stays on that thread.
        if (QCoreApplication *app = QCoreApplication::instance())
            created->moveToThread(app->thread());
        return created;
    }();
    return instance;
}

qint64 KModBusSerialPort::clockNs()
{
    // One monotonic clock for all threads, started at the first call, so request and arrival times
    // can be compared with each other.
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

KModBusSerialPort::Reading KModBusSerialPort::lastReading() const
{
    // Copied under the lock so that the value and its two times belong to the same reply.
    settingsstore::Lock lock(m_readingMutex);
    return m_reading;
}

void KModBusSerialPort::init()
{
    // The client doubles as the mark that init() has run; a second call changes nothing.
    if (m_client)
        return;
    // Comes first because the address, the port and the automatic connection flag are read from
    // these settings.
    loadSetup();
    m_client = new QModbusTcpClient(this);
    connect(m_client, &QModbusDevice::stateChanged, this, &KModBusSerialPort::slotStateChanged);
    connect(m_client, &QModbusDevice::errorOccurred, this, &KModBusSerialPort::slotErrorOccurred);
    if (autoConnectModbusTcp())
        connectSeverce();
}

void KModBusSerialPort::deInit()
{
    set_isUpdate(0);
    // Bounded, unlike the wait in the destructor; settings are saved and the link closed even if
    // the task has not ended by then.
    waitForSampling(5000);
    saveSetup();
    if (m_client && m_client->state() != QModbusDevice::UnconnectedState)
        m_client->disconnectDevice();
}

bool KModBusSerialPort::waitForSampling(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    while (m_sampling.isRunning()) {
        // A negative timeout waits without limit.
        if (timeoutMs >= 0 && waited.elapsed() > timeoutMs)
            return false;
        QThread::msleep(5);
    }
    return true;
}

bool KModBusSerialPort::connectSeverce()
{
    if (mudBusTcpConSu())
        return true;
    if (!m_client)
        return false;
    qInfo().noquote() << QStringLiteral("ip_cmd==") + modBusSlavIp();
    qInfo().noquote() << QStringLiteral("port_cmd==") + modBusSlavPort();
    m_client->setConnectionParameter(QModbusDevice::NetworkAddressParameter, modBusSlavIp());
    m_client->setConnectionParameter(QModbusDevice::NetworkPortParameter, modBusSlavPort());
    m_client->setTimeout(responseTimeoutMs);
    m_client->setNumberOfRetries(numberOfRetries);
    // True means only that connecting has begun; success arrives later through slotStateChanged().
    return m_client->connectDevice();
}

void KModBusSerialPort::disConnectSeverce()
{
    if (m_client)
        m_client->disconnectDevice();
    set_mudBusTcpConSu(false);
}

void KModBusSerialPort::slotStateChanged(QModbusDevice::State state)
{
    switch (state) {
    case QModbusDevice::ConnectedState:
        set_mudBusTcpConSu(true);
        qInfo().noquote() << QStringLiteral("modbus tcp连接成功");
        break;
    case QModbusDevice::ConnectingState:
        set_mudBusTcpConSu(false);
        qInfo().noquote() << QStringLiteral("modbus tcp正在连接");
        break;
    // Covers the closing state as well as the unconnected one.
    default:
        set_mudBusTcpConSu(false);
        qInfo().noquote() << QStringLiteral("modbus tcp连接失败");
        break;
    }
    qInfo().noquote() << QStringLiteral("ModbusClient StateChanged====:") << enumName(state) << mudBusTcpConSu();
}

void KModBusSerialPort::slotErrorOccurred(QModbusDevice::Error error)
{
    qInfo().noquote() << QStringLiteral("ModbusClient Error Num:") << enumName(error);
    qInfo().noquote() << QStringLiteral("ModbusClient Error Info:") << (m_client ? m_client->errorString() : QString());
}

// A lost range finder must not leave a request slot taken or a distance that
// looks measured: the pre-cut check and the sampling see the loss at once.
void KModBusSerialPort::linkDropped()
{
    // A reply that never comes would otherwise keep the slot taken, and every later request would
    // be turned away.
    set_isReading(false);
    set_measureValue(0);
    settingsstore::Lock lock(m_readingMutex);
    m_reading = Reading();
}

void KModBusSerialPort::readData(int regTyp, int regAddr, int regCount, QString autoFun)
{
    settingsstore::Lock lock(m_requestMutex);
    if (!mudBusTcpConSu() || !m_client) {
        qInfo().noquote() << QStringLiteral("modbus tcp未连接");
        return;
    }
    // A read that meets an outstanding request is dropped, not queued, and the action name it
    // carries is dropped with it.
    if (isReading()) {
        qInfo().noquote() << QStringLiteral("正在读取数据");
        return;
    }
    const QString problem = requestProblem(regAddr, regCount, maxReadCount);
    if (!problem.isEmpty()) {
        qInfo().noquote() << QStringLiteral("Read Error: ") + problem;
        return;
    }
    // The slot is taken before sending, and the action name is cleared so that a failed send
    // leaves no earlier action behind.
    set_isReading(true);
    set_funcName(noAction);
    // Taken before the send, so the value in the reply cannot have been measured before this time.
    const qint64 requestedAt = clockNs();
    QModbusReply *reply = m_client->sendReadRequest(
        QModbusDataUnit(registerType(regTyp), regAddr, quint16(regCount)), mechineNumb());
    if (!reply) {
        qInfo().noquote() << QStringLiteral("Read Error: ") + m_client->errorString();
        set_isReading(false);
        return;
    }
    // The time travels on the reply itself, because the handler receives nothing else of the
    // request.
    reply->setProperty("requestedAt", requestedAt);
    // Must be set before the reply is handled, since warnFlageFunction() reads it to choose the
    // follow-up write.
    set_funcName(autoFun);
    // A reply that has already finished will not signal again, so it is handled directly.
    if (reply->isFinished())
        handleReadReply(reply);
    else
        connect(reply, &QModbusReply::finished, this, &KModBusSerialPort::slotReadyRead);
}

void KModBusSerialPort::slotReadyRead()
{
    if (auto *reply = qobject_cast<QModbusReply *>(sender()))
        handleReadReply(reply);
}

void KModBusSerialPort::handleReadReply(QModbusReply *reply)
{
    QString text;
    if (reply->error() == QModbusDevice::NoError)
        text = replyText(reply->result());
    else
        qInfo().noquote() << QStringLiteral("Read Error: ") + reply->errorString();
    const int start = reply->result().startAddress();
    const qint64 requestedAt = reply->property("requestedAt").toLongLong();
    reply->deleteLater();
    // Freed for failed reads as well, before the early return below; otherwise one error would
    // block all later requests.
    set_isReading(false);
    if (text.isEmpty())
        return;
    // The handlers take only text, so the request time reaches storeDistance() through this
    // member. It is -1 outside a dispatch, and storeDistance() then uses the current time.
    m_dispatchRequestedAt = requestedAt;
    switch (start) {
    case statusRegister: warnFlageFunction(text); break;
    case distanceRegister:
    case highRegister:
    case lowRegister: checkValueFunction(text); break;
    case cycleRegister: measureCycleFunction(text); break;
    case averageRegister: averageCountFunction(text); break;
    default: break;
    }
    m_dispatchRequestedAt = -1;
}

QString KModBusSerialPort::replyText(const QModbusDataUnit &unit)
{
    // Start address first, then the values: address 100 with 5 and 7 gives "100:5:7". The handlers
    // therefore find the first value at parts[1].
    QString text = QString::number(unit.startAddress());
    for (uint i = 0; i < unit.valueCount(); ++i)
        text += QLatin1Char(':') + QString::number(unit.value(int(i)));
    return text;
}

bool KModBusSerialPort::writeDatas(int value, int regTyp, int regAddr, int regCount)
{
    settingsstore::Lock lock(m_requestMutex);
    // Writes share the slot with reads, so an outstanding read also refuses a write, without a log
    // line.
    if (!mudBusTcpConSu() || !m_client || isReading())
        return false;
    const QString problem = requestProblem(regAddr, regCount, maxWriteCount);
    if (!problem.isEmpty()) {
        qInfo().noquote() << QStringLiteral("write request error:") + problem;
        return false;
    }
    set_isReading(true);
    QModbusDataUnit unit(registerType(regTyp), regAddr, quint16(regCount));
    // Keeps the low 16 bits: -1 is sent as 65535. Only the first register receives the value; with
    // a larger count the others are sent as 0.
    unit.setValue(0, quint16(value & 0xFFFF));
    QModbusReply *reply = m_client->sendWriteRequest(unit, mechineNumb());
    if (!reply) {
        qInfo().noquote() << QStringLiteral("write request error:") + m_client->errorString();
        set_isReading(false);
        return false;
    }
    if (reply->isFinished())
        handleWriteReply(reply);
    else
        connect(reply, &QModbusReply::finished, this, &KModBusSerialPort::slotReadyWrite);
    // True means the request went out; whether the device accepted it is known only in
    // handleWriteReply().
    return true;
}

void KModBusSerialPort::slotReadyWrite()
{
    if (auto *reply = qobject_cast<QModbusReply *>(sender()))
        handleWriteReply(reply);
}

// A refused write (alarm, exception, no answer) must not pass for done.
void KModBusSerialPort::handleWriteReply(QModbusReply *reply)
{
    if (reply->error() != QModbusDevice::NoError)
        qInfo().noquote() << QStringLiteral("Write Error: ") + reply->errorString();
    reply->deleteLater();
    // Frees the slot after a refused write too.
    set_isReading(false);
}

bool KModBusSerialPort::valueIsNumber(QStringList parts)
{
    // What toInt accepts of the texts this class builds: ASCII digits.
    return std::all_of(parts.cbegin(), parts.cend(), [](const QString &part) {
        return std::all_of(part.cbegin(), part.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
    });
}

void KModBusSerialPort::checkValueFunction(QString text)
{
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char(':'));
    // Needs the address and two words; a shorter reply changes nothing.
    if (parts.size() < 3 || !valueIsNumber(parts))
        return;
    // The low word comes first and the high word carries the sign, in steps of 1/10000. Words 7680
    // and 65531 give low 7680 and high 65531 - 65536 = -5, so the value is -32.768 + 0.768 = -32.
    const int low = parts[1].toInt();
    int high = parts[2].toInt();
    if (high >= 32768)
        high -= 65536;
    // The halves are rounded apart, as the range finder's own display does.
    const double value = rounded3(high * 65536.0 / 10000.0) + rounded3(low / 10000.0);
    storeDistance(parts[0].toInt(), value);
}

void KModBusSerialPort::storeDistance(int start, double value)
{
    switch (start) {
    case distanceRegister: {
        const qint64 now = clockNs();
        {
            // Value and times are stored together, so a thread polling lastReading() cannot pair a
            // new value with an old time.
            settingsstore::Lock lock(m_readingMutex);
            m_reading.value = value;
            m_reading.requestedAtNs = m_dispatchRequestedAt >= 0 ? m_dispatchRequestedAt : now;
            m_reading.arrivedAtNs = now;
        }
        // Set after the lock is released, so a slot on the change signal may call lastReading().
        set_measureValue(value);
        break;
    }
    case highRegister: set_highValue(value); break;
    case lowRegister: set_lowValue(value); break;
    default: break;
    }
}

void KModBusSerialPort::measureCycleFunction(QString text)
{
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || !valueIsNumber(parts))
        return;
    // Translates the register's code into the factor sample() multiplies by. Codes 0 to 2 give 0,
    // which makes sample() stop with a log line; an unknown code keeps the former factor.
    switch (parts[1].toInt()) {
    case 0:
    case 1:
    case 2: set_measureCheckCycle(0); break;
    case 3: set_measureCheckCycle(1); break;
    case 4: set_measureCheckCycle(3); break;
    default: break;
    }
}

void KModBusSerialPort::averageCountFunction(QString text)
{
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 2 || !valueIsNumber(parts))
        return;
    // Indexed by the register's code: code 3 means 64. A code above 6 leaves the count as it was.
    static const int counts[] = {1, 4, 16, 64, 256, 512, 1024};
    const int code = parts[1].toInt();
    if (code >= 0 && code < int(sizeof counts / sizeof counts[0]))
        set_CheckCycleCount(counts[code]);
}

void KModBusSerialPort::warnFlageFunction(QString text)
{
    if (text.isEmpty())
        return;
    const QStringList parts = text.split(QLatin1Char(':'));
    // Five parts are the address and the four status words that the requests below ask for.
    if (parts.size() < 5 || !valueIsNumber(parts))
        return;
    QList<int> words = warnFlage();
    // The list keeps its length; entry i takes status word i, which sits one place further on
    // because parts[0] is the address.
    for (int i = 0; i < words.size(); ++i)
        words[i] = parts[i + 1].toInt();
    set_warnFlage(words);

    const int status = words.value(0);
    // The name stored when this read was sent. A plain status read carries none of the three names
    // and ends here without a write.
    const QString action = funcName();
    if (action == QLatin1String("zeroAdjustment")) {
        // Setting the zero is refused in an alarm and also when a zero is already active; the
        // other two actions are refused only in an alarm. The write is queued and so runs after
        // this handler has returned.
        if (status & (alarmBit | zeroActiveBit))
            qInfo().noquote() << QStringLiteral("调零失败:测距仪已经处于调零状态或者报警状态");
        else
            emit writeDataSign(1, 4, zeroSwitchRegister, 1);
    } else if (action == QLatin1String("relieveZeroAdjustment")) {
        if (status & alarmBit)
            qInfo().noquote() << QStringLiteral("解除调零失败:测距仪处于报警状态");
        else
            emit writeDataSign(0, 4, zeroSwitchRegister, 1);
    } else if (action == QLatin1String("saveRegisterValue")) {
        if (status & alarmBit)
            qInfo().noquote() << QStringLiteral("保存失败:测距仪处于报警状态");
        else
            emit writeDataSign(0, 4, zeroStoreRegister, 1);
    }
}

void KModBusSerialPort::zeroAdjustment()
{
    // Only the first step: the status is read, and warnFlageFunction() raises the write once the
    // reply shows that it is allowed.
    emit readDataSign(3, statusRegister, 4, QStringLiteral("zeroAdjustment"));
}

void KModBusSerialPort::relieveZeroAdjustment()
{
    emit readDataSign(3, statusRegister, 4, QStringLiteral("relieveZeroAdjustment"));
}

void KModBusSerialPort::saveRegisterValue()
{
    emit readDataSign(3, statusRegister, 4, QStringLiteral("saveRegisterValue"));
}

void KModBusSerialPort::updateData()
{
    if (isUpdate() != 0)
        return;
    // A task that saw its stop but has not returned yet is let go first.
    waitForSampling(-1);
    // Set before the task starts, because sample() takes 0 as a stop and would end at its first
    // pause.
    set_isUpdate(1);
    m_sampling = QtConcurrent::run([this] { sample(); });
}

void KModBusSerialPort::sample()
{
    emit readDataSign(3, cycleRegister, 1, noAction);
    emit readDataSign(3, averageRegister, 1, noAction);
    if (samplingPause(statusReadPauseMs)) {
        // Milliseconds between two reads, worked out once per run: a count of 64 with factor 3
        // gives 192. A later change of either property takes effect at the next start.
        const int periodMs = CheckCycleCount() * measureCheckCycle();
        if (periodMs == 0) {
            qInfo().noquote() << QStringLiteral("采样周期设置错误，采样失败,请检查程序");
        } else {
            // A lost link ends the sampling for good; after a reconnect updateData() has to be
            // called again.
            while (isUpdate() != 0 && mudBusTcpConSu() && !m_ending) {
                emit readDataSign(3, distanceRegister, 2, noAction);
                if (!samplingPause(periodMs))
                    break;
            }
        }
    }
    // Reached on every way out, the wrong period included, so that updateData() can start a new
    // run.
    set_isUpdate(0);
}

bool KModBusSerialPort::samplingPause(int ms)
{
    QElapsedTimer slept;
    slept.start();
    while (slept.elapsed() < ms) {
        // Looked at before each short sleep, so a stop or the destructor does not have to wait for
        // a whole period.
        if (m_ending || isUpdate() == 0)
            return false;
        QThread::msleep(ulong(std::min<qint64>(samplingStepMs, ms - slept.elapsed())));
    }
    return !m_ending;
}

bool KModBusSerialPort::measureDistance(int waitMs, double *mm)
{
    // The request and its reply are served by this object's thread; waiting on it would hold up
    // the very events being waited for.
    if (QThread::currentThread() == thread()) {
        qWarning().noquote() << QStringLiteral("测距请求不能在界面线程中等待");
        return false;
    }
    if (!mudBusTcpConSu())
        return false;
    // Must be taken before the signal is raised, so that the request's own time cannot be earlier.
    const qint64 since = clockNs();
    emit readDataSign(3, distanceRegister, 2, noAction);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() <= waitMs) {
        const Reading r = lastReading();
        // Compares the request time, not the arrival: a reply to a read sent before this call may
        // arrive during the wait but does not count. A sampling read sent after it does.
        if (r.requestedAtNs >= since) {
            if (mm)
                *mm = r.value;
            return true;
        }
        // Ends the wait early once the link is gone. As on a timeout, *mm is left untouched.
        if (!mudBusTcpConSu())
            return false;
        QThread::msleep(measurePollMs);
    }
    return false;
}

bool KModBusSerialPort::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(modbusSettingsFile);
    // When the file cannot be read the properties stay as they are, and the fallbacks below are
    // not applied.
    if (read.status != jsonfile::ReadStatus::Ok)
        return false;
    readStoredJson(read.object);
    // Fills in an address that the file lacks or holds empty; the port is treated the same way.
    if (modBusSlavIp().isEmpty())
        set_modBusSlavIp(QStringLiteral("192.168.1.6"));
    if (modBusSlavPort().isEmpty())
        set_modBusSlavPort(QStringLiteral("502"));
    return true;
}

bool KModBusSerialPort::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(modbusSettingsFile, object);
}
