#pragma once

#include "otvscanner.h"

#include <functional>
#include <initializer_list>
#include <string>

namespace NS_ORV_OTV2 {

// The galvanometer scanner wired to the motion card. It has no connection of
// its own: commands, queries and program lines all go through the host's card
// device. Program texts are packed into packets "$nnnn|text|text|..." of less
// than 1460 characters, each sent as one query.
class MCC_ORV_SCANSDG : public HIScanner
{
public:
    static constexpr int kPacketSize = 1460;
    // Sends of a packet the card did not answer at all, or answered with an
    // unknown reply, before the packet counts as lost.
    static constexpr int kPacketTries = 4;
    static constexpr int kOtherReplyPauseMs = 50; // ms before a packet goes again after an unknown reply

    MCC_ORV_SCANSDG();
    ~MCC_ORV_SCANSDG() override;

    // The engine lends its immediate-stop test: a wait for room on the card ends on it.
    void SetStopTest(std::function<bool()> test) { m_stopTest = std::move(test); }

    const char *getClassName() override { return "MCC_ORV_SCAN"; }
    int configure() override { return 1; }
    int connect() override;
    void disconnect() override { laserOff(); }

    int setPara(const TScannerPara &para) override;
    int setMarkPara(const TScanMarkPara &para) override;
    int beginProgram() override;
    int endProgram() override;
    int laserOffDwell() override;
    int flush() override;
    int jumpTo(double x, double y) override;
    int markTo(double x, double y) override;
    int moveTo(double x, double y) override;
    int arcTo(double cx, double cy, double angle) override;
    int setIntPair(int b, int c) override;
    void setFollowMode(int on) override { m_nFollow = on; }
    void reserved17() override { }
    int sendText(const char *text) override;
    void reserved19() override { }
    void closeProgram() override;
    int queryStatus(int *out1 = nullptr, int *out2 = nullptr, int *out3 = nullptr) override;
    double elapsedSeconds() override;
    int textCount() override { return m_nTextCount; }
    int textLimit() override { return 180000; }
    void reserved25() override { }
    void reserved26() override { }
    int laserPulse(int delay) override;
    int laserOn() override;
    int laserOff() override;
    int setM48(int value) override;
    int getM48() override { return m_nM48; }
    int readM58() override;
    int setValue(int index, double value) override;
    double getValue(int index) override;
    int setLaserPulse(double frequency, double duty, bool send) override;
    int reserved36() override { return 0; }
    int reserved37() override { return 0; }
    int setTransform1(double m11, double m12, double m21, double m22) override;
    int setOffset1(double x, double y) override;
    int setTransform2(double m11, double m12, double m21, double m22) override;
    int setOffset2(double x, double y) override;
    int reserved42() override { return 0; }
    bool inRange(double x) override;
    int arcAround(double cx, double cy, double sx, double sy, double sweep, double tolerance) override;

    // The packet writer behind every program text; does not count.
    int putText(const char *text);
    int sendTransform(int which);
    // Stores values into transform 1 or 2 from position from on, then sends it.
    int storeTransform(int which, int from, std::initializer_list<double> values);
    // The pulse of the stored frequency and width, as a program text or as the direct PWM command.
    int applyPulse(bool program);

    // Inspection for tests.
    const std::string &Packet() const { return m_packet; }
    int LastX() const { return m_nLastX; }
    int LastY() const { return m_nLastY; }

private:
    int command(const char *text);
    int query(char *reply, int size, const char *text);
    int commandf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    int textf(const char *format, ...) __attribute__((format(printf, 2, 3)));
    long long toUnits(double mm) const;
    double toMm(long long units) const;
    void restartPacket();
    void stampPacketLength();
    int sendPacketAsQuery();
    bool stopped() const { return m_stopTest && m_stopTest(); }
    // Marks or moves to (x, y); kind "G01" with the mark delay, "G00" without.
    int lineTo(double x, double y, bool mark);

    HIMCC *m_pMcc = nullptr;
    int m_nPacked = 0;
    int m_nLaserGate = 0;
    int m_nValueA = 1;
    int m_nValueB = 1;
    int m_nValueC = 1;
    int m_nLaserOnDelay = 0;
    int m_nLaserOffDelay = 0;
    int m_nLaserOffWait = 0; // stored x 10
    int m_nJumpDelay = 0; // stored x 10
    int m_nShortJump = 0; // scanner units
    int m_nMinJumpDelay = 0; // stored x 10
    int m_nMarkDelay = 0; // stored x 10
    int m_nValueD = 0;
    int m_nValueE = 655000;
    double m_fJumpSpeed = 0;
    double m_aTrans1[6] = {1, 0, 0, 1, 0, 0};
    double m_aTrans2[6] = {1, 0, 0, 1, 0, 0};
    double m_fMarkSpeed = 0;
    int m_nScale = 0;
    std::string m_strCorFile1;
    std::string m_strCorFile2;
    int m_nLastX = 0; // scanner units
    int m_nLastY = 0;
    int m_nFollow = 0;
    int m_nTextCount = 0;
    std::string m_packet;
    int m_nM48 = 0;
    double m_aValues[2] = {0, 0};
    double m_fFrequency = 50000; // Hz
    double m_fPulseWidth = 0; // µs
    int m_nI30 = 1;
    uint32_t m_nBeginTick = 0;
    uint32_t m_nEndTick = 0;
    int m_nFirstJump = 0;
    bool m_bLaserOnNeeded = false;
    std::function<bool()> m_stopTest;
};

} // namespace NS_ORV_OTV2
