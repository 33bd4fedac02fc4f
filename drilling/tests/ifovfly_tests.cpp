/*
 * Runs FlyByIFOVSP, directly or through Prepare and Fly, against a simulated card and judges it by
 * what that card recorded. The simple tests fill engine.plan by hand and compare the exact texts
 * sent, the error text and the closing commands. The end-to-end tests load drill shapes, let
 * Prepare plan them and measure the simulated laser track against the expected outlines. Records,
 * faults, errors and stop flags outlive a flight, so a test that flies more than once clears what
 * it is about to check.
 */
#include "flyfixture.h"

#include "otvplatform.h"
#include "testsupport/waitfor.h"

#include <orvtolvane.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

using namespace NS_ORV_OTV2;

namespace {

// The commanded position is galvo offset plus platform position, so galvo 0.5 with platform 10
// gives fX 10.5. The platform's Y is fixed at 1, which is why Y and V read 1 in the expected
// texts.
TPlanPoint planPoint(double galvoX, double platX, int event = 0, int delay = 0)
{
    TPlanPoint p;
    p.fGalvoX = galvoX;
    p.fPlatX = platX;
    p.fX = p.fRawX = galvoX + platX;
    p.fPlatY = 1;
    p.fY = p.fRawY = 1;
    p.fRawPlatX = platX;
    p.fRawPlatY = 1;
    p.nEvent = event;
    p.nDelay = delay;
    return p;
}

class IfovFlyTest : public EngineCard
{
protected:
    // The scanner texts from "G81" up to the closing mark delay.
    static std::vector<std::string> body()
    {
        const std::vector<std::string> scan = recorded(MCCSIM_REC_LINE, 1);
        // The second search starts at the first hit, so only a G04D100 that follows G81 can end
        // the body.
        const auto from = std::find(scan.begin(), scan.end(), "G81");
        const auto to = std::find(from, scan.end(), "G04D100");
        // With a marker missing the result is empty, and a comparison fails cleanly instead of
        // stepping past the end of the vector.
        if (from == scan.end() || to == scan.end())
            return {};
        // Both markers are left out: the +1 skips G81 itself, and the end iterator already
        // excludes the delay.
        return std::vector<std::string>(from + 1, to);
    }
    static std::vector<std::string> commands() { return recorded(MCCSIM_REC_CMD); }
};

TEST_F(IfovFlyTest, OneFollowTextPerPointWithEventsAndArcs)
{
    // The third and fourth arguments come back as M and D, so event 2 with delay 20 ends the first
    // text in M2D20.
    engine.plan = {planPoint(0.5, 10, 2, 20), planPoint(-0.25, 10.125, 1, 10)};
    TPlanPoint arc = planPoint(1, 11);
    // A point with values becomes an arc text: the first three go out as I, J and R. No event was
    // given, hence the M0D0 at its end.
    arc.vValues = {3, 4, 2, 0};
    engine.plan.push_back(arc);
    // The fourth value goes out inverted: the 0 above is expected as F1, the 1 set here as F0.
    arc.vValues[3] = 1;
    engine.plan.push_back(arc);
    ASSERT_EQ(engine.FlyByIFOVSP(errors), 1) << errorText();
    // X is the sum of both axes and U the platform alone: -0.25 + 10.125 gives X9.875 beside
    // U10.1250. X and Y carry three decimals, U and V four.
    EXPECT_EQ(body(),
              (std::vector<std::string> {"G88X10.500Y1.000U10.0000V1.0000M2D20",
                                         "G88X9.875Y1.000U10.1250V1.0000M1D10",
                                         "G88X12.000Y1.000U11.0000V1.0000I3.000J4.000R2.000F1M0D0",
                                         "G88X12.000Y1.000U11.0000V1.0000I3.000J4.000R2.000F0M0D0"}));
    expectTranscript("ifov_mode3.transcript");
}

// No plan is set in this test, yet the only error reported is the failed feature check, so in mode
// 10 that check comes before any complaint about missing data.
TEST_F(IfovFlyTest, FeatureWordOfTheProgramModes)
{
    setMode(10);
    mccsim_set_text(1, "VER", "ROM:1.00 HW:2 MCC:4.1.0");
    EXPECT_EQ(engine.FlyByIFOVSP(errors), 0);
    EXPECT_EQ(errorText(), "[Tolvane::FlyByIFOVSP]-[检验功能标志失败！]\n");
    EXPECT_EQ(SimTranscript(), "cmd ver => ROM:1.00 HW:2 MCC:4.1.0\n") << "nothing after the version";
    // These version texts do carry a bracketed word, one for each program mode, and are still
    // refused: having the word is not enough, its value must suit the mode.
    for (auto c : {std::pair<int, const char *> {9, "FPGA:3.2[40 "}, {10, "FPGA:3.2[20 "}}) {
        setMode(c.first);
        mccsim_set_text(1, "VER", c.second);
        EXPECT_EQ(engine.FlyByIFOVSP(errors), 0) << c.first;
    }
}

// Mode 9: the downloaded program runs on the card's own, watched until it ends.
TEST_F(IfovFlyTest, ProgramModeRunsTheDownloadedProgram)
{
    setMode(9);
    shared_ptr<CDrill> square(new CDrill);
    // The fifth corner repeats the first and so closes the 2 x 2 square.
    for (auto p : {std::pair<double, double> {0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}})
        square->AddElem(p.first, p.second, 0, 0, 0);
    engine.drills.AddDrill(square, errors);
    ASSERT_EQ(engine.Prepare(errors), 1) << errorText();
    // Whatever Prepare sent is dropped here, so the counts below belong to the flight alone.
    mccsim_record_clear();
    ASSERT_EQ(engine.Fly(errors), 1) << errorText();
    const std::vector<std::string> cmds = commands();
    EXPECT_TRUE(recorded(MCCSIM_REC_LINE, 0).empty()) << "no platform program";
    EXPECT_EQ(count(cmds, "plb start 3,1,10"), 1);
    // The number of polls depends on timing, so only a lower bound can be tested.
    ASSERT_GE(count(cmds, "PLB INFO 3"), 1);
    mccsim_record last {};
    mccsim_record_get(1, MCCSIM_REC_CMD, mccsim_record_count(1, MCCSIM_REC_CMD) - 1, &last);
    std::string finalInfo;
    // Each matching record overwrites the one before, which leaves the card's reply to the last
    // query in finalInfo.
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_CMD); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        if (std::string(r.text) == "PLB INFO 3")
            finalInfo = r.detail;
    }
    // rfind with position 0 tests for a prefix. The last poll must report a program that no longer
    // runs, which shows that Fly did not return early.
    EXPECT_EQ(finalInfo.rfind("IsRunning:[0]", 0), 0u);
    EXPECT_EQ(count(cmds, "endgat"), 1);
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0) << testing::PrintToString(recorded(MCCSIM_REC_ANOMALY));
    expectTranscript("ifov_mode9.transcript");
}

// Raising the stop from inside a callback of the flight itself makes the moment repeatable, with
// no second thread and no sleep.
TEST_F(IfovFlyTest, ImmediateStopAfterTheFirstPoint)
{
    // The arc's centre is mapped while the first point is sent: the stop comes then.
    struct StopOnMapping : ICoordTrans
    {
        CWorkThread *worker = nullptr;
        void Trans(double x, double y, double *outX, double *outY) override
        {
            *outX = x;
            *outY = y;
            // The coordinates pass through unchanged; the call only serves to raise both stop
            // flags in the middle of the sending loop.
            worker->nStopImmediate = 1;
            worker->nStopRequest = 1;
        }
    } stopper;
    stopper.worker = &worker;
    TPlanPoint arc = planPoint(1, 11);
    arc.vValues = {3, 4, 2, 1};
    engine.plan = {arc, planPoint(2, 11), planPoint(3, 11)};
    engine.bUserTrans = true;
    engine.pUserTrans = &stopper;
    EXPECT_EQ(engine.FlyByIFOVSP(errors), 0);
    // The text names the sending loop, not the later wait for the buffers, which proves where the
    // stop was noticed.
    EXPECT_EQ(errorText(), "[Tolvane::FlyByIFOVSP]-[循环发送数据过程中用户强制退出！]\n");
    const std::vector<std::string> cmds = commands();
    const auto stop = std::find(cmds.rbegin(), cmds.rend(), "RE");
    ASSERT_NE(stop, cmds.rend());
    // The range runs backwards from the last command, so the list reads in reverse: the card got
    // RE, endgat, close buffer, close gmbuf and finally &1.
    EXPECT_EQ(std::vector<std::string>(cmds.rbegin(), stop + 1),
              (std::vector<std::string> {"&1", "close gmbuf", "close buffer", "endgat", "RE"}));
}

// Mode 8: the spots go to the scanner, the platform points to the motion buffer.
TEST_F(IfovFlyTest, SpotModeSendsSpotsAndPlatformSteps)
{
    setMode(8);
    engine.spots = {{1, 2, 5}, {1.5, 2, 7}};
    // Only the platform part of these points reaches the card: the second has a galvo offset of
    // 0.5, yet its step is G30X1.250 and not 1.750.
    engine.plan = {planPoint(0, 1), planPoint(0.5, 1.25)};
    ASSERT_EQ(engine.FlyByIFOVSP(errors), 1) << errorText();
    std::vector<std::string> spots, steps;
    // Both kinds of text arrive in one line record, so they are sorted by prefix. Order is checked
    // within each kind, not between the two.
    for (const std::string &t : recorded(MCCSIM_REC_LINE, 1)) {
        if (t.rfind("G89", 0) == 0)
            spots.push_back(t);
        if (t.rfind("G30", 0) == 0)
            steps.push_back(t);
    }
    EXPECT_EQ(spots,
              (std::vector<std::string> {"G89X1.000000Y2.000000D5R0.1", "G89X1.500000Y2.000000D7R0.1"}));
    EXPECT_EQ(steps, (std::vector<std::string> {"G30X1.000Y1.000", "G30X1.250Y1.000"}));
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0) << testing::PrintToString(recorded(MCCSIM_REC_ANOMALY));
}

// Without a second frequency the second pulse takes the scanner's 50 kHz.
TEST_F(IfovFlyTest, SecondPulseWithoutFrequency)
{
    engine.para.tLayers.aLayer[0].nFreq2 = 0;
    engine.plan = {planPoint(0, 0)};
    ASSERT_EQ(engine.FlyByIFOVSP(errors), 1) << errorText();
    // The two numbers add up to 20, the period of 50 kHz in microseconds.
    EXPECT_EQ(count(recorded(MCCSIM_REC_LINE, 1), "G13X4.000Y16.000"), 1);
}

// A stop of way 0 lets the flight wait for its buffers; way 1 ends the wait
// for the motion buffer with a reset.
TEST_F(IfovFlyTest, StopsWhileTheMotionBufferRuns)
{
    engine.plan = {planPoint(0, 0, 2, 20), planPoint(0.1, 0, 1, 10), planPoint(0.2, 0, 2, 20)};
    // Both ways run on one fixture, so the records, errors and stop flags of the first pass must
    // be cleared before the second, or its flight would start already stopped.
    for (int way : {0, 1}) {
        SCOPED_TRACE(way);
        mccsim_record_clear();
        errors.Clear();
        worker.nStopRequest = 0;
        worker.nStopImmediate = 0;
        // While the motion buffer is held the flight cannot finish, which gives the stop a wait to
        // act on.
        mccsim_hold(1, MCCSIM_BUFFER_MOTION, 1);
        // The flight shares engine and errors with this thread, so the error text is read only
        // after the future has delivered its result.
        auto run = std::async(std::launch::async, [&] { return engine.FlyByIFOVSP(errors); });
        // The pause lets the flight send its points and reach the wait. A stop that came sooner
        // would end the sending loop and report another text.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        engine.Stop(way);
        if (way == 0) {
            // A timeout is the wanted result here: the flight is still waiting 300 ms after the
            // stop and ends only once the buffer is released.
            EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
            mccsim_hold(1, MCCSIM_BUFFER_MOTION, 0);
            ASSERT_EQ(run.wait_for(std::chrono::milliseconds(hangGuardMs)), std::future_status::ready);
            EXPECT_EQ(run.get(), 1) << errorText();
            EXPECT_EQ(body().size(), 3u);
        } else {
            // The buffer is still held at this point, so only the stop can have ended the wait.
            ASSERT_EQ(run.wait_for(std::chrono::milliseconds(hangGuardMs)), std::future_status::ready);
            EXPECT_EQ(run.get(), 0);
            EXPECT_EQ(errorText(), "[Tolvane::FlyByIFOVSP]-[等待电机缓冲区执行完成过程中用户强制退出！]\n");
            mccsim_hold(1, MCCSIM_BUFFER_MOTION, 0);
            const std::vector<std::string> cmds = commands();
            const auto reset = std::find(cmds.rbegin(), cmds.rend(), "RE");
            ASSERT_NE(reset, cmds.rend());
            // Read backwards again, from the last command to the last RE.
            EXPECT_EQ(std::vector<std::string>(cmds.rbegin(), reset + 1),
                      (std::vector<std::string> {"&1", "close gmbuf", "close buffer", "endgat", "RE"}));
        }
    }
}

// The host's two texts go out once, after the laser texts; a failed scanner
// program still closes the motion buffer.
TEST_F(IfovFlyTest, HostTextsAndAScannerThatDoesNotOpen)
{
    engine.plan = {planPoint(0, 0, 2, 20)};
    engine.strCsol[0] = "P100=1";
    engine.strCsol[1] = "P101=2";
    engine.bSendCsol = true;
    ASSERT_EQ(engine.FlyByIFOVSP(errors), 1) << errorText();
    const std::vector<std::string> cmds = commands();
    const auto first = std::find(cmds.begin(), cmds.end(), "P100=1");
    ASSERT_NE(first, cmds.end());
    EXPECT_EQ(*(first + 1), "P101=2");
    // The flight clears the flag after sending, which keeps the next flight from repeating the
    // texts.
    EXPECT_FALSE(engine.bSendCsol);

    mccsim_record_clear();
    // The fault is set for one reply, so only the next attempt to open the scanner's buffer is
    // refused.
    mccsim_fault_reply_text(1, "open gmbuf", "refused", 1);
    EXPECT_EQ(engine.FlyByIFOVSP(errors), 0);
    EXPECT_EQ(errorText(), "[Tolvane::FlyByIFOVSP]-[打开振镜缓冲区失败！]\n");
    const std::vector<std::string> after = commands();
    // Unlike the lists in the stop tests, these four stand in the order they were sent.
    EXPECT_EQ(std::vector<std::string>(after.end() - 4, after.end()),
              (std::vector<std::string> {"endgat", "close buffer", "close gmbuf", "&1"}));
}

TEST_F(IfovFlyTest, RefusalsBeforeTheCardHearsAnything)
{
    EXPECT_EQ(engine.FlyByIFOVSP(errors), 0);
    engine.plan = {planPoint(0, 0)};
    engine.para.tLayers.aLayer[0].nFreq = -5;
    EXPECT_EQ(engine.FlyByIFOVSP(errors), 0);
    // The newest error stands first: the frequency error comes from the second call, the missing
    // plan from the first.
    EXPECT_EQ(errorText(),
              "[Tolvane::FlyByIFOVSP]-[图层0的激光频率无效(-5 Hz)！]\n"
              "[Tolvane::FlyByIFOVSP]-[没有可加工的规划数据，请先规划！]\n");
    // An empty transcript proves that both refusals came before any command went out.
    EXPECT_EQ(SimTranscript(), "");
}

} // namespace

namespace {

// Distance from a point to the nearest outline (polylines of the drills, arcs as chords).
double distanceToOutlines(double x, double y,
                          const std::vector<std::vector<std::pair<double, double>>> &outlines)
{
    // With no outline at all this huge value is returned, so a track point then counts as far off
    // instead of passing.
    double best = 1e300;
    for (const auto &line : outlines)
        for (size_t i = 1; i < line.size(); ++i) {
            const double ax = line[i - 1].first, ay = line[i - 1].second;
            const double dx = line[i].first - ax, dy = line[i].second - ay, len2 = dx * dx + dy * dy;
            // f is the foot of the perpendicular as a fraction of the segment, held between its
            // ends. For (0,0) to (2,0) and the point (3,1) it is 6/4, cut to 1, so the distance is
            // taken to the end (2,0): about 1.414. A segment of no length uses its start.
            const double f = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
            best = std::min(best, std::hypot(x - ax - f * dx, y - ay - f * dy));
        }
    return best;
}

// Keeps the engine's drills and the expected outlines in step: addShapes feeds both, and
// checkTrack compares the simulated track with the second. Whoever clears one must clear the
// other.
class IfovEndToEnd : public IfovFlyTest
{
protected:
    // Circles of radius 1.5 and rectangles of 3 x 2, in a row every 6 mm.
    void addShapes(int n)
    {
        for (int i = 0; i < n; ++i) {
            const double x = 6.0 * i;
            shared_ptr<CDrill> d(new CDrill);
            std::vector<std::pair<double, double>> outline;
            // Even places get a circle, odd ones a rectangle: i = 1 gives the corners (6,0) to
            // (9,2).
            if (i % 2 == 0) {
                d->AddElem(x + 1.5, 0, 0, 0, 0);
                // The arc ends where the element before it put the start, which makes it a full
                // circle around (x, 0).
                d->AddElem(x + 1.5, 0, 2, x, 0);
                // One chord per degree strays from the true circle by less than 0.0001 mm, far
                // below the 0.03 mm tolerance used with these shapes.
                for (int k = 0; k <= 360; ++k)
                    outline.push_back({x + 1.5 * std::cos(k * M_PI / 180), 1.5 * std::sin(k * M_PI / 180)});
            } else {
                for (auto p : {std::pair<double, double> {0, 0}, {3, 0}, {3, 2}, {0, 2}, {0, 0}}) {
                    d->AddElem(x + p.first, p.second, 0, 0, 0);
                    outline.push_back({x + p.first, p.second});
                }
            }
            engine.drills.AddDrill(d, errors);
            outlines.push_back(outline);
        }
    }
    // The laser-on track: every point within tol of an outline; the pieces' count.
    int checkTrack(double tol)
    {
        // The check works one way: it finds laser light away from the outlines but not an outline
        // left undrawn. Callers cover part of that with the returned count of pieces.
        std::vector<mccsim_track_point> points(200000);
        int n = 0;
        EXPECT_EQ(mccsim_track(1, 1, 0.001, points.data(), int(points.size()), &n), 0);
        int pieces = 0, far = 0;
        double worst = 0;
        for (int i = 0; i < n; ++i) {
            pieces += points[size_t(i)].piece_break;
            const double d = distanceToOutlines(points[size_t(i)].x_mm, points[size_t(i)].y_mm, outlines);
            worst = std::max(worst, d);
            far += d > tol;
        }
        EXPECT_EQ(far, 0) << "worst " << worst << " of " << n << " points";
        // An empty track would have no far points either, so it must fail here.
        EXPECT_GT(n, 0);
        return pieces;
    }

    // One polyline per shape in millimetres. The program mode test replaces them with stretches
    // read from the written program.
    std::vector<std::vector<std::pair<double, double>>> outlines;
};

TEST_F(IfovEndToEnd, FillPlannerModeDrawsTheOutlines)
{
    // Pranix's small flight field in its 50 mm block, a 30 mm field, and a
    // block smaller than the job: the platform follows the plan there.
    for (auto field : {std::pair<double, double> {2, 50}, {30, 255}, {2, 8}}) {
        SCOPED_TRACE(field.first);
        para.tSkarvel.fScannerSizeX = para.tSkarvel.fScannerSizeY = field.first;
        para.tSkarvel.fBlockSizeX = para.tSkarvel.fBlockSizeY = field.second;
        setMode(3);
        // Drills and outlines of the previous field go together, or the old shapes would be
        // planned again.
        engine.drills.ClearDrills();
        outlines.clear();
        addShapes(4);
        ASSERT_EQ(engine.Prepare(errors), 1) << errorText();
        // The simulator starts afresh for each field, and the connection is set up again after it,
        // so track and anomalies belong to this round.
        mccsim_reset();
        mcc.configure();
        mcc.connect();
        mcc.sendCommandWithReply("a");
        mccsim_record_clear();
        ASSERT_EQ(engine.Fly(errors), 1) << errorText();
        EXPECT_EQ(mccsim_anomaly_count(1, 0), 0) << testing::PrintToString(recorded(MCCSIM_REC_ANOMALY));
        // The planner rounds corners by a few hundredths of a millimetre.
        EXPECT_GE(checkTrack(0.03), 4);
    }
}

} // namespace

namespace {

TEST_F(IfovFlyTest, ProgramRunFailures)
{
    setMode(10);
    engine.drills.AddDrill(lineDrill(0, 0, 3, 0), errors);
    ASSERT_EQ(engine.Prepare(errors), 1) << errorText();
    // An empty error means that the flight must succeed. infos and stops are the numbers of
    // recorded queries and stop commands.
    struct Case
    {
        const char *name;
        std::function<void()> fault;
        std::string error;
        int infos;
        int stops;
    };
    // The first case shows the count: two replies claim a running program, the third query gets
    // the simulator's own answer, hence 3. A stop command is expected only where the start was
    // accepted and the wait then broke off on a garbled reply or a user stop.
    const std::vector<Case> cases {
        {"polled while running",
         [] { mccsim_fault_reply_text(1, "PLB INFO 3", "IsRunning:[1] Loop:[0] Line:[5]", 2); }, "", 3, 0},
        {"start refused", [] { mccsim_fault_reply_text(1, "plb start*", "[ERR]nothing loaded", 1); },
         "PLB START失败：[ERR]nothing loaded", 0, 0},
        {"start silent", [] { mccsim_fault_reply_fail(1, "plb start*", 1); },
         "PLB START失败：请检查板卡连接！", 0, 0},
        // An unanswered query leaves no command record.
        {"info silent", [] { mccsim_fault_reply_fail(1, "PLB INFO 3", 1); },
         "PLB INFO查询失败：请检查板卡连接！", 0, 0},
        {"info garbled", [] { mccsim_fault_reply_text(1, "PLB INFO 3", "busy", 1); },
         "PLB INFO查询失败：错误的返回值-[busy]", 1, 1},
        {"stopped", [this] { worker.nStopRequest = worker.nStopImmediate = 1; },
         "等待PLB执行过程中用户强制退出！", 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        mccsim_fault_clear(1);
        mccsim_record_clear();
        errors.Clear();
        worker.nStopRequest = worker.nStopImmediate = 0;
        // The fault comes after all the clearing, because the last case raises the very stop flags
        // that are reset just above.
        c.fault();
        EXPECT_EQ(engine.FlyByIFOVSP(errors), c.error.empty() ? 1 : 0);
        EXPECT_EQ(errorText(), c.error.empty() ? "" : "[Tolvane::FlyByIFOVSP]-[" + c.error + "]\n");
        const std::vector<std::string> cmds = commands();
        EXPECT_EQ(count(cmds, "PLB INFO 3"), c.infos);
        EXPECT_EQ(count(cmds, "PLB STOP 3,1"), c.stops);
        EXPECT_EQ(cmds.back(), "&1") << "the scanner program is closed";
        // Success or failure, the flight must send this exactly once.
        EXPECT_EQ(count(cmds, "endgat"), 1);
    }
}

// A job within one block in mode 10: the card program alone moves the scanner,
// and the laser is on along the planned offsets only.
TEST_F(IfovEndToEnd, ProgramModeTrackFollowsThePlannedOffsets)
{
    // With this set, Prepare writes the program file read below and shows the one message box
    // checked here.
    para.tSkarvel.bWriteDebugData = 1;
    setMode(10);
    addShapes(2);
    const std::string file = MakeProgramPath("prog 3721.cfg");
    ASSERT_EQ(engine.Prepare(errors), 1) << errorText();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("提示|开始写调试数据！规划数据点数：", 0), 0u);
    // The laser-on stretches of the program: from the point before an M1 to the point before the next M2.
    std::istringstream program(readFile(file));
    std::vector<std::pair<double, double>> points;
    // The outlines that addShapes left are replaced, so the track is compared with the planned
    // program and not with the drill shapes.
    outlines.clear();
    bool on = false;
    std::string line;
    while (std::getline(program, line)) {
        double x = 0, y = 0;
        if (std::sscanf(line.c_str(), "G00X%lfY%lf", &x, &y) == 2) {
            points.push_back({x, y});
            if (on)
                outlines.back().push_back(points.back());
        } else if (line.rfind("M1D", 0) == 0 && !points.empty()) {
            // The stretch opens with the point already reached. Points A, M1, B, C, M2, E give the
            // outline A, B, C.
            on = true;
            outlines.push_back({points.back()});
        } else if (line.rfind("M2D", 0) == 0) {
            on = false;
        }
    }
    // The files go before the next assertion, so that a failure there does not leave them behind.
    for (const char *name : {"prog 3721.cfg", "OTV2D_CUR.ini", "OTV2D_CUR.stc"})
        std::remove(MakeProgramPath(name).c_str());
    ASSERT_GE(outlines.size(), 2u);
    mccsim_record_clear();
    ASSERT_EQ(engine.Fly(errors), 1) << errorText();
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0) << testing::PrintToString(recorded(MCCSIM_REC_ANOMALY));
    // The reference already contains the planner's rounding, so the tolerance can be 0.001 instead
    // of 0.03, and the pieces must match the stretches one for one.
    EXPECT_EQ(checkTrack(0.001), int(outlines.size()));
}

} // namespace
