/*
 * Tests the path from drills to machine data. Drill elements become input polylines with their
 * arcs sampled, the planner's polylines become engine.plan points with laser events, and the plan
 * then yields a platform trajectory or is sent to the simulated card as program 3721. Jumps and
 * marks alternate in the planner's output, and the position of a polyline in the list decides
 * which event it gets. Tests that use the engine repeatedly reset the plan, the errors or the
 * simulator's record in between, so that each check sees one run.
 */
#include "flyfixture.h"

#include "ifovplan.h"
#include "sourcetree.h"

#include <cmath>
#include <functional>

using namespace NS_ORV_OTV2;

namespace {

// A planner output polyline of n points along x from x0.
std::vector<TIfovPathPoint> polyline(int n, double x0 = 0)
{
    // The platform stays at (100, -1) while the galvo moves by 1 per point, so a sum of both shows
    // at once which point it came from.
    std::vector<TIfovPathPoint> out;
    for (int i = 0; i < n; ++i) {
        TIfovPathPoint p;
        p.fGalvoX = x0 + i;
        p.fGalvoY = 0.5;
        p.fPlatX = 100;
        p.fPlatY = -1;
        out.push_back(p);
    }
    return out;
}

// The helpers read and write engine.plan directly, so events and card programs can be tested
// without running the planner.
class IfovPrepareTest : public EngineCard
{
protected:
    // (event, delay) of every plan point.
    std::vector<std::pair<int, int>> events() const
    {
        std::vector<std::pair<int, int>> out;
        for (const TPlanPoint &p : engine.plan)
            out.push_back({p.nEvent, p.nDelay});
        return out;
    }
    // A hand-made plan of n points, every third one switching.
    void handPlan(size_t n)
    {
        // assign() also resets points left from an earlier plan, so no old event survives.
        engine.plan.assign(n, TPlanPoint());
        // Five points get the events 0, 1, 2, 0, 1: on with delay 25, off with delay 30.
        for (size_t i = 0; i < n; ++i) {
            engine.plan[i].fGalvoX = 0.001 * double(i);
            engine.plan[i].fGalvoY = -0.5;
            if (i % 3 == 1)
                engine.plan[i].nEvent = 1, engine.plan[i].nDelay = 25;
            else if (i % 3 == 2)
                engine.plan[i].nEvent = 2, engine.plan[i].nDelay = 30;
        }
    }
};

using Events = std::vector<std::pair<int, int>>;

TEST_F(IfovPrepareTest, EventsOfTheFillModes)
{
    const IfovPlan out {polyline(2), polyline(3, 5)};
    ASSERT_EQ(engine.convertIfovPlan(out, {}, errors), 1);
    // A jump, then a mark of three points: the laser goes off on the jump's
    // first point and on at the mark's second.
    EXPECT_EQ(events(), (Events {{2, 20}, {0, 0}, {0, 0}, {1, 10}, {0, 0}}));
    // The mark's second point: galvo 5 + 1 = 6 on platform 100 gives 106, and 0.5 on -1 gives
    // -0.5.
    const TPlanPoint &p = engine.plan[3];
    EXPECT_EQ(p.fX, 106);
    EXPECT_EQ(p.fY, -0.5);
    EXPECT_EQ(p.fRawX, 106);
    EXPECT_EQ(p.fGalvoX, 6);
    EXPECT_EQ(p.fRawPlatX, 100);

    for (int mode : {4, 5, 6}) {
        setMode(mode);
        engine.plan.clear();
        // Jump, mark, jump, mark: the first laser-on gets 10 - 50 = -40, the second the plain 10.
        ASSERT_EQ(engine.convertIfovPlan({polyline(2), polyline(3), polyline(2), polyline(2)}, {}, errors),
                  1);
        EXPECT_EQ(events(),
                  (Events {{2, 20}, {0, 0}, {0, 0}, {1, -40}, {0, 0}, {2, 20}, {0, 0}, {0, 0}, {1, 10}}))
            << "only the first laser-on of modes 4 to 6 starts 50 earlier";
    }
}

TEST_F(IfovPrepareTest, SpotModeTakesTheCountOfTheVisitedDrill)
{
    setMode(8);
    for (int count : {7, 9}) {
        shared_ptr<CDrill> drill = lineDrill(0, 0, 1, 0);
        drill->nDrillPara = count;
        engine.drills.AddDrill(drill, errors);
    }
    // The single points are the jumps; the polylines of two points are the marks that become
    // spots.
    const IfovPlan out {polyline(1), polyline(2, 3), polyline(1), polyline(2, 8)};
    // The order {1, 0} gives the first mark to the second drill, so the counts come out as 9, 7
    // and not in drill order.
    ASSERT_EQ(engine.convertIfovPlan(out, {1, 0}, errors), 1);
    ASSERT_EQ(engine.spots.size(), 2u);
    EXPECT_EQ(engine.spots[0].nCount, 9);
    EXPECT_EQ(engine.spots[1].nCount, 7);
    // The platform's x alone; the galvo offset of 3 at the mark's start is not added.
    EXPECT_EQ(engine.spots[0].fX, 100);
    // A mark without a visited drill fails the planning instead of reading past the list.
    engine.plan.clear();
    engine.spots.clear();
    // The order covers just the first of the two marks, so the second has no drill to take a count
    // from.
    EXPECT_EQ(engine.convertIfovPlan(out, {1}, errors), 0);
    EXPECT_EQ(errorText(),
              "[Tolvane::PrepareIFOVFly]-[二维飞行数据规划错误,您可以尝试,改小加工速度,或者改大振镜范围.]\n");
}

TEST_F(IfovPrepareTest, ProgramModesPutTheEventBeforeEachPolyline)
{
    setMode(9);
    // 25 points keep 0, 10, 20; the phase becomes 5: of 8 points only 5 is
    // kept; of 2 points (no more than the phase) none, and the phase drops to 5.
    ASSERT_EQ(engine.convertIfovPlan({polyline(25), polyline(8, 100), polyline(2, 200), polyline(12, 300)},
                                     {}, errors),
              1);
    std::vector<double> kept;
    for (const TPlanPoint &p : engine.plan)
        kept.push_back(p.fGalvoX);
    EXPECT_EQ(kept, (std::vector<double> {0, 10, 20, 105, 305}));
    EXPECT_EQ(events(), (Events {{0, 0}, {0, 0}, {1, 10 - 5 + 10}, {1, 10 - 5 + 10}, {0, 0}}))
        << "the empty polyline's off event is overwritten by the next on";

    setMode(10);
    engine.plan.clear();
    ASSERT_EQ(engine.convertIfovPlan({polyline(2), polyline(2), polyline(2)}, {}, errors), 1);
    // Each event sits on the last point of the polyline before the one it belongs to; the third
    // polyline has no successor, so its points carry none.
    EXPECT_EQ(events(), (Events {{0, 0}, {1, 20}, {0, 0}, {2, 20}, {0, 0}, {0, 0}}));

    setMode(12);
    engine.plan.clear();
    // Here the first polyline already marks: the laser goes on at its first point, and a following
    // polyline puts the off event on the last point before it.
    ASSERT_EQ(engine.convertIfovPlan({polyline(3)}, {}, errors), 1);
    EXPECT_EQ(events(), (Events {{1, 10}, {0, 0}, {0, 0}}));
    engine.plan.clear();
    ASSERT_EQ(engine.convertIfovPlan({polyline(2), polyline(2)}, {}, errors), 1);
    EXPECT_EQ(events(), (Events {{1, 10}, {2, 20}, {0, 0}, {0, 0}}));
}

TEST_F(IfovPrepareTest, PlatformTrajectoryKeepsEveryBthPoint)
{
    // The counts match a stride of n / 10000 rounded down, but at least 1: 25000 points give 2,
    // 30000 give 3, 9999 give 1. The result can therefore exceed 10000 points, as 12500 does.
    for (auto c : {std::pair<size_t, size_t> {25000, 12500}, {9999, 9999}, {30000, 10000}, {0, 0}}) {
        engine.plan.assign(c.first, TPlanPoint());
        if (c.first)
            engine.plan[2].fPlatX = 1.25;
        engine.samplePlatformTrajectory();
        // The trajectory is replaced on each call, not extended: 9999 follows 12500.
        ASSERT_EQ(engine.drills.platPath.vTrajectory.size(), c.second) << c.first;
        if (c.first == 25000) {
            // With a stride of 2 the second sample is plan[2]; 1.25 has an exact float value, so
            // equality holds.
            EXPECT_EQ(engine.drills.platPath.vTrajectory[1].x, 1.25f);
        }
    }
}

TEST(IfovArcs, ArcToPoints)
{
    std::vector<PlanPoint> points;
    CFlyEngine::arcToPoints(1, 2, 10, 0, M_PI / 2, 0.001, points);
    // A chord that stays within 0.001 of a radius of 10 spans twice acos(1 - 0.001 / 10), so this
    // is the count for a full circle, 222. The quarter gets the same count, and n chords have n +
    // 1 points.
    const size_t n = size_t(std::trunc(M_PI / std::acos(1 - 0.0001)));
    ASSERT_EQ(points.size(), n + 1);
    for (const PlanPoint &p : points)
        EXPECT_NEAR(std::hypot(p.x - 1, p.y - 2), 10, 1e-12);
    EXPECT_NEAR(points.back().x, 1, 1e-12);
    EXPECT_NEAR(points.back().y, 12, 1e-12);
    // Below half the tolerance: three chords, no count of NaN.
    for (double r : {0.0004, 0.0, 1e-12}) {
        // For a radius of 0.0004 the cosine would be 1 - 2.5 = -1.5, outside the domain of acos,
        // and a radius of 0 would divide by zero.
        points.clear();
        CFlyEngine::arcToPoints(0, 0, r, 0, M_PI, 0.001, points);
        ASSERT_EQ(points.size(), 4u) << r;
        EXPECT_TRUE(std::isfinite(points[1].x));
    }
}

TEST_F(IfovPrepareTest, InputPolylinesFollowTheArcs)
{
    shared_ptr<CDrill> drill(new CDrill);
    drill->AddElem(10, 0, 0, 0, 0);
    drill->AddElem(0, 10, 2, 0, 0); // a quarter, counter-clockwise
    drill->AddElem(0, 20, 0, 0, 0);
    // The arc ends where it starts, at (0, 20), which means a full turn of radius 5 about (0, 25)
    // and not an empty arc.
    drill->AddElem(0, 20, 1, 0, 25); // a full circle, clockwise
    engine.drills.AddDrill(drill, errors);
    engine.drills.AddDrill(lineDrill(5, 5, 6, 6), errors);
    const std::vector<PlanPolyline> input = engine.ifovInput();
    ASSERT_EQ(input.size(), 2u);
    ASSERT_EQ(input[1].size(), 2u);
    const PlanPolyline &p = input[0];
    // Finds the end of the straight line between the two arcs. Its coordinates are compared
    // exactly because they are passed through as given, while sampled arc points need a tolerance.
    size_t quarter = 1;
    while (quarter < p.size() && !(p[quarter].x == 0 && p[quarter].y == 20))
        ++quarter;
    ASSERT_LT(quarter, p.size());
    for (size_t i = 1; i + 1 < quarter; ++i) {
        EXPECT_NEAR(std::hypot(p[i].x, p[i].y), 10, 1e-9);
        EXPECT_GT(p[i].y, p[i - 1].y) << "counter-clockwise from (10, 0)";
    }
    EXPECT_NEAR(p[quarter - 1].x, 0, 1e-9);
    EXPECT_LT(p[quarter + 1].x, 0) << "clockwise from the bottom of the circle";
    EXPECT_NEAR(p.back().x, 0, 1e-9);
    EXPECT_NEAR(p.back().y, 20, 1e-9);
    for (size_t i = quarter + 1; i < p.size(); ++i)
        EXPECT_NEAR(std::hypot(p[i].x, p[i].y - 25), 5, 1e-9);
}

// The card program of a small mode-10 plan, as reviewed.
TEST_F(IfovPrepareTest, Program3721Text)
{
    setMode(10);
    handPlan(5);
    int lines = 0;
    const std::string text = engine.program3721Text(5, lines);
    EXPECT_EQ(lines, 4 + 5 + 3);
    const std::string path = sourceTreePath(QStringLiteral("drilling/tests/transcripts/program3721.txt")).toStdString();
    // With this variable set the stored transcript is rewritten before the comparison, so such a
    // run accepts the new text; leave it unset to check a change.
    if (std::getenv("PRANIX_UPDATE_TRANSCRIPTS"))
        writeFile(path, text);
    EXPECT_EQ(text, readFile(path));

    // The download empties the plan, so the text compared with the card's size below has to be
    // built before it.
    ASSERT_EQ(engine.downloadProgram3721(errors), 1) << errorText();
    EXPECT_TRUE(engine.plan.empty()) << "what is downloaded leaves the plan";
    EXPECT_EQ(SimTranscript(),
              "line program 3721\ncmd plb def 3,13 => [CNC]\ncmd plb load 3,3721 => [CNC]\n");
    mccsim_record r {};
    ASSERT_EQ(mccsim_record_get(1, MCCSIM_REC_LINE, 0, &r), 0);
    EXPECT_EQ(r.v[1], 13) << "the card stored the program's lines";
    EXPECT_EQ(r.v[2], double(text.size()));
}

TEST_F(IfovPrepareTest, Program3721Failures)
{
    setMode(10);
    // The transcript holds what the card received up to the failing step, so a refused definition
    // must show no load after it. The error is the message without its tag.
    struct Case
    {
        const char *name;
        std::function<void()> fault;
        size_t points;
        std::string transcript;
        std::string error;
    };
    const std::vector<Case> cases {
        {"download", [] { mccsim_fault_download(1, -1); }, 4, "", "程序3721下载失败：请检查板卡连接！"},
        {"definition", [] { mccsim_fault_reply_text(1, "plb def*", "[ERR]slot busy", 1); }, 4,
         "line program 3721\ncmd plb def 3,11 => [ERR]slot busy\n", "PLB定义失败：[ERR]slot busy"},
        {"definition silent", [] { mccsim_fault_reply_fail(1, "plb def*", 1); }, 4, "line program 3721\n",
         "PLB定义失败：请检查板卡连接！"},
        {"load", [] { mccsim_fault_reply_text(1, "plb load*", "[ERR]no room", 1); }, 4,
         "line program 3721\ncmd plb def 3,11 => [CNC]\ncmd plb load 3,3721 => [ERR]no room\n",
         "PLB LOAD失败：[ERR]no room"},
        // A program cut at the card's limit used to fly as the whole job.
        {"too long", [] {}, 480001, "", "规划数据点数480001超过板卡程序3721的上限480000点，请减小加工范围！"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Faults, record and errors from the previous case are cleared first, and the new fault is
        // armed just before the download.
        mccsim_fault_clear(1);
        mccsim_record_clear();
        errors.Clear();
        handPlan(c.points);
        c.fault();
        EXPECT_EQ(engine.downloadProgram3721(errors), 0);
        EXPECT_EQ(SimTranscript(), c.transcript);
        EXPECT_EQ(errorText(), "[Tolvane::PrepareIFOVFly]-[" + c.error + "]\n");
    }
}

// The whole preparation of each fill mode on a small drill set.
TEST_F(IfovPrepareTest, PreparationOfEachMode)
{
    para.tSkarvel.fScannerSizeX = para.tSkarvel.fScannerSizeY = 30;
    para.tSkarvel.fBlockSizeX = para.tSkarvel.fBlockSizeY = 60;
    para.tSkarvel.fFillDist = 0.5;
    for (int mode : {3, 4, 5, 6, 7, 8, 10, 12}) {
        SCOPED_TRACE(mode);
        setMode(mode);
        engine.drills.ClearDrills();
        shared_ptr<CDrill> square(new CDrill);
        for (auto p : {std::pair<double, double> {0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}})
            square->AddElem(p.first, p.second, 0, 0, 0);
        engine.drills.AddDrill(square, errors);
        shared_ptr<CDrill> circle(new CDrill);
        // An arc back to its own start about (10, 2): a full circle of radius 2.
        circle->AddElem(12, 2, 0, 0, 0);
        circle->AddElem(12, 2, 2, 10, 2);
        engine.drills.AddDrill(circle, errors);
        mccsim_record_clear();
        ASSERT_EQ(engine.Prepare(errors), 1) << errorText();
        // Modes 10 and 12 run from the card, so their plan has left the engine and they have no
        // platform trajectory; the lower modes keep both and download nothing.
        const bool program = mode >= 9;
        EXPECT_EQ(engine.plan.empty(), program);
        EXPECT_EQ(engine.drills.platPath.vTrajectory.empty(), program);
        EXPECT_EQ(SimTranscript().find("line program 3721") != std::string::npos, program);
        int on = 0, off = 0;
        // For the program modes the plan is empty here, so nothing is counted.
        for (const TPlanPoint &p : engine.plan) {
            on += p.nEvent == 1;
            off += p.nEvent == 2;
            EXPECT_DOUBLE_EQ(p.fX, p.fPlatX + p.fGalvoX);
        }
        if (!program) {
            EXPECT_GE(on, 2);
            // The off events enclose the marks: off, on, off, on, off is 3 against 2.
            EXPECT_EQ(off, on + 1) << "the first jump switches off too";
        }
        if (mode == 8) {
            EXPECT_EQ(engine.spots.size(), 2u);
        }
    }
    // A laser frequency of 0 is refused before anything is planned or downloaded.
    para.tLayers.aLayer[0].nFreq = 0;
    setMode(10);
    // An empty record at the end then shows that the refusal came before any command to the card.
    mccsim_record_clear();
    errors.Clear();
    EXPECT_EQ(engine.Prepare(errors), 0);
    EXPECT_EQ(errorText(), "[Tolvane::PrepareIFOVFly]-[图层0的激光频率无效(0 Hz)！]\n");
    EXPECT_EQ(SimTranscript(), "");
}

} // namespace
