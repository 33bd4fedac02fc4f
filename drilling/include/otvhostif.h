#pragma once

// What the host lends the library: its card device, its worker-thread record
// and its run-status record. The host builds and owns all three; the library
// keeps their addresses (the host pointers of TFlyPara) and never frees them.

#include <atomic>
#include <cstdint>
#include <string>

namespace NS_ORV_OTV2 {

// A device the host or the library drives: configured once, then linked.
class CDevice
{
public:
    virtual ~CDevice() = default;
    virtual const char *getClassName() { return "DEV"; }
    virtual int configure() = 0;
    virtual int connect() = 0;
    virtual void disconnect() = 0;

    int nConfigured = 0; // configure succeeded
    int nLinked = 0; // connect succeeded
    int nEnabled = 1; // may be configured and linked on demand
};

// Base of the card device's parameter records; the kind names the record.
struct TMCCPara
{
    virtual ~TMCCPara() = default;
    int nKind = 0;
};

// The motion-card device. The library calls openBuffer, closeBuffer, both
// forms of sendCommandWithReply, sendLine, isBufferEmpty, toMachineX,
// toMachineY, readOffsets and loadCorrectionFile; the rest is the host's.
class HIMCC : public CDevice
{
public:
    virtual int setPara(const TMCCPara &para) = 0;
    // 1 when the motion buffer is open (links the card first when needed).
    virtual int openBuffer() = 0;
    virtual void closeBuffer() = 0;
    virtual int isBufferOpen() = 0;
    virtual int getScaleAxis1() = 0;
    virtual int getScaleAxis2() = 0;
    virtual int getScaleAxis3() = 0;
    // 1 when the card answered; the reply (zero-filled first) lands in reply.
    virtual int sendCommandWithReply(char *reply, int size, const char *text) = 0;
    // The same with a reply the caller never sees.
    virtual int sendCommandWithReply(const char *text) = 0;
    // One program line into the open motion buffer; 1 when accepted.
    virtual int sendLine(const char *text) = 0;
    virtual int getBufferCount() = 0;
    virtual int isBufferFull() = 0;
    // 1 when no program line waits; an unlinked card or a failed query counts as empty.
    virtual int isBufferEmpty() = 0;
    virtual int getAxisPos(int axis, double &pos) = 0;
    virtual int getPlatformPositions(double *x, double *y, double *third, double *fourth) = 0;
    virtual int getScannerPositions(double *, double *, double *, double *) { return 0; }
    virtual int moveXY(double x, double y) = 0;
    virtual int moveAxisCounts(int axis, double pos) = 0;
    virtual int moveScannerXY(double, double) { return 0; }
    virtual int jogAxis(int axis, int direction) = 0;
    virtual int moveAxis(int axis, double distance) = 0;
    virtual void killMotor(int axis) = 0;
    virtual void abortProgram() = 0;
    virtual void resetMotor(int axis) = 0;
    virtual int queryVariable(char letter, int number) = 0;
    virtual void teachOffsets1(double &x, double &y) = 0;
    virtual void teachOffsets2(double &, double &) { }
    virtual double toMachineX(double x) = 0;
    virtual double toMachineY(double y) = 0;
    virtual double toUserX(double x) = 0;
    virtual double toUserY(double y) = 0;
    virtual void setOffsets1(double, double) { }
    virtual void setOffsets2(double, double) { }
    virtual void readOffsets(double &x, double &y) = 0;
    virtual void readOffsets2(double &, double &) { }
    virtual int reservedQuery() { return 0; }
    virtual void activateMotor(int, int) { }
    // The scanner correction file into table 1 or 2; 1 when loaded.
    virtual int loadCorrectionFile(const char *path, int table) = 0;
};

// What a worker thread runs.
class IThreadCallback
{
public:
    virtual ~IThreadCallback() = default;
    virtual int run(class CWorkThread *thread) = 0;
};

// The host's worker-thread record, one per library handle. The library writes
// only the two stop words, from whichever thread calls Stop, while the fly
// loops read them: both are atomic.
class CWorkThread
{
public:
    enum EState { Idle = 0, Running = 1, StartFailed = 2, Finished = 3, Terminated = 4, TerminateFailed = 5 };

    IThreadCallback *pCallback = nullptr; // never owned
    void *hThread = nullptr;
    uint32_t nThreadId = 0;
    int nState = Idle;
    std::atomic<int32_t> nStopRequest {0}; // 1: stop asked for
    std::atomic<int32_t> nSuspended {0};
    std::atomic<int32_t> nStopImmediate {0}; // 1: stop at the next test
};

// The host's run-status record. The library writes the done counts, the
// ticks, the flying flag, the counts and nFlyStarted from the thread that
// flies; the host reads them as it likes.
struct TFlyStatus
{
    int32_t nDone1 = 0;
    int32_t nTotal1 = 1;
    int32_t nDone2 = 0;
    int32_t nTotal2 = 1;
    int32_t nDone3 = 0;
    int32_t nTotal3 = 1;
    uint32_t dwStartTick = 0; // ms
    uint32_t dwEndTick = 0; // ms
    int64_t nReserved = 0;
    int32_t bFlying = 0; // with the word after it, one 8-byte slot
    int32_t nFlyingHigh = 0;
    int64_t nCount1 = 0;
    int64_t nCount2 = 0;
    int64_t nCount3 = 0;
    std::string strInfo1;
    std::string strInfo2;
    int32_t nFlyStarted = 0;
};

} // namespace NS_ORV_OTV2
