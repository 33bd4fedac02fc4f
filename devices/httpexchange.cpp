/*
 * Builds one HTTP request, sends it over a socket and waits in a local event loop until the reply
 * is whole, an error comes or the time runs out. Each arrival is appended to a buffer that
 * parseReply reads again from its first byte, so parsing keeps no state between calls. Its false
 * means wait for more, while true is a final verdict, good or bad, and ends the loop.
 */
#include "devices/httpexchange.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace httpexchange {

namespace {

const QByteArray lineEnd = QByteArrayLiteral("\r\n");
const QByteArray headerEnd = QByteArrayLiteral("\r\n\r\n");

// Returns true because a failure is a verdict too: parseReply can hand it straight on and the wait
// ends.
bool fail(Reply &reply, const QString &why)
{
    reply.status = Reply::Status::Failed;
    reply.error = why;
    return true;
}

// The body in chunked coding from data: whole (true, into body), not yet
// whole (false, body untouched), or broken (true, error set).
bool joinChunks(const QByteArray &data, bool closed, QByteArray &body, QString &error)
{
    QByteArray joined;
    int at = 0;
    for (;;) {
        // For 4 CRLF Wiki CRLF 0 CRLF CRLF the first size line ends at 1, the data runs from 3 to
        // 6 and the next size line starts at 9; its 0 moves at to 12, where the empty line
        // completes the body "Wiki".
        const int sizeEnd = data.indexOf(lineEnd, at);
        if (sizeEnd < 0)
            break;
        QByteArray sizeText = data.mid(at, sizeEnd - at);
        const int extension = sizeText.indexOf(';');
        if (extension >= 0)
            sizeText.truncate(extension);
        bool ok = false;
        const qlonglong size = sizeText.trimmed().toLongLong(&ok, 16);
        // The upper bound keeps at + size + 2 below from overflowing an int.
        if (!ok || size < 0 || size > qlonglong(INT_MAX) - sizeEnd - 4) {
            error = QStringLiteral("malformed chunk size");
            return true;
        }
        at = sizeEnd + 2;
        if (size == 0) {
            // Trailer lines, if any, end with an empty line.
            if (data.mid(at, 2) == lineEnd || data.indexOf(headerEnd, at - 2) >= 0 || closed) {
                body = joined;
                return true;
            }
            break;
        }
        // Chunk and closing line end are awaited together, so a mismatch in the test further down
        // means broken data and not merely late data.
        if (data.size() < at + int(size) + 2)
            break;
        joined += data.mid(at, int(size));
        at += int(size);
        if (data.mid(at, 2) != lineEnd) {
            error = QStringLiteral("malformed chunk end");
            return true;
        }
        at += 2;
    }
    if (closed) {
        error = QStringLiteral("connection closed inside a chunk");
        return true;
    }
    return false;
}

} // namespace

bool parseReply(const QByteArray &data, bool closed, Reply &reply)
{
    const int end = data.indexOf(headerEnd);
    if (end < 0)
        return closed ? fail(reply, QStringLiteral("connection closed before a whole reply header")) : false;
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    // value(1) yields an empty array when the line has no second word, which toInt refuses, so it
    // counts as malformed.
    const int status = statusLine.value(1).toInt(&ok);
    if (!statusLine.first().startsWith("HTTP/1.") || !ok || status < 100 || status > 999)
        return fail(reply, QStringLiteral("malformed status line"));
    const QByteArray rest = data.mid(end + 4);
    if (status < 200) // an interim reply; the final one follows
        return parseReply(rest, closed, reply);

    QByteArray contentLength;
    bool chunked = false;
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "content-length")
            contentLength = value;
        else if (name == "transfer-encoding")
            chunked = value.toLower().contains("chunked");
    }

    // Chunked coding wins over a content length when a reply names both.
    QByteArray body;
    if (status == 204 || status == 304) {
        // no body
    } else if (chunked) {
        QString error;
        if (!joinChunks(rest, closed, body, error))
            return false;
        if (!error.isEmpty())
            return fail(reply, error);
    } else if (!contentLength.isNull()) {
        const int length = contentLength.toInt(&ok);
        // toInt accepts a leading plus sign, which a content length may not have.
        if (!ok || length < 0 || contentLength.startsWith('+'))
            return fail(reply, QStringLiteral("malformed content length"));
        if (rest.size() < length)
            return closed ? fail(reply, QStringLiteral("connection closed before the whole body")) : false;
        body = rest.left(length);
    } else {
        if (!closed) // the body ends where the server closes
            return false;
        body = rest;
    }
    // Set before the status is judged, so a refusal still carries the server's code and body; an
    // unfinished reply returned earlier and left reply untouched.
    reply.httpStatus = status;
    reply.body = body;
    if (status >= 300)
        return fail(reply, QStringLiteral("server replied with status %1").arg(status));
    reply.status = Reply::Status::Ok;
    reply.error.clear();
    return true;
}

Reply exchange(const QUrl &url, const QByteArray &contentType, const QByteArray *body, int timeoutMs)
{
    Reply reply;
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        fail(reply, QStringLiteral("not an http address: ") + url.toString());
        return reply;
    }
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (target.isEmpty())
        target = "/";
    QByteArray request = (body ? "POST " : "GET ") + target + " HTTP/1.1\r\n";
    request += "Host: " + url.adjusted(QUrl::RemoveUserInfo).authority(QUrl::FullyEncoded).toUtf8() + lineEnd;
    request += "Content-Type: " + contentType + lineEnd;
    if (body)
        request += "Content-Length: " + QByteArray::number(body->size()) + lineEnd;
    // Closing after the reply lets a body without a stated length end at the disconnect.
    request += "Connection: close\r\n\r\n";
    if (body)
        request += *body;

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy); // the server is on the plant's own network
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QByteArray received;
    bool ended = false;
    const auto end = [&] {
        ended = true;
        timer.stop();
        loop.quit();
    };
    const auto readSoFar = [&](bool closed) {
        received += socket.readAll();
        // Once ended, later signals may still read but no longer change the verdict.
        if (!ended && parseReply(received, closed, reply))
            end();
    };
    QObject::connect(&socket, &QTcpSocket::connected, &loop, [&] { socket.write(request); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &loop, [&] { readSoFar(false); });
    QObject::connect(&socket, &QTcpSocket::disconnected, &loop, [&] { readSoFar(true); });
    QObject::connect(&socket, &QAbstractSocket::errorOccurred, &loop, [&](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError || ended)
            return; // the reply may end where the server closes: disconnected decides
        fail(reply, socket.errorString());
        end();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (ended)
            return;
        reply.status = Reply::Status::TimedOut;
        reply.error = QStringLiteral("no whole reply within %1 ms").arg(timeoutMs);
        end();
    });
    // Started ahead of the connection, so the limit covers connecting as well as the reply.
    timer.start(timeoutMs);
    socket.connectToHost(url.host(), quint16(url.port(80)));
    // A failure signalled inside connectToHost has already called quit, which does nothing to a
    // loop not yet running; exec would then wait with the timer stopped.
    if (!ended)
        loop.exec();
    // Handlers come off first, since abort can emit disconnected and would call back into them.
    socket.disconnect(&loop);
    socket.abort();
    return reply;
}

} // namespace httpexchange
