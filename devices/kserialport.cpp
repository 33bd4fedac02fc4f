/*
 * Keeps one serial port open through a repeating scan and passes on what it receives. scanPorts
 * chooses the port, applies its parameters and starts m_openTimer; openPort then claims the name,
 * opens the device and informs the panel, and closePort undoes these steps. After an error the
 * port is simply closed, and a later scan reopens it as long as autoReConnect is set. Incoming
 * bytes restart m_receiveTimer, and timerUpdateRecive reads them as one batch when it expires.
 * init must run before any scanning or receiving takes place.
 */
#include "kserialport.h"

#include "devices/kserialports.h"
#include "devices/ktouchscreenprocess.h"
#include "settings/applicationthread.h"
#include "settings/cuttersettings.h"
#include "settings/jobcontrol.h"
#include "settings/jsonfile.h"

#include <QAbstractEventDispatcher>
#include <QDebug>

#include <poll.h>

namespace {

const QString serialFile = QStringLiteral("SerialPort.json");

// A choice list without the enumeration's last member, the library's
// placeholder for a setting it does not know.
QStringList withoutPlaceholder(QStringList list)
{
    if (!list.isEmpty())
        list.removeLast();
    return list;
}

void report(const QString &text)
{
    qInfo().noquote() << text;
}

} // namespace

const QString KSerialPort::portOwner = QStringLiteral("串口通信");

KSerialPort::KSerialPort(QObject *parent)
    : KSerialPortBase(parent)
{
    set_sendUseASCII(true);
    set_reciveUseASCII(true);
    set_sendUseHex(false);
    set_reciveUseHex(false);
    // Loaded after the defaults above, so stored values win and a missing file leaves ASCII in
    // both directions.
    loadSetup();
    m_port = new QSerialPort;
    m_openTimer.setSingleShot(true);
    m_openTimer.setInterval(openPauseMs);
    connect(&m_openTimer, &QTimer::timeout, this, &KSerialPort::openPort);
}

KSerialPort::~KSerialPort()
{
    m_scanTimer.stop();
    m_receiveTimer.stop();
    m_openTimer.stop();
    if (m_port->isOpen())
        closePort();
    delete m_port;
}

KSerialPort *KSerialPort::ins()
{
    static KSerialPort *instance = onApplicationThread(new KSerialPort);
    return instance;
}

KTouchScreenProcess *KSerialPort::panel() const
{
    return m_panel ? m_panel : KTouchScreenProcess::ins();
}

QString KSerialPort::errorText(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError: return QStringLiteral("no error");
    case QSerialPort::DeviceNotFoundError: return QStringLiteral("device not found");
    case QSerialPort::PermissionError: return QStringLiteral("permission error");
    case QSerialPort::OpenError: return QStringLiteral("device is already opened");
    case QSerialPort::ParityError: return QStringLiteral("parity error");
    case QSerialPort::FramingError: return QStringLiteral("framing error");
    case QSerialPort::BreakConditionError: return QStringLiteral("break condition error");
    case QSerialPort::WriteError: return QStringLiteral("write error");
    case QSerialPort::ReadError: return QStringLiteral("read error");
    case QSerialPort::UnsupportedOperationError: return QStringLiteral("unsupported operation error");
    default: return QStringLiteral("unknown error");
    }
}

void KSerialPort::init()
{
    if (!cutterSettings().existTouchScreen() || m_initialised)
        return;
    if (!m_port) {
        report(QStringLiteral("串口定义失败，请重新打开软件"));
        return;
    }
    // A second pass would connect the signals again, and each slot would then run twice per
    // signal.
    m_initialised = true;
    // Ties a choice list to the accessors of its property, so that one loop can check and publish
    // all the lists.
    struct Choice
    {
        QStringList list;
        int (KSerialPortBase::*index)() const;
        void (KSerialPortBase::*setIndex)(int);
        void (KSerialPortBase::*setList)(const QStringList &);
    };
    const Choice choices[] = {
        {withoutPlaceholder(serialports::choices("BaudRate", false)), &KSerialPortBase::currentBaudRa,
         &KSerialPortBase::set_currentBaudRa, &KSerialPortBase::set_baudRaList},
        {withoutPlaceholder(serialports::choices("Parity", true)), &KSerialPortBase::currentparitys,
         &KSerialPortBase::set_currentparitys, &KSerialPortBase::set_paritysList},
        {withoutPlaceholder(serialports::choices("DataBits", false)), &KSerialPortBase::currentdataBi,
         &KSerialPortBase::set_currentdataBi, &KSerialPortBase::set_dataBiList},
        {withoutPlaceholder(serialports::choices("StopBits", false)), &KSerialPortBase::currentstopBi,
         &KSerialPortBase::set_currentstopBi, &KSerialPortBase::set_stopBiList},
        {withoutPlaceholder(serialports::choices("FlowControl", true)), &KSerialPortBase::currentflowC,
         &KSerialPortBase::set_currentflowC, &KSerialPortBase::set_flowCList},
    };
    for (const Choice &c : choices) {
        const int index = (this->*c.index)();
        // A stored index may not fit the list: index 8 with 8 entries falls back to 0. This
        // happens before the list is published, so the list appears with its index already
        // corrected.
        if (index < 0 || index >= c.list.size())
            (this->*c.setIndex)(0);
        (this->*c.setList)(c.list);
    }
    m_scanTimer.setInterval(scanMs);
    connect(&m_scanTimer, &QTimer::timeout, this, &KSerialPort::scanPorts);
    connect(m_port, &QSerialPort::errorOccurred, this, &KSerialPort::serialError);
    // A batch is judged by the window's last free moment before its first
    // bytes, not by when the busy window gets round to reading it.
    m_freeTicket = JobControl::ins().stopCount() + 1;
    if (QAbstractEventDispatcher *events = QAbstractEventDispatcher::instance(thread())) {
        connect(events, &QAbstractEventDispatcher::awake, this, &KSerialPort::noteFreeMoment);
        connect(events, &QAbstractEventDispatcher::aboutToBlock, this, &KSerialPort::noteFreeMoment);
    }
    connect(m_port, &QSerialPort::readyRead, this, [this] {
        // Only the first bytes of a batch fix its ticket; later ones find the timer running and
        // just extend the quiet period.
        if (!m_receiveTimer.isActive())
            m_batchTicket = m_freeTicket;
        m_receiveTimer.start();
    });
    m_receiveTimer.setSingleShot(true);
    m_receiveTimer.setInterval(receiveQuietMs);
    connect(&m_receiveTimer, &QTimer::timeout, this, &KSerialPort::timerUpdateRecive);
    m_scanTimer.start();
}

void KSerialPort::scanPorts()
{
    const QStringList names = serialports::available();
    // An empty scan changes nothing: the chosen name, the published list and an open port all
    // stay.
    if (names.isEmpty())
        return;
    if (!names.contains(currentPortName())) {
        // The automatic choice never takes a port another service holds.
        const QString free = serialports::firstFree(names, portOwner);
        // When no port is free the first name is still selected, but openPort must claim it before
        // opening.
        set_currentPortName(free.isEmpty() ? names.first() : free);
    }
    set_portNameList(names);
    if (!autoReConnect())
        return;
    if (m_port->isOpen()) {
        set_connectSucc(true);
        return;
    }
    // The scan interval and the pause are both 1000 ms, so restarting the pause on each scan could
    // postpone the opening again and again.
    if (m_openTimer.isActive())
        return;
    // The name is kept for openPort because currentPortName may change during the pause, while
    // m_port is already set to this one.
    m_openingPort = currentPortName();
    m_port->setPortName(m_openingPort);
    serialports::applyRows(*m_port, {currentBaudRa(), currentdataBi(), currentparitys(), currentstopBi(), currentflowC()});
    // The device gets its pause before the opening; the GUI thread goes on meanwhile.
    m_openTimer.start();
}

void KSerialPort::openPort()
{
    // autoReConnect may have been cleared during the pause, so it is checked again.
    if (!autoReConnect() || m_port->isOpen())
        return;
    const QString name = m_openingPort;
    if (!serialports::claim(name, portOwner)) {
        // Scans keep retrying a refused port, so the clash is logged once per name; a successful
        // claim re-arms the message.
        if (m_clashPort != name)
            report(QStringLiteral("串口 %1 被占用").arg(name));
        m_clashPort = name;
        set_connectSucc(false);
        return;
    }
    m_clashPort.clear();
    if (!m_port->open(QIODevice::ReadWrite)) {
        // The claim must be given back here, or the name would stay registered to a port that
        // never opened.
        serialports::release(name, portOwner);
        set_connectSucc(false);
        return;
    }
    // closePort releases this name, since currentPortName can change while the port is open.
    m_heldPort = name;
    if (cutterSettings().existTouchScreen())
        panel()->linkInitParmeter();
    set_connectSucc(true);
    report(QStringLiteral("串口打开成功"));
}

void KSerialPort::closePort()
{
    // Bytes of an unfinished batch are dropped. The panel's link ends while the port is still
    // open, and the name is released only after close(), so no other owner can claim a device
    // still in use here.
    m_receiveTimer.stop();
    panel()->endLink();
    m_port->close();
    serialports::release(m_heldPort, portOwner);
    m_heldPort.clear();
    set_connectSucc(false);
}

void KSerialPort::portWriteData(const QString &cmd)
{
    if (!m_port->isOpen())
        return;
    // ASCII wins when both flags are set, and adds a carriage return. Hexadecimal text such as
    // "010A" goes out as the two bytes 01 and 0A with no terminator; with neither flag nothing is
    // sent.
    if (sendUseASCII())
        m_port->write((cmd + QLatin1Char('\r')).toLatin1());
    else if (sendUseHex())
        m_port->write(QByteArray::fromHex(cmd.toLatin1()));
}

void KSerialPort::portDisconnect()
{
    report(QStringLiteral("断开连接"));
    // Clearing autoReConnect keeps later scans from reopening the port, and stopping m_openTimer
    // drops an opening already in its pause.
    set_autoReConnect(false);
    m_openTimer.stop();
    if (m_port->isOpen())
        closePort();
}

void KSerialPort::serialError(QSerialPort::SerialPortError error)
{
    report(errorText(error));
    // The signal also reports the clearing of an error, which must not close the port. A failed
    // open() arrives here too, but with the port not open, so openPort does the cleaning up.
    if (error == QSerialPort::NoError)
        return;
    // While autoReConnect stays set, the next scan opens the port again.
    if (m_port->isOpen())
        closePort();
}

bool KSerialPort::bytesWaiting() const
{
    if (!m_port->isOpen())
        return false;
    // A zero timeout asks the system without blocking or consuming bytes. revents is tested as
    // well because poll() also returns a positive count for errors and hang-ups.
    pollfd port {int(m_port->handle()), POLLIN, 0};
    return ::poll(&port, 1, 0) > 0 && (port.revents & POLLIN);
}

void KSerialPort::noteFreeMoment()
{
    // At stop count 4 the ticket is 5. If a stop raises the count to 5 while bytes are waiting,
    // the ticket stays 5 and their batch can be told from one arriving after the stop, which gets
    // 6. Comparing tickets first spares the poll on the many turns of the event loop where the
    // count has not moved.
    const quint64 ticket = JobControl::ins().stopCount() + 1;
    // Bytes already waiting came while the window was busy: their moment stays the earlier one.
    if (ticket != m_freeTicket && !bytesWaiting())
        m_freeTicket = ticket;
}

void KSerialPort::timerUpdateRecive()
{
    // Also ends the batch when the slot is called directly, so the next bytes take a fresh ticket.
    m_receiveTimer.stop();
    if (!m_port->isOpen())
        return;
    QString data;
    if (reciveUseASCII())
        data = QString::fromLatin1(m_port->readAll());
    else if (reciveUseHex())
        data = QString::fromLatin1(m_port->readAll().toHex());
    if (data.isEmpty())
        return;
    emit notifyPortMessageChange(QStringLiteral("接收:") + data);
    // batchTicket() matches this data only until the next batch begins, so receivers should read
    // it while handling the signal.
    emit notifyReadInfo(data);
}

bool KSerialPort::loadSetup()
{
    const jsonfile::ReadResult read = jsonfile::readObject(serialFile);
    if (read.status != jsonfile::ReadStatus::Ok)
        return false;
    readStoredJson(read.object);
    return true;
}

bool KSerialPort::saveSetup()
{
    QJsonObject object;
    writeStoredJson(object);
    return jsonfile::writeObject(serialFile, object);
}
