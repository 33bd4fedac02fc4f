#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// One plain HTTP/1.1 request over a socket of the calling thread, its reply
// awaited in a local event loop. Qt's network access manager would start a
// thread of its own per manager and a system-bus thread for its network
// status, neither of which a single request to a plant server needs.
namespace httpexchange {

struct Reply
{
    enum class Status { Ok, TimedOut, Failed };
    Status status = Status::Failed;
    int httpStatus = 0; // of the status line; 0 when none came
    QByteArray body;    // chunks joined
    QString error;      // why it failed, for the log
};

// Sends method (GET, or POST when body is given, with contentType) to url
// ("http" only, no proxy) and waits at most timeoutMs for the whole reply.
// Ok only with a status of 200 to 299 and a whole body.
Reply exchange(const QUrl &url, const QByteArray &contentType, const QByteArray *body, int timeoutMs);

// The reply in data so far, the connection closed by the server or not:
// whole (status Ok/Failed set, body filled), or not yet whole (false).
bool parseReply(const QByteArray &data, bool closed, Reply &reply);

} // namespace httpexchange
