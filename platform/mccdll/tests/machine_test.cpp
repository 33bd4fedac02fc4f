// Motors, scales, homing, the real-time clock and the record as a whole.
#include "simfixture.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace {

using Machine = SimCard;

// A motor that meets nothing on its way: the switches are a billion counts out, and the home
// window is empty because its low end lies above its high end. Tests move in just the limits they
// need.
mccsim_motor_cfg config()
{
    mccsim_motor_cfg c {};
    c.pos_switch = 1e9;
    c.neg_switch = -1e9;
    c.home_lo = 1;
    c.home_hi = -1;
    return c;
}

TEST_F(Machine, PulseDriveHomesAtTheSwitchWindow)
{
    mccsim_motor_cfg c = config();
    c.neg_switch = -20000;
    c.home_lo = -15000;
    c.home_hi = -14900;
    c.power_on_offset = 5000;
    ASSERT_EQ(mccsim_set_motor(1, 1, &c), 0);
    cmd("I124=100"); // 100 units/s = 100000 counts/s
    // At 100000 counts/s the run to the negative switch takes only a fraction of the second
    // allowed.
    cmd("#1j-");
    mccsim_advance_us(1'000'000);
    EXPECT_EQ(cmd("#1MI").substr(0, 8), "MSTS:58 ") << "negative switch, in position";
    cmd("#1hm");
    // Starting to home does not set the flag; it has to wait for the end of the run.
    EXPECT_EQ(motor(1).status & MCCSIM_ST_HOMED, 0);
    mccsim_advance_us(1'000'000);
    const auto m = motor(1);
    // Homing makes the reference point the new zero, although the window was given around -15000.
    EXPECT_EQ(m.act_counts, 0);
    EXPECT_EQ(m.status & (MCCSIM_ST_HOMED | MCCSIM_ST_IN_POSITION), MCCSIM_ST_HOMED | MCCSIM_ST_IN_POSITION);
}

TEST_F(Machine, BusDriveHomesAfterASetTime)
{
    mccsim_motor_cfg c = config();
    c.bus = 1;
    mccsim_set_motor(1, 3, &c);
    cmd("#3hm");
    // Homing on the bus takes 500 ms here, so the flag is still clear at 499 ms and set one
    // millisecond later. The empty home window of config does not matter to it.
    mccsim_advance_us(499'000);
    EXPECT_EQ(motor(3).status & MCCSIM_ST_HOMED, 0);
    mccsim_advance_us(1000);
    EXPECT_EQ(motor(3).status & MCCSIM_ST_HOMED, MCCSIM_ST_HOMED);
}

TEST_F(Machine, TrueScaleShowsAFractionalCountPerUnit)
{
    // The host sends mm x c / trunc(c) and the card multiplies by trunc(c):
    // with c = 1000.5 the machine lands right only when its true scale is c.
    cmd("#1->1000.5J");
    cmd("#1->1000.5X");
    mccsim_motor_cfg c = config();
    c.true_scale = 1000.5;
    mccsim_set_motor(1, 1, &c);
    cmd("open buffer");
    line("G06D100");
    // Sends 100.05, which the card turns into 100050 counts with its whole scale of 1000. Divided
    // by the true 1000.5 that is the wanted 100 mm.
    line("G01X" + std::to_string(100 * 1000.5 / 1000));
    mccsim_advance_us(2'000'000);
    EXPECT_NEAR(motor(1).act_counts, 100050, 1e-6);
    // The track is in machine mm: counts / true scale.
    line("$M1|G04D10|M2|");
    // The line switches the laser on, waits 10 ms and switches it off; 20 ms cover it all.
    mccsim_advance_us(20'000);
    const auto t = track(1);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_NEAR(t[0].x_mm, 100, 1e-9);
    EXPECT_NEAR(t[0].dwell_us, 10'000, 1);
}

TEST_F(Machine, EmergencyStopInputCanKillEveryMotor)
{
    mccsim_set_option("estop_kills", 1);
    cmd("open buffer");
    line("G06D10");
    line("G01X10");
    mccsim_advance_us(100'000);
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 7, 1);
    // Put back by hand before the checks, so that a failing one cannot leave the option set for
    // later tests.
    mccsim_set_option("estop_kills", 0);
    EXPECT_EQ(motor(1).status & MCCSIM_ST_ENABLED, 0);
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R");
    // 100 ms at 10 mm/s is 1 mm, and the motor stays where the stop caught it.
    EXPECT_NEAR(motor(1).act_counts, 1000, 1e-6);
}

TEST_F(Machine, ScannerDelayUnitIsAnOption)
{
    cmd("open gmbuf");
    line("G04D500");
    // Just past 500 delays of 1 us. With the unit at 1000 us the same line is still waiting after
    // 499 ms.
    mccsim_advance_us(501);
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R") << "500 us";
    mccsim_set_option("galvo_delay_unit_us", 1000);
    line("G04D500");
    mccsim_advance_us(499'000);
    EXPECT_EQ(cmd("PR"), "1,B,1,0,R") << "500 ms";
    mccsim_set_option("galvo_delay_unit_us", 1);
}

TEST_F(Machine, TrapezoidRampsMovesAndElements)
{
    mccsim_set_option("trapezoid", 1);
    cmd("I124=10"); // 10 units/s
    cmd("I126=100"); // 100 units/s^2: 0.1 s ramps, 1.1 s for 10 units
    cmd("#1j=10000");
    mccsim_advance_us(50'000);
    EXPECT_NEAR(motor(1).act_counts, 125, 1e-6) << "a t^2 / 2 on the ramp";
    // This makes 1099 ms in all. The ramps cover 0.5 units each and the other 9 units take 0.9 s,
    // so the move ends at exactly 1.1 s.
    mccsim_advance_us(1'049'000);
    EXPECT_NE(motor(1).act_counts, 10000);
    mccsim_advance_us(1000);
    EXPECT_EQ(motor(1).act_counts, 10000);

    cmd("open buffer");
    line("G06D10");
    // Gives buffered moves the same acceleration of 100, so the 10 mm back to zero also takes 1.1
    // s.
    line("G07X100Y100");
    line("G01X0");
    const auto start = mccsim_now_us();
    mccsim_advance_us(1'100'000);
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R");
    const auto elems = records(MCCSIM_REC_ELEM);
    // The first two values of an element record are its start and end time in us.
    EXPECT_EQ(static_cast<long long>(elems.back().v[1] - elems.back().v[0]), 1'100'000);
    EXPECT_EQ(static_cast<long long>(elems.back().v[0]), start);
    mccsim_set_option("trapezoid", 0);
}

TEST_F(Machine, PauseStopsARepeatingCircleWhereItIs)
{
    // Regression: pausing mid-revolution must not jump to the circle's end.
    cmd("open gmbuf");
    line("G06D1");
    line("G01X1Y0");
    line("G02N5I-1J0");
    // The first second is the 1 mm approach at 1 mm/s; half the circumference of a 1 mm circle is
    // 3.141593 mm.
    mccsim_advance_us(1'000'000 + 3'141'593); // half a revolution, clockwise from (1, 0)
    cmd("RE");
    mccsim_advance_us(1000);
    // The point opposite the start, with most of the five revolutions still to go.
    EXPECT_NEAR(motor(9).act_counts, -1000, 0.01);
    EXPECT_NEAR(motor(10).act_counts, 0, 0.01);
}

TEST_F(Machine, SecondScannerFollowsTheScannerBuffer)
{
    // Motors 11 and 12 get 500 counts per unit, half the scale that 9 and 10 show below, so a head
    // that merely copied counts would be noticed.
    cmd("&3");
    cmd("#11->500X");
    cmd("#12->500Y");
    cmd("open gmbuf");
    line("G06D100");
    line("G01X2Y1");
    cmd("G21T5,5");
    mccsim_advance_us(100'000);
    EXPECT_NEAR(motor(9).act_counts, 2000, 1e-6);
    // X2 gives 2 x 1000 counts on motor 9 and 2 x 500 here.
    EXPECT_NEAR(motor(11).act_counts, 1000, 1e-6) << "its own scale";
    EXPECT_NEAR(motor(12).act_counts, 500, 1e-6);
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R") << "the curve selection never enters a buffer";
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
}

TEST_F(Machine, BurstShootsItsSpotsAtItsPoint)
{
    cmd("open gmbuf");
    line("G89X3Y4D5R0.1"); // five spots of one servo period each
    mccsim_advance_us(10'000);
    const auto pts = track(1);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_NEAR(pts[0].x_mm, 3, 1e-9);
    EXPECT_NEAR(pts[0].y_mm, 4, 1e-9);
    // Five spots of 1 ms each, which the track joins into one point.
    EXPECT_NEAR(pts[0].dwell_us, 5000, 1e-9);
}

TEST_F(Machine, GantrySlaveCopiesItsMaster)
{
    // Motor 2 leads and motor 4 follows; only the leader gets a command.
    mccsim_set_gantry(1, 2, 4);
    cmd("#2j=3000");
    mccsim_advance_us(1'000'000);
    EXPECT_EQ(motor(4).act_counts, 3000);
}

TEST_F(Machine, LaserLeftOnWhenTheLinkGoesIsUnattended)
{
    cmd("SPWM OPEN");
    mcc_close(1);
    // Closing the link with the laser on counts once. The count is not cleared by reopening, so
    // the second case below reaches 2.
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_LASER_UNATTENDED), 1);
    mcc_open(1);
    cmd("SPWM CLOSE");
    // The drop lets one more command through: the laser command succeeds, and the PR after it
    // finds the link gone.
    mccsim_fault_link_drop(1, 1, MCCSIM_LINK_DROP_UNTIL_OPEN);
    cmd("FLC PA,1");
    char reply[16];
    EXPECT_EQ(mcc_get_response(1, "PR", reply, sizeof reply), -1);
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_LASER_UNATTENDED), 2);
}

// Each PWM output has its own channel; a frequency right after "SPWM"
// ("SPWM20000.00,50.00") belongs to the first.
TEST_F(Machine, EachPwmOutputSwitchesItsOwnChannel)
{
    cmd("SPWM20000.00,50.00");
    cmd("SPWM2 MODE");
    cmd("SPWM2 30000,40");
    cmd("SPWM2 OPEN");
    // Channel 1 has been given its frequency and duty but no OPEN, so it must stay dark.
    EXPECT_EQ(mccsim_laser_on(1, 1), 0);
    EXPECT_EQ(mccsim_laser_on(1, 2), 1);
    cmd("SPWM OPEN");
    cmd("SPWM2 CLOSE");
    EXPECT_EQ(mccsim_laser_on(1, 1), 1);
    EXPECT_EQ(mccsim_laser_on(1, 2), 0);
    cmd("SPWM CLOSE");
    EXPECT_EQ(mccsim_laser_on(1, 1), 0);
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_MALFORMED), 0);
}

TEST_F(Machine, RealClockRunsOnWallTimeScaled)
{
    cmd("I124=10");
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 100); // 1 ms of wall time = 100 ms virtual
    cmd("#1j=10000"); // 1 s virtual
    // The move needs 10 ms of wall time. A sleep may last longer than asked but not shorter, so
    // the time check below has only a lower bound. SetUp returns the next test to the step clock.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(motor(1).act_counts, 10000);
    EXPECT_GE(mccsim_now_us(), 3'000'000);
}

TEST_F(Machine, SpiralAndFollowPointElements)
{
    cmd("open gmbuf");
    line("G06D100");
    line("G16X1Y0.5Z2I0J0S0D0"); // radius 1 -> 2 mm, two turns, counter-clockwise
    mccsim_advance_us(1'000'000);
    EXPECT_NEAR(motor(9).act_counts, 2000, 1e-6);
    EXPECT_NEAR(motor(10).act_counts, 0, 1e-6);
    // Sets the origin (ox, oy) to (1, 2) for the follow points.
    cmd("FG Z 1,2");
    line("G88X11Y22U5V6M1D3"); // deflection X - (U - ox), Y - (V - oy)
    mccsim_advance_us(10'000);
    // X is 11 - (5 - 1) = 7 mm, and Y below is 22 - (6 - 2) = 18 mm.
    EXPECT_NEAR(motor(9).act_counts, 7000, 1e-6);
    EXPECT_NEAR(motor(10).act_counts, 18000, 1e-6);
    EXPECT_EQ(mccsim_laser_on(1, 1), 1);
    // Along an arc about (11, 18) in drawing terms, clockwise (F = 0; F = 1 is
    // counter-clockwise): from (7, 18) to (3, 14) in deflection terms, about (7, 14).
    line("G88X7Y18U5V6I11J18R4F0M0D0");
    mccsim_advance_us(500);
    // Part of the way along, the beam must be 4 mm from the centre, which a straight line to the
    // end would not keep.
    EXPECT_NEAR(std::hypot(motor(9).act_counts - 7000, motor(10).act_counts - 14000), 4000, 1e-3);
    EXPECT_GT(motor(9).act_counts, 7000) << "clockwise from the top passes the right side";
    mccsim_advance_us(10'000);
    EXPECT_NEAR(motor(9).act_counts, 3000, 1e-3);
    EXPECT_NEAR(motor(10).act_counts, 14000, 1e-3);
    line("G88X40Y0U0V0M2D0");
    mccsim_advance_us(10'000);
    // The deflection would be 40 - (0 - 1) = 41 mm, beyond the scanner's field. PR shows it as 1
    // in its fourth field.
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_SCAN_OVERFLOW), 1);
    EXPECT_EQ(cmd("PR"), "0,I,0,1,R");
    cmd("open gmbuf");
    EXPECT_EQ(cmd("PR"), "0,I,0,0,R") << "opening the scanner buffer clears the overflow flag";
}

TEST_F(Machine, RecordDumpIsOneJsonObjectPerLine)
{
    cmd("VER");
    // Quotes and a backslash, the characters that JSON must escape.
    cmd("say \"hi\"\\");
    ASSERT_EQ(mccsim_record_dump(1, "dump.jsonl"), 0);
    std::ifstream in("dump.jsonl");
    std::string l;
    int lines = 0;
    bool escaped = false;
    while (std::getline(in, l)) {
        ++lines;
        EXPECT_EQ(l.front(), '{');
        EXPECT_EQ(l.back(), '}');
        if (l.find("say \\\"hi\\\"\\\\") != std::string::npos)
            escaped = true;
    }
    // One line per record, so an unescaped line break inside a text would upset the count.
    EXPECT_EQ(lines, mccsim_record_count(1, MCCSIM_REC_ALL));
    EXPECT_TRUE(escaped);
}

} // namespace

namespace {

TEST_F(Machine, MachineDescriptionSetsTheMachineUp)
{
    {
        std::ofstream f("machine.json");
        f << R"({"clock": {"mode": "step"},
                 "options": {"buffer_capacity": 5},
                 "height_controller": {"s0": 12.5},
                 "cards": [{"card": 1, "inputs": [128, 0, 3], "gantry": [2, 4], "ver": "ROM:9",
                            "motors": [{"motor": 1, "true_scale": 999.5, "power_on_offset": 250}],
                            "io_rules": [{"out_word": 0, "out_bit": 1, "out_level": 1, "in_word": 0,
                                          "in_bit": 2, "in_level": 1, "delay_ms": 0}]}]})";
    }
    ASSERT_EQ(mccsim_load_config("machine.json"), 0);
    EXPECT_EQ(cmd("*GPRIN1"), "128");
    EXPECT_EQ(cmd("*H24EXRIN1"), "3");
    EXPECT_EQ(cmd("VER"), "ROM:9");
    EXPECT_EQ(motor(1).scale_true, 999.5);
    EXPECT_EQ(motor(1).act_counts, 250);
    cmd("*GPOUT1=2");
    // A step of no length is enough for a rule without delay to act. Output bit 1 then raises
    // input bit 2, and 128 + 4 gives 132.
    mccsim_advance_us(0);
    EXPECT_EQ(cmd("*GPRIN1"), "132");
    mccsim_hc_state hc {};
    mccsim_hc_get_state(&hc);
    EXPECT_EQ(hc.surface_mm, 12.5);
    // Undoes the capacity of 5 from the description, which would otherwise hold back later tests.
    mccsim_set_option("buffer_capacity", 100000);

    // A card number out of range, an unknown motor key, an unknown option and broken JSON all give
    // -3, while a file that cannot be found gives -5.
    for (const char *bad :
         {R"({"cards": [{"card": 3}]})", R"({"cards": [{"card": 1, "motors": [{"motor": 1, "scale": 2}]}]})",
          R"({"options": {"no_such_option": 1}})", R"({"clock": )"}) {
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // it is loaded.
        std::ofstream("bad.json") << bad;
        EXPECT_EQ(mccsim_load_config("bad.json"), -3) << bad;
    }
    EXPECT_EQ(mccsim_load_config("missing.json"), -5);
}

} // namespace
