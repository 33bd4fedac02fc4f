#pragma once

#include "ktcpclientbase.h"

#include <QByteArray>

#include <functional>

class QTcpSocket;
class TcpConnectAttempt;

// The TCP link to the marking controller: one text command at a time, which
// the controller answers with its echo or an "NG[nnn]" error reply. The
// address and port are kept in "Tcp_Ip.json". The object and its socket
// belong to the GUI thread and nothing there blocks: the connection attempt
// runs on the socket's signals, and whatever arrives after a send is appended
// to tcp_receveBuf as it comes, so that a reply in several segments reads as
// one. The automation threads send through sendFromThread and poll the buffer,
// holding linkMutex() from their send to the end of their reply wait.
class KTcpClient : public KTcpClientBase
{
    Q_OBJECT

public:
    static constexpr int connectTimeoutMs = 30000;
    // Bytes kept of what arrives after one send; a controller that keeps
    // talking cannot grow the buffer without end.
    static constexpr int maxReplyBytes = 4096;
    static constexpr const char *fileName = "Tcp_Ip.json";

    // Public for tests, which build a fresh object per case; the program uses ins().
    explicit KTcpClient(QObject *parent = nullptr);
    ~KTcpClient() override;

    static KTcpClient *ins();

    // Shutdown: the settings are saved and the connection dropped.
    void deInit();

    // The link is one for both tables: a table holds this from its send to
    // the end of its reply wait, so that neither reads the other's reply.
    settingsstore::Mutex &linkMutex() { return m_linkMutex; }

    // sendData(text) from any thread: run on the GUI thread while the caller
    // waits, giving up (false) once keepWaiting returns false. A command that
    // acts (the marks' "E[]") passes the door there, as the bytes are written,
    // under the ticket the caller's flow carries: the caller waits outside the
    // stop's lock, and a stop that came first drops it (false).
    bool sendFromThread(const QString &text, const std::function<bool()> &keepWaiting, bool acts = false);

public slots:
    // Takes what the socket holds into tcp_receveBuf and logs the buffer.
    void readData();
    // Sends tcp_sendCmd (the dialog's test line).
    bool sendData();
    // The operator's text to the controller, sent as writeText does: refused
    // (false, logged) while the machine is busy, a job or the exchange
    // table's automation among them, and while a flow holds the link.
    bool sendData(const QString &text);
    void connectSeverce();
    void disConnectSeverce();
    // Reads "Tcp_Ip.json"; the default address and port fill empty values
    // only when a file was there. False when there is no file to read.
    bool loadSetup();
    bool saveSetup();

signals:
    // Asks for a connection when there is none; this object answers it itself.
    void notifyReConnectSev();
    // For a transfer log of the dialog; nothing emits it.
    void notifySendRead(const QString &text);

private:
    void finishAttempt(bool connected);
    void linkClosed(bool always);
    void takeIncoming();
    // Empties tcp_receveBuf, drops unread bytes and sends text unchanged as
    // UTF-8. False, logged, when the link is not connected or the write fails.
    bool writeText(const QString &text);

    QTcpSocket *m_socket = nullptr;
    TcpConnectAttempt *m_attempt = nullptr;
    bool m_closing = false; // our own close: the socket's report of it is not logged
    QByteArray m_received; // since the last send, at most maxReplyBytes
    settingsstore::Mutex m_linkMutex;
};
