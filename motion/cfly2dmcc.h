#pragma once

#include "drilling/include/otvhostif.h"

#include <atomic>
#include <functional>

namespace NS_ORV_OTV2 {

// Sees every command and reply that sendCommandWithReply passes to the card.
class IMccCommandLog
{
public:
    virtual ~IMccCommandLog() = default;
    virtual void commandSent(const char *command, const char *reply) = 0;
};

// The card settings CFly2DMcc takes (kind 2). Motors and scales are listed by
// logical axis 1 to 8.
struct TTestMccPara : TMCCPara
{
    IMccCommandLog *pLog = nullptr;
    int nAxisMode = 0; // 0 ... 3
    int aMotors[8] = {1, 2, 3, 4, 5, 6, 7, 8}; // card motor of each logical axis
    double aScales[8] = {0, 0, 0, 0, 0, 0, 0, 0}; // counts per user unit
    int nCheck = 0; // must lie in 1 ... 255
    int nTimeoutMs = 5000; // ms, for mcc_config
    char szIp[20] = {0}; // NUL-terminated, at most 19 characters
};

// The card device through which the flying-scan library drives card 1. It
// calls the card library straight through the card binding's entry table:
// no lock of ours (the card library pairs every request with its reply), and
// its commands may overlap with the main manager's poll.
//
// Logical axes 1 and 2 are the platform X and Y, 5 and 6 the scanner pair;
// positions the library sees are user positions, the card works in machine
// counts: machine = user + offset (P110/P210 for the platform, P120/P220 for
// the scanner), count target = scale x machine position.
//
// While the job controller's emergency stop holds, the device sends nothing
// the main manager's emergency-stop filter refuses, no program line and opens
// no buffer.
class CFly2DMcc : public HIMCC
{
public:
    static constexpr int Card = 1;
    static constexpr int BufferLimit = 13; // isBufferFull from this many waiting lines
    static constexpr int OpenBufferPauseMs = 100;
    static constexpr int AbortPauseMs = 2000;
    static constexpr int ResetPauseMs = 1000;

    CFly2DMcc();
    ~CFly2DMcc() override;
    CFly2DMcc(const CFly2DMcc &) = delete;
    CFly2DMcc &operator=(const CFly2DMcc &) = delete;

    const char *getClassName() override { return "CFly2DMcc"; }
    int configure() override;
    // Reads the four offsets; 0 when one of them is not answered.
    int connect() override;
    void disconnect() override { }

    // 0 and nothing changes unless the record is a TTestMccPara of kind 2
    // with its check value in 1 ... 255 and an IP text of at most 19 characters.
    int setPara(const TMCCPara &para) override;
    int openBuffer() override;
    void closeBuffer() override;
    int isBufferOpen() override { return m_bufferOpen.load(); }
    int getScaleAxis1() override { return m_scales[1]; }
    int getScaleAxis2() override { return m_scales[2]; }
    int getScaleAxis3() override { return m_scales[3]; }
    int sendCommandWithReply(char *reply, int size, const char *text) override;
    int sendCommandWithReply(const char *text) override;
    int sendLine(const char *text) override;
    // 0 while unlinked (no buffer), -1 when "PR" is not answered.
    int getBufferCount() override;
    int isBufferFull() override;
    // 1 only for an answered 0, or while unlinked.
    int isBufferEmpty() override;
    int getAxisPos(int axis, double &pos) override;
    int getPlatformPositions(double *x, double *y, double *third, double *fourth) override;
    int getScannerPositions(double *x, double *y, double *third, double *fourth) override;
    // The moves return 0 and send nothing when a query they need is not answered.
    int moveXY(double x, double y) override;
    int moveAxisCounts(int axis, double pos) override;
    int moveScannerXY(double x, double y) override;
    int jogAxis(int axis, int direction) override;
    int moveAxis(int axis, double distance) override;
    void killMotor(int axis) override;
    void abortProgram() override;
    void resetMotor(int axis) override;
    int queryVariable(char letter, int number) override;
    void teachOffsets1(double &x, double &y) override;
    void teachOffsets2(double &x, double &y) override;
    double toMachineX(double x) override { return x + m_p110.load(); }
    double toMachineY(double y) override { return y + m_p210.load(); }
    double toUserX(double x) override { return x - m_p110.load(); }
    double toUserY(double y) override { return y - m_p210.load(); }
    void setOffsets1(double p110, double p210) override;
    void setOffsets2(double p120, double p220) override;
    void readOffsets(double &p110, double &p210) override;
    void readOffsets2(double &p120, double &p220) override;
    void activateMotor(int axis, int pauseMs) override;
    int loadCorrectionFile(const char *path, int table) override;

    int getScaleAxis4() { return m_scales[4]; }
    int getScaleAxis5() { return m_scales[5]; }
    int getScaleAxis6() { return m_scales[6]; }
    int getScaleAxis7() { return m_scales[7]; }
    int getScaleAxis8() { return m_scales[8]; }
    int readInputWord(unsigned int &word, int index);
    int readOutputWord(unsigned int &word, int index);
    int writeOutputWord(unsigned short value, int index);
    int readExInputWord(unsigned int &word, int index);
    int writeExOutputWord(unsigned int value, int index);
    int readExOutputWord(unsigned int &word, int index);
    int readExInputWordH(unsigned int &word, int index);
    int writeExOutputWordH(unsigned int value, int index);
    // Each write goes through the card's door: outputs it would switch on for
    // a flow accepted before the latest stop stay off, its switch-offs go out.
    // Raw counts of motors 9 and 10.
    int readAuxCounts(double &a, double &b);

    int axisMode() const { return m_axisMode; }
    int motorOf(int axis) const;

private:
    // Writes value through the door; read gives the word as it stands.
    int writeWordThroughDoor(const char *name, int index, unsigned int value,
                             const std::function<int(unsigned int &)> &read,
                             const std::function<int(unsigned int)> &write);

    // The card's answer to a query, read as a number; false when the call
    // failed or the reply holds no number. No linked test.
    bool queryNumber(const char *text, double &value);
    double countsOf(int motor); // a failed query reads as 0
    bool softLimits(int motor, double &negative, double &positive, bool &set);
    int sendf(const char *format, ...);
    int validAxis(int axis) const { return axis >= 1 && axis <= 8; }
    // Axis mode 1 puts the scanner pair on the motors of axes 1 and 4.
    int remapped(int axis) const;
    // User position of an axis from its counts, by the axis-mode rules.
    double userPosition(int axis);
    double rawPosition(int axis); // counts / integer scale
    double exactScale(int axis) const { return axis == 3 ? m_exactScale3 : m_exactScale4; }
    double offsetOf(int axis) const;

    std::atomic<int> m_bufferOpen {0};
    int m_motors[9] = {0, 1, 2, 3, 4, 5, 6, 7, 0};
    int m_scales[9] = {0};
    double m_exactScale3 = 0;
    double m_exactScale4 = 0;
    int m_axisMode = 0;
    IMccCommandLog *m_log = nullptr;
    // Written by the cutting thread between flights, read by the library on
    // the worker: atomic.
    std::atomic<double> m_p110 {0};
    std::atomic<double> m_p210 {0};
    std::atomic<double> m_p120 {0};
    std::atomic<double> m_p220 {0};
    int m_timeoutMs = 0;
    char m_ip[20] = {0};
};

} // namespace NS_ORV_OTV2
