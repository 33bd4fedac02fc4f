#pragma once

#include "kserialportbase.h"

#include <QByteArray>
#include <QSerialPort>
#include <QString>
#include <QTimer>

class KTouchScreenProcess;

// The general serial port of machines with a touch panel: the ports present
// (scanned every second), one port kept open with the chosen parameters while
// autoReConnect is set, text or hexadecimal sends, and the received bytes
// coalesced over 30 ms of quiet and handed to the dialog's log and to the
// panel protocol. Its settings live in "SerialPort.json". Everything runs on
// the GUI thread; the panel's frames reach the port through portWriteData.
// Each batch carries the ticket of the last moment the GUI thread was free
// (between its events) before the batch's first bytes came (batchTicket).
class KSerialPort : public KSerialPortBase
{
    Q_OBJECT

public:
    static constexpr int scanMs = 1000;
    static constexpr int openPauseMs = 1000; // ms, between applying the parameters and opening
    static constexpr int receiveQuietMs = 30; // a batch is complete this long after its last byte
    // The owner name in the register of held serial ports.
    static const QString portOwner;

    // Public for tests, which build a fresh port per case; the program uses ins().
    explicit KSerialPort(QObject *parent = nullptr);
    ~KSerialPort() override;

    static KSerialPort *ins();

    // The panel told of the port's openings and closings; ins() unless set.
    void setPanel(KTouchScreenProcess *panel) { m_panel = panel; }

    // The message of a port error code, as the log shows it.
    static QString errorText(QSerialPort::SerialPortError error);

    bool isOpen() const { return m_port && m_port->isOpen(); }
    // The port object, for reading its settings.
    const QSerialPort &port() const { return *m_port; }
    // The ticket of the batch notifyReadInfo gives: the job controller's stop
    // count, plus one, at the GUI thread's last free moment before it came.
    quint64 batchTicket() const { return m_batchTicket; }

public slots:
    // Start-up, once: the choice lists, the port scan and the port's
    // connections. Nothing at all without the job controller's existTouchScreen.
    void init();
    void portWriteData(const QString &cmd);
    // Closes the port and stops keeping it open.
    void portDisconnect();
    void timerUpdateRecive();
    bool loadSetup();
    bool saveSetup();
    // One pass of the port scan (the timer's work).
    void scanPorts();

signals:
    void notifyPortMessageChange(const QString &message);
    void notifyReadInfo(const QString &data);

private:
    void serialError(QSerialPort::SerialPortError error);
    void openPort();
    void closePort();
    KTouchScreenProcess *panel() const;
    // Received bytes the port has not read yet.
    bool bytesWaiting() const;
    void noteFreeMoment();

    QSerialPort *m_port = nullptr;
    QTimer m_scanTimer;
    QTimer m_receiveTimer;
    QTimer m_openTimer; // the pause before an opening; a scan starts none while it runs
    QString m_openingPort; // the port the pause before an opening is for
    QString m_heldPort; // the name under which the open port is registered
    QString m_clashPort; // the port last refused to us, logged once
    KTouchScreenProcess *m_panel = nullptr;
    bool m_initialised = false;
    quint64 m_freeTicket = 0; // the stop count, plus one, at the GUI thread's last free moment
    quint64 m_batchTicket = 0;
};
