#pragma once

#include "kmodbusserialportbase.h"

#include <QFuture>
#include <QModbusDevice>
#include <QString>
#include <QStringList>

#include <atomic>

class QModbusDataUnit;
class QModbusReply;
class QModbusTcpClient;

// The laser range finder on Modbus TCP: its distance and status registers,
// the sampling test, the zero adjustment, and the settings of the pre-cut
// distance check ("ModBusTcp.json"). Requests run on the GUI thread, one at a
// time; other threads raise readDataSign and writeDataSign, which reach
// readData and writeDatas queued. Distances in mm; on the wire a signed
// 32-bit count of 0.1 µm, low word first.
class KModBusSerialPort : public KModBusSerialPortBase
{
    Q_OBJECT

public:
    static constexpr int responseTimeoutMs = 1000;
    static constexpr int numberOfRetries = 3;
    static constexpr int statusRegister = 10; // 10 to 13
    static constexpr int distanceRegister = 19; // 19 low word, 20 high word
    static constexpr int highRegister = 100;
    static constexpr int lowRegister = 102;
    static constexpr int cycleRegister = 112;
    static constexpr int averageRegister = 113;
    static constexpr int zeroSwitchRegister = 51;
    static constexpr int zeroStoreRegister = 53;
    static constexpr int alarmBit = 0x1;
    static constexpr int zeroActiveBit = 0x200;
    static constexpr int statusReadPauseMs = 300; // sampling: before the period is computed

    // Public for tests, which build a fresh object per case; the program uses ins().
    explicit KModBusSerialPort(QObject *parent = nullptr);
    ~KModBusSerialPort() override;

    static KModBusSerialPort *ins();

    // A distance reading with the monotonic times (clockNs) of its request
    // and of its arrival; -1 while there is none since the link came up.
    // Nanoseconds, so that a request just before a check never ties with it.
    struct Reading
    {
        double value = 0; // mm
        qint64 requestedAtNs = -1;
        qint64 arrivedAtNs = -1;
    };
    Reading lastReading() const;
    static qint64 clockNs();

    // For a thread other than the GUI thread (the pre-cut check): asks for one
    // distance and waits up to waitMs for a reading requested after this call.
    // False when none comes (link down, request refused or failed, too slow).
    bool measureDistance(int waitMs, double *mm);

    // Shutdown: the sampling ends, the settings are saved, the client disconnects.
    void deInit();
    // Waits up to timeoutMs for the sampling task to end; true when none runs.
    bool waitForSampling(int timeoutMs);

    // "19:25:1": the start address, then ":" and each register value.
    static QString replyText(const QModbusDataUnit &unit);

public slots:
    void init();
    bool connectSeverce();
    void disConnectSeverce();
    void readData(int regTyp, int regAddr, int regCount, QString autoFun);
    bool writeDatas(int value, int regTyp, int regAddr, int regCount);
    void updateData();
    void zeroAdjustment();
    void relieveZeroAdjustment();
    void saveRegisterValue();
    bool loadSetup();
    bool saveSetup();

    void slotReadyRead();
    void slotReadyWrite();
    void slotStateChanged(QModbusDevice::State state);
    void slotErrorOccurred(QModbusDevice::Error error);

    void checkValueFunction(QString text);
    void measureCycleFunction(QString text);
    void averageCountFunction(QString text);
    void warnFlageFunction(QString text);
    bool valueIsNumber(QStringList parts);

signals:
    void readDataSign(int regTyp, int regAddr, int regCount, QString autoFun);
    void writeDataSign(int value, int regTyp, int regAddr, int regCount);

private:
    void handleReadReply(QModbusReply *reply);
    void handleWriteReply(QModbusReply *reply);
    void linkDropped();
    void sample();
    // Sleeps ms in short steps; false once the sampling is to end.
    bool samplingPause(int ms);
    void storeDistance(int start, double value);

    QModbusTcpClient *m_client = nullptr;
    settingsstore::Mutex m_requestMutex; // one request at a time, reads and writes together
    mutable settingsstore::Mutex m_readingMutex;
    Reading m_reading;
    // Request time of the reply being dispatched; -1 for a text handed in directly.
    qint64 m_dispatchRequestedAt = -1;
    QFuture<void> m_sampling;
    std::atomic<bool> m_ending {false};
};
