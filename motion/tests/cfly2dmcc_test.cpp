// The flying-scan library's card device against the simulated card.
#include "cardtesting.h"
#include "cutting/kcutter.h"
#include "motion/cfly2dmcc.h"
#include "motion/kmcclibrary.h"
#include "settings/flowticket.h"
#include "settings/jobcontrol.h"
#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace cfly2dmcc_test {
namespace {

using namespace NS_ORV_OTV2;

// Each test gets a reset simulator with card 1 already opened through the binding, so a CFly2DMcc
// in the test only has to take its parameters and connect. Expectations are then read from what
// the simulator recorded or from its variables and outputs.
class FlyDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        // KCutter is one shared instance, so a flag left by another test would make the device
        // refuse commands here.
        KCutter::ins()->set_stopFlag(false);
        KCutter::ins()->set_noLinkSuccess(false);
        ASSERT_TRUE(binding.open(1, QStringLiteral("192.6.6.6"), 5000));
        // Drops what the opening itself sent, because the tests read the record from index 0.
        mccsim_record_clear();
    }
    void TearDown() override
    {
        // The emergency stop test ends with the flag still set. Faults are cleared before the
        // close so that a leftover one cannot hit it.
        KCutter::ins()->set_stopFlag(false);
        mccsim_fault_clear(1);
        binding.close(1);
    }

    // A record that setPara accepts. Entry i of scales belongs to axis i + 1; entries past the
    // eighth are ignored, and axes without an entry keep the record's default.
    static TTestMccPara para(int axisMode, const std::vector<double> &scales)
    {
        TTestMccPara p;
        p.nKind = 2;
        p.nAxisMode = axisMode;
        for (size_t i = 0; i < scales.size() && i < 8; ++i)
            p.aScales[i] = scales[i];
        // Within the accepted range: SetParaConvertsScalesAndRefusesBadRecords shows 0 and 256
        // refused.
        p.nCheck = 15;
        std::strcpy(p.szIp, "192.6.6.6");
        return p;
    }
    // A linked device with the given axis mode and scales.
    void link(CFly2DMcc &mcc, int axisMode, const std::vector<double> &scales)
    {
        // connect reads the offsets P110, P210, P120 and P220 from the card, so a test that needs
        // them must set them before it calls link. Clearing the record afterwards keeps those
        // queries out of sent().
        ASSERT_EQ(mcc.setPara(para(axisMode, scales)), 1);
        ASSERT_EQ(mcc.configure(), 1);
        ASSERT_EQ(mcc.connect(), 1);
        mccsim_record_clear();
    }
    // Writes the limits, in motor counts, straight into the simulator: motor 3 uses I313 and I314.
    // Nothing goes through the device, so no command of its own is recorded.
    static void limits(int motor, double negative, double positive)
    {
        mccsim_set_var(1, ("I" + std::to_string(motor) + "13").c_str(), negative);
        mccsim_set_var(1, ("I" + std::to_string(motor) + "14").c_str(), positive);
    }
    // The commands the card heard since the last clear, queries left out.
    static QStringList sent()
    {
        QStringList out;
        for (const QString &c : cardtesting::commandsSince(1, 0)) {
            if (!c.startsWith('I') && !c.endsWith('P') && c != QLatin1String("PR"))
                out << c;
        }
        return out;
    }

    // Closed in TearDown, by which time the devices local to the test body are already destroyed.
    KMccLibrary binding;
};

TEST_F(FlyDevice, AnUnlinkedDeviceHasNoBufferAndMovesNothing)
{
    // Only setPara is called, so the device has its scales but no link.
    CFly2DMcc mcc;
    ASSERT_EQ(mcc.setPara(para(0, {100, 100})), 1);
    double pos = 0;
    // Without a link the count is 0 and the buffer counts as empty; on a linked device a lost
    // reply gives -1 and not empty instead.
    EXPECT_EQ(mcc.getBufferCount(), 0);
    EXPECT_EQ(mcc.isBufferEmpty(), 1);
    // The call reports success although there is no position; -1 in the output is the only sign of
    // it.
    EXPECT_EQ(mcc.getAxisPos(1, pos), 1);
    EXPECT_EQ(pos, -1);
    double x = 0, y = 0;
    mcc.getPlatformPositions(&x, &y, nullptr, nullptr);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_EQ(mcc.queryVariable('P', 110), -1);
    EXPECT_EQ(mcc.sendLine("G01X1Y1"), 0);
    EXPECT_EQ(mcc.sendCommandWithReply("#1j/"), 0);
    mcc.moveXY(1, 1);
    // The soft limits are still asked for, but no move goes out.
    const QStringList heard = cardtesting::commandsSince(1, 0);
    // The whole record is compared, not sent(), so this also shows that the buffer, position and
    // variable calls above reached the card with nothing.
    EXPECT_EQ(heard, QStringList({"I113", "I114", "I213", "I214"}));
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 0);
}

TEST_F(FlyDevice, MovesClampToSetSoftLimitsAndJogWithoutThem)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100, 100});
    limits(1, -1000, 1000);
    limits(2, -1000, 1000);
    // Setting the offsets also writes them to the card, so the record is cleared before the move
    // is checked.
    mcc.setOffsets1(2, 0);
    mccsim_record_clear();
    EXPECT_EQ(mcc.moveXY(12, 0), 1);
    // 100 x (12 + 2) = 1400 counts, clamped to the positive limit.
    EXPECT_EQ(sent(), QStringList({"#1j=1000.0000", "#2j=0.0000"}));

    // A jog runs to the limit in its direction only when both limits are nonzero. If either is 0
    // the pair counts as not set and the jog is open-ended, even when the limit in the jog's
    // direction has a value, as in the first row.
    struct Case
    {
        double negative, positive;
        int direction;
        const char *expected;
    };
    const Case jogs[] = {
        {0, 1000, 1, "#3j+"}, // a negative limit of 0: not set
        {-500, 0, 0, "#3j-"},
        {-500, 800, 1, "#3j=800"},
        {-500, 800, 0, "#3j=-500"},
    };
    for (const Case &c : jogs) {
        limits(3, c.negative, c.positive);
        mccsim_record_clear();
        EXPECT_EQ(mcc.jogAxis(3, c.direction), 1);
        EXPECT_EQ(sent(), QStringList({c.expected})) << c.expected;
    }

    limits(3, -1000, 1000);
    mccsim_set_position(1, 3, 950);
    mccsim_record_clear();
    mcc.moveAxis(3, 1.0); // 950 + 100 counts, clamped
    EXPECT_EQ(sent(), QStringList({"#3j=1000.0000"}));
    // With no limits set the move goes out as a relative "j:" of 1.0 x 100 counts, instead of an
    // absolute "j=" target worked out from the position.
    limits(3, 0, 0);
    mccsim_record_clear();
    mcc.moveAxis(3, 1.0);
    EXPECT_EQ(sent(), QStringList({"#3j:100.0000"}));
}

TEST_F(FlyDevice, AMoveWhoseQueryIsNotAnsweredSendsNothing)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100, 100});
    // Motor 1's limits are answered and only motor 2's are not, yet motor 1 must not move either:
    // both axes are checked before the first command goes out.
    mccsim_fault_soft_limit_query(1, 2, 1);
    EXPECT_EQ(mcc.moveXY(1, 1), 0);
    mccsim_fault_soft_limit_query(1, 3, 1);
    EXPECT_EQ(mcc.jogAxis(3, 1), 0);
    mccsim_fault_soft_limit_query(1, 1, 1);
    EXPECT_EQ(mcc.moveAxisCounts(1, 5), 0);
    // Here the limits are answered but the position is not. A relative move needs it to work out
    // the target it clamps.
    mccsim_fault_reply_fail(1, "#3P", 1);
    EXPECT_EQ(mcc.moveAxis(3, 1), 0);
    EXPECT_TRUE(sent().isEmpty()) << sent().join(' ').toStdString();
}

TEST_F(FlyDevice, SetParaConvertsScalesAndRefusesBadRecords)
{
    CFly2DMcc mcc;
    // The fraction shows the rounding: 99.2 becomes 100 for axes 3 and 4, while axes 1, 2, 5 and 8
    // cut it off to 99.
    TTestMccPara p = para(0, {99.2, 99.2, 99.2, 99.2, 99.2, 99.2, 99.2, 99.2});
    // Motor 7 serves as a marker: the refused records below must leave it in place.
    p.aMotors[0] = 7;
    ASSERT_EQ(mcc.setPara(p), 1);
    EXPECT_EQ(mcc.getScaleAxis1(), 99);
    EXPECT_EQ(mcc.getScaleAxis2(), 99);
    EXPECT_EQ(mcc.getScaleAxis3(), 100);
    EXPECT_EQ(mcc.getScaleAxis4(), 100);
    EXPECT_EQ(mcc.getScaleAxis5(), 99);
    EXPECT_EQ(mcc.getScaleAxis8(), 99);
    EXPECT_EQ(mcc.motorOf(1), 7);

    TTestMccPara kind1 = para(1, {1});
    kind1.nKind = 1;
    kind1.aMotors[0] = 3;
    // The copies carry motor 3 and axis mode 1, so a record taken over even in part would show.
    // Each gets kind 2 back, which leaves one wrong field apiece.
    TTestMccPara check0 = kind1, check256 = kind1, longIp = kind1;
    check0.nKind = check256.nKind = longIp.nKind = 2;
    check0.nCheck = 0;
    check256.nCheck = 256;
    std::memset(longIp.szIp, '1', sizeof longIp.szIp); // 20 characters, no room for the NUL
    // Kind 2 alone is not enough: a plain TMCCPara with the right kind is refused too.
    TMCCPara base;
    base.nKind = 2;
    const TMCCPara *refused[] = {&kind1, &check0, &check256, &longIp, &base};
    for (const TMCCPara *bad : refused) {
        EXPECT_EQ(mcc.setPara(*bad), 0);
        EXPECT_EQ(mcc.motorOf(1), 7);
        EXPECT_EQ(mcc.axisMode(), 0);
    }
    // The longest address that fits: 19 characters and the terminating NUL fill the 20 bytes.
    TTestMccPara nineteen = para(0, {1});
    std::memset(nineteen.szIp, '1', 19);
    nineteen.szIp[19] = 0;
    EXPECT_EQ(mcc.setPara(nineteen), 1);
}

TEST_F(FlyDevice, OffsetsTurnUserIntoMachinePositions)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100});
    // Machine position is user position plus offset: 1.5 + 10 = 11.5 in X, and 1.5 - 3 = -1.5 in
    // Y.
    mcc.setOffsets1(10, -3);
    EXPECT_EQ(mcc.toMachineX(1.5), 11.5);
    EXPECT_EQ(mcc.toUserX(11.5), 1.5);
    EXPECT_EQ(mcc.toMachineY(1.5), -1.5);
    double p110 = 0, p210 = 0;
    mcc.readOffsets(p110, p210);
    EXPECT_EQ(p110, 10);
    EXPECT_EQ(p210, -3);
    double value = 0;
    // The offset must reach the card as well as the device's own copy, or the next connect would
    // read the old one.
    ASSERT_EQ(mccsim_get_var(1, "P110", &value), 0);
    EXPECT_EQ(value, 10);

    // connect reads the card's offsets.
    mccsim_set_var(1, "P120", 0.5);
    mccsim_set_var(1, "P220", 0.25);
    CFly2DMcc second;
    // This device never calls setOffsets1: the 10 and -3 expected below are what the first one
    // left on the card.
    link(second, 0, {100, 100});
    double p120 = 0, p220 = 0;
    second.readOffsets(p110, p210);
    second.readOffsets2(p120, p220);
    EXPECT_EQ(p110, 10);
    EXPECT_EQ(p210, -3);
    EXPECT_EQ(p120, 0.5);
    EXPECT_EQ(p220, 0.25);
}

TEST_F(FlyDevice, ConnectFailsWhenAnOffsetIsNotAnswered)
{
    // Fails each of the four replies in turn on a fresh device, so that no single offset can go
    // missing unnoticed.
    for (const char *variable : {"P110", "P210", "P120", "P220"}) {
        CFly2DMcc mcc;
        ASSERT_EQ(mcc.setPara(para(0, {100, 100})), 1);
        mccsim_fault_reply_fail(1, variable, 1);
        // The fault is good for one reply and connect uses it up, so the retry inside openBuffer
        // gets its answers.
        EXPECT_EQ(mcc.connect(), 0) << variable;
        EXPECT_EQ(mcc.nLinked, 0);
        EXPECT_EQ(mcc.openBuffer(), 1) << "opening links on demand once the card answers";
        EXPECT_EQ(mcc.nLinked, 1);
        mcc.closeBuffer();
    }
}

TEST_F(FlyDevice, BufferCountAndEmptinessNeedAnAnswer)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100});
    EXPECT_EQ(mcc.getBufferCount(), 0);
    EXPECT_EQ(mcc.isBufferEmpty(), 1);
    // A lost reply is not a drained buffer.
    mccsim_fault_reply_fail(1, "PR", 1);
    // -1 keeps a lost reply apart from a true 0. Taken for empty, it would let a caller go on
    // while lines are still waiting.
    EXPECT_EQ(mcc.getBufferCount(), -1);
    mccsim_fault_reply_fail(1, "PR", 1);
    EXPECT_EQ(mcc.isBufferEmpty(), 0);
    mccsim_fault_reply_text(1, "PR", "", 1);
    EXPECT_EQ(mcc.isBufferEmpty(), 0);

    ASSERT_EQ(mcc.openBuffer(), 1);
    // Fourteen waiting lines are the level at which the buffer must report full.
    for (int i = 0; i < 14; ++i)
        ASSERT_EQ(mcc.sendLine("G04D1000"), 1);
    EXPECT_EQ(mcc.getBufferCount(), 14);
    EXPECT_EQ(mcc.isBufferFull(), 1);
    EXPECT_EQ(mcc.isBufferEmpty(), 0);
}

TEST_F(FlyDevice, OpenBufferOpensOnceAndCloseBufferClosesOnlyAnOpenOne)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100});
    // Nothing is open yet, so the close must not reach the card.
    mcc.closeBuffer();
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(mcc.openBuffer(), 1);
    // A second open still reports success, but the record below holds a single "open buffer".
    EXPECT_EQ(mcc.openBuffer(), 1);
    EXPECT_EQ(mcc.isBufferOpen(), 1);
    EXPECT_EQ(sent(), QStringList({"open buffer"}));
    mcc.closeBuffer();
    mcc.closeBuffer();
    EXPECT_EQ(sent(), QStringList({"open buffer", "close buffer"}));
    EXPECT_EQ(mcc.isBufferOpen(), 0);
}

TEST_F(FlyDevice, TheEmergencyStopRefusesWhatTheMainManagerRefuses)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100, 100});
    // Raised after linking, so the refusals below come from the flag and not from a missing link.
    KCutter::ins()->set_stopFlag(true);
    EXPECT_EQ(mcc.openBuffer(), 0);
    EXPECT_EQ(mcc.sendLine("G01X1Y1F100"), 0);
    EXPECT_EQ(mcc.sendLine("$0001|M07"), 0);
    EXPECT_EQ(mcc.sendCommandWithReply("R"), 0);
    EXPECT_EQ(mcc.sendCommandWithReply("a"), 0);
    // The results of these three are not checked; what counts is that no motion command is left
    // once sent() has removed the queries.
    mcc.moveXY(1, 1);
    mcc.jogAxis(3, 1);
    mcc.moveScannerXY(1, 1);
    EXPECT_TRUE(sent().isEmpty()) << sent().join(' ').toStdString();
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 0);
    // Stops, kills and variables still go out.
    EXPECT_EQ(mcc.sendCommandWithReply("close buffer"), 1);
    mcc.killMotor(1);
    EXPECT_EQ(mcc.sendCommandWithReply("P110=0"), 1);
    EXPECT_EQ(sent(), QStringList({"close buffer", "#1k", "P110=0"}));
}

// Positions and counts per axis mode. Scales: axes 1, 2 100; axis 3 10.5
// (integer 11); axis 4 20.5 (21); axes 5, 6 1000. Offsets P110 1, P210 2,
// P120 0.5, P220 0.25. Motor counts: 1: 1100, 3: 231, 4: 410, 5: 1500, 6: 500.
TEST_F(FlyDevice, AxisModesPickMotorsScalesAndOffsets)
{
    struct Case
    {
        int mode;
        int axis;
        double position; // getAxisPos
        const char *move; // what moveAxisCounts (axis, 2.0) sends
    };
    // Modes 0 and 1 use the integer scales and mode 2 the exact ones; mode 3 mixes them, with 11
    // for axis 3 but 20.5 for axis 4. The targets go out as whole counts.
    const Case cases[] = {
        {0, 1, 11 - 1.0, "#1j=300"}, // 100 x (2 + 1)
        {0, 3, 21, "#3j=22"}, // 231 / 11; 11 x 2
        {0, 5, 1.5 - 0.5, "#5j=2500"}, // 1000 x (2 + 0.5)
        {0, 6, 0.5 - 0.25, "#6j=2250"},
        {1, 5, 11 - 0.5, "#1j=250"}, // axis 5 on motor 1 with its scale, offset P120
        {1, 6, 410 / 21.0 - 0.25, "#4j=47"}, // axis 6 on motor 4: trunc(21 x 2.25)
        {2, 3, 231 / 10.5, "#3j=21"}, // exact scale, not clamped
        {2, 4, 410 / 20.5, "#4j=41"},
        {2, 5, 1.5, "#5j=2000"}, // scanner pair without offsets
        {3, 4, 410 / 20.5, "#4j=41"},
        {3, 3, 21, "#3j=22"},
        {3, 5, 1.5 - 0.5, "#5j=2000"}, // position with offset, move without
    };
    // Set before the loop because each row's connect reads them.
    mccsim_set_var(1, "P110", 1);
    mccsim_set_var(1, "P210", 2);
    mccsim_set_var(1, "P120", 0.5);
    mccsim_set_var(1, "P220", 0.25);
    // Set once for all rows, so the moves of earlier rows must leave the counts alone: the first
    // row sends motor 1 to 300, and the first mode 1 row still expects 1100 / 100 - 0.5 = 10.5.
    const std::pair<int, double> counts[] = {{1, 1100}, {3, 231}, {4, 410}, {5, 1500}, {6, 500}};
    for (const auto &c : counts)
        mccsim_set_position(1, c.first, c.second);
    for (const Case &c : cases) {
        CFly2DMcc mcc;
        link(mcc, c.mode, {100, 100, 10.5, 20.5, 1000, 1000});
        double pos = 0;
        ASSERT_EQ(mcc.getAxisPos(c.axis, pos), 1);
        EXPECT_NEAR(pos, c.position, 1e-9) << "mode " << c.mode << " axis " << c.axis;
        mccsim_record_clear();
        EXPECT_EQ(mcc.moveAxisCounts(c.axis, 2.0), 1);
        EXPECT_EQ(sent(), QStringList({c.move})) << "mode " << c.mode << " axis " << c.axis;
    }
}

TEST_F(FlyDevice, ScannerPairFollowsTheAxisMode)
{
    mccsim_set_var(1, "P120", 0.5);
    mccsim_set_var(1, "P220", 0.25);
    mccsim_set_position(1, 1, 1100);
    mccsim_set_position(1, 4, 420);
    mccsim_set_position(1, 5, 1500);
    mccsim_set_position(1, 6, 500);
    struct Case
    {
        int mode;
        double x, y; // getScannerPositions, -9 where unchanged
        QStringList moves; // moveScannerXY (1, 2)
    };
    // Mode 0 uses motors 5 and 6: X reads 1500 / 1000 - 0.5 = 1.0 and moves to 1000 x (1 + 0.5) =
    // 1500. Mode 1 uses motors 1 and 4, and 21 x 2.25 stays 47.25 here, where moveAxisCounts cuts
    // it to 47.
    const Case cases[] = {
        {0, 1.0, 0.25, {"#5j=1500.0000", "#6j=2250.0000"}},
        {1, 10.5, 20 - 0.25, {"#1j=150.0000", "#4j=47.2500"}},
        {2, -9, -9, {}},
        {3, -9, -9, {}},
    };
    for (const Case &c : cases) {
        CFly2DMcc mcc;
        link(mcc, c.mode, {100, 100, 10, 21, 1000, 1000});
        // A value no row can produce, so it shows that modes 2 and 3 leave the outputs untouched.
        // In those modes moveScannerXY still returns 1 while sending nothing.
        double x = -9, y = -9;
        mcc.getScannerPositions(&x, &y, nullptr, nullptr);
        EXPECT_NEAR(x, c.x, 1e-9) << c.mode;
        EXPECT_NEAR(y, c.y, 1e-9) << c.mode;
        mccsim_record_clear();
        EXPECT_EQ(mcc.moveScannerXY(1, 2), 1);
        EXPECT_EQ(sent(), c.moves) << c.mode;
    }
}

TEST_F(FlyDevice, CorrectionFilesAndWordsGoToCardOne)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100});
    // The load is made to fail inside the card library, and the device must turn that error into
    // 0. The fault is cleared before the word calls.
    mccsim_fault_corfile(1, -5);
    EXPECT_EQ(mcc.loadCorrectionFile("missing.cor", 1), 0);
    mccsim_fault_clear(1);
    EXPECT_EQ(mcc.writeOutputWord(0x24, 1), 1);
    unsigned int word = 0;
    EXPECT_EQ(mcc.readOutputWord(word, 1), 1);
    EXPECT_EQ(word, 0x24u);
    unsigned int out = 0;
    // Asks the simulator directly, so that a write and a read that were wrong in the same way
    // could not pass.
    ASSERT_EQ(mccsim_get_output(1, MCCSIM_WORD_GP, &out), 0);
    EXPECT_EQ(out, 0x24u);
}

// A flight accepted before a stop switches no output on through the words;
// what its write switches off still goes out.
TEST_F(FlyDevice, AWordWriteAfterAStopOnlySwitchesOff)
{
    CFly2DMcc mcc;
    link(mcc, 0, {100, 100});
    // Both words start with bits on, so that the writes after the stop have something to switch
    // off.
    ASSERT_EQ(mcc.writeOutputWord(0x24, 1), 1);
    ASSERT_EQ(mcc.writeExOutputWord(0x3, 1), 1);
    // The ticket is taken before the stop, which makes the later writes count as belonging to the
    // job that was stopped.
    flowticket::Carry flight(JobControl::ins().taskTicket(), flowticket::Flow::Job);
    KCutter::ins()->stop();
    // The stop may still be running when the call returns; waiting for its end keeps its own work
    // out of the checks below. The log capture starts after it for the same reason.
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    LogCapture log;
    mcc.writeOutputWord(0x41, 1); // 0x40 and 0x01 on, 0x24 off
    mcc.writeExOutputWord(0x1, 1); // 0x2 off only
    unsigned int word = 0;
    // Only bits both already on and still wanted survive: 0x24 and 0x41 share none, which gives 0,
    // while 0x3 and 0x1 leave 0x1.
    ASSERT_EQ(mccsim_get_output(1, MCCSIM_WORD_GP, &word), 0);
    EXPECT_EQ(word, 0u);
    ASSERT_EQ(mcc.readExOutputWord(word, 1), 1);
    EXPECT_EQ(word, 0x1u);
    // One line for two writes: the second asked for no new output, so nothing of it was held back.
    EXPECT_EQ(log.count(QStringLiteral("已停止，停止前的命令未发送")), 1);
}

} // namespace
} // namespace cfly2dmcc_test
