/*
 * Exercises the fly engine directly and through the COrvTolvane handle. The full path is
 * SetInitPara, AddDrill, Prepare, then Fly; many tests leave it at a chosen point, with an invalid
 * mode, no parameters or a bad drill, and check what is still done. Outcomes arrive by separate
 * routes: message boxes for the operator, the error stack for the caller, and the fixture's status
 * and worker records, which the engine writes to.
 */
#include "flyfixture.h"

#include "otvplatform.h"

#include <cstdio>
#include <type_traits>

using namespace NS_ORV_OTV2;

static_assert(!std::is_copy_constructible<COrvTolvane>::value && !std::is_copy_assignable<COrvTolvane>::value,
              "a handle owns its engine");
// Adding or resizing a member stops the build here, before a host that relies on the 32 byte
// layout can misread the records.
static_assert(sizeof(COrvTolvane::SegmentInfo) == 32, "the host's segment record");

namespace {

// What a picture received, one line per call.
class RecordingDraw : public ICadDraw
{
public:
    void DrawPoint(TCadPoint) override { calls.push_back("point"); }
    void DrawLine(TCadPoint, TCadPoint, int) override { calls.push_back("line"); }
    void DrawPolyline(const std::vector<TCadPoint> &, bool closed, int) override
    {
        calls.push_back(closed ? "closed" : "open");
    }
    void DrawDrill(const shared_ptr<CDrill> &) override { calls.push_back("drill"); }
    // Records the words themselves instead of a fixed label, so a test can check the caption; text
    // must not be null, because a std::string is built from it.
    void DrawText(const char *text, double, double, int) override { calls.push_back(text); }

    std::vector<std::string> calls;
};

// Its results differ from those of the matrix in UserTransformOfThePlan, which shows which of the
// two was applied.
class Doubling : public ICoordTrans
{
public:
    void Trans(double x, double y, double *outX, double *outY) override
    {
        *outX = 2 * x;
        *outY = 2 * y;
    }
};

class EngineTest : public FlyCard
{
protected:
    // Keeps the plan's rule that the galvo covers what the platform does not: target (1, 2) with
    // the platform at (0.5, 0.5) leaves (0.5, 1.5). Raw and current targets start equal.
    TPlanPoint point(double x, double y, double px, double py, int event = 0)
    {
        TPlanPoint p;
        p.fRawX = p.fX = x;
        p.fRawY = p.fY = y;
        p.fPlatX = px;
        p.fPlatY = py;
        p.fGalvoX = x - px;
        p.fGalvoY = y - py;
        p.nEvent = event;
        return p;
    }
};

TEST_F(EngineTest, InvalidModeOrdersThenTellsTheOperator)
{
    CFlyEngine engine;
    TFlyPara para = jobPara();
    para.tSkarvel.nWorkMode = -1;
    engine.SetInitPara(para);
    CErrInfoStack errors;
    for (int i = 0; i < 3; ++i)
        engine.drills.AddDrill(lineDrill(5.0 * i, 0, 5.0 * i + 1, 0), errors);
    // The mode is refused only after ordering, so vOrder is filled although the result is 0. The
    // refusal goes to the message box and leaves the error stack empty.
    EXPECT_EQ(engine.Prepare(errors), 0);
    EXPECT_EQ(engine.drills.vOrder.size(), 3u);
    EXPECT_EQ(boxes, (std::vector<std::string> {"Tolvane|规划错误：无效的二维飞行加工模式"}));
    EXPECT_EQ(errors.Count(), 0);
}

TEST_F(EngineTest, FlyOfAnInvalidModeStillWritesTheStatus)
{
    CFlyEngine engine;
    TFlyPara para = jobPara();
    para.tSkarvel.nWorkMode = 12;
    engine.SetInitPara(para);
    status.nTotal1 = 4;
    status.nTotal2 = 5;
    status.nTotal3 = 6;
    // A count left from before, which the refused flight must still reset to 0.
    status.nCount2 = 9;
    CErrInfoStack errors;
    EXPECT_EQ(engine.Fly(errors), 0);
    EXPECT_EQ(boxes, (std::vector<std::string> {"2Vado|加工错误：无效的二维飞行加工模式！"}));
    EXPECT_EQ(status.nFlyStarted, 1);
    EXPECT_EQ(status.bFlying, 0);
    EXPECT_EQ(status.nCount2, 0);
    // The done counters take over the totals 4, 5 and 6 even though nothing was flown.
    EXPECT_EQ(status.nDone1, 4);
    EXPECT_EQ(status.nDone2, 5);
    EXPECT_EQ(status.nDone3, 6);
    EXPECT_GE(status.dwEndTick, status.dwStartTick);
}

TEST_F(EngineTest, UserTransformOfThePlan)
{
    CFlyEngine engine;
    engine.plan = {point(1, 2, 0.5, 0.5), point(-1, 0, 0, 0)};
    engine.applyUserTransform(); // off: nothing changes
    EXPECT_EQ(engine.plan[0].fX, 1);
    engine.bUserTrans = true;
    const double m[6] = {0, -1, 1, 0, 10, 20}; // a quarter turn, then shifted
    std::copy(m, m + 6, engine.aUserTrans);
    engine.applyUserTransform();
    // x = 0 * 1 - 1 * 2 + 10 = 8 and y = 1 * 1 + 0 * 2 + 20 = 21. The platform stays at 0.5, so
    // the galvo takes the whole change: 8 - 0.5 = 7.5.
    EXPECT_EQ(engine.plan[0].fX, 8);
    EXPECT_EQ(engine.plan[0].fY, 21);
    EXPECT_EQ(engine.plan[0].fGalvoX, 7.5);
    EXPECT_EQ(engine.plan[0].fGalvoY, 20.5);
    EXPECT_EQ(engine.plan[0].fPlatX, 0.5);
    engine.applyUserTransform(); // a second flight maps the raw targets again
    EXPECT_EQ(engine.plan[0].fX, 8);
    Doubling doubling;
    // The object replaces the matrix and is not chained after it: raw x of -1 becomes -2, while
    // the matrix alone would give 10 and both together 20.
    engine.pUserTrans = &doubling;
    engine.applyUserTransform();
    EXPECT_EQ(engine.plan[1].fX, -2);
    EXPECT_EQ(engine.plan[1].fGalvoX, -2);
}

TEST_F(EngineTest, ServoPeriod)
{
    CFlyEngine engine;
    // 100 is the fallback, returned with a message box both when there are no parameters and when
    // the card's reply fails; 1000 is the value actually read.
    EXPECT_EQ(engine.readServoPeriod(), 100u);
    engine.SetInitPara(jobPara());
    EXPECT_EQ(engine.readServoPeriod(), 1000u);
    mccsim_fault_reply_fail(1, "I10", 1);
    EXPECT_EQ(engine.readServoPeriod(), 100u);
    EXPECT_EQ(boxes, (std::vector<std::string> {"2Vado|MCC未初始化!", "2Vado|GetResponse调用失败!"}));
}

TEST_F(EngineTest, SegmentList)
{
    CFlyEngine engine;
    TFlyPara para = jobPara();
    para.tSkarvel.nWorkMode = 3;
    engine.SetInitPara(para);
    engine.plan = {point(0, 0, 0, 0), point(1, 0, 0, 0, 1), point(2, 0, 0, 0), point(3, 1, 1, 0, 2)};
    engine.nPlanMode = 3;
    std::vector<COrvTolvane::SegmentInfo> list = engine.SegmentInfo();
    // Mode 3 ignores the event marks and reports a single record at the first point with zero
    // time.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].bGap);
    EXPECT_EQ(list[0].fX, 0);
    EXPECT_EQ(list[0].fSeconds, 0);

    engine.para.tSkarvel.nWorkMode = 11;
    EXPECT_TRUE(engine.SegmentInfo().empty()); // another mode's plan is not reported

    engine.nPlanMode = 11;
    list = engine.SegmentInfo();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].bGap);
    EXPECT_EQ(list[0].fX, 1);
    EXPECT_EQ(list[0].fY, 0);
    // The segment runs from event 1 at plan[1] to event 2 at plan[3], two servo steps of 1000 us
    // each.
    EXPECT_DOUBLE_EQ(list[0].fSeconds, 2 * 1000e-6);

    // A single point spans no time, so there is no segment even though the modes match.
    engine.plan.resize(1);
    EXPECT_TRUE(engine.SegmentInfo().empty());
}

TEST_F(EngineTest, PlanDrawing)
{
    CFlyEngine engine;
    RecordingDraw draw;
    engine.drawPlan(&draw);
    engine.drawBlockGrid(&draw);
    EXPECT_TRUE(draw.calls.empty());

    TFlyPara para = jobPara();
    engine.SetInitPara(para);
    CErrInfoStack errors;
    engine.drills.AddDrill(lineDrill(0, 0, 1, 0), errors);
    engine.drills.AddDrill(lineDrill(30, 10, 31, 10), errors);
    engine.drawBlockGrid(&draw); // 30 x 10 mm in blocks of 20: 2 x 1 blocks, 3 + 2 lines
    // 30 mm reaches into a second block and 10 mm stays within one; each direction needs one line
    // more than it has blocks.
    EXPECT_EQ(draw.calls.size(), 5u);
}

// Uses TEST without the fixture, so each call must cope with a handle that never saw SetInitPara,
// and the two drawing calls with a null target as well.
TEST(Tolvane, HandleWithoutParameters)
{
    COrvTolvane tolvane;
    tolvane.Stop(StopWayImmediate); // no worker record yet: nothing happens
    tolvane.ShowDrills(nullptr);
    tolvane.ShowPathPlanResult(nullptr);
    tolvane.Pause();
    tolvane.Resume();
    EXPECT_NE(tolvane.GetScanner(), nullptr);
    EXPECT_STREQ(tolvane.GetScanner()->getClassName(), "MCC_ORV_SCAN");
    const std::vector<COrvTolvane::SegmentInfo> list = tolvane.getAllSegmentInfo();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].fSeconds, 0);
    EXPECT_EQ(tolvane.SetCsltCallback(nullptr), 1);
}

TEST_F(EngineTest, StopWritesTheWorkerWords)
{
    COrvTolvane tolvane;
    tolvane.SetInitPara(jobPara());
    tolvane.Stop(StopWayNormal);
    // A normal stop raises only the request word; the immediate word must stay 0, or the two ways
    // of stopping could not be told apart.
    EXPECT_EQ(worker.nStopRequest.load(), 1);
    EXPECT_EQ(worker.nStopImmediate.load(), 0);
    tolvane.Stop(StopWayImmediate);
    EXPECT_EQ(worker.nStopImmediate.load(), 1);
}

// A missing fill list is the caller's defect; it comes back as an entry.
TEST_F(EngineTest, NoExceptionLeavesTheHandle)
{
    COrvTolvane tolvane;
    tolvane.SetInitPara(jobPara());
    CErrInfoStack errors;
    tolvane.AddDrill(lineDrill(0, 0, 1, 0), errors);
    shared_ptr<CDrill> pattern = lineDrill(3, 0, 4, 0);
    // Marks the drill as a pattern but leaves spFillElems empty, which AddDrill accepts and
    // Prepare trips over.
    pattern->nFillKind = 1;
    tolvane.AddDrill(pattern, errors);
    tolvane.AddDrill(shared_ptr<CDrill>(), errors);
    EXPECT_EQ(tolvane.Prepare(errors), 0);
    std::string text;
    errors.GetErrString(text);
    // Entries are listed newest first: the null drill was refused before Prepare ran, yet its line
    // comes last.
    EXPECT_EQ(text, "[Tolvane::Prepare]-[null pointer dereferenced]\n"
                    "[Tolvane::AddDrill]-[空的钻孔对象，已拒绝！]\n");
}

TEST_F(EngineTest, HandleFliesAJobAndDrawsItsPlan)
{
    COrvTolvane tolvane;
    tolvane.SetInitPara(jobPara());
    CErrInfoStack errors;
    for (int i = 0; i < 3; ++i)
        tolvane.AddDrill(lineDrill(5.0 * i, 0, 5.0 * i + 1, 0), errors);
    ASSERT_EQ(tolvane.Prepare(errors), 1);
    ASSERT_EQ(tolvane.Fly(errors), 1);
    RecordingDraw draw;
    tolvane.ShowDrills(&draw);
    EXPECT_EQ(draw.calls, (std::vector<std::string> {"drill", "drill", "drill"}));
    draw.calls.clear();
    tolvane.ShowPathPlanResult(&draw);
    ASSERT_FALSE(draw.calls.empty());
    // rfind with position 0 can match only at the start, so the platform length after the prefix
    // is left open. The drill length counts the two 5 mm steps from drill to drill; following the
    // marks from 0 to the end would give 11.
    EXPECT_EQ(draw.calls.back().rfind("DrillPathLen:10.000 mm, PlatformPathLen:", 0), 0u);
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
}

} // namespace

namespace {

TEST_F(EngineTest, DebugFilesBesideTheProgram)
{
    const std::string ini = MakeProgramPath("OTV2D_CUR.ini"), stc = MakeProgramPath("OTV2D_CUR.stc");
    // Files left by an earlier run would otherwise satisfy the checks below.
    std::remove(ini.c_str());
    std::remove(stc.c_str());
    CFlyEngine engine;
    TFlyPara para = jobPara();
    para.tSkarvel.nWorkMode = -1;
    para.tSkarvel.bWriteDebugData = 1;
    engine.SetInitPara(para);
    CErrInfoStack errors;
    engine.drills.AddDrill(lineDrill(0, 0, 1, 0), errors);
    // The debug files are written even though the mode is refused, and writing them adds no
    // message box of its own.
    engine.Prepare(errors);
    TFlyPara back;
    EXPECT_TRUE(back.LoadFromIni(ini.c_str()));
    EXPECT_EQ(back.tSkarvel.bWriteDebugData, 1);
    EXPECT_NE(readFile(stc).find("G01"), std::string::npos);
    EXPECT_EQ(boxes.size(), 1u); // only the invalid mode's
    // The checks above use EXPECT, which carries on after a failure, so this clean-up still runs;
    // a failing ASSERT would return first and leave the files behind.
    std::remove(ini.c_str());
    std::remove(stc.c_str());
}

} // namespace
