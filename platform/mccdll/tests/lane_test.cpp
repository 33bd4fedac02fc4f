// Downloaded programs in their lane, and gathered samples.
#include "simfixture.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

using Lane = SimCard;

// Besides the open and close lines the text has four lines of preparation, two for each point and
// the final M16D0, which makes 2 x points + 5. A slot has to be at least that long. Point i lies
// at X = i mm.
std::string program(int points)
{
    std::string p = "open prog 3721\r\nG06D1000.000\r\nM16D1\r\nG01X0.000Y0.000\r\nG12X10.000Y90.000\r\n";
    for (int i = 1; i <= points; ++i)
        p += "G00X" + std::to_string(i) + ".000Y0.000\r\nM1D5\r\n";
    return p + "M16D0\r\nclose";
}

TEST_F(Lane, LoadChecksTheSlotAndRunsTheLoops)
{
    const std::string p = program(3); // 4 + 6 + 1 = 11 lines
    // The download needs no slot; size and program number are checked when the program is loaded
    // into one.
    ASSERT_EQ(mcc_data_download(1, p.data(), int(p.size()), 0, 0), 0);
    EXPECT_EQ(cmd("plb load 3,3721").substr(0, 5), "[ERR]") << "no slot defined";
    EXPECT_EQ(cmd("plb def 3,10"), "[CNC]");
    EXPECT_EQ(cmd("plb load 3,3721").substr(0, 5), "[ERR]") << "one line too many";
    EXPECT_EQ(cmd("plb def 3,11"), "[CNC]");
    EXPECT_EQ(cmd("plb load 3,3722").substr(0, 5), "[ERR]") << "no such program";
    EXPECT_EQ(cmd("plb load 3,3721"), "[CNC]");
    // The second number is the loop count.
    EXPECT_EQ(cmd("plb start 3,2,10"), "[CNC]");
    EXPECT_EQ(cmd("PLB INFO 3").substr(0, 13), "IsRunning:[1]");
    EXPECT_EQ(cmd("PR"), "0,B,0,0,C");
    mccsim_advance_us(1'000'000);
    EXPECT_EQ(cmd("PLB INFO 3").substr(0, 13), "IsRunning:[0]");
    EXPECT_EQ(cmd("PR"), "0,I,0,0,C");
    // Each loop: the G01 to the start, then three points of one servo period
    // with a 5 us laser switch after each.
    const auto lasers = records(MCCSIM_REC_LASER);
    EXPECT_EQ(lasers.size(), 1u) << "channel 1 goes on once and stays on";
    EXPECT_EQ(lasers[0].v[2], 4) << "source: the lane";
    // The last point is X3.000, at 1000 counts per mm.
    EXPECT_NEAR(motor(9).act_counts, 3000, 1e-6);
}

TEST_F(Lane, StopEndsTheLaneAndTheLaser)
{
    const std::string p = program(2);
    mcc_data_download(1, p.data(), int(p.size()), 0, 0);
    cmd("plb def 3,100");
    cmd("plb load 3,3721");
    // So many loops that the lane is certain to be running when it is stopped.
    cmd("plb start 3,1000000,10");
    mccsim_advance_us(50'000);
    EXPECT_EQ(mccsim_laser_on(1, 1), 1);
    cmd("PLB STOP 3,1");
    // The clock is not advanced after the stop, so lane and laser must both be off at once.
    EXPECT_EQ(cmd("PLB INFO 3").substr(0, 13), "IsRunning:[0]");
    EXPECT_EQ(mccsim_laser_on(1, 1), 0);
}

TEST_F(Lane, DownloadFaultLeavesTheOldProgram)
{
    mccsim_fault_download(1, -1);
    const std::string p = program(1);
    EXPECT_EQ(mcc_data_download(1, p.data(), int(p.size()), 0, 0), -1);
    // One hundred lines are ample for the seven of program(1), so the refused load can only mean
    // that the program is not there.
    cmd("plb def 3,100");
    EXPECT_EQ(cmd("plb load 3,3721").substr(0, 5), "[ERR]") << "a failed download shows at load";
}

// Brackets one motion with gatgat and endgat. The move to the start comes before the bracket, so
// the samples hold the circle alone.
class Gathering : public SimCard
{
protected:
    // Samples of one full circle of radius 10 mm about (0,0).
    static std::vector<std::array<double, 4>> circleSamples()
    {
        cmd("open buffer");
        line("G06D100");
        line("G01X10Y0");
        // The 10 mm to the start take 100 ms; the rest makes sure the axis stands still before
        // sampling begins.
        mccsim_advance_us(200'000);
        cmd("gatgat");
        // The centre is given relative to the start, (10, 0) + (-10, 0), and without an end point
        // the arc is a full circle.
        line("G03I-10J0");
        mccsim_advance_us(628'318); // one revolution at 100 mm/s
        cmd("endgat");
        const char *data = nullptr;
        int len = 0;
        EXPECT_EQ(mcc_data_upload(1, &data, &len, 4, 0, 0), 0);
        std::vector<std::array<double, 4>> out;
        // Copied out at once, because the next upload may spoil the library's buffer.
        std::istringstream in(std::string(data, size_t(len)));
        std::string l;
        while (std::getline(in, l)) {
            std::array<double, 4> v {};
            EXPECT_EQ(std::sscanf(l.c_str(), "AX%lf,CX%lf,AY%lf,CY%lf", &v[0], &v[1], &v[2], &v[3]), 4) << l;
            out.push_back(v);
        }
        return out;
    }
};

TEST_F(Gathering, SamplesFollowTheCommandedCircle)
{
    const auto s = circleSamples();
    // Samples at 0, 1, ... 628 ms, the first one at the start of the circle.
    ASSERT_EQ(s.size(), 629u); // 1 ms apart
    for (const auto &v : s) {
        EXPECT_NEAR(std::hypot(v[1], v[3]), 10000, 0.01);
        // Without an error model the actual position equals the commanded one exactly.
        EXPECT_EQ(v[0], v[1]);
        EXPECT_EQ(v[2], v[3]);
    }
}

TEST_F(Gathering, ErrorModelGivesTheRoundnessItWasAskedFor)
{
    mccsim_gather_error(1, 0, 0, 0.05, 3, 0.02, 0, 0, 1);
    const auto s = circleSamples();
    double sum = 0, worst = 0;
    int n = 0;
    for (const auto &v : s) {
        const double r = std::hypot(v[0], v[2]) / 1000; // counts -> mm at 1000 counts/mm
        sum += r;
        ++n;
        worst = std::max(worst, std::fabs(r - 10));
    }
    ASSERT_GT(n, 0);
    // The 0.02 mm term averages out over a whole revolution, which leaves the 0.05 mm offset in
    // the mean; the worst point has both, 0.07 mm.
    EXPECT_NEAR(sum / n, 10.05, 0.005);
    EXPECT_NEAR(worst, 0.07, 0.001);
}

TEST_F(Gathering, UploadFaults)
{
    cmd("gatgat");
    mccsim_advance_us(10'000);
    const char *data = nullptr;
    int len = 0;
    ASSERT_EQ(mcc_data_upload(1, &data, &len, 4, 0, 0), 0);
    EXPECT_GT(len, 0);
    const char *kept = data;
    mccsim_fault_upload(1, MCCSIM_UPLOAD_POISON);
    ASSERT_EQ(mcc_data_upload(1, &data, &len, 4, 0, 0), 0);
    EXPECT_EQ(static_cast<unsigned char>(kept[0]), 0xDD) << "a kept pointer reads garbage";
    mccsim_fault_upload(1, MCCSIM_UPLOAD_EMPTY);
    ASSERT_EQ(mcc_data_upload(1, &data, &len, 4, 0, 0), 0);
    // An empty upload still returns 0, so the length has to be checked separately.
    EXPECT_EQ(len, 0);
    mccsim_fault_upload(1, MCCSIM_UPLOAD_FAIL);
    EXPECT_EQ(mcc_data_upload(1, &data, &len, 4, 0, 0), -1);
}

TEST_F(Gathering, SoftLimitQueryFaultAndCorrectionTableFault)
{
    mccsim_fault_soft_limit_query(1, 2, 1);
    char reply[64];
    EXPECT_EQ(mcc_get_response(1, "I213", reply, sizeof reply), -1);
    EXPECT_EQ(mcc_get_response(1, "I214", reply, sizeof reply), -1);
    // The fault took one read of each limit and has now worn off.
    EXPECT_EQ(mcc_get_response(1, "I214", reply, sizeof reply), 0);
    mccsim_fault_corfile(1, -3);
    EXPECT_EQ(mcc_gm_load_corfile(1, "/nonexistent", 1, 0, 0), -3);
}

} // namespace
