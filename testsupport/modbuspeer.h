#pragma once

#include <QList>
#include <QModbusDataUnit>
#include <QPair>
#include <QVector>

#include <memory>

class QThread;
class ScriptedModbusServer;

// A range finder on loopback: a QModbusTcpServer on a thread of its own with
// discrete inputs, coils, input and holding registers 0 to 199 that a test
// scripts. It can answer late, answer every request with an exception, and
// drop its connections. Its port is chosen by the system.
class ModbusPeer
{
public:
    ModbusPeer();
    ~ModbusPeer();
    ModbusPeer(const ModbusPeer &) = delete;
    ModbusPeer &operator=(const ModbusPeer &) = delete;

    bool isListening() const { return m_port > 0; }
    int port() const { return m_port; }

    void setRegisters(QModbusDataUnit::RegisterType table, int address, const QVector<quint16> &values);
    quint16 registerValue(QModbusDataUnit::RegisterType table, int address) const;

    // The next reads at address answer these register values, one per read,
    // in order; after them the registers keep the last.
    void scriptReads(int address, const QList<QVector<quint16>> &answers);
    // Every reply waits this long (ms) on the server's thread.
    void setReplyDelay(int ms);
    // Every request is answered with an exception (server device failure).
    void setExceptions(bool on);
    // Holding register writes that clients sent, as (address, value), in order.
    QList<QPair<int, quint16>> writes() const;
    // Requests seen for a start address (any function).
    int requestsAt(int address) const;
    // Closes the server and its connections.
    void drop();

private:
    template<typename F> void onServerThread(F work) const;

    QThread *m_thread = nullptr;
    ScriptedModbusServer *m_server = nullptr;
    int m_port = 0;
};
