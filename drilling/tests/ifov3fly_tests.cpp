#include "flyfixture.h"

#include <orvtolvane.h>

#include <algorithm>

using namespace NS_ORV_OTV2;

namespace {

TIfov3Point flyPoint(bool window, double winX, double x, bool split = false)
{
    TIfov3Point r;
    r.bNewWindow = window;
    r.fWinX = winX;
    r.fX = x;
    r.bSplit = split;
    return r;
}

class Ifov3FlyTest : public FlyCard
{
protected:
    void SetUp() override
    {
        FlyCard::SetUp();
        TFlyPara p = jobPara();
        p.tSkarvel.nWorkMode = 11;
        p.tSkarvel.fScannerSizeX = 10;
        p.tSkarvel.fScannerSizeY = 10;
        p.tLayers.aLayer[0].nRepeatCnt = 1;
        engine.SetInitPara(p);
        path = lineDrill(-4, 0, 12, 0);
    }
    // Platform lines that are dwells before a window move.
    static std::vector<std::string> dwells()
    {
        std::vector<std::string> out;
        for (const std::string &t : recorded(MCCSIM_REC_LINE, 0))
            if (t.rfind("G04D", 0) == 0 && t != "G04D1")
                out.push_back(t);
        return out;
    }
    std::string errorText()
    {
        std::string text;
        errors.GetErrString(text);
        return text;
    }

    CFlyEngine engine;
    CErrInfoStack errors;
    shared_ptr<CDrill> path;
};

TEST_F(Ifov3FlyTest, OneWindowJumpsThereAndSwitchesTheLaserOn)
{
    ASSERT_EQ(engine.FlyByIFOV3ForOnePath(path, {flyPoint(true, 0, -4)}, errors), 1) << errorText();
    EXPECT_EQ(recorded(MCCSIM_REC_LINE, 0),
              (std::vector<std::string> {"G08X0Y0Z0.005I0.005", "G07X2000.000Y2000.000", "G06D300.000",
                                         "G01X0.000Y0.000", "G85D2", "G04D1"}));
    const std::vector<std::string> scan = recorded(MCCSIM_REC_LINE, 1);
    const auto jump = std::find(scan.begin(), scan.end(), "G01X-4.000Y0.000");
    ASSERT_NE(jump, scan.end());
    EXPECT_EQ(*(jump + 2), "G06D500.000"); // after the jump's delay, the laser on
    EXPECT_EQ(count(scan, "G86"), 1);
}

// The platform waits before a window move for what the scanner still has to
// draw in the old window, less the lead the card's ramp gives.
TEST_F(Ifov3FlyTest, DwellBeforeAWindowMove)
{
    // Jump 4 mm (2.2 ms with its delay), mark 8 mm (16 ms), then the mark of
    // 1 mm to the exit point (2 ms): 20.2 ms, less I5291's 2 ms.
    const std::vector<TIfov3Point> windows {flyPoint(true, 0, -4), flyPoint(false, 0, 4), flyPoint(true, 10, 5, true),
                                            flyPoint(false, 10, 12)};
    struct Case
    {
        bool scptAnswers;
        std::vector<std::string> dwells;
    };
    // Answered, the ramp's lead (about 95 ms) exceeds the wait: no dwell line.
    for (const Case &c : {Case {true, {}}, Case {false, {"G04D18.200"}}}) {
        SCOPED_TRACE(c.scptAnswers);
        mccsim_record_clear();
        mccsim_fault_clear(1);
        if (!c.scptAnswers)
            mccsim_fault_reply_fail(1, "SCPT*", -1);
        ASSERT_EQ(engine.FlyByIFOV3ForOnePath(path, windows, errors), 1) << errorText();
        EXPECT_EQ(dwells(), c.dwells);
        const std::vector<std::string> lines = recorded(MCCSIM_REC_LINE, 0);
        EXPECT_EQ(count(lines, "G06D150.000"), 1);
        EXPECT_EQ(count(lines, "G01X10.000Y0.000"), 1);
    }
}

TEST_F(Ifov3FlyTest, RepeatCountAndRefusals)
{
    CErrInfoStack scratch;
    engine.drills.AddDrill(path, scratch);
    engine.drills.vOrder = {0};
    ASSERT_EQ(engine.PrepareIFOV3Fly(errors), 1);
    for (int passes : {0, 3}) {
        SCOPED_TRACE(passes);
        mccsim_record_clear();
        engine.para.tLayers.aLayer[0].nRepeatCnt = passes;
        ASSERT_EQ(engine.FlyByIFOV3(errors), 1) << errorText();
        EXPECT_EQ(count(recorded(MCCSIM_REC_LINE, 1), "G81"), passes);
        EXPECT_EQ(count(recorded(MCCSIM_REC_LINE, 0), "G08X0Y0Z0.005I0.005"), passes);
        EXPECT_EQ(count(recorded(MCCSIM_REC_LINE, 0), "G04D1"), passes);
        if (passes == 0) {
            EXPECT_TRUE(recorded(MCCSIM_REC_LINE).empty());
        }
    }
    // A stop request set before the fly lets the path run its passes, then ends.
    mccsim_record_clear();
    worker.nStopRequest = 1;
    EXPECT_EQ(engine.FlyByIFOV3(errors), 0);
    EXPECT_EQ(count(recorded(MCCSIM_REC_LINE, 1), "G81"), 3);
    worker.nStopRequest = 0;
    engine.para.pMcc = nullptr;
    EXPECT_EQ(engine.FlyByIFOV3ForOnePath(path, engine.vIfov3Windows[0], errors), 0);
    EXPECT_EQ(errorText(), "[Tolvane::FlyByIFOV3ForOnePath]-[MCC对象为空！]\n"
                           "[Tolvane::FlyByIFOV3]-[正常停止IFOV3飞行加工过程！]\n");
}

TEST_F(Ifov3FlyTest, OverflowNamesTheLeadDistance)
{
    mccsim_fault_reply_text(1, "PR", "0,I,0,2,R", -1);
    EXPECT_EQ(engine.FlyByIFOV3ForOnePath(path, {flyPoint(true, 0, -4), flyPoint(false, 0, 4)}, errors), 0);
    mccsim_fault_clear(1);
    // The lead: 106.066 ms at 500 mm/s less the 5.625 mm ramp.
    EXPECT_EQ(errorText(), "[[FlyByIFOV3]]-[振镜飞行溢出！溢出标志：[ 2]\n你可以按如下方式进行参数调节：\n"
                           "1、尝试增大振镜视场（GFOV）到 47.408 mm 以上；\n"
                           "2、尝试调整平台最大加速度参数（激光点快于平台时加大，慢于平台时减小）；\n"
                           "3、尝试适当减小振镜与平台运动速度；\n4、尝试保持振镜与平台速度相近。]\n");
}

// Past the scanner's text limit the card starts the motion program while the
// path is still being sent, once.
TEST_F(Ifov3FlyTest, LongScannerProgramStartsTheMotionEarly)
{
    // The scanner runs only once the card starts: its buffer holds the texts.
    mccsim_set_option("galvo_capacity", 400000);
    std::vector<TIfov3Point> windows {flyPoint(true, 0, 0)};
    for (int i = 0; i < 181000; ++i)
        windows.push_back(flyPoint(false, 0, i % 2 ? 0 : 0.01));
    ASSERT_EQ(engine.FlyByIFOV3ForOnePath(path, windows, errors), 1) << errorText();
    std::vector<std::string> handshake;
    for (const std::string &c : recorded(MCCSIM_REC_CMD))
        if (c == "BSG" || c == "BSM" || c == "R" || c == "RE")
            handshake.push_back(c);
    // The card's record keeps the latest entries: from the early start on.
    EXPECT_EQ(handshake, (std::vector<std::string> {"R", "BSM", "R", "BSG", "BSM", "BSG"}));
}

// A path over several windows with an arc, through the public interface.
TEST_F(Ifov3FlyTest, TranscriptOfAPathOverSeveralWindows)
{
    TFlyPara p = engine.para;
    p.tSkarvel.nGalvoFollowTimeUs = 500;
    COrvTolvane tolvane;
    tolvane.SetInitPara(p);
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(0, 0, 0, 0, 0);
    drill->AddElem(20, 0, 0, 0, 0);
    drill->AddElem(24, 4, 2, 20, 4);
    drill->AddElem(24, 16, 0, 0, 0);
    tolvane.AddDrill(drill, errors);
    mccsim_record_clear();
    ASSERT_EQ(tolvane.Prepare(errors), 1) << errorText();
    EXPECT_TRUE(tolvane.getAllSegmentInfo().empty());
    ASSERT_EQ(tolvane.Fly(errors), 1) << errorText();
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0) << testing::PrintToString(recorded(MCCSIM_REC_ANOMALY));
    expectTranscript("ifov3_windows.transcript");
}

} // namespace
