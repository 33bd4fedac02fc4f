// The job controller's test slots and the path rework steps on the selection:
// the smoothed copies, the curve repair, the corner rounding, the
// resampling, and their refusal while a job runs.
#include "cuttertesting.h"

#include "cutting/segmentsampling.h"
#include "document/kdocument.h"
#include "document/kgroupentity.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "document/ksplineentity.h"
#include "editor/kactiondispatch.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>
#include <QPainterPath>
#include <QThread>

#include <cmath>

namespace {

// Each test starts and ends with an empty drawing, an empty undo stack and default user settings,
// and edits with permission 1. The steps are judged by what they add to the drawing, push on the
// stack and log.
class TestSlots : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        KDocument::ins()->clear();
        KActionDispatch::ins()->clear();
        KUserSetting::ins()->restoreDefaults();
        // The steps edit the drawing: as an operator who may.
        KCutter::ins()->set_userPermission(1);
    }
    void TearDown() override
    {
        KCutter::ins()->set_userPermission(0);
        KActionDispatch::ins()->clear();
        KDocument::ins()->clear();
        KUserSetting::ins()->restoreDefaults();
    }

    // Takes ownership of e, which must come fresh from new, and flags it once it is in the
    // drawing. The returned handle keeps the entity alive when a step or a clear removes it, so a
    // test can still look for it.
    static KEntityPtr selected(KEntity *e, int layer = 5)
    {
        KEntityPtr p(e);
        p->setLayer(unsigned(layer));
        KDocument::ins()->addEntity(p);
        p->setFlag(KEntity::Selected, true);
        return p;
    }

    // A polyline of n segments 0.1 mm long along x, alternately 0.004 mm off the line.
    static QList<KPolylineVertex> jitteryLine(int n, double x0 = 0)
    {
        // n segments need n + 1 vertices. With n = 100 they run from x0 to x0 + 10, and an even n
        // ends on the line itself, as the offset sits on odd indexes.
        QList<KPolylineVertex> v;
        for (int i = 0; i <= n; ++i)
            v.append({x0 + 0.1 * i, (i % 2) * 0.004, 0});
        return v;
    }

    // The entities the steps added: everything in the drawing but the given ones.
    static KEntityList added(const KEntityList &sources)
    {
        // contains() compares the pointers, so a copy with the same shape still counts as added.
        KEntityList out;
        for (const KEntityPtr &e : KDocument::ins()->entities())
            if (!sources.contains(e))
                out.append(e);
        return out;
    }

    static QVector<QPointF> vertices(const KEntityPtr &e)
    {
        return pathToPoints(e->cutPath(), 0.001);
    }
};

} // namespace

TEST_F(TestSlots, TheSimplifiedCopyKeepsOnlyWhatTheToleranceAndTheLongStepsNeed)
{
    const KEntityPtr straight = selected(new KEntityPolyline(jitteryLine(100)));
    cutter()->testAA5(1);
    // The source is not replaced: the step adds a copy beside it on layer 12, as one undo step.
    KEntityList copies = added({straight});
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(copies.first()->layer(), 12);
    EXPECT_EQ(copies.first()->cutPath().segments.size(), 1u) << "within 0.005 mm of one line";
    EXPECT_EQ(KActionDispatch::ins()->count(), 1);

    // Fifty short segments, one of 5 mm, fifty short ones: both ends of the long one stay.
    KDocument::ins()->clear();
    // The first run ends at (5, 0) and the second starts at (10, 0); joined end to end they leave
    // the 5 mm segment between them.
    QList<KPolylineVertex> v = jitteryLine(50);
    for (const KPolylineVertex &p : jitteryLine(50, 10))
        v.append(p);
    const KEntityPtr withLong = selected(new KEntityPolyline(v));
    cutter()->testAA5(1);
    copies = added({withLong});
    ASSERT_EQ(copies.size(), 1);
    const QVector<QPointF> kept = vertices(copies.first());
    EXPECT_GE(kept.size() - 1, 3);
    auto keeps = [&kept](const QPointF &p) {
        // 0.1 * i is rounded, so an exact comparison could miss a vertex that was kept.
        for (const QPointF &q : kept)
            if (std::hypot(q.x() - p.x(), q.y() - p.y()) < 1e-9)
                return true;
        return false;
    };
    EXPECT_TRUE(keeps(QPointF(5, 0)));
    EXPECT_TRUE(keeps(QPointF(10, 0)));
}

TEST_F(TestSlots, TheSmoothedCopiesGoOnTheirOwnLayersAndOnlyWithTheirUndoFlag)
{
    QList<KPolylineVertex> v {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 12, 0}};
    const KEntityPtr source = selected(new KEntityPolyline(v), 7);
    for (const auto &[step, layer] : {std::pair {2, 13}, std::pair {3, 11}}) {
        SCOPED_TRACE(step);
        // Removes the copy of the round before; the source lives on through its handle and is put
        // back in.
        KDocument::ins()->clear();
        KDocument::ins()->addEntity(source);
        cutter()->testAA5(step);
        const KEntityList copies = added({source});
        ASSERT_EQ(copies.size(), 1);
        EXPECT_EQ(copies.first()->layer(), layer);
        EXPECT_EQ(copies.first()->type(), int(KEntity::PolylineType));
        EXPECT_EQ(source->layer(), 7) << "the source stays";
    }
    // The split copy has pieces of 0.01 mm; the spline copy runs through the corners' ends.
    KDocument::ins()->clear();
    KActionDispatch::ins()->clear();
    KDocument::ins()->addEntity(source);
    // The call redirects the pointer it is given to the new copy, so it gets a variable of its own
    // and source stays as it was.
    KEntityPtr split = source;
    KCuttingProcess::smoothEntitySegments(split, false);
    EXPECT_NE(split, source) << "the reference holds the copy";
    EXPECT_EQ(split->layer(), 13);
    EXPECT_NEAR(split->cutPath().segments.front().length(), 0.01, 1e-9);
    KEntityPtr simplified = source;
    KCuttingProcess::simplifySmoothEntity(simplified, false);
    EXPECT_EQ(simplified->layer(), 12);
    // Unlike the two calls above, this one is given the const source and hands no copy back; only
    // the drawing and the undo stack can show an effect.
    KCuttingProcess::smoothEntityBySpline(source, false);
    EXPECT_EQ(KDocument::ins()->count(), 1) << "without the undo flag nothing joins the drawing";
    EXPECT_EQ(KActionDispatch::ins()->count(), 0);
}

// A path of fewer than two points has nothing to fit.
TEST_F(TestSlots, TheSplineStepLeavesAPathWithoutTwoPointsAlone)
{
    // An empty polyline gives a cut path without segments, which the step must pass over without a
    // copy or an undo entry.
    const KEntityPtr empty = selected(new KEntityPolyline(QList<KPolylineVertex> {}));
    LogCapture log;
    cutter()->testAA5(3);
    EXPECT_EQ(KDocument::ins()->count(), 1);
    EXPECT_EQ(KActionDispatch::ins()->count(), 0);
    EXPECT_TRUE(empty->cutPath().segments.empty());
}

TEST_F(TestSlots, TheCurveRepairReplacesEverySelectedEntityInOneUndoStep)
{
    const KEntityPtr a = selected(new KEntityPolyline(jitteryLine(100)), 3);
    const KEntityPtr b = selected(new KEntityPolyline(jitteryLine(100, 20)), 4);
    const KEntityPtr other = KEntityPtr(new KEntityLine(0, 50, 10, 50));
    KDocument::ins()->addEntity(other);
    cutter()->testAA5(5);
    ASSERT_EQ(KActionDispatch::ins()->count(), 1);
    EXPECT_EQ(KActionDispatch::ins()->undoText(), QStringLiteral("曲线修复"));
    const KEntityList now = KDocument::ins()->entities();
    EXPECT_EQ(now.size(), 3);
    EXPECT_FALSE(now.contains(a));
    EXPECT_FALSE(now.contains(b));
    EXPECT_TRUE(now.contains(other));
    QList<int> layers;
    for (const KEntityPtr &e : added({other}))
        layers << e->layer();
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, QList<int>({3, 4})) << "each repair keeps its source's layer";
    KActionDispatch::ins()->QUndoStack::undo(); // the stack's own step back, at any level
    const KEntityList back = KDocument::ins()->entities();
    EXPECT_EQ(back.size(), 3);
    // Undo brings back the very same objects, not equal copies, since the lists compare pointers.
    EXPECT_TRUE(back.contains(a));
    EXPECT_TRUE(back.contains(b));
}

TEST_F(TestSlots, CollectedCutPrimitivesSkipDisabledEntitiesAndExpandGroups)
{
    KUserSetting::ins()->set_onlyCutSelected(true);
    const KEntityPtr disabled = selected(new KEntityLine(0, 0, 10, 0), 1);
    // Clearing the LayerColour flag is what switches this line off for cutting, although it is
    // selected.
    disabled->setFlag(KEntity::LayerColour, false);
    const KEntityPtr enabled = selected(new KEntityLine(0, 10, 10, 10), 1);
    KEntityPtr m1(new KEntityLine(0, 20, 10, 20)), m2(new KEntityLine(0, 30, 10, 30));
    m1->setLayer(2);
    m2->setLayer(2);
    // The members are not selected themselves; they count through the selected group.
    const KEntityPtr group = selected(new KEntityGroup(KEntityList {m1, m2}), 2);
    // A line on layer 0 is selected as well but must not come along: the three pieces are the
    // enabled line and the two members.
    selected(new KEntityLine(0, 40, 10, 40), 0);
    const KEntityList pieces = KCuttingProcess::collectCutPrimitives();
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_TRUE(pieces.contains(enabled));
    EXPECT_FALSE(pieces.contains(disabled));
    EXPECT_FALSE(pieces.contains(group));
    for (const KEntityPtr &p : pieces)
        EXPECT_EQ(p->type(), int(KEntity::LineType));
}

namespace {

// The cubic pieces of a painter path.
int cubics(const QPainterPath &path)
{
    int n = 0;
    // A cubic takes three elements in a painter path, one CurveToElement and two of data, so
    // counting the first kind counts each curve once.
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).type == QPainterPath::CurveToElement ? 1 : 0;
    return n;
}

} // namespace

TEST_F(TestSlots, SharpCornersOfPolylinesBecomeCubicsInOneStep)
{
    // Five vertices make four segments and three joints between them; start and end meet at (0, 0)
    // without forming a joint.
    const KEntityPtr square =
        selected(new KEntityPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, {0, 0, 0}}));
    // Joints that turn by 45 degrees.
    const KEntityPtr gentle =
        selected(new KEntityPolyline({{0, 20, 0}, {10, 20, 0}, {17, 27, 0}, {17, 37, 0}}));
    const KEntityPtr line = selected(new KEntityLine(0, 50, 10, 50));
    LogCapture log;
    cutter()->testAA6();
    ASSERT_EQ(KActionDispatch::ins()->count(), 1);
    EXPECT_EQ(KActionDispatch::ins()->undoText(), QStringLiteral("splineHorn"));
    const KEntityList made = added({square, gentle, line});
    ASSERT_EQ(made.size(), 2) << "the line is not a polyline";
    for (const KEntityPtr &e : made) {
        // staticCast does not check the type, so it has to be settled before the cast.
        ASSERT_EQ(e->type(), int(KEntity::SplineType));
        const QPainterPath path = e.staticCast<KEntitySpline>()->path();
        EXPECT_EQ(e->layer(), 5);
        // Tells the two results apart by where they start: the square at y 0, the gentle polyline
        // at y 20.
        if (path.elementAt(0).y < 15) {
            EXPECT_EQ(cubics(path), 3) << "three joints rounded, the closing one is no joint";
            EXPECT_EQ(path.currentPosition(), QPointF(0, 0));
            EXPECT_TRUE(log.contains(QStringLiteral("isLast")));
        } else {
            EXPECT_EQ(cubics(path), 0);
            QList<QPointF> corners;
            for (int i = 0; i < path.elementCount(); ++i)
                corners << QPointF(path.elementAt(i).x, path.elementAt(i).y);
            EXPECT_EQ(corners, QList<QPointF>({{0, 20}, {10, 20}, {17, 27}, {17, 37}}));
        }
    }
}

// The first segment is a plain 10 mm line and the second makes each case fail. All cases return
// false, so the logged text is what shows which check refused.
TEST(CornerRounding, SegmentsThatCannotBeRoundedAbandonTheOperation)
{
    auto flagged = [](quint8 flags, quint8 flags2 = 0) {
        KCutSegment s(QPointF(10, 0), QPointF(10, 10));
        s.flags = flags;
        s.flags2 = flags2;
        return s;
    };
    const struct
    {
        KCutSegment second;
        const char *text;
    } cases[] = {
        {KCutSegment(QPointF(10, 0)), "原图路径中存在点，失败"},
        {flagged(0, KCutSegment::Breakpoint), "原图路径中存在断点，失败"},
        {flagged(KCutSegment::FlyCut), "原图路径中存在飞切，失败"},
        {flagged(KCutSegment::Lead), "原图路径中存在引线，失败"},
        {flagged(KCutSegment::isRing), "原图路径中存在isRing，失败"},
        {KCutSegment(QPointF(10, 0), QPointF(10, 0.005)), "拆分出错"}, // two samples only
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        LogCapture log;
        QPainterPath path(QPointF(0, 0));
        EXPECT_FALSE(roundSharpCorners({KCutSegment(QPointF(0, 0), QPointF(10, 0)), c.second}, path));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.text)));
    }
}

TEST(SegmentSampling, LinesAndArcsAtTheirStep)
{
    const std::vector<QPointF> line = sampleSegment(KCutSegment(QPointF(0, 0), QPointF(0.025, 0)), 0.01);
    // 0.025 at a step of 0.01 gives 0, 0.01, 0.02 and then the end itself, though the last piece
    // is shorter.
    ASSERT_EQ(line.size(), 4u);
    EXPECT_NEAR(line[2].x(), 0.02, 1e-12);
    EXPECT_EQ(line[3], QPointF(0.025, 0));
    EXPECT_EQ(sampleSegment(KCutSegment(QPointF(3, 4)), 0.01), std::vector<QPointF>({QPointF(3, 4)}));
    // A quarter of radius 1 (length pi/2): 158 samples, the last short of the end.
    const std::vector<QPointF> arc = sampleSegment(KCutSegment(QPointF(0, 0), 1, 0, -M_PI / 2), 0.01);
    // pi / 2 is about 1.5708, so 157 whole steps fit, plus the start. Unlike a line, an arc does
    // not add its end.
    ASSERT_EQ(arc.size(), 158u);
    for (const QPointF &p : arc)
        EXPECT_NEAR(std::hypot(p.x(), p.y()), 1, 1e-12);
    EXPECT_LT(arc[1].y(), 0) << "clockwise";
    // The end of the quarter would have x 0; a last sample still right of it shows that the arc
    // stops before.
    EXPECT_GT(arc.back().x(), 0);
    EXPECT_TRUE(sampleSegment(KCutSegment(QPointF(0, 0), QPointF(1, 0)), 0).empty());
}

TEST(SharpPointPruning, FewPointsStayAndSharpKinksGo)
{
    const std::vector<QPointF> five {{0, 0}, {1, 5}, {2, 0}, {3, 5}, {4, 0}};
    // Its inner angles are about 23 degrees, yet a list this short comes back as it is.
    EXPECT_EQ(pruneSharpPoints(five), five);
    // A straight run with two spikes: each spike goes, and the point before it,
    // whose angle towards the spike is below 135 degrees as well.
    const std::vector<QPointF> run {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3.5, 1}, {4, 0}, {5, 0}, {5.5, -1},
                                    {6, 0}, {7, 0}, {8, 0}};
    // At (3, 0) the directions to (2, 0) and (3.5, 1) make about 117 degrees, so it goes with its
    // spike. (4, 0) makes the same angle in the input but stays.
    const std::vector<QPointF> expected {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {6, 0}, {7, 0}, {8, 0}};
    EXPECT_EQ(pruneSharpPoints(run), expected);
    // A zigzag loses points; its first three and last two stay.
    std::vector<QPointF> zigzag;
    for (int i = 0; i < 12; ++i)
        zigzag.push_back(QPointF(i, (i % 2) * 5));
    const std::vector<QPointF> pruned = pruneSharpPoints(zigzag);
    EXPECT_LT(pruned.size(), zigzag.size());
    EXPECT_EQ(std::vector<QPointF>(pruned.begin(), pruned.begin() + 3),
              std::vector<QPointF>(zigzag.begin(), zigzag.begin() + 3));
    EXPECT_EQ(std::vector<QPointF>(pruned.end() - 2, pruned.end()), std::vector<QPointF>(zigzag.end() - 2, zigzag.end()));
}

TEST_F(TestSlots, ResampledPolylinesArePushedAsOneStep)
{
    const KEntityPtr corner = selected(new KEntityPolyline({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), 4);
    LogCapture log;
    cutter()->testAA7();
    ASSERT_EQ(KActionDispatch::ins()->count(), 1);
    EXPECT_EQ(KActionDispatch::ins()->undoText(), QStringLiteral("testspline"));
    const KEntityList made = added({corner});
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made.first()->layer(), 4);
    // 2001 is two legs of 1000 steps of 0.001 mm with the shared corner counted once.
    EXPECT_TRUE(log.contains(QStringLiteral("allPoints.size111==2001")));
    // The right-angled corner goes; the straight samples stay.
    const QVector<QPointF> kept = vertices(made.first());
    // At most three samples may be lost around the corner.
    EXPECT_GE(kept.size(), 1998);
    EXPECT_FALSE(kept.contains(QPointF(1, 0)));
    EXPECT_TRUE(kept.contains(QPointF(0.5, 0)));
}

TEST_F(TestSlots, TheNearestPointQueriesAreLogged)
{
    selected(new KEntityLine(0, 0, 10, 0));
    LogCapture log;
    // The query hands nothing back here, so the four log tags, once each, are the result.
    cutter()->testNera(QPointF(5, 0));
    for (const char *tag : {"P111===", "P222===", "P333===", "P444==="})
        EXPECT_EQ(log.count(QString::fromLatin1(tag)), 1) << tag;
}

// The job reads the drawing: the steps wait, as every edit does, until it has ended.
TEST_F(TestSlots, EveryEditIsRefusedWhileAJobRuns)
{
    KProcessParameter::ins()->restoreDefaults();
    auto speeds = KProcessParameter::ins()->lineSpeed();
    // selected() puts the polyline on layer 5, whose speed this is. The path is about 30.2 mm
    // long, so it takes about a minute of nominal time.
    speeds[5] = 0.5; // mm/s: the simulation outlasts the test
    KProcessParameter::ins()->set_lineSpeed(speeds);
    selected(new KEntityPolyline({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {20, 12, 0}}));
    ASSERT_TRUE(openFastSimulatedCard());
    LogCapture log;
    ASSERT_TRUE(cutter()->startJob(QStringLiteral("simulate")));
    // Until the job has begun its program (a stop before that is not seen by the job).
    waitFor([&] { return log.contains(QStringLiteral("模拟加工")); });
    // The wait may end without the message; only this assertion makes the checks below count as
    // made during a job.
    ASSERT_TRUE(log.contains(QStringLiteral("模拟加工")));
    for (int step = 1; step <= 5; ++step)
        cutter()->testAA5(step);
    cutter()->testAA6();
    cutter()->testAA7();
    // Five steps of testAA5, then testAA6 and testAA7, each refused once.
    EXPECT_EQ(log.count(QStringLiteral("系统正在运行过程中，不允许修改图纸")), 7);
    EXPECT_EQ(KActionDispatch::ins()->count(), 0);
    EXPECT_EQ(KDocument::ins()->count(), 1);
    cutter()->stop();
    // The card may be closed only after both the cutting process and the controller have come to
    // rest.
    waitFor([] { return !cutter()->cuttingProcess().isRunning() && !cutter()->isRunning(); });
    EXPECT_FALSE(cutter()->cuttingProcess().isRunning());
    KMotionManager::ins()->closeCard();
    // The fixture resets the user settings but not the process parameters, so the slow speed is
    // taken back here.
    KProcessParameter::ins()->restoreDefaults();
}

TEST_F(TestSlots, AResultListWrittenWithAnEqualListEmitsNothing)
{
    int emitted = 0;
    // The handler writes to a local variable, so the connection has to be cut before the test
    // returns.
    const QMetaObject::Connection counting =
        QObject::connect(cutter(), &KCutter::e_m_averageRadiusChanged, [&emitted] { ++emitted; });
    cutter()->set_e_m_averageRadius({5.01, 10.0});
    EXPECT_EQ(emitted, 1);
    cutter()->set_e_m_averageRadius({5.01, 10.0});
    EXPECT_EQ(emitted, 1);
    QObject::disconnect(counting);
    // Leaves the list empty for later tests; with the handler gone this write is not counted.
    cutter()->set_e_m_averageRadius({});
}
