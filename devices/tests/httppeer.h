#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

// An HTTP server on loopback for one test: it records each request (method,
// path, headers, body) and answers with the scripted status and body after
// an optional delay, or never when silent. It runs on the test's thread,
// which the client's local event loop keeps serving.
class HttpPeer : public QObject
{
    Q_OBJECT

public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    HttpPeer();

    bool isListening() const { return m_server.isListening(); }
    int port() const { return m_server.serverPort(); }

    void setReply(int status, const QByteArray &body, int delayMs = 0);
    void setSilent(bool silent) { m_silent = silent; }
    QList<Request> requests() const { return m_requests; }

signals:
    // A request was read whole.
    void requestArrived();

private:
    void serve(class QTcpSocket *socket);

    QTcpServer m_server;
    QList<Request> m_requests;
    int m_status = 200;
    QByteArray m_body = "{}";
    int m_delayMs = 0;
    bool m_silent = false;
};
