/*
 * Serves Modbus TCP on loopback from a thread of its own and lets a test script what clients get
 * back. Register access, connecting and closing go to that thread through onServerThread(); the
 * request log and scripted answers are shared under a mutex, and the delay, exception and stop
 * switches are atomics. A request is counted, may load a scripted answer into the registers, is
 * logged if it writes registers, waits out the delay, and is then answered with an exception or
 * from the register map.
 */
#include "modbuspeer.h"

#include "settings/threadcall.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QModbusPdu>
#include <QModbusTcpServer>
#include <QTcpServer>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <mutex>

class ScriptedModbusServer : public QModbusTcpServer
{
public:
    std::atomic<int> delayMs {0};
    std::atomic<bool> exceptions {false};
    std::atomic<bool> stopping {false};
    // A standard mutex, whose ordering ThreadSanitizer sees.
    mutable std::mutex mutex;
    QList<QPair<int, quint16>> writes;
    QMap<int, int> requests;
    QMap<int, QList<QVector<quint16>>> scripted; // per start address, the answers still to give

protected:
    QModbusResponse processRequest(const QModbusPdu &request) override
    {
        // The start address is the first two bytes, high byte first: 0x00 0x64 is 100. A shorter
        // request is not counted or logged but still gets its answer.
        if (request.dataSize() >= 2) {
            const QByteArray data = request.data();
            const int address = (quint8(data[0]) << 8) | quint8(data[1]);
            std::lock_guard<std::mutex> lock(mutex);
            ++requests[address];
            const bool read = request.functionCode() == QModbusPdu::ReadHoldingRegisters ||
                request.functionCode() == QModbusPdu::ReadInputRegisters;
            // The scripted values go into the registers themselves, so the base class's reply
            // below carries them. An answer is used up even when the request then ends in an
            // exception.
            if (read && !scripted.value(address).isEmpty()) {
                const auto table = request.functionCode() == QModbusPdu::ReadHoldingRegisters
                    ? QModbusDataUnit::HoldingRegisters
                    : QModbusDataUnit::InputRegisters;
                setData(QModbusDataUnit(table, address, scripted[address].takeFirst()));
            }
            // Register writes as the client sent them, changed or not.
            if (request.functionCode() == QModbusPdu::WriteSingleRegister && data.size() >= 4)
                writes.append({address, quint16((quint8(data[2]) << 8) | quint8(data[3]))});
            if (request.functionCode() == QModbusPdu::WriteMultipleRegisters) {
                // The values follow the address, the register count and a byte count, so they
                // start at byte 5, two bytes each: i = 7 is the second value and belongs to
                // address + 1.
                for (int i = 5; i + 1 < data.size(); i += 2)
                    writes.append({address + (i - 5) / 2, quint16((quint8(data[i]) << 8) | quint8(data[i + 1]))});
            }
        }
        // Slept in steps of 5 ms so that the destructor can cut a long delay short through
        // stopping.
        QElapsedTimer slept;
        slept.start();
        while (slept.elapsed() < delayMs && !stopping)
            QThread::msleep(5);
        if (exceptions)
            return QModbusExceptionResponse(request.functionCode(), QModbusExceptionResponse::ServerDeviceFailure);
        return QModbusTcpServer::processRequest(request);
    }
};

// Callers pass lambdas that hold their locals by reference, so work must have ended before this
// returns.
template<typename F> void ModbusPeer::onServerThread(F work) const
{
    settingsstore::runOnThreadOf(m_server, work);
}

ModbusPeer::ModbusPeer()
{
    m_thread = new QThread;
    m_thread->start();
    m_server = new ScriptedModbusServer;
    m_server->moveToThread(m_thread);
    onServerThread([this] {
        QModbusDataUnitMap map;
        for (auto table : {QModbusDataUnit::DiscreteInputs, QModbusDataUnit::Coils, QModbusDataUnit::InputRegisters,
                           QModbusDataUnit::HoldingRegisters})
            map.insert(table, QModbusDataUnit(table, 0, 200));
        m_server->setMap(map);
        m_server->setServerAddress(1);
        m_server->setConnectionParameter(QModbusDevice::NetworkAddressParameter, QStringLiteral("127.0.0.1"));
        // Port 0 makes the system choose a free port, whose number is then read from the listening
        // socket. If connecting fails, m_port stays 0 and isListening() is false.
        m_server->setConnectionParameter(QModbusDevice::NetworkPortParameter, 0);
        if (m_server->connectDevice()) {
            // The server keeps its listening socket as a child.
            if (auto *listener = m_server->findChild<QTcpServer *>())
                m_port = listener->serverPort();
        }
    });
}

ModbusPeer::~ModbusPeer()
{
    // Set before the closing work is handed over: a request still waiting out its delay occupies
    // the server's thread and would hold that work up.
    m_server->stopping = true;
    onServerThread([this] {
        m_server->disconnectDevice();
        delete m_server;
        // Ended from its own thread: its event loop's wake-up is written by
        // the thread that closes it as it ends.
        m_thread->quit();
    });
    m_thread->wait();
    delete m_thread;
}

void ModbusPeer::setRegisters(QModbusDataUnit::RegisterType table, int address, const QVector<quint16> &values)
{
    onServerThread([&] {
        m_server->setData(QModbusDataUnit(table, address, values));
    });
}

quint16 ModbusPeer::registerValue(QModbusDataUnit::RegisterType table, int address) const
{
    quint16 value = 0;
    // An address outside the table gives 0, the value set above.
    onServerThread([&] { m_server->data(table, quint16(address), &value); });
    return value;
}

void ModbusPeer::scriptReads(int address, const QList<QVector<quint16>> &answers)
{
    // Replaces whatever is left of an earlier script for this address. Holding and input register
    // reads draw from the same list.
    std::lock_guard<std::mutex> lock(m_server->mutex);
    m_server->scripted[address] = answers;
}

void ModbusPeer::setReplyDelay(int ms)
{
    m_server->delayMs = ms;
}

void ModbusPeer::setExceptions(bool on)
{
    m_server->exceptions = on;
}

QList<QPair<int, quint16>> ModbusPeer::writes() const
{
    std::lock_guard<std::mutex> lock(m_server->mutex);
    return m_server->writes;
}

int ModbusPeer::requestsAt(int address) const
{
    std::lock_guard<std::mutex> lock(m_server->mutex);
    return m_server->requests.value(address);
}

void ModbusPeer::drop()
{
    onServerThread([this] { m_server->disconnectDevice(); });
}
