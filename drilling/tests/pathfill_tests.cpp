/*
 * Drives the engine's path filling against a simulated card and checks the programs the card
 * receives. A test builds paths that carry a fill pattern, prepare places holes along them and
 * joins these into a platform trajectory, and FlyByPathFill then sends motion and scanner programs
 * path by path. The results are read from the card's record, where buffer 0 takes the motion lines
 * and buffer 1 the scanner lines. The record outlives a single run, so tests that run several
 * cases clear it before each one.
 */
#include "flyfixture.h"
#include "testsupport/waitfor.h"

#include <orvtolvane.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

using namespace NS_ORV_OTV2;

namespace {

// A pattern of straight strokes from the placement point at 500 mm/s, the
// laser on while they are drawn.
shared_ptr<TFillElemList> strokes(std::vector<std::pair<float, float>> ends)
{
    // Needs at least one stroke, because the end point of the pattern is taken from the last
    // entry.
    shared_ptr<TFillElemList> list(new TFillElemList);
    list->vElems.push_back({0, 500, 0, 0, 0, 0});
    list->vElems.push_back({8, 10, 0, 0, 0, 0});
    for (const auto &e : ends)
        list->vElems.push_back({1, e.first, e.second, 0, 0, 0});
    list->vElems.push_back({9, 20, 0, 0, 0, 0});
    list->fEndX = ends.back().first;
    list->fEndY = ends.back().second;
    return list;
}

// The pattern is shared with the caller, not copied. A path without one can still be prepared and
// is refused only when flown.
shared_ptr<CDrill> pathWith(std::vector<TDrillElem> points, shared_ptr<TFillElemList> pattern)
{
    shared_ptr<CDrill> drill(new CDrill);
    for (const TDrillElem &e : points)
        drill->AddElem(e.fX, e.fY, e.nType, e.fCx, e.fCy);
    drill->nFillKind = 1;
    drill->spFillElems = pattern;
    return drill;
}

class PathFillTest : public FlyCard
{
protected:
    void SetUp() override
    {
        // The base class sets up the card first, since the job parameters set below refer to it.
        FlyCard::SetUp();
        TFlyPara p = jobPara();
        p.tSkarvel.nWorkMode = 2;
        p.tSkarvel.fFillDist = 1;
        engine.SetInitPara(p);
    }

    // The paths in the order given, prepared.
    void prepare(std::vector<shared_ptr<CDrill>> paths)
    {
        // Entries made while adding paths go to a stack of their own, so errors holds only what
        // the calls under test report.
        CErrInfoStack scratch;
        for (const shared_ptr<CDrill> &d : paths)
            engine.drills.AddDrill(d, scratch);
        // Replaces whatever order adding the paths has left, so hole lists and programs follow the
        // order of the test.
        engine.drills.vOrder.clear();
        for (size_t i = 0; i < paths.size(); ++i)
            engine.drills.vOrder.push_back(int(i));
        ASSERT_EQ(engine.PreparePathFillFly(errors), 1);
    }
    static std::vector<std::string> scannerMoves()
    {
        std::vector<std::string> out;
        // Keeps the moves that draw and drops the returns to the origin, which occur in two
        // spellings.
        for (const std::string &t : recorded(MCCSIM_REC_LINE, 1))
            if (t.rfind("G01", 0) == 0 && t != "G01X0Y0" && t != "G01X0.0000Y0.0000")
                out.push_back(t);
        return out;
    }
    // The newest entry comes first, so expected texts list the failures in reverse order.
    std::string errorText()
    {
        std::string text;
        errors.GetErrString(text);
        return text;
    }

    CFlyEngine engine;
    CErrInfoStack errors;
};

TEST_F(PathFillTest, HolesEveryFillDistanceAlongEachPath)
{
    prepare({pathWith({{0, 0, 0, 0, 0}, {3.5, 0, 0, 0, 0}}, strokes({{0.5f, 0}})),
             pathWith({{0, 5, 0, 0, 0}, {0, 7, 0, 0, 0}}, strokes({{0.5f, 0}}))});
    ASSERT_EQ(engine.vFillHoles.size(), 2u);
    const std::vector<THolePoint> &first = engine.vFillHoles[0];
    // Holes lie at 0, 1, 2 and 3 mm; the remaining 0.5 mm is too short for another.
    ASSERT_EQ(first.size(), 4u);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_FLOAT_EQ(first[i].fX, float(i));
        EXPECT_FLOAT_EQ(first[i].fDir, 0);
        EXPECT_EQ(first[i].nNo, int(i));
        EXPECT_EQ(first[i].nPath, 0);
    }
    const std::vector<THolePoint> &second = engine.vFillHoles[1];
    // The path is 2 mm long and gets holes at y = 5 and 6 but none at its end point. Numbering of
    // nPath goes on while each list starts anew.
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[1].nPath, 1);
    EXPECT_FLOAT_EQ(second[1].fY, 6);
    EXPECT_FLOAT_EQ(second[1].fDir, float(kPi / 2));
    // The platform trajectory runs through every hole, path by path.
    ASSERT_EQ(engine.drills.platPath.vTrajectory.size(), 6u);
    // The first path contributes entries 0 to 3, so entry 4 is the first hole of the second.
    EXPECT_FLOAT_EQ(engine.drills.platPath.vTrajectory[4].y, 5);
}

TEST_F(PathFillTest, RefusedWithAnEntry)
{
    // A fill distance of 0 would place holes for ever.
    engine.para.tSkarvel.fFillDist = 0;
    CErrInfoStack scratch;
    engine.drills.AddDrill(pathWith({{0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}}, strokes({{0.5f, 0}})), scratch);
    // Ordered by hand because prepare insists on success, and here the preparation is meant to
    // fail.
    engine.drills.vOrder = {0};
    EXPECT_EQ(engine.PreparePathFillFly(errors), 0);
    std::vector<THolePoint> holes;
    EXPECT_EQ(engine.PreparePathFillFlyForOnePath(shared_ptr<CDrill>(), holes, errors), 0);
    engine.para.tSkarvel.fFillDist = 1;
    EXPECT_EQ(engine.PreparePathFillFly(errors), 1);

    // Without a fill pattern, and without a card.
    engine.vFillPaths[0]->spFillElems.reset();
    EXPECT_EQ(engine.FlyByPathFill(errors), 0);
    engine.para.pMcc = nullptr;
    // The pattern is still missing in this call, yet the entry names the card, so the card is
    // checked first.
    EXPECT_EQ(engine.FlyByPathFillForOnePath(engine.vFillPaths[0], engine.vFillHoles[0], errors), 0);
    EXPECT_EQ(errorText(), "[Tolvane::FlyByPathFillForOnePath]-[MCC对象为空！]\n"
                           "[Tolvane::FlyByPathFillForOnePath]-[当前路径没有填充图形！]\n"
                           "[Tolvane::PreparePathFillFlyForOnePath]-[当前路径孔为空！]\n"
                           "[Tolvane::PreparePathFillFly]-[填充间距无效(0 mm)，必须大于0！]\n");
    // The refused path sent no scanner program.
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 2);
}

TEST_F(PathFillTest, PlatformSpeedCoversOneFillDistancePerPattern)
{
    // The pattern takes 1.02 ms (the jump of 1 mm to the next hole at 2000
    // mm/s, 0.5 ms settling, laser on and off), so the path could be run at
    // 980 mm/s: a lower set speed caps it.
    struct Case
    {
        double procVel;
        const char *speed;
    };
    // One fill distance per pattern gives 1 mm / 1.02 ms = 980.392 mm/s. A set speed of 150 lies
    // below this and is kept, one of 5000 is cut down to it.
    for (const Case &c : {Case {150, "G06D150.000"}, Case {5000, "G06D980.392"}}) {
        SCOPED_TRACE(c.procVel);
        mccsim_record_clear();
        engine.para.tSkarvel.fFlyProcDesVel = c.procVel;
        // A new list drops the path of the previous case, which would otherwise be flown again.
        engine.drills = CDrillList();
        prepare({pathWith({{0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}}, strokes({{0.5f, 0}}))});
        ASSERT_EQ(engine.FlyByPathFill(errors), 1) << errorText();
        const std::vector<std::string> lines = recorded(MCCSIM_REC_LINE, 0);
        ASSERT_GE(lines.size(), 5u);
        // The third motion line is the same in both cases; the limit derived from the pattern
        // changes only the fifth.
        EXPECT_EQ(lines[2], "G06D300.000");
        EXPECT_EQ(lines[4], c.speed);
    }
}

TEST_F(PathFillTest, FillAngleTypes)
{
    // A path in +y; the pattern strokes 1 mm in +x, turned by the fill angle
    // alone (type 0) or by the path direction as well (type 1).
    struct Case
    {
        int type;
        std::vector<std::string> moves;
    };
    // Holes lie at y = 0, 1 and 2. Unturned, the stroke ends 1 mm to the right of each; turned by
    // the path's 90 degrees it ends 1 mm above. Rounding leaves x a trace below zero, hence the
    // printed -0.000.
    const Case cases[] = {
        {0, {"G01X1.000Y0.000", "G01X1.000Y1.000", "G01X1.000Y2.000"}},
        {1, {"G01X-0.000Y1.000", "G01X-0.000Y2.000", "G01X-0.000Y3.000"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        mccsim_record_clear();
        engine.para.tSkarvel.nFillAngleType = c.type;
        engine.drills = CDrillList();
        prepare({pathWith({{0, 0, 0, 0, 0}, {0, 3, 0, 0, 0}}, strokes({{1, 0}}))});
        ASSERT_EQ(engine.FlyByPathFill(errors), 1) << errorText();
        EXPECT_EQ(scannerMoves(), c.moves);
    }
}

// Past the scanner's text limit the card starts the motion program while the
// patterns are still being sent, once.
TEST_F(PathFillTest, LongScannerProgramStartsTheMotionEarly)
{
    std::vector<std::pair<float, float>> zigzag;
    for (int i = 0; i < 1000; ++i)
        zigzag.push_back({i % 2 ? 0.0f : 0.1f, 0});
    // 200 holes with 1000 strokes each give 200000 strokes, far more than the scanner takes before
    // the motion must start.
    prepare({pathWith({{0, 0, 0, 0, 0}, {200, 0, 0, 0, 0}}, strokes(zigzag))});
    ASSERT_EQ(engine.FlyByPathFill(errors), 1) << errorText();
    std::vector<std::string> handshake;
    for (const std::string &c : recorded(MCCSIM_REC_CMD))
        if (c == "BSG" || c == "BSM" || c == "R" || c == "RE")
            handshake.push_back(c);
    // The card's record keeps the latest entries: from the early start on.
    EXPECT_EQ(handshake, (std::vector<std::string> {"BSM", "R", "BSG", "BSM", "BSG"}));
}

TEST_F(PathFillTest, StopRequestEndsAfterThePath)
{
    prepare({pathWith({{0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}}, strokes({{0.5f, 0}})),
             pathWith({{0, 5, 0, 0, 0}, {3, 5, 0, 0, 0}}, strokes({{0.5f, 0}}))});
    // Holding the scanner buffer keeps the first path unfinished, so the stop request is certain
    // to arrive while it is being processed.
    mccsim_hold(1, MCCSIM_BUFFER_GALVO, 1);
    // Until get returns, errors belongs to the running call and must not be read here.
    auto run = std::async(std::launch::async, [&] { return engine.FlyByPathFill(errors); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    engine.Stop(0);
    // The timeout is the expected result: a normal stop waits for the current path instead of
    // breaking it off.
    EXPECT_EQ(run.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    // The hold has to go before the test can end, as the future of std::async waits for its task
    // when destroyed.
    mccsim_hold(1, MCCSIM_BUFFER_GALVO, 0);
    ASSERT_EQ(run.wait_for(std::chrono::milliseconds(hangGuardMs)), std::future_status::ready);
    EXPECT_EQ(run.get(), 0);
    EXPECT_EQ(errorText(), "[Tolvane::FlyByPathFill]-[正常停止填充飞行加工过程！]\n");
    int programs = 0;
    for (const std::string &t : recorded(MCCSIM_REC_LINE, 1))
        programs += t == "G81";
    // One G81 means one scanner program, so the second path was not begun.
    EXPECT_EQ(programs, 1);
}

TEST_F(PathFillTest, ImmediateStopEndsThePathAndResetsTheCard)
{
    prepare({pathWith({{0, 0, 0, 0, 0}, {3, 0, 0, 0, 0}}, strokes({{0.5f, 0}}))});
    // Requested before the run starts and still in force when it does, so the run must not clear
    // it on entry.
    engine.Stop(1);
    EXPECT_EQ(engine.FlyByPathFill(errors), 0);
    EXPECT_EQ(errorText(), "[Tolvane::FlyByPathFillForOnePath]-[循环发送电机CNC数据过程中用户强制退出！]\n");
    const std::vector<std::string> sent = recorded(MCCSIM_REC_CMD);
    ASSERT_GE(sent.size(), 2u);
    // The reset comes before the buffer is closed, and nothing may be sent after that.
    EXPECT_EQ(sent[sent.size() - 2], "RE");
    EXPECT_EQ(sent.back(), "close buffer");
    EXPECT_EQ(count(recorded(MCCSIM_REC_LINE, 1), "G81"), 0);
}

// A straight segment and a quarter arc, through the public interface.
TEST_F(PathFillTest, TranscriptOfAPathWithAnArc)
{
    // Taken from the engine because the record also carries the card's pointer, which the new
    // object needs.
    TFlyPara p = engine.para;
    p.tSkarvel.fFillDist = 1.5;
    p.tSkarvel.nGalvoFollowTimeUs = 500;
    COrvTolvane tolvane;
    tolvane.SetInitPara(p);
    // The arc ends at (6, 2) around (4, 2) with a radius of 2, about 3.14 mm long. With the 4 mm
    // line the path measures 7.14 mm, no whole number of 1.5 mm steps.
    tolvane.AddDrill(pathWith({{0, 0, 0, 0, 0}, {4, 0, 0, 0, 0}, {6, 2, 2, 4, 2}}, strokes({{0.5f, 0}, {0, 0.5f}})),
                     errors);
    // Cleared after the setup, so the transcript holds only what Prepare and Fly send.
    mccsim_record_clear();
    ASSERT_EQ(tolvane.Prepare(errors), 1) << errorText();
    ASSERT_EQ(tolvane.Fly(errors), 1) << errorText();
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0) << testing::PrintToString(recorded(MCCSIM_REC_ANOMALY));
    expectTranscript("pathfill_arc.transcript");
}

} // namespace
