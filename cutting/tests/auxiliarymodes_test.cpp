// The border run, the dry run with its accuracy sampling, and the simulation
// on the simulated card.
#include "motorjob.h"

#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "testsupport/logcapture.h"
#include "testsupport/startedprogram.h"

#include <cmath>
#include <mutex>

namespace auxiliarymodes_test {

using namespace motorjob;

namespace {

constexpr double yCounts = 1000.5; // Y counts per mm; the card takes 1000, every Y is stretched

class AuxiliaryModes : public MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        counts[2] = yCounts;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        mccsim_motor_cfg yMotor {};
        yMotor.true_scale = yCounts;
        // Limit switches out of reach: the started program watches them.
        yMotor.pos_switch = 1e12;
        yMotor.neg_switch = -1e12;
        mccsim_set_motor(1, 2, &yMotor);
        KLayerParameter::ins()->set_useAxisZ(false);
        mccsim_record_clear();
    }
    void TearDown() override
    {
        cutter()->set_errorMeasure(false);
        MotorCutting::TearDown();
    }

    static KEntityPtr line(double x1, double y1, double x2, double y2, int layer = cutLayer)
    {
        return onLayer(new KEntityLine(x1, y1, x2, y2), layer);
    }

    static void add(const KEntityList &entities)
    {
        for (const KEntityPtr &e : entities)
            KDocument::ins()->addEntity(e);
    }

    // The card line of a move to (x, y) mm.
    static QString moveLine(double x, double y) { return QString::asprintf("G01X%fY%f", x, y * yCounts / 1000); }

    static QPointF machinePosition()
    {
        mccsim_motor_state x {}, y {};
        mccsim_get_motor(1, 1, &x);
        mccsim_get_motor(1, 2, &y);
        return QPointF(x.act_counts / 1000, y.act_counts / yCounts);
    }

    // The simulation starts where the motion manager last read the machine;
    // an earlier test's job may leave another position there, and this
    // fixture runs no poll loop: read it once, as a poll does.
    static bool managerReadTheMachine()
    {
        KMotionManager::ins()->getState_axisPos();
        return waitFor([] {
            const KMotionManager *mm = KMotionManager::ins();
            return QPointF(mm->currentX(), mm->currentY()) == machinePosition();
        });
    }

    // True when some line switches a laser on.
    static bool laserOnIn(const QStringList &lines)
    {
        static const QRegularExpression laser(QStringLiteral("(^|\\||\\$)M[13](D|S|\\||$)"));
        for (const QString &l : lines)
            if (laser.match(l).hasMatch())
                return true;
        return false;
    }
};

// The measured path reaches the drawing through what the program's start
// joins: the dispatcher's queued hand-over from the job thread.
class StartedAuxiliaryModes : public AuxiliaryModes
{
protected:
    void SetUp() override
    {
        ASSERT_NE(startedprogram::window(), nullptr);
        AuxiliaryModes::SetUp();
    }
};

} // namespace

TEST_F(AuxiliaryModes, TheBorderRunTracesTheDrawingsBoxWithTheLaserOff)
{
    const struct
    {
        const char *what;
        std::function<KEntityList()> drawing;
        QList<QPointF> path;
        const char *log;
    } cases[] = {
        {"a box", [] { return KEntityList {rectangle(10, 20, 30, 40)}; },
         {{10, 20}, {10, 60}, {40, 60}, {40, 20}, {10, 20}}, "走边框"},
        {"a horizontal line", [] { return KEntityList {line(10, 20, 50, 20)}; }, {{10, 20}, {50, 20}, {10, 20}},
         "横直线走边框"},
        {"a vertical line", [] { return KEntityList {line(10, 20, 10, 70)}; }, {{10, 20}, {10, 70}, {10, 20}},
         "竖线直线走边框"},
        {"an empty drawing", [] { return KEntityList {}; }, {{0, 0}, {0, 400}, {400, 400}, {400, 0}, {0, 0}},
         "走边框"},
        {"layer 0 widens the box", [] { return KEntityList {rectangle(10, 20, 30, 40), line(5, 5, 100, 5, 0)}; },
         {{5, 5}, {5, 60}, {100, 60}, {100, 5}, {5, 5}}, "走边框"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        KDocument::ins()->clear();
        add(c.drawing());
        LogCapture log;
        ASSERT_TRUE(runJob([] { KCutter::ins()->runBorder(); }));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        const QStringList lines = jobtranscript::programLines();
        const int start = lines.indexOf(QStringLiteral("G07X2000Y2000"));
        ASSERT_GE(start, 1) << qPrintable(lines.join(' '));
        EXPECT_EQ(lines.at(start - 1).toStdString(), "G06D1000.000000") << "the jump speed";
        QStringList expected;
        for (const QPointF &p : c.path)
            expected << moveLine(p.x(), p.y());
        expected << QStringLiteral("G04D0");
        EXPECT_EQ(lines.mid(start + 1).join(' ').toStdString(), expected.join(' ').toStdString());
        EXPECT_FALSE(laserOnIn(lines));
        EXPECT_TRUE(cuttrack::trackPieces().empty()) << "the laser never burnt";
        const QPointF at = machinePosition();
        EXPECT_NEAR(at.x(), c.path.first().x(), 1e-3);
        EXPECT_NEAR(at.y(), c.path.first().y(), 1e-3) << "back where the border began";
    }
}

TEST_F(AuxiliaryModes, ABorderOutsideTheCutRangeMovesNothing)
{
    add({line(-10, 20, 50, 20)});
    LogCapture log;
    ASSERT_TRUE(runJob([] { KCutter::ins()->runBorder(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("超出切割范围")));
    EXPECT_EQ(jobtranscript::programLines().filter(QStringLiteral("G01")).size(), 0);
}

// One transcript pins the dry run's lines: accelerations on layer changes
// only, jumps at the jump speed, paths at their layer's speed without any
// laser switch, a long path in several texts, a clockwise circle as G02.
TEST_F(AuxiliaryModes, TheDryRunTravelsEveryPathWithTheLaserOff)
{
    KProcessParameter *p = KProcessParameter::ins();
    SET_LAYER_ENTRY(p, lineSpeed, 2, 300.0);
    SET_LAYER_ENTRY(p, lineAccelerate, cutLayer, 1500.0);
    SET_LAYER_ENTRY(p, arcAccelerate, cutLayer, 1600.0);
    SET_LAYER_ENTRY(p, lineAccelerate, 2, 2500.0);
    SET_LAYER_ENTRY(p, arcAccelerate, 2, 2600.0);
    QList<KPolylineVertex> zigzag;
    for (int i = 0; i <= 120; ++i)
        zigzag.append({10.0 + i, 100.0 + (i % 2) * 3.25, 0});
    const KEntityPtr uncut = line(10, 200, 60, 200);
    uncut->setFlag(KEntity::LayerColour, false);
    const KEntityList pieces {line(10, 10, 60, 10), onLayer(new KEntityCircle(100, 50, 10, 0, true), 2),
                              onLayer(new KEntityPolyline(zigzag), 2), uncut};
    add(pieces);
    add({line(0, 300, 50, 300, 0)});

    LogCapture log;
    ASSERT_TRUE(runJob([] { KCutter::ins()->runTrack(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("空走")));
    const QStringList lines = jobtranscript::programLines();
    jobtranscript::expectGolden(lines, QStringLiteral("dry-run.txt"));

    EXPECT_FALSE(laserOnIn(lines));
    EXPECT_TRUE(cuttrack::trackPieces().empty());
    // After the card's preparation: the first piece and the two layer changes.
    const QStringList work = lines.mid(lines.indexOf(QStringLiteral("G08X0Y0")));
    EXPECT_EQ(work.filter(QRegularExpression(QStringLiteral("^G07"))).size(), 3);
    EXPECT_EQ(work.filter(QStringLiteral("G07X2500.000000Y2600.000000")).size(), 1);
    EXPECT_EQ(work.filter(QRegularExpression(QStringLiteral("^\\$G02X110.000000"))).size(), 1) << "clockwise circle";
    const QStringList texts = work.filter(QRegularExpression(QStringLiteral("^\\$")));
    EXPECT_EQ(texts.size(), 6) << "the zigzag takes three texts";
    for (const QString &t : texts)
        EXPECT_LE(t.size(), 1400 + 30);
    EXPECT_TRUE(work.filter(QStringLiteral("Y300")).isEmpty()) << "layer 0 is not travelled";
    for (const KEntityPtr &e : pieces)
        EXPECT_TRUE(e->testFlag(KEntity::AlreadyCut));
    const QPointF at = machinePosition();
    EXPECT_NEAR(at.x(), 60, 1e-3);
    EXPECT_NEAR(at.y(), 200, 1e-3) << "the last piece's end";
}

TEST_F(StartedAuxiliaryModes, TheMeasuringDryRunGivesACirclesRoundnessAndTracesEveryPiece)
{
    // The card's error: 0.01 mm outwards and three lobes of 0.005 mm about the circle's centre.
    mccsim_gather_error(1, 50, 50, 0.01, 3, 0.005, 0, 0, 7);
    const KEntityPtr circle = onLayer(new KEntityCircle(50, 50, 5, 0, false));
    add({circle, rectangle(70, 40, 20, 10)});
    cutter()->set_errorMeasure(true);
    LogCapture log;
    ASSERT_TRUE(runJob([] { KCutter::ins()->runTrack(); }));
    EXPECT_FALSE(cutter()->errorMeasure()) << "the dry run's end clears the request\n"
                                           << qPrintable(log.messages().join(QLatin1Char('\n')));
    EXPECT_EQ(log.count(QStringLiteral(" 分析采集数据中 ")), 2);
    ASSERT_TRUE(waitFor([] { return KDocument::ins()->count() == 4; })) << "two traces added";

    ASSERT_EQ(cutter()->e_m_circleNumb(), 1) << "a result row for the circle only";
    // Within the sampling error: the card runs the arc as short chords and
    // samples it unevenly while it speeds up and slows down.
    EXPECT_NEAR(cutter()->e_m_averageRadius().value(0), 5.01, 0.002);
    EXPECT_NEAR(cutter()->e_m_maxError().value(0), 0.015, 0.002);

    int traces = 0;
    for (const KEntityPtr &e : KDocument::ins()->entities()) {
        if (!e->testFlag(KEntity::Auxiliary))
            continue;
        ++traces;
        EXPECT_EQ(e->layer(), 0);
        EXPECT_EQ(e->type(), int(KEntity::PolylineType));
    }
    EXPECT_EQ(traces, 2);
    EXPECT_EQ(cutter()->e_m_circleOrder().value(0), 3) << "the circle's trace order";
}

TEST_F(StartedAuxiliaryModes, AnEmptyUploadIsLoggedAndTheDryRunGoesOn)
{
    mccsim_fault_upload(1, MCCSIM_UPLOAD_EMPTY);
    const KEntityList pieces {onLayer(new KEntityCircle(50, 50, 5, 0, false)), line(70, 40, 90, 40)};
    add(pieces);
    cutter()->set_errorMeasure(true);
    LogCapture log;
    ASSERT_TRUE(runJob([] { KCutter::ins()->runTrack(); }));
    EXPECT_EQ(log.count(QStringLiteral(" 采集数据空 ")), 2);
    for (const KEntityPtr &e : pieces)
        EXPECT_TRUE(e->testFlag(KEntity::AlreadyCut));
    EXPECT_EQ(cutter()->e_m_circleNumb(), 0);
    EXPECT_EQ(KDocument::ins()->count(), 2) << "no trace";
    mccsim_fault_upload(1, MCCSIM_UPLOAD_OK);
}

namespace {

// The simulated positions the job published, in order. A std::mutex, which
// ThreadSanitizer follows: the job thread appends, the test reads and at its
// end frees the list.
class Published
{
public:
    Published()
    {
        m_connection = QObject::connect(KMotionManager::ins(), &KMotionManager::notifyCutterPosition,
                                        [this](QPointF p) {
                                            std::lock_guard<std::mutex> lock(m_mutex);
                                            m_points.append(p);
                                        });
    }
    ~Published() { QObject::disconnect(m_connection); }
    QList<QPointF> points() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_points;
    }

private:
    mutable std::mutex m_mutex;
    QList<QPointF> m_points;
    QMetaObject::Connection m_connection;
};

} // namespace

TEST_F(AuxiliaryModes, TheSimulationPlaysTheJobWithoutTheCard)
{
    KLayerParameter::ins()->set_layerJumpSpeed(2000); // 40 mm a tick
    SET_LAYER_ENTRY(KProcessParameter::ins(), lineSpeed, cutLayer, 500.0); // 10 mm a tick
    const KEntityPtr second = line(60, 30, 60, 5);
    const KEntityPtr notCut = line(0, 100, 50, 100);
    notCut->setFlag(KEntity::LayerColour, false);
    add({line(10, 10, 60, 10), second, notCut, line(0, 200, 50, 200, 0)});
    ASSERT_TRUE(managerReadTheMachine());
    Published published;
    LogCapture log;
    ASSERT_TRUE(runJob([] { KCutter::ins()->simulate(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("模拟加工")));
    EXPECT_TRUE(jobtranscript::programLines().isEmpty()) << "nothing sent to the card";
    EXPECT_EQ(machinePosition(), QPointF(0, 0));

    const QList<QPointF> points = published.points();
    // Every move begins where the last one ended.
    const QList<QPointF> expected {
        {0, 0}, {10, 10}, // the jump, shorter than one step
        {10, 10}, {20, 10}, {30, 10}, {40, 10}, {50, 10}, {60, 10}, // the first line
        {60, 10}, {60, 30}, // the jump
        {60, 30}, {60, 20}, {60, 10}, {60, 5}, // the second line and its end
    };
    ASSERT_EQ(points.size(), expected.size());
    for (int i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x(), expected[i].x(), 1e-9) << i;
        EXPECT_NEAR(points[i].y(), expected[i].y(), 1e-9) << i;
    }
    EXPECT_EQ(cutter()->simulateX(), 60);
    EXPECT_EQ(cutter()->simulateY(), 5);
    EXPECT_TRUE(second->testFlag(KEntity::AlreadyCut));
    EXPECT_FALSE(notCut->testFlag(KEntity::AlreadyCut));
}

TEST_F(AuxiliaryModes, AtSpeedZeroTheSimulationPlaysOnlyTheEndsOfEachMove)
{
    KLayerParameter::ins()->set_layerJumpSpeed(0);
    SET_LAYER_ENTRY(KProcessParameter::ins(), lineSpeed, cutLayer, 0.0);
    add({line(10, 10, 60, 10), line(60, 30, 60, 5)});
    ASSERT_TRUE(managerReadTheMachine());
    Published published;
    ASSERT_TRUE(runJob([] { KCutter::ins()->simulate(); }));
    const QList<QPointF> expected {{0, 0}, {10, 10}, {10, 10}, {60, 10}, {60, 10}, {60, 30}, {60, 30}, {60, 5}};
    EXPECT_EQ(published.points(), expected);
}

TEST_F(AuxiliaryModes, AStopEndsTheSimulationWithinOneTick)
{
    SET_LAYER_ENTRY(KProcessParameter::ins(), lineSpeed, cutLayer, 1.0); // 0.02 mm a tick: minutes long
    add({line(0, 0, 100, 0)});
    Published published;
    cutter()->simulate();
    ASSERT_TRUE(waitFor([&published] { return published.points().size() > 3; }));
    cutter()->stop();
    const int atStop = published.points().size();
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->cuttingProcess().isRunning(); }));
    EXPECT_LE(published.points().size(), atStop + 1);
}

TEST(SimulatedPathStep, AnEmptyListIsDoneAtOnceAndAStoppedJobAfterTheFirstPoint)
{
    KCuttingProcess process;
    EXPECT_TRUE(process.stepSimulatedPath(20, {}));
    process.stopRequest = true;
    Published published;
    EXPECT_FALSE(process.stepSimulatedPath(1, {{1, 2}, {3, 4}}));
    EXPECT_EQ(published.points(), QList<QPointF>({{1, 2}}));
    EXPECT_EQ(KCutter::ins()->simulateX(), 1);
    EXPECT_EQ(KCutter::ins()->simulateY(), 2);
}

} // namespace auxiliarymodes_test
