/*
 * Tests how the scanner driver turns jumps, marks, arcs and laser settings into short texts,
 * gathers them in a packet and sends the packet to the card once the next text no longer fits. The
 * simulated card records what arrives and can be told to refuse, stay silent or answer oddly.
 * Texts are therefore checked in two places: in the open packet while they wait, and in the card's
 * record once sent. A program has to be opened with beginProgram before packets go out.
 */
#include "flyfixture.h"

#include <atomic>

using namespace NS_ORV_OTV2;

namespace {

class ScannerTest : public FlyCard
{
protected:
    void SetUp() override
    {
        FlyCard::SetUp();
        record.pMcc = &mcc;
        record.nPacked = 1;
        record.nLaserGate = 2;
        // 1000 units to the millimetre: coordinates are passed in mm, while range limits and short
        // jumps count in units.
        record.nScale = 1000;
        ASSERT_EQ(scanner.setPara(record), 1);
    }

    // Fills the open packet with texts of six characters ("G04D1|") up to
    // 1458 characters: the next text of five does not fit.
    void fillPacket()
    {
        // The packet has to be fresh: its header takes 6 characters, and 242 texts of 6 bring it
        // to 6 + 1452 = 1458. Other texts in it could make the loop step over that length, which
        // the last check would catch.
        while (scanner.Packet().size() < 1458)
            ASSERT_EQ(scanner.sendText("G04D1"), 1);
        ASSERT_EQ(scanner.Packet().size(), 1458u);
    }

    TOrvScanPara record;
    MCC_ORV_SCANSDG scanner;
};

TEST_F(ScannerTest, FullPacketGoesFirstWithItsLengthPlusOne)
{
    ASSERT_EQ(scanner.beginProgram(), 1);
    fillPacket();
    mccsim_record_clear();
    EXPECT_EQ(scanner.sendText("G04D2"), 1);
    const std::vector<std::string> sent = recorded(MCCSIM_REC_CMD);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].substr(0, 12), "$1459|G04D1|");
    EXPECT_EQ(scanner.Packet(), "$0006|G04D2|");
    // The 242 texts of the full packet only; G04D2 is still waiting in the new one.
    EXPECT_EQ(recorded(MCCSIM_REC_LINE, 1).size(), 242u); // every text reached the scanner's buffer
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
}

// How the packet writer ends on each answer of the card.
TEST_F(ScannerTest, PacketWriterOutcomes)
{
    struct Case
    {
        const char *name;
        const char *reply; // injected packet reply, or null
        // Here and in failTimes, -1 keeps the fault up for good.
        int replyTimes;
        int failTimes; // queries of the packet that fail outright
        bool stop;
        int result;
    };
    const Case cases[] = {
        {"taken", nullptr, 0, 0, false, 1},
        {"dropped by the card", "[ERR]", 1, 0, false, 0},
        {"full twice, then taken", "[FUL]", 2, 0, false, 1},
        {"full until an immediate stop", "[FUL]", -1, 0, true, 0},
        {"other answer, then taken", "[???]", 1, 0, false, 1},
        {"other answer for good", "[???]", -1, 0, false, 0},
        {"silent twice, then taken", nullptr, 0, 2, false, 1},
        {"silent for good", nullptr, 0, -1, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fault set with -1 would otherwise last into the next case.
        mccsim_fault_clear(1);
        std::atomic<bool> stop {false};
        scanner.SetStopTest([&] { return stop.load(); });
        ASSERT_EQ(scanner.beginProgram(), 1);
        fillPacket();
        if (c.reply)
            mccsim_fault_packet_reply(1, c.reply, c.replyTimes);
        if (c.failTimes)
            mccsim_fault_reply_fail(1, "$*", c.failTimes);
        // Raised only now, so that opening the program and filling the packet run without a stop.
        // In the stop case the card answers full without end, and the stop is what ends the
        // retries.
        stop = c.stop;
        log.texts.clear();
        EXPECT_EQ(scanner.sendText("G04D2"), c.result);
        // The result speaks of the full packet; the new text starts the next packet whether or not
        // the old one arrived.
        EXPECT_EQ(scanner.Packet(), "$0006|G04D2|");
        // A packet lost to an unknown answer says which.
        EXPECT_EQ(log.contains("the card answered [???]"),
                  c.reply && c.result == 0 && !c.stop && std::string(c.reply) == "[???]");
        scanner.closeProgram();
    }
}

TEST_F(ScannerTest, ShortJumpWaitsLess)
{
    record.nJumpDelay = 50; // x 10: 500
    record.nMinJumpDelay = 10; // 100
    record.nShortJump = 100; // units
    ASSERT_EQ(scanner.setPara(record), 1);
    // 10 units is below the short jump limit of 100, so the wait lies between the least delay of
    // 100 and the whole 500.
    EXPECT_EQ(scanner.jumpTo(0.010, 0), 1); // 10 units from (0, 0)
    EXPECT_EQ(packetTexts(scanner),
              (std::vector<std::string> {"M2D0", "G04D0", "G06D0", "G01X0.0100Y0.0000", "G04D145", "G06D0"}));
    EXPECT_EQ(scanner.jumpTo(1, 0), 1); // 990 units: the whole delay
    // Each jump writes six texts with its delay as the fifth, so the second delay is at 6 + 4 =
    // 10.
    EXPECT_EQ(packetTexts(scanner)[10], "G04D500");
}

TEST_F(ScannerTest, OutOfRangeTargetsAreClampedAndReported)
{
    // 40 mm is 40000 units, beyond the signed 16-bit limit of 32767. The call returns 0 but still
    // writes the jump with x held at the limit and y unchanged.
    EXPECT_EQ(scanner.jumpTo(40, -1), 0);
    EXPECT_EQ(scanner.LastX(), 32767);
    EXPECT_EQ(packetTexts(scanner)[3], "G01X32.7670Y-1.0000");
    EXPECT_EQ(scanner.markTo(1, -40), 0);
    EXPECT_EQ(scanner.LastY(), -32768);
    EXPECT_EQ(scanner.arcTo(50, 0, 90), 0);
    // The range is not symmetric: 32768 units is one too many, -32768 is the last one allowed.
    EXPECT_FALSE(scanner.inRange(32.768));
    EXPECT_TRUE(scanner.inRange(-32.768));
    // In follow mode the same target is accepted.
    scanner.setFollowMode(1);
    EXPECT_EQ(scanner.jumpTo(40, 0), 1);
}

TEST_F(ScannerTest, StatusOfTheScannerProgram)
{
    ASSERT_EQ(scanner.beginProgram(), 1);
    // The third field comes back in the first output, the fourth in the second, and a closing R
    // sets the third. B means busy and gives 1.
    mccsim_fault_reply_text(1, "PR", "0,B,5,0,R", 1);
    int out1 = -1, out2 = -1, out3 = -1;
    EXPECT_EQ(scanner.queryStatus(&out1, &out2, &out3), 1);
    EXPECT_EQ(out1, 5);
    EXPECT_EQ(out3, 1);

    mccsim_record_clear();
    mccsim_fault_reply_text(1, "PR", "0,I,0,3", 1);
    EXPECT_EQ(scanner.queryStatus(nullptr, &out2, nullptr), 0);
    EXPECT_EQ(out2, 3);
    // The first query that finds the program idle also closes it, and outputs passed as null are
    // skipped.
    EXPECT_EQ(recorded(MCCSIM_REC_CMD), (std::vector<std::string> {"PR", "close gmbuf", "&1"}));

    // A text still waiting in the packet keeps the program busy.
    ASSERT_EQ(scanner.sendText("G04D1"), 1);
    EXPECT_EQ(scanner.queryStatus(), 1);
    mccsim_fault_reply_text(1, "PR", "nothing", 1);
    EXPECT_EQ(scanner.queryStatus(), 0);
}

TEST_F(ScannerTest, LaserPulseTexts)
{
    // The text holds on and off time in microseconds: 20000 Hz is a period of 50, and 50 % of it
    // gives 25 and 25. At 50 kHz the period is 20, hence 10 and 10.
    EXPECT_EQ(scanner.setLaserPulse(20000, 50, true), 1);
    EXPECT_EQ(scanner.setLaserPulse(0, 50, true), 1); // the scanner's 50 kHz, no division by zero
    EXPECT_EQ(scanner.setLaserPulse(-5, 100, false), 1);
    EXPECT_EQ(packetTexts(scanner), (std::vector<std::string> {"G12X25Y25", "G12X10Y10"}));
    mccsim_record_clear();
    EXPECT_EQ(scanner.laserOn(), 1);
    // The call with false left no text in the packet; its 100 % and the fallback of 50 kHz show up
    // here, sent straight to the card.
    EXPECT_EQ(recorded(MCCSIM_REC_CMD), (std::vector<std::string> {"SPWM 50000,100.000000", "FLC PA,1", "SPWM OPEN"}));
    EXPECT_EQ(scanner.getValue(3), -1);
}

TEST_F(ScannerTest, RefusedProgramOpening)
{
    // Only one answer is replaced, so the second attempt meets a normal card and shows that a
    // refused opening does not block the next.
    mccsim_fault_reply_text(1, "open gmbuf", "busy", 1);
    EXPECT_EQ(scanner.beginProgram(), 0);
    mccsim_record_clear();
    EXPECT_EQ(scanner.beginProgram(), 1);
    const std::vector<std::string> sent = recorded(MCCSIM_REC_CMD);
    ASSERT_GE(sent.size(), 4u);
    EXPECT_EQ(sent[3], "#9->1000X");
    EXPECT_EQ(sent[sent.size() - 2], "RL");
}

} // namespace
