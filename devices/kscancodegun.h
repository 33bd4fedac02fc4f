#pragma once

#include "kscancodegunbase.h"

#include <QByteArray>
#include <QTimer>

class QTcpSocket;
class TcpConnectAttempt;

// The networked barcode scanner: a TCP client that publishes each scanned
// code in scanCodeGun_receveBuf and reports it in the log; its address and
// port are kept in "KScanCodeGun.json". Nothing blocks the GUI thread: the
// connection attempt runs on the socket's signals, and a code is the bytes
// that arrive with gaps shorter than segmentGapMs.
class KScanCodeGun : public KScanCodeGunBase
{
    Q_OBJECT

public:
    static constexpr int connectTimeoutMs = 30000;
    static constexpr int segmentGapMs = 500;
    // Longer codes keep their first maxCodeBytes bytes.
    static constexpr int maxCodeBytes = 4096;

    // Public for tests, which build a fresh object per case; the program uses ins().
    explicit KScanCodeGun(QObject *parent = nullptr);
    ~KScanCodeGun() override;

    static KScanCodeGun *ins();

    // Shutdown: the settings are saved and the connection dropped.
    void deInit();

    // The text with its control characters written as escapes, for a log line.
    static QString escapedForLog(const QString &text);

public slots:
    void connectSeverce();
    void disConnectSeverce();
    void readData();
    bool loadSetup();
    bool saveSetup();

private:
    void finishAttempt(bool connected);
    void takeCode();

    QTcpSocket *m_socket = nullptr;
    TcpConnectAttempt *m_attempt = nullptr;
    QTimer m_segmentTimer;
    QByteArray m_pending;
    bool m_truncated = false;
};
