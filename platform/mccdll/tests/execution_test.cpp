// Program lines on the virtual clock: the tool path, laser pieces, times, the
// buffer count and what a stop leaves behind.
#include "simfixture.h"

#include <cmath>

namespace {

// Feeds program lines to an open motion buffer, steps the virtual clock and checks where the
// motors, the laser and the pending count stand at chosen moments. Each test starts with the
// buffer open and a speed of 10 mm/s, so 10 mm take 1 s, and the motors count 1000 per mm. Nearly
// every expected number follows from these two figures. Stops, holds and faults are placed in the
// middle of a move on purpose, to show what becomes of the element in progress and of the lines
// behind it.
class Execution : public SimCard
{
protected:
    // The base set-up comes first because cmd and line need its card. A failed ASSERT here keeps
    // the test body from running, so no test works on a closed buffer.
    void SetUp() override
    {
        SimCard::SetUp();
        ASSERT_EQ(cmd("open buffer"), "mtbuf is open!");
        ASSERT_EQ(line("G06D10"), 0); // 10 mm/s
    }
};

TEST_F(Execution, SquareWithArcAndPierceGivesExpectedTrack)
{
    // (0,0)->(10,0) dark, then lit up to (10,10), a clockwise half circle to
    // (0,10) about (5,10), down to (0,0); then a 200 ms pierce at (0,0).
    ASSERT_EQ(line("$G01X10Y0|M1|G01X10Y10|G02X0Y10I-5J0|G01X0Y0|M2|"), 0);
    ASSERT_EQ(line("$M1|G04D200|M2|"), 0);
    ASSERT_EQ(mccsim_advance_us(10'000'000), 0);

    // A half circle of radius 5 mm is 5π mm long and takes about 1.571 s at 10 mm/s. With the
    // three straight moves of 1 s each the cut ends at about 4.571 s, and the pierce ends 0.2 s
    // later, well inside the 10 s advanced.
    const double arcUs = 5 * M_PI / 10 * 1e6;
    const double endUs = 3e6 + arcUs;
    const auto pts = track(1, 0.001);
    ASSERT_GE(pts.size(), 6u);
    EXPECT_EQ(pts.front().piece_break, 1);
    EXPECT_NEAR(pts.front().x_mm, 10, 1e-9);
    EXPECT_NEAR(pts.front().y_mm, 0, 1e-9);
    EXPECT_NEAR(pts.front().t_us, 1e6, 1);
    int pieces = 0;
    // The last point is left out because it is the pierce, which is a piece of its own. So pieces
    // counts the breaks of the cut alone and must be 1: the laser stays on through both corners
    // and the arc.
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        pieces += pts[i].piece_break;
        const auto &p = pts[i];
        // The margin of 1 us keeps the arc's end points, shared with the straight moves, out of
        // the check.
        if (p.t_us > 2e6 + 1 && p.t_us < 2e6 + arcUs - 1) {
            EXPECT_NEAR(std::hypot(p.x_mm - 5, p.y_mm - 10), 5, 1e-6) << "arc point at " << p.t_us;
            EXPECT_LE(p.y_mm, 10 + 1e-9) << "a clockwise arc from (10,10) to (0,10) passes below";
        }
    }
    const auto &lastCut = pts[pts.size() - 2];
    EXPECT_NEAR(lastCut.x_mm, 0, 1e-9);
    EXPECT_NEAR(lastCut.y_mm, 0, 1e-9);
    EXPECT_NEAR(lastCut.t_us, endUs, 1);
    EXPECT_EQ(pieces, 1);

    // The pierce has the place and time of the last cut point. Its t_us is the start of the dwell,
    // and the 200 ms are held in dwell_us.
    const auto &pierce = pts.back();
    EXPECT_EQ(pierce.piece_break, 1);
    EXPECT_NEAR(pierce.x_mm, 0, 1e-9);
    EXPECT_NEAR(pierce.y_mm, 0, 1e-9);
    EXPECT_NEAR(pierce.dwell_us, 200'000, 1);
    EXPECT_NEAR(pierce.t_us, endUs, 1);

    // The record holds each element with its times.
    const auto elems = records(MCCSIM_REC_ELEM | MCCSIM_REC_DWELL);
    ASSERT_GE(elems.size(), 8u);
    EXPECT_STREQ(elems[4].text, "G02X0Y10I-5J0");
    EXPECT_NEAR(elems[4].v[1] - elems[4].v[0], arcUs, 1);
    EXPECT_NEAR(elems[4].v[13], 5, 1e-12) << "centre X";
    EXPECT_NEAR(elems[4].v[14], 10, 1e-12) << "centre Y";
    EXPECT_NEAR(elems[4].v[9], 10000, 1e-6) << "end Y in counts";
    EXPECT_NEAR(elems[4].v[12], 10, 1e-9) << "end Y in machine mm";
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
    EXPECT_EQ(motor(1).act_counts, 0);
}

TEST_F(Execution, PrCountsDownAsLinesExecute)
{
    for (int x = 1; x <= 3; ++x)
        ASSERT_EQ(line("G01X" + std::to_string(10 * x)), 0); // 1 s each
    // A line counts until it has ended, so the first reply is 3 before the clock moves, and the
    // count drops by one at each full second.
    const char *expected[] = {"3,I,0,0,R", "2,I,0,0,R", "1,I,0,0,R", "0,I,0,0,R"};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(cmd("PR"), expected[s]) << "after " << s << " s";
        mccsim_advance_us(1'000'000);
    }
    EXPECT_NEAR(motor(1).act_counts, 30000, 1e-6);
}

TEST_F(Execution, CloseBufferDiscardsPendingAndStopsWhereTheToolIs)
{
    ASSERT_EQ(line("$M1|G01X10|"), 0);
    ASSERT_EQ(line("G01X20"), 0);
    mccsim_advance_us(500'000);
    EXPECT_EQ(mccsim_laser_on(1, 1), 1);
    EXPECT_EQ(cmd("close buffer"), "mtbuf will be closed!");
    EXPECT_EQ(cmd("PR"), "0,I,0,0,C");
    EXPECT_EQ(mccsim_laser_on(1, 1), 0);
    // Five seconds would be enough for both lines to finish. The motor staying at 5000, where half
    // a second had brought it, shows that neither the rest of the first line nor the second is
    // run.
    mccsim_advance_us(5'000'000);
    EXPECT_NEAR(motor(1).act_counts, 5000, 1e-6);
    EXPECT_EQ(motor(1).status & MCCSIM_ST_IN_POSITION, MCCSIM_ST_IN_POSITION);
}

TEST_F(Execution, KillOfAMotorInUseFaultsTheBuffer)
{
    ASSERT_EQ(line("$M1|G01X10|"), 0);
    ASSERT_EQ(line("G01X20"), 0);
    mccsim_advance_us(250'000);
    cmd("#1k");
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_PROGRAM_ERROR), 1);
    // Unlike "close buffer", which makes the last letter C, the kill leaves it at R. The second
    // line is dropped all the same.
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R") << "the buffer stays open with nothing pending";
    EXPECT_EQ(mccsim_laser_on(1, 1), 0);
    EXPECT_EQ(motor(1).status & MCCSIM_ST_ENABLED, 0);
    EXPECT_NEAR(motor(1).act_counts, 2500, 1e-6);
}

TEST_F(Execution, AbortDropsLinesButKeepsBuffersOpen)
{
    ASSERT_EQ(line("G01X10"), 0);
    ASSERT_EQ(line("G01X20"), 0);
    mccsim_advance_us(100'000);
    cmd("a");
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R");
    // Accepted without opening the buffer again. The tool is 1 mm out after the 100 ms, so the way
    // back takes 0.1 s; had the dropped lines still run, it would not be at 0 after one second.
    ASSERT_EQ(line("G01X0"), 0);
    mccsim_advance_us(1'000'000);
    EXPECT_NEAR(motor(1).act_counts, 0, 1e-6);
}

TEST_F(Execution, HoldKeepsLinesPendingAndPauseStopsBetweenElements)
{
    mccsim_hold(1, MCCSIM_BUFFER_MOTION, 1);
    mccsim_advance_us(0);
    ASSERT_EQ(line("G01X10"), 0);
    mccsim_advance_us(2'000'000);
    EXPECT_EQ(cmd("PR"), "1,I,0,0,R");
    mccsim_hold(1, MCCSIM_BUFFER_MOTION, 0);
    mccsim_advance_us(500'000);
    cmd("RE");
    EXPECT_EQ(cmd("PR"), "1,I,0,0,P") << "the line in progress still counts";
    mccsim_advance_us(2'000'000);
    EXPECT_EQ(cmd("PR"), "0,I,0,0,P");
    EXPECT_NEAR(motor(1).act_counts, 10000, 1e-6) << "the element in progress ends";
    // A paused buffer still takes lines but does not start them: two seconds later this one is
    // still pending, and it runs only after "R".
    ASSERT_EQ(line("G01X0"), 0);
    mccsim_advance_us(2'000'000);
    EXPECT_EQ(cmd("PR"), "1,I,0,0,P");
    cmd("R");
    mccsim_advance_us(1'000'000);
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R");
    EXPECT_NEAR(motor(1).act_counts, 0, 1e-6);
}

TEST_F(Execution, GalvoBufferRoutingAndBackgroundCircle)
{
    // The scanner circles endlessly while platform lines run; "M15D1" takes the
    // scanner out of the count and "M15D0" lets its revolution finish.
    ASSERT_EQ(cmd("open gmbuf"), "Gmbuf is open!");
    ASSERT_EQ(line("G06D1000"), 0);
    ASSERT_EQ(line("G01X1Y0"), 0);
    ASSERT_EQ(line("G02N200000000I-1J0"), 0);
    // Lines go to the buffer opened last, so this sends the following ones to the platform again.
    // The speed of 1000 given above stays with the scanner, and G01X5 below still runs at 10 mm/s.
    ASSERT_EQ(cmd("open buffer"), "mtbuf is open!");
    ASSERT_EQ(line("M15D1"), 0);
    ASSERT_EQ(line("BSM"), 0);
    mccsim_advance_us(2000);
    EXPECT_EQ(cmd("PR"), "0,B,1,0,R");
    ASSERT_EQ(line("G01X5"), 0); // 0.5 s at 10 mm/s
    EXPECT_EQ(cmd("PR"), "1,B,1,0,R");
    mccsim_advance_us(600'000);
    EXPECT_EQ(cmd("PR"), "0,B,1,0,R");
    ASSERT_EQ(line("M15D0"), 0);
    // One revolution of radius 1 mm is about 6.28 mm, or 6.3 ms at 1000 mm/s, so 100 ms is ample
    // for the current one to end. It ends at X = 1 mm, which is 1000 counts.
    mccsim_advance_us(100'000);
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R") << "the circle ends at the end of its revolution";
    EXPECT_NEAR(motor(9).act_counts, 1000, 1e-3) << "back at the circle's start";
}

TEST_F(Execution, FastClockRunsAStreamedPathBeforeTheFirstPoll)
{
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    ASSERT_EQ(line("$M1|G01X10|G01X10Y10|M2|"), 0);
    // No advance is called here: in the fast mode the whole path has run by the time this poll
    // answers. The record still carries virtual times, so the two 1 s moves lie 2,000,000 us apart
    // between laser on and off.
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R");
    EXPECT_NEAR(motor(2).act_counts, 10000, 1e-6);
    const auto lit = records(MCCSIM_REC_LASER);
    ASSERT_EQ(lit.size(), 2u);
    EXPECT_EQ(lit[1].virt_us - lit[0].virt_us, 2'000'000);
}

TEST_F(Execution, PositionedSwitchFiresWherePassedOrIsReported)
{
    ASSERT_EQ(line("$M1|M2D0.5S1X4Y0|G01X10|"), 0);
    // The first line passes through (4,0), but this one runs from X = 10 to 20 at Y = 0 and never
    // meets (4,3). Its off-switch is therefore reported and carried out when the line ends.
    ASSERT_EQ(line("$M1|M2S1X4Y3|G01X20|"), 0);
    mccsim_advance_us(5'000'000);
    const auto lit = records(MCCSIM_REC_LASER);
    ASSERT_GE(lit.size(), 4u);
    EXPECT_EQ(lit[1].result, 0);
    EXPECT_NEAR(lit[1].v[0], 4, 1e-6) << "the off-switch fires at x = 4";
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_SWITCH_NOT_REACHED), 1);
    EXPECT_EQ(mccsim_laser_on(1, 1), 0) << "an unreached off-switch fires at the line's end";
}

TEST_F(Execution, StopVoidsAPositionedSwitchStillAhead)
{
    // Regression: an on-switch armed for x = 8 must not fire after the stop at x = 2.
    ASSERT_EQ(line("$M1S1X8Y0|G01X10|"), 0);
    // At 10 mm/s the tool is at x = 2 now and would pass x = 8 after 0.8 s. The two seconds after
    // the stop go well past that moment, so a switch left armed would leave a laser record.
    mccsim_advance_us(200'000);
    cmd("close buffer");
    mccsim_advance_us(2'000'000);
    EXPECT_EQ(mccsim_laser_on(1, 1), 0);
    EXPECT_EQ(records(MCCSIM_REC_LASER).size(), 0u);
}

TEST_F(Execution, ProgramErrorsAndRefusals)
{
    struct Case
    {
        const char *line;
        int result;
        int anomaly;
    };
    const Case cases[] = {
        {"G01X1Y2Z", -3, MCCSIM_AN_MALFORMED},
        {"G01", -3, MCCSIM_AN_MALFORMED},
        {"G02X1I0", -3, MCCSIM_AN_MALFORMED},
        {"$G01X1|G04D", -3, MCCSIM_AN_MALFORMED},
        {"G01X1G01X2", -3, MCCSIM_AN_MALFORMED},
        {"G01Xnan", -3, MCCSIM_AN_MALFORMED},
        {"G99", -3, MCCSIM_AN_MALFORMED},
        {"G01X1|G01X2", -3, MCCSIM_AN_MALFORMED},
        {"$", 0, 0},
        {"M2D0.25|", 0, 0},
        {"G26X0Y0Z0U1V2.5W3A1B2C3", 0, 0},
        {"G08X0Y0Z0.005I1e-05", 0, 0},
        {"M1450.00", 0, 0},
        {"G21T1,2", 0, 0},
        {"G88X1Y2U3V4I0J0R1F1M1D10", 0, 0},
        {"G16X0Y0.1Z1I0J0S0D1", 0, 0},
    };
    for (const Case &c : cases) {
        // The counts add up over the whole table, so each refused line is checked as one more than
        // before. Rows with anomaly 0 are accepted lines and have no count to compare.
        const int before = c.anomaly ? mccsim_anomaly_count(1, c.anomaly) : 0;
        EXPECT_EQ(line(c.line), c.result) << c.line;
        if (c.anomaly) {
            EXPECT_EQ(mccsim_anomaly_count(1, c.anomaly), before + 1) << c.line;
        }
    }
    mccsim_advance_us(1);
    cmd("close buffer");
    EXPECT_EQ(line("G01X1"), -3) << "no buffer open";
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_NO_BUFFER), 1);
}

TEST_F(Execution, FullBufferRefusesLinesAndPackets)
{
    mccsim_hold(1, MCCSIM_BUFFER_MOTION, 1);
    // The hold keeps lines from leaving the buffer, so a capacity of 2 is full after exactly two
    // lines and the third is refused.
    mccsim_fault_capacity(1, MCCSIM_BUFFER_MOTION, 2);
    EXPECT_EQ(line("G01X1"), 0);
    EXPECT_EQ(line("G01X2"), 0);
    EXPECT_EQ(line("G01X3"), -3);
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_BUFFER_OVERRUN), 1);
    EXPECT_EQ(cmd("$0013|G01X4|"), "[FUL]");
    mccsim_fault_capacity(1, MCCSIM_BUFFER_MOTION, 10);
    // The number in front is one more than the characters sent: this text has 19 and says 0020,
    // and the one above has 12 and says 0013. The same text with 0019 is therefore an error.
    EXPECT_EQ(cmd("$0020|G01X4|G04D10|"), "[CNC]");
    // The two lines from the start plus the two in the accepted packet make 4. The refused line
    // and the refused packet have left nothing behind.
    EXPECT_EQ(cmd("PR"), "4,I,0,0,R") << "a packet counts one line per text";
    EXPECT_EQ(cmd("$0019|G01X4|G04D10|"), "[ERR]") << "wrong length";
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_PACKET_LENGTH), 1);
}

} // namespace
