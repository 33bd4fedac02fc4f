#pragma once

#include "laserinterface.h"

#include <QByteArray>
#include <QThread>

class QSerialPort;

// The QCW150 laser on a serial port at 9600 baud, 8N1. Every request is one
// frame
//   FE FE FE 68 | address FF FF | command | 00 | data length (2) | data | CRC (2) | 55
// with the CRC-16/MODBUS of address to data stored high byte first, sent as
// upper-case hex text and a carriage return. Command 0x60 sets frequency, duty
// and power (big-endian IEEE singles), 0x61 opens and 0x62 closes the gate;
// a gate reply carries E1 in its command field when the laser took it.
//
// The port lives on the driver's own thread, so that the service's tasks,
// which run on whichever pool thread is free, all reach it the same way;
// every wait is bounded by ioLimitMs.
class Laser_QCW150 : public LaserInterFace
{
public:
    static constexpr int ioLimitMs = 300;
    static constexpr int replyLimitBytes = 1024;
    enum Command : quint8 { SetParameters = 0x60, OpenGate = 0x61, CloseGate = 0x62 };

    Laser_QCW150();
    ~Laser_QCW150() override;
    Laser_QCW150(const Laser_QCW150 &) = delete;
    Laser_QCW150 &operator=(const Laser_QCW150 &) = delete;

    // The frame as bytes, and as the text that goes on the wire.
    static QByteArray frame(quint8 command, const QByteArray &data = QByteArray());
    static QByteArray frameText(quint8 command, const QByteArray &data = QByteArray());
    // The 12 data bytes of a parameter request.
    static QByteArray parameterData(double freq, double duty, double power);

    bool connect(const QString &port) override;
    bool setGate(bool open) override;
    bool setFreq(double freq) override;
    bool setPower(double power) override;
    bool setDuty(double duty) override;
    int freq() override { return int(m_freq); }
    int power() override { return int(m_power); }
    int duty() override { return int(m_duty); }
    bool setFpd(double freq, double power, double duty) override;
    bool isOpen() override;

private:
    template<typename F> auto onPortThread(F work) -> decltype(work());
    bool sendParameters();
    // One gate frame on the port's thread, and its reply.
    // mayWrite, when given, is asked on the port's thread right before the write.
    bool writeGate(const QByteArray &text, const std::function<bool()> &mayWrite = {});
    void closePort();

    QThread m_thread;
    QObject *m_context = nullptr; // lives on m_thread
    QSerialPort *m_port = nullptr; // lives on m_thread
    QString m_heldPort;
    double m_freq = 0;
    double m_duty = 0;
    double m_power = 0;
};
