/*
 * Tests the flight by split windows, in which the platform moves under groups of drills while the
 * scanner marks them. FlyBySplit checks the job, fills a motor buffer and a scanner program and
 * then waits for both, so the tests compare the recorded lines of both buffers, the error texts
 * and the way a running flight is stopped. Order, windows and platform positions are set by hand
 * instead of being planned. The error stack lists the newest message first, so expected texts read
 * backwards from the order of the calls.
 */
#include "flyfixture.h"
#include "testsupport/waitfor.h"

#include <chrono>
#include <future>
#include <thread>

using namespace NS_ORV_OTV2;

namespace {

class SplitFlyTest : public FlyCard
{
protected:
    void SetUp() override
    {
        FlyCard::SetUp();
        engine.SetInitPara(jobPara());
    }

    // Three drills in a row, ordered as added, with the given windows; platform
    // positions under the drills.
    void threeDrills(std::vector<TSplitWindow> windows)
    {
        // Hides the fixture's member of the same name, so messages from adding drills do not mix
        // with those of the flight.
        CErrInfoStack errors;
        for (int i = 0; i < 3; ++i)
            engine.drills.AddDrill(lineDrill(2.0 * i, 0, 2.0 * i + 1, 0), errors);
        engine.drills.vOrder = {0, 1, 2};
        engine.drills.platPath.vWindows = std::move(windows);
        // One position for each drill, at its middle: drill 1 runs from 2 to 3, so 2.5.
        engine.drills.platPath.vTrajectory = {{0.5f, 0}, {2.5f, 0}, {4.5f, 0}};
    }
    // Both ends belong to the window: window(0, 2) holds three drills.
    static TSplitWindow window(int first, int last)
    {
        TSplitWindow w {};
        w.nFirst = first;
        w.nLast = last;
        return w;
    }
    // Keeps the scanner's G8x texts and the fast G06D3000, leaving out jumps and marks, so the
    // frame of the flight can be compared without its geometry.
    static std::vector<std::string> marks()
    {
        std::vector<std::string> out;
        for (const std::string &t : recorded(MCCSIM_REC_LINE, 1))
            if (t.rfind("G8", 0) == 0 || t.rfind("G06D3000", 0) == 0)
                out.push_back(t);
        return out;
    }

    CFlyEngine engine;
    CErrInfoStack errors;
};

TEST_F(SplitFlyTest, OneWindowOfThreeDrills)
{
    threeDrills({window(0, 2)});
    ASSERT_EQ(engine.FlyBySplit(errors), 1);
    // Record 0 is the motor buffer, record 1 the scanner's. G85D1 and G85D2 appear in both, in the
    // same order; the motor list has them after the first position and before the moves to the
    // other two.
    EXPECT_EQ(recorded(MCCSIM_REC_LINE, 0),
              (std::vector<std::string> {"G07X2000.000", "G08X5.0Y0.3", "G06D300.000", "G01X0.500Y0.000", "G04D20",
                                         "G85D1", "G85D2", "G06D150.000", "G01X2.500Y0.000", "G06D150.000",
                                         "G01X4.500Y0.000", "G04D50", "G86N2"}));
    EXPECT_EQ(marks(), (std::vector<std::string> {"G81", "G86N0", "G87", "G85D1", "G85D2", "G82"}));
    int drills = 0;
    // M2D20 comes once for each drill.
    for (const std::string &t : recorded(MCCSIM_REC_LINE, 1))
        drills += t == "M2D20";
    EXPECT_EQ(drills, 3);
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
    EXPECT_EQ(errors.Count(), 0);
}

TEST_F(SplitFlyTest, NoWindow)
{
    threeDrills({});
    ASSERT_EQ(engine.FlyBySplit(errors), 1);
    // Without a window the motor buffer gets only its two opening texts, no move, and the flight
    // still counts as done.
    EXPECT_EQ(recorded(MCCSIM_REC_LINE, 0), (std::vector<std::string> {"G07X2000.000", "G08X5.0Y0.3"}));
    EXPECT_EQ(marks(), (std::vector<std::string> {"G81", "G82", "G06D3000.000"}));
}

TEST_F(SplitFlyTest, TimesOfThePreparation)
{
    threeDrills({});
    engine.drills.vOrder = {2, 0, 1};
    ASSERT_EQ(engine.PrepareSplitFly(errors), 1);
    // 10 us + 1 mm at 500 mm/s + 10 us + 100 us = 2.12 ms.
    const double drill = 1e-5 + 1.0 / 500 + 1e-5 + 100e-6; // laser on, mark, laser off
    const double jump0 = 0 / 2000.0 + 200e-6; // from (0, 0) to drill 0 at (0, 0)
    const double jump1 = 1 / 2000.0 + 200e-6; // from (1, 0) to (2, 0)
    ASSERT_EQ(engine.drills.vTimes.size(), 3u);
    // Times are stored by drill number, not by place in the order: drill 2 goes first and has 0.
    // Drill 0 then has 0.2 + 2.12 = 2.32 ms, and drill 1 has 2.32 + 0.7 + 2.12 = 5.14 ms.
    EXPECT_EQ(engine.drills.vTimes[2], 0.0f);
    EXPECT_FLOAT_EQ(engine.drills.vTimes[0], float(jump0 + drill));
    EXPECT_FLOAT_EQ(engine.drills.vTimes[1], float(jump0 + drill + jump1 + drill));
}

TEST_F(SplitFlyTest, RefusedBeforeTheCardHearsAnything)
{
    threeDrills({window(0, 2)});
    engine.para.tLayers.aLayer[0].nFreq = 0;
    EXPECT_EQ(engine.FlyBySplit(errors), 0);
    // Put back so that the next refusal can come only from the layer number, 13 being one past the
    // last.
    engine.para.tLayers.aLayer[0].nFreq = 20000;
    engine.drills.vEntries[1].spDrill->nLayer = 13;
    EXPECT_EQ(engine.FlyBySplit(errors), 0);
    // The bad layer is still in place, yet the message is about the missing card object: that
    // check comes first.
    engine.para.pMcc = nullptr;
    EXPECT_EQ(engine.FlyBySplit(errors), 0);
    std::string text;
    errors.GetErrString(text);
    EXPECT_EQ(text, "[Tolvane::FlyBySplit]-[MCC对象为空！]\n"
                    "[Tolvane::FlyBySplit]-[钻孔的图层号13超出范围(0~12)！]\n"
                    "[Tolvane::FlyBySplit]-[图层0的激光频率无效(0 Hz)！]\n");
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_CMD | MCCSIM_REC_LINE), 0);
}

// Texts the card dropped fail the job instead of reporting success.
TEST_F(SplitFlyTest, DroppedScannerTextsFailTheJob)
{
    threeDrills({window(0, 2)});
    mccsim_fault_packet_reply(1, "[ERR]", -1);
    EXPECT_EQ(engine.FlyBySplit(errors), 0);
    std::string text;
    errors.GetErrString(text);
    EXPECT_EQ(text, "[Tolvane::FlyBySplit]-[振镜数据发送失败！]\n");
    const std::vector<std::string> sent = recorded(MCCSIM_REC_CMD);
    ASSERT_GE(sent.size(), 4u);
    // Even after lost texts the flight tidies up: it ends the gathering, then closes the scanner
    // program and the motor buffer.
    EXPECT_EQ(std::vector<std::string>(sent.end() - 4, sent.end()),
              (std::vector<std::string> {"endgat", "close gmbuf", "&1", "close buffer"}));
}

TEST_F(SplitFlyTest, FailuresOfTheCard)
{
    threeDrills({window(0, 2)});
    // The first two faults last for one answer each, so every flight fails at a different step.
    // The status answer stays for good, as the flight may ask more than once.
    mccsim_fault_reply_fail(1, "open buffer", 1);
    EXPECT_EQ(engine.FlyBySplit(errors), 0);
    mccsim_fault_reply_text(1, "open gmbuf", "no", 1);
    EXPECT_EQ(engine.FlyBySplit(errors), 0);
    mcc.closeBuffer();
    // The fourth field, 2, is the overflow flag that the message repeats in brackets.
    mccsim_fault_reply_text(1, "PR", "0,I,0,2,R", -1);
    EXPECT_EQ(engine.FlyBySplit(errors), 0);
    std::string text;
    errors.GetErrString(text);
    EXPECT_EQ(text, "[Tolvane::FlyBySplit]-[振镜飞行溢出！溢出标志：[2]]\n"
                    "[Tolvane::FlyBySplit]-[打开振镜缓冲区失败！]\n"
                    "[Tolvane::FlyBySplit]-[打开电机缓冲区失败！]\n");
}

// A stop of way 0 lets both waits run to their end; way 1 ends the wait.
TEST_F(SplitFlyTest, StopWays)
{
    for (int way : {0, 1}) {
        SCOPED_TRACE(way);
        // A new engine for each way, so a stop asked of the first cannot carry over; the worker's
        // flags are shared and are reset below. Engine and error stack are declared before the
        // future, so they outlive the thread that uses them.
        CFlyEngine flying;
        flying.SetInitPara(jobPara());
        flying.drills = CDrillList();
        CErrInfoStack errs;
        for (int i = 0; i < 3; ++i)
            flying.drills.AddDrill(lineDrill(2.0 * i, 0, 2.0 * i + 1, 0), errs);
        flying.drills.vOrder = {0, 1, 2};
        flying.drills.platPath.vWindows = {window(0, 2)};
        flying.drills.platPath.vTrajectory = {{0.5f, 0}, {2.5f, 0}, {4.5f, 0}};
        worker.nStopRequest = 0;
        worker.nStopImmediate = 0;
        // Holding the scanner's buffer before the start keeps the flight from finishing, so the
        // stop surely meets it while it runs.
        mccsim_hold(1, MCCSIM_BUFFER_GALVO, 1);
        auto run = std::async(std::launch::async, [&] { return flying.FlyBySplit(errs); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        flying.Stop(way);
        if (way == 0) {
            // After the stop the flight must still be waiting; only releasing the buffer lets it
            // end, and it then reports success.
            EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
            mccsim_hold(1, MCCSIM_BUFFER_GALVO, 0);
            ASSERT_EQ(run.wait_for(std::chrono::milliseconds(hangGuardMs)), std::future_status::ready);
            EXPECT_EQ(run.get(), 1);
        } else {
            // The buffer is still held here, so only the stop can have ended the wait.
            ASSERT_EQ(run.wait_for(std::chrono::milliseconds(hangGuardMs)), std::future_status::ready);
            EXPECT_EQ(run.get(), 0);
            std::string text;
            errs.GetErrString(text);
            EXPECT_EQ(text, "[Tolvane::FlyBySplit]-[等待振镜缓冲区执行完成过程中用户强制退出！]\n");
            mccsim_hold(1, MCCSIM_BUFFER_GALVO, 0);
        }
    }
}

} // namespace
