/*
 * Implements the library's card device interface by passing text commands and program lines to
 * card 1 of the simulator, and turns the simulator's records into text for comparison. configure
 * opens the card, and connect then marks it as linked and reads the two offsets that the
 * coordinate conversions use. Commands and lines are refused until that link exists, though
 * openBuffer can establish it on demand. The card functions return 0 for success, while the
 * methods here return 1, so each wrapper turns the result round.
 */
#pragma once

// A host's card device over the simulated card's client functions (card 1):
// what a test or a small host needs to prepare and fly a job, nothing more.

#include <mccsim.h>
#include <orvtolvane.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

class CSimMcc : public NS_ORV_OTV2::HIMCC
{
public:
    using NS_ORV_OTV2::HIMCC::sendCommandWithReply;

    const char *getClassName() override { return "CSimMcc"; }
    int configure() override
    {
        nConfigured = mcc_config(1, 1, 5000, "192.6.6.6") == 0 && mcc_open(1) == 0 ? 1 : 0;
        return nConfigured;
    }
    int connect() override
    {
        // The offsets are read once per connect and then kept; a later change of P110 or P210 on
        // the card shows only after another connect.
        nLinked = 1;
        m_p110 = queryNumber("P110");
        m_p210 = queryNumber("P210");
        return 1;
    }
    void disconnect() override { }
    int setPara(const NS_ORV_OTV2::TMCCPara &) override { return 1; }
    int openBuffer() override
    {
        // A buffer already open counts as success, and no second command is sent.
        if (m_open)
            return 1;
        if (!nLinked) {
            // Order matters: a disabled device gives up at once, configure runs only if it has not
            // succeeded before, and connect comes last.
            if (!nEnabled || (!nConfigured && !configure()) || !connect())
                return 0;
        }
        char reply[256] = {};
        m_open = mcc_get_response(1, "open buffer", reply, 255) == 0 ? 1 : 0;
        return m_open;
    }
    void closeBuffer() override
    {
        // Closing twice sends one command only. The flag is cleared whatever the card replies.
        if (m_open) {
            sendCommandWithReply("close buffer");
            m_open = 0;
        }
    }
    int isBufferOpen() override { return m_open; }
    int getScaleAxis1() override { return 0; }
    int getScaleAxis2() override { return 0; }
    int getScaleAxis3() override { return 0; }
    int sendCommandWithReply(char *reply, int size, const char *text) override
    {
        // Without a link the caller's reply buffer is left untouched.
        if (!nLinked)
            return 0;
        std::memset(reply, 0, size_t(size));
        return mcc_get_response(1, text, reply, size) == 0 ? 1 : 0;
    }
    int sendCommandWithReply(const char *text) override
    {
        char reply[256];
        return sendCommandWithReply(reply, 255, text);
    }
    int sendLine(const char *text) override { return nLinked && mcc_send_line(1, text) == 0 ? 1 : 0; }
    // Takes the leading integer of the reply to PR. No link or a failed query also gives 0, and
    // isBufferEmpty then answers true.
    int getBufferCount() override
    {
        char reply[49];
        return nLinked && sendCommandWithReply(reply, sizeof reply, "PR") ? std::atoi(reply) : 0;
    }
    // A count of 12 still leaves room; 13 is full.
    int isBufferFull() override { return getBufferCount() >= 13; }
    int isBufferEmpty() override { return getBufferCount() == 0; }
    int getAxisPos(int, double &pos) override
    {
        pos = 0;
        return 1;
    }
    int getPlatformPositions(double *, double *, double *, double *) override { return 1; }
    int moveXY(double, double) override { return 1; }
    int moveAxisCounts(int, double) override { return 1; }
    int jogAxis(int, int) override { return 1; }
    int moveAxis(int, double) override { return 1; }
    void killMotor(int) override { }
    void abortProgram() override { }
    void resetMotor(int) override { }
    // Letter 'P' and number 110 make the name "P110". The conversion to int cuts the fraction, so
    // a reply of 2.9 gives 2.
    int queryVariable(char letter, int number) override
    {
        char name[16];
        std::snprintf(name, sizeof name, "%c%d", letter, number);
        return int(queryNumber(name));
    }
    void teachOffsets1(double &x, double &y) override
    {
        x = m_p110;
        y = m_p210;
    }
    // The machine and user conversions are inverses: with an offset of 5, user 10 becomes machine
    // 15, and back again.
    double toMachineX(double x) override { return x + m_p110; }
    double toMachineY(double y) override { return y + m_p210; }
    double toUserX(double x) override { return x - m_p110; }
    double toUserY(double y) override { return y - m_p210; }
    void readOffsets(double &x, double &y) override
    {
        x = m_p110;
        y = m_p210;
    }
    int loadCorrectionFile(const char *path, int table) override
    {
        return mcc_gm_load_corfile(1, path, table, 0, 0) == 0 ? 1 : 0;
    }

private:
    // Calls the card directly and does not look at nLinked. A failed query yields 0, as does a
    // reply that does not start with a number.
    double queryNumber(const char *name)
    {
        char reply[256] = {};
        return mcc_get_response(1, name, reply, 255) == 0 ? std::atof(reply) : 0;
    }

    // Tracked on this side by openBuffer and closeBuffer; the card is not asked.
    int m_open = 0;
    double m_p110 = 0;
    double m_p210 = 0;
};

// The card's command and program-line records as text, one per line:
// "cmd <text> => <reply>" and "line <text>" (texts out of a packet included).
inline std::string SimTranscript(int card = 1)
{
    std::string out;
    // Counting and fetching must use the same mask, so that index i refers to the same selection
    // of records.
    const int mask = MCCSIM_REC_CMD | MCCSIM_REC_LINE;
    const int n = mccsim_record_count(card, mask);
    for (int i = 0; i < n; ++i) {
        mccsim_record r {};
        if (mccsim_record_get(card, mask, i, &r) != 0)
            continue;
        if (r.kind == MCCSIM_REC_CMD)
            out += std::string("cmd ") + r.text + " => " + r.detail + "\n";
        else
            out += std::string("line ") + r.text + "\n";
    }
    return out;
}
