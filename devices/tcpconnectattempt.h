#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QTcpSocket;

// A client socket's connection attempt that runs on the socket's signals, so
// that nothing blocks: a numeric address only (never a name lookup), a decimal
// port 1 to 65535, at most timeoutMs. done(connected) reports the end once;
// a failed attempt leaves the socket aborted.
class TcpConnectAttempt : public QObject
{
public:
    TcpConnectAttempt(QTcpSocket *socket, int timeoutMs, std::function<void(bool)> done);

    // Drops the socket's connection, then starts a new attempt; a bad
    // address or port fails at once.
    void start(const QString &ip, const QString &port);
    // Ends a running attempt without a report; false when none ran.
    bool cancel();
    bool running() const { return m_running; }

private:
    void finish(bool connected);

    QTcpSocket *m_socket;
    const int m_timeoutMs;
    std::function<void(bool)> m_done;
    QTimer m_timer;
    bool m_running = false;
};
