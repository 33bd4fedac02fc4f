/*
 * Collects each connection's bytes until one request is whole, records it, announces it and then
 * answers. Every answer closes the connection, so a client needs a new one for its next request.
 */
#include "httppeer.h"

#include <QTcpSocket>
#include <QTimer>

HttpPeer::HttpPeer()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

void HttpPeer::setReply(int status, const QByteArray &body, int delayMs)
{
    m_status = status;
    m_body = body;
    m_delayMs = delayMs;
}

void HttpPeer::serve(QTcpSocket *socket)
{
    // The unfinished bytes are kept on the socket itself, so connections open at the same time
    // don't mix.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    // The 4 is the blank line's "\r\n\r\n". With headerEnd at 50 and a length of 10, the request
    // is whole at 64 bytes.
    if (buffer.size() < headerEnd + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(headerEnd + 4, length);
    socket->setProperty("buffer", QByteArray());
    m_requests.append(request);
    // Emitted before the reply is built, so a directly connected slot can still call setReply() or
    // setSilent() for this request.
    emit requestArrived();
    if (m_silent)
        return;
    const QByteArray reply = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Type: application/json\r\n"
                             "Content-Length: " + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
    // The socket is the timer's context, so no reply is written to one deleted during the delay.
    QTimer::singleShot(m_delayMs, socket, [socket, reply] {
        socket->write(reply);
        socket->disconnectFromHost();
    });
}
