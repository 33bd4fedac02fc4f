// Motor cutting jobs end to end on the simulated card: what the laser burnt
// against the drawing's cut paths.
#include "cuttertesting.h"
#include "cuttrack.h"
#include "jobtranscript.h"
#include "motorjob.h"

#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/kpolylineentity.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/kmachinesetting.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "testsupport/logcapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <limits>

namespace motorcutting_test {

using namespace motorjob;

TEST_F(MotorCutting, EveryEntityIsBurntAlongItsCutPathAndTravelIsDark)
{
    // The settings only give sizes and counts. Which entity gets a lead, micro joints or a ring is
    // chosen by its own set call below, so the others stay plain contours.
    KUserSetting *user = KUserSetting::ins();
    user->set_leadInType(1);
    user->set_leadInLength(3);
    user->set_microJointCount(2);
    user->set_ringCutLength(2);

    const KEntityPtr plain = rectangle(10, 10, 30, 20);
    const KEntityPtr ccw = onLayer(new KEntityCircle(80, 30, 10, 0, false));
    const KEntityPtr cw = onLayer(new KEntityCircle(120, 30, 8, M_PI / 2, true));
    // The third number of each vertex is the bulge of the side that follows. 0.4 and -1 bend
    // opposite ways and the side after them is straight, so one path mixes both arc directions
    // with a line.
    const KEntityPtr bulge = onLayer(new KEntityPolyline({{10, 60, 0.4}, {40, 60, -1}, {60, 60, 0}, {70, 80, 0}}));
    const KEntityPtr joints = rectangle(90, 60, 40, 20);
    joints->setMicroJoint(true);
    const KEntityPtr triangle =
        onLayer(new KEntityPolyline({{150, 10, 0}, {190, 10, 0}, {170, 40, 0}, {150, 10, 0}}));
    triangle->setRingCut(true);
    const KEntityPtr led = rectangle(150, 60, 20, 20);
    led->setLead(true);
    const KEntityList entities {plain, ccw, cw, bulge, joints, triangle, led};

    // The fixtures show what they are meant to.
    const double tol = user->splineToPolylineTol();
    // All the bits asked for must sit on one and the same segment.
    auto has = [&](const KEntityPtr &e, quint8 bits) {
        for (const KCutSegment &s : e->cutPathWithTolerance(tol).segments)
            if ((s.flags & bits) == bits)
                return true;
        return false;
    };
    // Asserted, not just expected: if a setting no longer produced its feature, the comparison of
    // the tracks would still pass while testing nothing but plain contours.
    ASSERT_TRUE(has(joints, KCutSegment::LaserOff));
    ASSERT_TRUE(has(triangle, KCutSegment::isRing));
    ASSERT_TRUE(has(led, KCutSegment::Lead));
    ASSERT_TRUE(has(bulge, KCutSegment::Arc));

    ASSERT_TRUE(cutDocument(entities));
    // The expected runs follow the order of the list, so the entities must also have been cut in
    // that order.
    expectTrackRuns(expectedRuns(entities, 1));
    for (const KEntityPtr &e : entities)
        EXPECT_TRUE(e->testFlag(KEntity::AlreadyCut));
}

TEST_F(MotorCutting, PassesCyclesAndDrilledHoles)
{
    KLayerParameter *layers = KLayerParameter::ins();
    SET_LAYER_ENTRY(layers, allCutNumb, cutLayer, 2);
    SET_LAYER_ENTRY(layers, cutTypeIndex, drillLayer, 1);
    // The hole has a radius of 0.75, so its diameter of 1.5 is below this limit and it is drilled.
    // The slot is just as wide but 10 long, which puts it over.
    SET_LAYER_ENTRY(layers, apertureMax, drillLayer, 2.0);
    SET_LAYER_ENTRY(layers, openLightTime, drillLayer, 20.0);
    KCutter *c = cutter();
    c->set_isCirculateCut(true);
    c->set_circulateNumber(2);
    c->set_circulateInterval(1);
    // The counter lives in the user settings and may already hold a value, so only the increase is
    // checked: one for each of the two cycles.
    const int counted = KUserSetting::ins()->cuttedCont();

    const KEntityPtr square = rectangle(10, 10, 10, 10);
    const KEntityPtr hole = onLayer(new KEntityCircle(50, 50, 0.75, 0, false), drillLayer);
    const KEntityPtr slot = rectangle(60, 50, 1.5, 10); // too long for a hole: cut
    slot->setLayer(drillLayer);
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(cutDocument({square, hole, slot}));
    // The time includes the cutting itself, so only a lower bound makes sense.
    EXPECT_GE(timer.elapsed(), 1000) << "the interval between the cycles";
    EXPECT_EQ(KUserSetting::ins()->cuttedCont(), counted + 2);

    const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
    // Per cycle: the square twice, the hole once, the slot once.
    ASSERT_EQ(pieces.size(), 8u);
    // A closed rectangle without joints has a single laser-on run, so the first one is the whole
    // contour.
    const cuttrack::Run squareRun = cuttrack::laserRuns(square->cutPathWithTolerance(0.05), 0.05).at(0);
    const cuttrack::Run slotRun = cuttrack::laserRuns(slot->cutPathWithTolerance(0.05), 0.05).at(0);
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        // Four pieces to a cycle: square at 0 and 1, hole at 2, slot at 3, and the second cycle
        // starts at 4.
        const size_t at = size_t(cycle) * 4;
        EXPECT_TRUE(cuttrack::compare(pieces[at].points, squareRun, tolerance).isEmpty());
        EXPECT_TRUE(cuttrack::compare(pieces[at + 1].points, squareRun, tolerance).isEmpty());
        const cuttrack::Piece &shot = pieces[at + 2];
        EXPECT_GT(shot.dwellUs, 0) << "a dwell, not a cut";
        for (const QPointF &p : shot.points)
            EXPECT_LT(std::hypot(p.x() - 50, p.y() - 50), 1e-3) << "at the hole's centre";
        EXPECT_TRUE(cuttrack::compare(pieces[at + 3].points, slotRun, tolerance).isEmpty());
    }
    EXPECT_EQ(mccsim_laser_on(1, 1), 0);
}

TEST_F(MotorCutting, ANonFiniteSettingEndsTheJobNamingIt)
{
    KProcessParameter *p = KProcessParameter::ins();
    SET_LAYER_ENTRY(p, laserOffDelay, cutLayer, std::numeric_limits<double>::quiet_NaN());
    LogCapture log;
    // True here does not mean that anything was cut: the job also counts as run when it ends
    // early. The checks below show what really happened.
    ASSERT_TRUE(cutDocument({rectangle(10, 10, 10, 10)}));
    EXPECT_TRUE(log.contains(QStringLiteral("laserOffDelay 不是有限数值"))) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(cuttrack::trackPieces().empty());
    // Goes through both lines and commands, because a number that is not finite would be printed
    // as the word nan in whichever text took it.
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_LINE | MCCSIM_REC_CMD); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_LINE | MCCSIM_REC_CMD, i, &r);
        EXPECT_FALSE(QString::fromUtf8(r.text).contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << r.text;
    }
}

TEST_F(MotorCutting, AStopMidPathEndsTheLaserThereAndSendsNothingMore)
{
    // Simulated time now moves only when the test advances it, so the stop falls at a chosen point
    // of the path and not wherever a real clock happens to be.
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    const KEntityPtr long1 = rectangle(10, 10, 100, 50);
    const KEntityPtr long2 = rectangle(10, 100, 100, 50);
    // Entities are added and the job is started by hand, since the test has to act while the job
    // is still running.
    for (const KEntityPtr &e : {long1, long2})
        KDocument::ins()->addEntity(e);
    mccsim_record_clear();
    cutter()->cut();
    // Step the card until the laser burns on the first rectangle.
    ASSERT_TRUE(waitFor([] {
        mccsim_advance_us(2000);
        return mccsim_laser_on(1, 1) > 0;
    }));
    // Another 0.1 s of simulated time carries the head away from the start of the contour. The
    // assertion after the loop makes sure it is still burning, so the stop really comes in mid
    // path.
    for (int i = 0; i < 20; ++i)
        mccsim_advance_us(5000);
    ASSERT_GT(mccsim_laser_on(1, 1), 0);
    stopAndExpectSilence();
    EXPECT_FALSE(long2->testFlag(KEntity::AlreadyCut));
    EXPECT_FALSE(long1->testFlag(KEntity::AlreadyCut)) << "stopped within its pass";
    // A full comparison would fail on a contour cut short. This one asks only that whatever was
    // burnt lies on the first rectangle; an empty string means that no point strayed.
    const QString property = cuttrack::laserOnlyWhereCut(expectedRuns({long1}, 1), tolerance);
    EXPECT_TRUE(property.isEmpty()) << qPrintable(property);
}

TEST_F(MotorCutting, PathTextsTakeTheLayerValuesAndTheCardsCounts)
{
    QList<double> counts = KDeviceConfig::ins()->countPerUnit();
    // Only axis 1 is changed, so X is scaled by 1000.5 / 1000 and Y is not: 20 becomes 20.010 and
    // 10 becomes 10.005, while the heights 0 and 5 stay as drawn.
    counts[1] = 1000.5;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    KProcessParameter *p = KProcessParameter::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    SET_LAYER_ENTRY(p, laserOffDelay, cutLayer, 0.3);
    SET_LAYER_ENTRY(layers, layerLaserOpenDelay, cutLayer, 0.2);
    const KEntityPtr square = rectangle(10, 0, 10, 5);
    mccsim_record_clear();
    QString text = QStringLiteral("$");
    // Called directly, without a job around it. The path's text comes back in text, so the records
    // cleared just before show only what the call itself sent to the card.
    ASSERT_TRUE(cutter()->cuttingProcess().sendPathLines(square, text));
    EXPECT_EQ(text.toStdString(), "$M1D0.200000S1|G01X20.010000Y0.000000|G01X20.010000Y5.000000|"
                                  "G01X10.005000Y5.000000|G01X10.005000Y0.000000|M2D0.300000S1|");
    QStringList lines;
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_LINE); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_LINE, i, &r);
        lines << QString::fromUtf8(r.text);
    }
    EXPECT_EQ(lines, QStringList {QStringLiteral("G06D500.000000")});

    // Smoothed: interpolated points at the layer speed, in card coordinates.
    KUserSetting::ins()->set_useMicroStep(true);
    // Reset to the bare "$", as the call appends to what it is given.
    text = QStringLiteral("$");
    ASSERT_TRUE(cutter()->cuttingProcess().sendPathLines(square, text));
    EXPECT_TRUE(text.startsWith(QStringLiteral("$"))) << qPrintable(text.left(80));
    EXPECT_TRUE(text.endsWith(QStringLiteral("|M2D0.300000S1|"))) << qPrintable(text.right(80));
    EXPECT_TRUE(text.contains(QStringLiteral("G30X")));
    EXPECT_FALSE(text.contains(QStringLiteral("G01")));
}

TEST_F(MotorCutting, ASphereWithoutAUsableHeightEndsTheJob)
{
    KUserSetting::ins()->set_circleFace_Enable(true);
    // A cap of height 0 is flat and has no finite radius, so no Z can be worked out from it. The
    // job has to end before the laser comes on, with the setting named in the log.
    KUserSetting::ins()->set_circleFace_ChordHeight(0);
    LogCapture log;
    ASSERT_TRUE(cutDocument({rectangle(10, 10, 10, 10)}));
    EXPECT_TRUE(log.contains(QStringLiteral("circleFace_ChordHeight"))) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(cuttrack::trackPieces().empty());
}

// --- second laser passes: splitting and ink removal ---

namespace {

// Program lines card 1 ran, in order.
QStringList cardLines()
{
    return jobtranscript::programLines();
}

QStringList cardCommands()
{
    return jobtranscript::texts(jobtranscript::entries()).filter(QRegularExpression(QStringLiteral("^G21T")));
}

// Takes the runs by value and moves that copy, so the caller's expected runs stay usable for the
// other channel.
std::vector<cuttrack::Run> shifted(std::vector<cuttrack::Run> runs, const QPointF &by)
{
    for (cuttrack::Run &run : runs)
        for (QPointF &p : run)
            p += by;
    return runs;
}

// Every laser-on piece of channel is the matching run, in order and direction.
void expectChannelRuns(int channel, const std::vector<cuttrack::Run> &expected)
{
    // Qualified on purpose: this helper has the same name as the one it calls and only fills in
    // the fixture's tolerance.
    cuttrack::expectChannelRuns(channel, expected, tolerance);
}

} // namespace

class SecondPasses : public MotorCutting
{
protected:
    // The base set-up runs first so that the values below are the ones that count.
    void SetUp() override
    {
        MotorCutting::SetUp();
        KProcessParameter *p = KProcessParameter::ins();
        KLayerParameter *layers = KLayerParameter::ins();
        SET_LAYER_ENTRY(p, lineSpeed1, cutLayer, 400.0);
        // The delays with the s_ prefix are the ones that show up on channel 2, as M4D0.300000 and
        // M3D0.200000 in the texts checked below.
        SET_LAYER_ENTRY(p, s_laserOffDelay, cutLayer, 0.3);
        SET_LAYER_ENTRY(layers, s_layerLaserOpenDelay, cutLayer, 0.2);
        SET_LAYER_ENTRY(layers, laserCutNumb, cutLayer, 1);
        SET_LAYER_ENTRY(layers, inkRemovalSpeed, cutLayer, 300.0);
        SET_LAYER_ENTRY(layers, inkRemovalFreq, cutLayer, 20000.0);
        SET_LAYER_ENTRY(layers, inkRemovalDuty, cutLayer, 30.0);
        SET_LAYER_ENTRY(layers, inkRemovalNumber, cutLayer, 1);
    }
    void TearDown() override
    {
        MotorCutting::TearDown();
        // These switches and the customer name live in shared objects and would otherwise turn on
        // a second pass in tests that run later.
        KMachineSetting::ins()->set_existCracks(false);
        KMachineSetting::ins()->set_existInkRemoval(false);
        cutter()->set_customerName(QString());
    }
};

// The splitting laser runs every cut line again, from its offset beside the head.
TEST_F(SecondPasses, SplittingRunsTheCutLinesAtTheLaserOffset)
{
    KMachineSetting::ins()->set_existCracks(true);
    // The beam sits beside the head, so the head runs at the path minus the offset. With (2, -1)
    // the corner (10, 10) is passed at (8, 11), which is why the expected runs are shifted by (-2,
    // 1).
    KLayerParameter::ins()->set_laserOffsetX(2);
    KLayerParameter::ins()->set_laserOffsetY(-1);
    const KEntityList entities {rectangle(10, 10, 30, 20), onLayer(new KEntityCircle(80, 30, 10, 0, false))};
    ASSERT_TRUE(cutDocument(entities));
    expectChannelRuns(1, expectedRuns(entities, 1));
    expectChannelRuns(2, shifted(expectedRuns(entities, 1), QPointF(-2, 1)));
    EXPECT_EQ(mccsim_laser_on(1, 2), 0);

    // The rectangle's text: one opening switch, the moves, and the closing switch as a line of its own.
    const QStringList lines = cardLines();
    // Exactly four moves between the opening switch and the end of the line, so the circle's text
    // cannot match. The switch has no S1, as it is not tied to the motion.
    const QRegularExpression text(QStringLiteral("^\\$M3D0\\.200000\\|(G01X[-0-9.]+Y[-0-9.]+\\|){4}$"));
    int at = -1;
    for (int i = 0; i < lines.size() && at < 0; ++i)
        if (text.match(lines.at(i)).hasMatch())
            at = i;
    // Asserted because with at still -1 the next check would look at the first line of the
    // program.
    ASSERT_GE(at, 0) << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.value(at + 1), QStringLiteral("M4D0.300000|"));
}

// Laser values and Z once per layer; an entity without a path is skipped, the rest still split.
TEST_F(SecondPasses, SplittingSetsUpEachLayerOnceAndSkipsAnEmptyPath)
{
    KMachineSetting::ins()->set_existCracks(true);
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_useAxisZ(true);
    SET_LAYER_ENTRY(layers, sliveHeight, cutLayer, 3.25);
    SET_LAYER_ENTRY(KProcessParameter::ins(), isEnablePowerCurse, cutLayer, true);
    const KEntityPtr first = rectangle(10, 10, 10, 10);
    // A polyline with one vertex has no side and so no segment; the assertion below makes sure
    // that this still holds.
    const KEntityPtr empty = onLayer(new KEntityPolyline({{50, 50, 0}}));
    const KEntityPtr last = rectangle(30, 10, 10, 10);
    ASSERT_TRUE(empty->cutPathWithTolerance(KUserSetting::ins()->splineToPolylineTol()).segments.empty());

    LogCapture log;
    KCuttingProcess &job = cutter()->cuttingProcess();
    // The pass is called on the test's own thread without the job around it, so the stop flag and
    // the card are made ready by hand. The records are cleared after that, so the counts below
    // leave out what the preparation sent.
    job.stopRequest = false;
    job.prepareCard();
    mccsim_record_clear();
    job.runMotorSplitting({first, empty, last});
    EXPECT_TRUE(log.contains(QStringLiteral("没有切割路径"))) << qPrintable(log.messages().join('\n'));
    // Both rectangles lie on the same layer, so setting up once per entity would give two of these
    // lines.
    EXPECT_EQ(cardLines().filter(QStringLiteral("G01Z3.250000")).size(), 1);
    EXPECT_EQ(cardCommands(), QStringList {QStringLiteral("G21T1")});
    EXPECT_EQ(cardLines().filter(QRegularExpression(QStringLiteral("^M4D"))).size(), 2) << "both rectangles split";
    EXPECT_TRUE(last->testFlag(KEntity::AlreadyCut));
}

TEST_F(SecondPasses, InkRemovalBurnsEachPassBeforeTheCut)
{
    cutter()->set_customerName(QStringLiteral("bex_ra"));
    KMachineSetting::ins()->set_existInkRemoval(true);
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_inkRemovalOffsetX(5);
    SET_LAYER_ENTRY(layers, inkRemovalNumber, cutLayer, 2);
    const KEntityList entities {rectangle(10, 10, 10, 10), rectangle(30, 10, 10, 10)};
    ASSERT_TRUE(cutDocument(entities));
    const QStringList lines = cardLines();
    // At 20 kHz a period lasts 50 us. 30 % of it is 15 us on, which leaves 35 us off: the X and Y
    // of this code.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^G13"))),
              QStringList {QStringLiteral("G13X15.000000Y35.000000")})
        << "20 kHz at 30 %, once for the layer";
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^M4$"))).size(), 4);
    // The passes are finished entity by entity: the first contour twice, then the second twice,
    // which also explains the four M4 lines.
    std::vector<cuttrack::Run> twice;
    for (const KEntityPtr &e : entities)
        for (int pass = 0; pass < 2; ++pass)
            for (const cuttrack::Run &run : expectedRuns({e}, 1))
                twice.push_back(run);
    // The head runs at the path minus the removal offset of 5 along X, while the cut on channel 1
    // follows the path itself, once.
    expectChannelRuns(2, shifted(twice, QPointF(-5, 0)));
    expectChannelRuns(1, expectedRuns(entities, 1));
}

// Fault: a frequency of 0 made the pulse timing infinite.
TEST_F(SecondPasses, InkRemovalRefusesALayerWithoutAFrequency)
{
    cutter()->set_customerName(QStringLiteral("bex_ra"));
    KMachineSetting::ins()->set_existInkRemoval(true);
    SET_LAYER_ENTRY(KLayerParameter::ins(), inkRemovalFreq, cutLayer, 0.0);
    LogCapture log;
    ASSERT_TRUE(cutDocument({rectangle(10, 10, 10, 10)}));
    EXPECT_TRUE(log.contains(QStringLiteral("inkRemovalFreq"))) << qPrintable(log.messages().join('\n'));
    // The refusal has to come before the timing is sent, and it ends the whole job: the normal cut
    // of the rectangle must not run either.
    EXPECT_TRUE(cardLines().filter(QStringLiteral("G13")).isEmpty());
    EXPECT_FALSE(cardLines().join('\n').contains(QStringLiteral("inf")));
    EXPECT_TRUE(cuttrack::trackPieces(1).empty()) << "nothing cut";
}

// A smoothed splitting path switches channel 2 whichever channel splits, and keeps the offset.
TEST_F(SecondPasses, SmoothedSplittingUsesChannelTwoAtTheOffset)
{
    KUserSetting::ins()->set_useMicroStep(true);
    KLayerParameter *layers = KLayerParameter::ins();
    // Set against the expectation: the texts must still switch with M3 and M4, the codes of
    // channel 2.
    layers->set_laserUseChannel1(true);
    layers->set_laserOffsetX(2);
    const KEntityPtr square = rectangle(10, 10, 10, 10);
    KCuttingProcess &job = cutter()->cuttingProcess();
    job.stopRequest = false;
    job.prepareCard();
    mccsim_record_clear();
    job.runMotorSplitting({square});
    const QStringList lines = cardLines();
    const QStringList texts = lines.filter(QStringLiteral("G30X"));
    ASSERT_FALSE(texts.isEmpty()) << qPrintable(lines.join('\n'));
    // The path may be spread over several texts, so the opening switch is looked for in the first
    // and the closing one in the last.
    EXPECT_TRUE(texts.first().startsWith(QStringLiteral("$M3D0.200000S1|")));
    EXPECT_TRUE(texts.last().endsWith(QStringLiteral("M4D0.300000S1|")));
    EXPECT_EQ(lines.value(lines.lastIndexOf(texts.last()) + 1), QStringLiteral("G04D1.30"));
    // The call can return while the card still holds queued lines. Reading the track earlier could
    // miss the end of the contour.
    ASSERT_TRUE(waitFor([] { return KMotionManager::ins()->getBufferCount() <= 0; }));
    EXPECT_TRUE(cuttrack::trackPieces(1).empty());
    const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces(2);
    // A single piece shows that the laser stayed on across the splits between the texts.
    ASSERT_EQ(pieces.size(), 1u);
    // The smoothed corners round off within the layer's corner error.
    const QString problem =
        cuttrack::compare(pieces[0].points, shifted(expectedRuns({square}, 1), QPointF(-2, 0))[0], 0.2);
    EXPECT_TRUE(problem.isEmpty()) << qPrintable(problem);
}

TEST_F(MotorCutting, AStopWhileTheJobThreadStartsEndsThatJob)
{
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    const KEntityPtr square = rectangle(10, 10, 50, 50);
    KDocument::ins()->addEntity(square);
    // The stop comes on the job's own thread just before its work begins:
    // the latest a stop can come between the start and the job.
    KCuttingProcess &process = cutter()->cuttingProcess();
    // QThread emits started from the new thread before its run(). The direct connection makes the
    // stop run right there; a queued one would wait for the event loop of the thread that owns the
    // object and could come too late.
    const QMetaObject::Connection early = QObject::connect(
        &process, &QThread::started, &process, [&process] { process.requestStop(); }, Qt::DirectConnection);
    mccsim_record_clear();
    cutter()->cut();
    // The clock stands still by itself, so each poll also advances it; a job that waits for the
    // card could not end otherwise.
    const bool ended = waitFor([] {
        mccsim_advance_us(1000);
        return !KCutter::ins()->cuttingProcess().isRunning();
    });
    // Removed before the assertion, which may leave the test: the job object outlives it, and the
    // connection would stop each later job as well.
    QObject::disconnect(early);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(square->testFlag(KEntity::AlreadyCut));
    // Only program lines are ruled out. A stopped job may still send commands.
    for (const jobtranscript::Entry &entry : jobtranscript::entries())
        EXPECT_NE(entry.kind, MCCSIM_REC_LINE) << "program line of a stopped job: " << qPrintable(entry.text);
}

} // namespace motorcutting_test
