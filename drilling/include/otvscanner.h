#pragma once

// The galvanometer scanner as the library drives it through the card device.
// GetScanner hands out the library's own scanner object.

#include "otvhostif.h"

#include <cstdint>
#include <string>

namespace NS_ORV_OTV2 {

// Base of the scanner's parameter records; the kind names the record.
struct TScannerPara
{
    virtual ~TScannerPara() = default;
    int32_t nKind = 0;
};

// The scanner record (kind 2). Delays are in the card's units; the ones the
// scanner multiplies by 10 say so.
struct TOrvScanPara : TScannerPara
{
    TOrvScanPara() { nKind = 2; }

    HIMCC *pMcc = nullptr; // the device every text goes through
    int32_t nPacked = 0; // 1: texts packed into packets, 0: one program line each
    int32_t nLaserGate = 0; // 0 "M43=", 1 "M40=", 2 "FLC PA"
    int32_t nValueA = 1;
    int32_t nValueB = 1;
    int32_t nValueC = 1;
    int16_t nLaserOnDelay = 0;
    int16_t nLaserOffDelay = 0;
    int16_t nLaserOffWait = 0; // x 10
    int16_t nJumpDelay = 0; // x 10
    int16_t nShortJump = 0; // scanner units; shorter jumps wait less
    int16_t nMinJumpDelay = 0; // x 10
    int16_t nMarkDelay = 0; // x 10, 0: none
    int32_t nValueD = 0;
    int16_t nValueE = int16_t(65500); // x 10
    double fJumpSpeed = 0;
    double aTrans1[6] = {1, 0, 0, 1, 0, 0}; // m11, m12, m21, m22, x offset, y offset
    double aTrans2[6] = {1, 0, 0, 1, 0, 0};
    int32_t nScale = 0; // scanner units per mm
    std::string strCorFile1;
    std::string strCorFile2;
};

// Speeds and delays of marking (delays as the card counts them).
struct TScanMarkPara
{
    double fMarkSpeed = 0;
    double fJumpSpeed = 0;
    int32_t nJumpDelay = 0; // x 10
    int32_t nLaserOnDelay = 0;
    int32_t nLaserOffDelay = 0;
    int32_t nLaserOffWait = 0; // x 10
    int32_t nMarkDelay = 0; // x 10
};

// The scanner. "Text" below is one text of the scanner's program, packed or
// sent as a program line; results are 1 for success and 0 for failure.
class HIScanner : public CDevice
{
public:
    virtual int setPara(const TScannerPara &para) = 0;
    virtual int setMarkPara(const TScanMarkPara &para) = 0;
    // Opens the card's scanner program; 0 when the card refuses it.
    virtual int beginProgram() = 0;
    virtual int endProgram() = 0;
    virtual int laserOffDwell() = 0;
    virtual int flush() = 0;
    virtual int jumpTo(double x, double y) = 0; // mm
    virtual int markTo(double x, double y) = 0;
    virtual int moveTo(double x, double y) = 0;
    virtual int arcTo(double cx, double cy, double angle) = 0; // degrees, clockwise for > 0
    virtual int setIntPair(int b, int c) = 0;
    virtual void setFollowMode(int on) = 0;
    virtual void reserved17() = 0;
    virtual int sendText(const char *text) = 0;
    virtual void reserved19() = 0;
    virtual void closeProgram() = 0;
    // 1 while the scanner program runs; out2 is the overflow flag.
    virtual int queryStatus(int *out1 = nullptr, int *out2 = nullptr, int *out3 = nullptr) = 0;
    virtual double elapsedSeconds() = 0;
    virtual int textCount() = 0;
    virtual int textLimit() = 0;
    virtual void reserved25() = 0;
    virtual void reserved26() = 0;
    virtual int laserPulse(int delay) = 0;
    virtual int laserOn() = 0;
    virtual int laserOff() = 0;
    virtual int setM48(int value) = 0;
    virtual int getM48() = 0;
    virtual int readM58() = 0;
    virtual int setValue(int index, double value) = 0;
    virtual double getValue(int index) = 0;
    // Frequency in Hz, duty in %; with send, the pulse goes into the program.
    virtual int setLaserPulse(double frequency, double duty, bool send) = 0;
    virtual int reserved36() = 0;
    virtual int reserved37() = 0;
    virtual int setTransform1(double m11, double m12, double m21, double m22) = 0;
    virtual int setOffset1(double x, double y) = 0;
    virtual int setTransform2(double m11, double m12, double m21, double m22) = 0;
    virtual int setOffset2(double x, double y) = 0;
    virtual int reserved42() = 0;
    virtual bool inRange(double x) = 0; // mm
    virtual int arcAround(double cx, double cy, double sx, double sy, double sweep, double tolerance) = 0;
};

} // namespace NS_ORV_OTV2
