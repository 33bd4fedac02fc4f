/*
 * An attempt ends in finish() by whichever comes first: the socket's connected signal, its error,
 * or the single-shot timer. m_running is raised only once start() has accepted the address and
 * port, and the slots check it, so whatever arrives after the end does nothing.
 */
#include "devices/tcpconnectattempt.h"

#include <QHostAddress>
#include <QTcpSocket>

#include <utility>

TcpConnectAttempt::TcpConnectAttempt(QTcpSocket *socket, int timeoutMs, std::function<void(bool)> done)
    : QObject(socket)
    , m_socket(socket)
    , m_timeoutMs(timeoutMs)
    , m_done(std::move(done))
{
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        if (m_running)
            finish(true);
    });
    connect(m_socket, &QAbstractSocket::errorOccurred, this, [this] {
        if (m_running)
            finish(false);
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_running)
            finish(false);
    });
}

void TcpConnectAttempt::start(const QString &ip, const QString &port)
{
    m_running = false;
    m_timer.stop();
    // m_running is already false here, so signals raised by dropping the old connection report
    // nothing.
    m_socket->abort();
    QHostAddress address;
    bool portIsNumber = false;
    const uint number = port.toUInt(&portIsNumber, 10);
    // 65536 parses as a number, but the quint16 cast below would turn it into 0.
    if (!address.setAddress(ip) || !portIsNumber || number == 0 || number > 0xFFFF) {
        finish(false);
        return;
    }
    m_running = true;
    m_timer.start(m_timeoutMs);
    m_socket->connectToHost(address, quint16(number), QIODevice::ReadWrite);
}

bool TcpConnectAttempt::cancel()
{
    if (!m_running)
        return false;
    m_running = false;
    m_timer.stop();
    m_socket->abort();
    return true;
}

void TcpConnectAttempt::finish(bool connected)
{
    m_running = false;
    m_timer.stop();
    if (!connected)
        m_socket->abort();
    // Called last, so a callback that calls start() keeps its new state.
    m_done(connected);
}
