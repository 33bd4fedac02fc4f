#pragma once

#include "kmesbase.h"

#include <QUrl>

#include <atomic>

// The plant's MES over HTTP: key and value pairs posted as one JSON object,
// the server's JSON reply handed back compact. Address, port and interface
// name are kept in "Kmes.json". A request waits for its reply in a local
// event loop of the calling thread, at most replyTimeoutMs; requests of
// different threads take turns.
class KMes : public KMesBase
{
    Q_OBJECT

public:
    static constexpr int replyTimeoutMs = 5000;

    // Public for tests, which build a fresh object per case; the program uses ins().
    explicit KMes(QObject *parent = nullptr);
    ~KMes() override;

    static KMes *ins();

    // The request URL of postCmd from the settings; invalid (with a logged
    // reason) when the address, port or interface name does not hold.
    QUrl requestUrl() const;
    // The GET test's address: a fixed loopback endpoint, for tests replaceable
    // here; never saved.
    QUrl testAddress() const { return m_testAddress; }
    void setTestAddress(const QUrl &url) { m_testAddress = url; }

public slots:
    QString postCmd(QString jsonKey, QString jsonValue);
    QString getCmd();
    bool loadSetup();
    bool saveSetup();

private:
    // Sends the request (POST when body is given) and returns the reply as
    // compact JSON, or "" on any failure.
    QString exchange(const QUrl &url, const QByteArray *body);
    // False, with a log line, when this thread already waits in a request.
    bool acceptOnThisThread() const;

    mutable settingsstore::Mutex m_requestMutex;
    std::atomic<Qt::HANDLE> m_waitingThread {nullptr};
    QUrl m_testAddress;
};
