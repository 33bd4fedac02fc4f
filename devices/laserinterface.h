#pragma once

#include <QString>

// A pluggable laser driver: the device operations the laser device service
// forwards, one at a time, from its tasks. Results are true when the laser
// took the request.
class LaserInterFace
{
public:
    virtual ~LaserInterFace() = default;

    virtual bool connect(const QString &port) = 0;
    virtual bool setGate(bool open) = 0;
    virtual bool setFreq(double freq) = 0;
    virtual bool setPower(double power) = 0;
    virtual bool setDuty(double duty) = 0;
    virtual int freq() { return 0; }
    virtual int power() { return 0; }
    virtual int duty() { return 0; }
    // A negative argument keeps that stored value.
    virtual bool setFpd(double freq, double power, double duty) = 0;
    virtual bool isOpen() = 0;
};
