/*
 * Drives the laser over a serial port that is created, used and deleted on a thread of its own.
 * Calls from other threads go through onPortThread, which hands their work to that thread and
 * returns its result. Parameter setters store a value, then send frequency, duty and power
 * together without reading a reply. Gate requests instead pass the job controller's door and
 * succeed only on the laser's acknowledgement. A port must be connected before a setter stores or
 * sends anything.
 */
#include "laser_qcw150.h"

#include "devices/klaseralltyep.h"
#include "devices/kserialports.h"
#include "settings/jobcontrol.h"
#include "settings/threadcall.h"

#include <QDataStream>
#include <QDebug>
#include <QElapsedTimer>
#include <QSerialPort>

namespace {

const QString portOwner = QStringLiteral("QCW150");

void report(const char *text)
{
    qInfo().noquote() << QString::fromUtf8(text);
}

} // namespace

// The context object moves to the thread before the port is created there as its child, since a
// QObject and its parent must share a thread.
Laser_QCW150::Laser_QCW150()
{
    m_thread.setObjectName(QStringLiteral("QCW150"));
    m_context = new QObject;
    m_context->moveToThread(&m_thread);
    m_thread.start();
    onPortThread([this] {
        m_port = new QSerialPort(m_context);
        return true;
    });
}

Laser_QCW150::~Laser_QCW150()
{
    // Closing and deleting need the port's thread still running, so they come before quit and
    // wait.
    onPortThread([this] {
        closePort();
        delete m_context; // and the port with it
        m_context = nullptr;
        return true;
    });
    m_thread.quit();
    m_thread.wait();
}

template<typename F> auto Laser_QCW150::onPortThread(F work) -> decltype(work())
{
    // Work already on the port's thread runs directly; queueing it there and waiting would make
    // the thread wait for itself.
    if (QThread::currentThread() == &m_thread)
        return work();
    decltype(work()) result {};
    settingsstore::runOnThreadOf(m_context, [&] { result = work(); });
    return result;
}

QByteArray Laser_QCW150::frame(quint8 command, const QByteArray &data)
{
    QByteArray body;
    body.append('\xFF').append('\xFF').append(char(command)).append('\0');
    // High byte first: 12 data bytes give 00 0C. The whole frame is then 25 bytes, or 51
    // characters as hex text with its carriage return.
    body.append(char(data.size() >> 8)).append(char(data.size() & 0xFF));
    body.append(data);
    const quint16 crc = KLaserAllTyep::modBusCrc(body);
    QByteArray bytes = QByteArrayLiteral("\xFE\xFE\xFE\x68") + body;
    bytes.append(char(crc >> 8)).append(char(crc & 0xFF)).append('\x55');
    return bytes;
}

QByteArray Laser_QCW150::frameText(quint8 command, const QByteArray &data)
{
    return frame(command, data).toHex().toUpper() + '\r';
}

QByteArray Laser_QCW150::parameterData(double freq, double duty, double power)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    // Single precision makes each double take 4 bytes instead of 8. The wire order is frequency,
    // duty, power, unlike setFpd's arguments.
    out.setFloatingPointPrecision(QDataStream::SinglePrecision);
    out << freq << duty << power;
    return data;
}

void Laser_QCW150::closePort()
{
    if (m_port && m_port->isOpen())
        m_port->close();
    if (!m_heldPort.isEmpty())
        serialports::release(m_heldPort, portOwner);
    m_heldPort.clear();
}

bool Laser_QCW150::connect(const QString &port)
{
    return onPortThread([this, port] {
        // Any earlier port is given up first, so a failed connect leaves the driver closed.
        closePort();
        if (!serialports::claim(port, portOwner)) {
            report("QCW150 连接失败 ");
            return false;
        }
        m_port->setPortName(port);
        if (!m_port->open(QIODevice::ReadWrite)) {
            // m_heldPort is not set yet, so closePort would not release this claim.
            serialports::release(port, portOwner);
            report("QCW150 连接失败 ");
            return false;
        }
        m_heldPort = port;
        const bool configured = m_port->setBaudRate(QSerialPort::Baud9600) && m_port->setDataBits(QSerialPort::Data8)
                                && m_port->setParity(QSerialPort::NoParity)
                                && m_port->setStopBits(QSerialPort::OneStop)
                                && m_port->setFlowControl(QSerialPort::NoFlowControl);
        if (!configured) {
            report("QCW150 连接失败 ");
            closePort();
            return false;
        }
        m_port->setReadBufferSize(4096);
        report("QCW150 连接成功 ");
        return true;
    });
}

bool Laser_QCW150::isOpen()
{
    return onPortThread([this] { return m_port->isOpen(); });
}

bool Laser_QCW150::sendParameters()
{
    const QByteArray text = frameText(SetParameters, parameterData(m_freq, m_duty, m_power));
    return onPortThread([this, text] {
        // No reply is read, and a failed write is not reported.
        m_port->write(text);
        m_port->waitForBytesWritten(ioLimitMs);
        return true;
    });
}

bool Laser_QCW150::setFreq(double freq)
{
    if (!isOpen())
        return false;
    m_freq = freq;
    return sendParameters();
}

bool Laser_QCW150::setPower(double power)
{
    if (!isOpen())
        return false;
    m_power = power;
    return sendParameters();
}

bool Laser_QCW150::setDuty(double duty)
{
    if (!isOpen())
        return false;
    m_duty = duty;
    return sendParameters();
}

bool Laser_QCW150::setFpd(double freq, double power, double duty)
{
    if (!isOpen())
        return false;
    // With 1000, 10 and 50 stored as frequency, duty and power, setFpd(-1, 80, -1) sends 1000, 10
    // and 80.
    if (freq >= 0)
        m_freq = freq;
    if (power >= 0)
        m_power = power;
    if (duty >= 0)
        m_duty = duty;
    return sendParameters();
}

bool Laser_QCW150::setGate(bool open)
{
    const QByteArray text = frameText(open ? OpenGate : CloseGate);
    // The open gate's door, judged on the port's thread right before the
    // write; a stop counted while it went out closes the gate again behind it.
    bool done = false;
    JobControl::ins().door({QString::fromLatin1(text), open ? JobControl::Door::SwitchesOn : JobControl::Door::Passes, 0,
                            {}, false, [&](const std::function<bool()> &mayWrite) {
                                bool judged = false;
                                quint64 judgedAt = 0;
                                done = writeGate(text, [&] {
                                    // The count is taken before the judgement, so a stop arriving
                                    // during mayWrite also differs from it and closes the gate.
                                    judgedAt = JobControl::ins().stopCount();
                                    judged = mayWrite();
                                    return judged;
                                });
                                if (open && judged && JobControl::ins().stopCount() != judgedAt)
                                    writeGate(frameText(CloseGate));
                            }});
    return done;
}

bool Laser_QCW150::writeGate(const QByteArray &text, const std::function<bool()> &mayWrite)
{
    return onPortThread([this, text, &mayWrite] {
        if (!m_port->isOpen() || (mayWrite && !mayWrite()))
            return false;
        m_port->readAll(); // an answer that came too late to an earlier request
        m_port->write(text);
        // A false wait alone is no failure, since nothing may be left to write; only bytes still
        // queued end the request.
        if (!m_port->waitForBytesWritten(ioLimitMs) && m_port->bytesToWrite() > 0)
            return false;
        // The reply is hex text, two characters a byte: four lead bytes and two address bytes put
        // the command at character 12. A reply cut short before it compares unequal and gives
        // false.
        QByteArray reply;
        QElapsedTimer clock;
        clock.start();
        while (reply.size() < replyLimitBytes && !reply.contains('\r')) {
            // All reads share one time budget: after 120 ms, the next wait gets at most 180 ms.
            const qint64 left = ioLimitMs - clock.elapsed();
            if (left <= 0 || (!m_port->bytesAvailable() && !m_port->waitForReadyRead(int(left))))
                break;
            reply += m_port->read(replyLimitBytes - reply.size());
        }
        // The command field of the reply frame in the same text form.
        return reply.mid(12, 2) == "E1";
    });
}
