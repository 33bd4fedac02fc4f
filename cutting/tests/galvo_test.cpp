// Galvo work end to end on the simulated card: the platform over each block,
// the scanner (motors 9 and 10) cutting relative to it, and the absolute laser
// track (platform plus scanner) against the drawing.
#include "cuttertesting.h"
#include "cuttrack.h"
#include "jobtranscript.h"

#include "document/kcircleentity.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kprocessparameter.h"
#include "settings/kusersetting.h"
#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTransform>

#include <cmath>
#include <thread>

namespace galvo_test {

namespace {

constexpr double tolerance = 0.06; // mm: arcs are chords of 0.05 mm in the oracle
constexpr int galvoLayer = 1;
// Bit number in the card's MCCSIM_WORD_GP output word.
constexpr int splittingOutput = 9;

KEntityPtr onLayer(KEntity *e, int layer = galvoLayer)
{
    KEntityPtr p(e);
    p->setLayer(layer);
    return p;
}

KEntityPtr rectangle(double x, double y, double w, double h, int layer = galvoLayer)
{
    return onLayer(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}),
                   layer);
}

// mm: the on-line move targets of motor, in order.
QList<double> moveTargets(int motor)
{
    QList<double> out;
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_MOTOR); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_MOTOR, i, &r);
        if (r.code == motor && QString::fromUtf8(r.text) == QLatin1String("move"))
            out << r.v[1] / 1000.0;
    }
    return out;
}

bool output9()
{
    unsigned int word = 0;
    mccsim_get_output(1, MCCSIM_WORD_GP, &word);
    return (word >> splittingOutput) & 1u;
}

std::vector<cuttrack::Run> runsOf(const KEntityList &entities, int passes = 1,
                                  const QTransform &map = QTransform())
{
    std::vector<cuttrack::Run> runs;
    const double tol = KUserSetting::ins()->splineToPolylineTol();
    for (const KEntityPtr &e : entities) {
        std::vector<cuttrack::Run> own = cuttrack::laserRuns(e->cutPathWithTolerance(tol), tol);
        for (cuttrack::Run &run : own)
            for (QPointF &p : run)
                p = map.map(p);
        // Repeats follow directly on the entity they belong to: two entities with two passes give
        // a, a, b, b, the order in which the job burns them.
        for (int i = 0; i < passes; ++i)
            runs.insert(runs.end(), own.begin(), own.end());
    }
    return runs;
}

// Opens a fast simulated card with platform motors 1 and 2 and scanner motors 9 and 10. cut() and
// split() work out the blocks and run them on the calling thread; oneMark() registers group 0 and
// returns the mapping to compare the track with.
class Galvo : public CutterTest
{
protected:
    void SetUp() override
    {
        CutterTest::SetUp();
        restoreSettings();
        ASSERT_TRUE(openFastSimulatedCard());
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        // All four motors get the 1000 counts per mm by which moveTargets() divides.
        counts[1] = counts[2] = counts[9] = counts[10] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        KLayerParameter *layers = KLayerParameter::ins();
        SET_LAYER_ENTRY(layers, cutTypeIndex, galvoLayer, 2);
        // Fields of 50 x 50 mm for cutting and splitting alike; the figures 70 or 80 mm long in
        // the tests below don't fit them and go to the platform.
        layers->set_splitBlockWidth(50);
        layers->set_splitBlockHight(50);
        layers->set_s_splitBlockWidth(50);
        layers->set_s_splitBlockHight(50);
        layers->set_layerJumpSpeed(1000);
        SET_LAYER_ENTRY(layers, mM_lineSpeed, galvoLayer, 500.0);
        SET_LAYER_ENTRY(layers, mM_laserOffDelay, galvoLayer, 0.3);
        SET_LAYER_ENTRY(layers, mM_layerLaserOpenDelay, galvoLayer, 0.2);
        // A stop test leaves stopRequest set on the shared process, so it is cleared here to keep
        // the next job from starting out stopped.
        job().stopRequest = false;
        job().setJobGroup(0);
        cutter()->setMarkGroupJob(false);
        job().prepareCard();
        mccsim_record_clear();
    }
    void TearDown() override
    {
        cutter()->setMarkGroupJob(false);
        // Needs the card, so it comes before closeCard(). The clock goes back to fast at the end
        // because stopWhen() leaves it stepping.
        KMotionManager::ins()->setOutputPinState(splittingOutput, false);
        KMotionManager::ins()->closeCard();
        restoreSettings();
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
    }

    static void restoreSettings()
    {
        // These objects are shared by the whole process; restoring them before and after a test
        // keeps its entries from the next one.
        KLayerParameter::ins()->restoreDefaults();
        KProcessParameter::ins()->restoreDefaults();
        KUserSetting::ins()->restoreDefaults();
        KAddNewFunction::ins()->restoreDefaults();
    }

    static KCuttingProcess &job() { return cutter()->cuttingProcess(); }

    static void cut(const KEntityList &entities)
    {
        const KLayerParameter *layers = KLayerParameter::ins();
        // The blocks have to be worked out first, as the run takes them from the job. It gets the
        // full list too, and with it the entities that fit no block.
        job().partitionGalvoBlocks(entities, layers->splitBlockWidth(), layers->splitBlockHight());
        job().runGalvoBlockCutting(entities);
    }

    static void split(const KEntityList &entities)
    {
        const KLayerParameter *layers = KLayerParameter::ins();
        job().partitionGalvoBlocks(entities, layers->s_splitBlockWidth(), layers->s_splitBlockHight());
        job().runGalvoSplitting(entities);
    }

    // Group 0 positioned by one mark: turned by degrees about (50, 50), then moved by (shift).
    static QTransform oneMark(double degrees, const QPointF &shift)
    {
        KAddNewFunction *facade = KAddNewFunction::ins();
        QList<bool> identify = facade->specialIdentify();
        identify[0] = true;
        facade->set_specialIdentify(identify);
        QList<double> angle = facade->specialangle();
        // The facade takes radians, while QTransform::rotate() below takes degrees.
        angle[0] = degrees * M_PI / 180;
        facade->set_specialangle(angle);
        QList<QPointF> theory = facade->specialTheory();
        theory[0] = QPointF(50, 50);
        facade->set_specialTheory(theory);
        QList<double> dx = facade->specialOffsetX(), dy = facade->specialOffsetY();
        dx[0] = shift.x();
        dy[0] = shift.y();
        facade->set_specialOffsetX(dx);
        facade->set_specialOffsetY(dy);
        cutter()->setMarkGroupJob(true);
        // The call made last acts first: to the origin, turn, back, shift. With a shift of (7, -4)
        // the pivot (50, 50) lands on (57, 46) at any angle.
        QTransform t;
        t.translate(shift.x(), shift.y());
        t.translate(50, 50);
        t.rotate(degrees);
        t.translate(-50, -50);
        return t;
    }
};

} // namespace

// Two blocks and an entity too large for a field: one platform move per block
// to the centre of its entities; the scanner cuts each block, the platform the
// large one; the burnt track is the drawing.
TEST_F(Galvo, BlockCuttingBurnsEveryBlockFromItsCentreAndTheRestOnThePlatform)
{
    // a and the circle b together span (10, 10) to (40, 30), which fits one field with its centre
    // at (25, 20); far is a block of its own about (205, 103). large is 80 mm long and belongs to
    // no block.
    const KEntityPtr a = rectangle(10, 10, 10, 10);
    const KEntityPtr b = onLayer(new KEntityCircle(35, 25, 5, 0, false));
    const KEntityPtr far = rectangle(200, 100, 10, 6);
    const KEntityPtr large = rectangle(10, 150, 80, 10);
    const KEntityList entities {a, far, large, b};
    cut(entities);

    EXPECT_EQ(job().galvoBlockList.size(), 2);
    EXPECT_EQ(moveTargets(1), (QList<double> {25, 205}));
    EXPECT_EQ(moveTargets(2), (QList<double> {20, 103}));
    // The burning order follows the blocks and not the list: b joins a although it came last, and
    // large waits for the platform at the end.
    cuttrack::expectChannelRuns(1, runsOf({a, b, far, large}), tolerance);
    const QString dark = cuttrack::laserOnlyWhereCut(runsOf(entities), tolerance);
    EXPECT_TRUE(dark.isEmpty()) << qPrintable(dark);
    for (const KEntityPtr &e : entities)
        EXPECT_TRUE(e->testFlag(KEntity::AlreadyCut));
    EXPECT_EQ(cutter()->vibrationMmirrorZero(), QPointF(0, 0));
    EXPECT_FALSE(cutter()->vibrationMmirrorOpen());
    EXPECT_TRUE(cutter()->bufferIsOpen()) << "back on the platform's buffer";

    // The scanner's lines are relative to the field centre (25, 20); the
    // switches are elements of their own with the galvo delays.
    const QStringList lines = jobtranscript::programLines();
    // Drawing point less field centre: (10, 10) - (25, 20) = (-15, -10), and the next corner (20,
    // 10) gives (-5, -10). The 0.200000 is the opening delay from SetUp().
    EXPECT_TRUE(lines.contains(QStringLiteral("G01X-15.000000Y-10.000000"))) << "jump to (10, 10)";
    EXPECT_TRUE(lines.contains(QStringLiteral("$M1D0.200000|G01X-5.000000Y-10.000000|G01X-5.000000Y0.000000|"
                                              "G01X-15.000000Y0.000000|G01X-15.000000Y-10.000000|")))
        << qPrintable(lines.join('\n'));
    EXPECT_EQ(lines.filter(QStringLiteral("M2D0.30")).size(), 4);
}

TEST_F(Galvo, PassesPiercesAndOnTheFlySwitches)
{
    KLayerParameter *layers = KLayerParameter::ins();
    SET_LAYER_ENTRY(layers, mM_allCutNumb, galvoLayer, 2);
    SET_LAYER_ENTRY(KProcessParameter::ins(), stopTime, galvoLayer, 5.0);
    KUserSetting::ins()->set_microJointCount(2);
    const KEntityPtr joints = rectangle(10, 10, 20, 10);
    joints->setMicroJoint(true);
    const KEntityPtr plain = rectangle(40, 10, 5, 5);
    int resets = 0;
    // The handler writes to a local variable, so it has to be disconnected before the test
    // returns; the dispatcher outlives it.
    const QMetaObject::Connection counting = QObject::connect(
        KActionDispatch::ins(), &KActionDispatch::notifyReset, [&resets] { ++resets; });
    cut({joints, plain});
    QObject::disconnect(counting);

    // Per pass a pierce at the start, then the path.
    std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces(1);
    std::vector<cuttrack::Piece> pierces;
    for (auto it = pieces.begin(); it != pieces.end();) {
        // A pierce is a piece that dwells and whose points all lie within 1e-6 of the first; a
        // path fails the second condition. Pierces are moved out so that the remaining pieces can
        // be compared with the paths one by one.
        const bool still = it->dwellUs > 0 && cuttrack::hausdorff(it->points, {it->points.front()}) < 1e-6;
        if (still) {
            pierces.push_back(*it);
            it = pieces.erase(it);
        } else {
            ++it;
        }
    }
    ASSERT_EQ(pierces.size(), 4u);
    EXPECT_GT(pierces[0].dwellUs, 0) << "a dwell at the start";
    const QPointF starts[] = {joints->startPoint(), joints->startPoint(), plain->startPoint(), plain->startPoint()};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_LT(QLineF(pierces[i].points.front(), starts[i]).length(), 1e-3) << "pierce " << i;
    const std::vector<cuttrack::Run> runs = runsOf({joints, plain}, 2);
    ASSERT_EQ(pieces.size(), runs.size());
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_TRUE(cuttrack::compare(pieces[i].points, runs[i], tolerance).isEmpty()) << "run " << i;
    EXPECT_GE(resets, 4) << "marked cut after every pass";
    const QStringList lines = jobtranscript::programLines();
    EXPECT_EQ(lines.filter(QStringLiteral("$M1|G04D5.00|M2|")).size(), 4) << "a pierce per pass";
    // A micro joint without lead switches off and on as elements of their own.
    const QStringList texts = lines.filter(QRegularExpression(QStringLiteral("^\\$M1D")));
    // One path line per entity and pass. The first belongs to the entity with micro joints, where
    // the laser goes off and on in mid-path; S1, which marks a switch on the fly, must not appear.
    ASSERT_EQ(texts.size(), 4);
    EXPECT_TRUE(texts.first().contains(QStringLiteral("|M2D0.300000|G01"))) << qPrintable(texts.first());
    EXPECT_TRUE(texts.first().contains(QStringLiteral("|M1D0.200000|G01"))) << qPrintable(texts.first());
    EXPECT_FALSE(texts.first().contains(QStringLiteral("S1"))) << qPrintable(texts.first());

}

// Under a registration that turns and moves the drawing, every galvo point is
// the mapped drawing point less the field centre, so platform plus scanner
// burn the mapped drawing, in cutting and splitting alike.
TEST_F(Galvo, ATurnedRegistrationBurnsTheMappedDrawing)
{
    const QTransform map = oneMark(30, QPointF(7, -4));
    // Splitting heeds this and moves to channel 2, while cutting is still expected on channel 1.
    KLayerParameter::ins()->set_laserUseChannel1(false);
    const KEntityPtr a = rectangle(20, 20, 12, 8);
    const KEntityPtr b = onLayer(new KEntityCircle(45, 40, 4, 0, false));
    const KEntityPtr large = rectangle(0, 80, 70, 5);
    cut({a, b, large});
    cuttrack::expectChannelRuns(1, runsOf({a, b, large}, 1, map), tolerance);
    // The centre is taken in the drawing and then mapped, not measured on the turned figures. a
    // and b span (20, 20) to (49, 44), centre (34.5, 32), which lands at about (52.58, 22.66).
    const QPointF centre = map.map(entitiesBoundingRect({a, b}).center());
    EXPECT_NEAR(moveTargets(1).value(0), centre.x(), 1e-3);
    EXPECT_NEAR(moveTargets(2).value(0), centre.y(), 1e-3);

    // Without this the cut's moves and track would mix with those of the split.
    mccsim_record_clear();
    split({a, b, large});
    cuttrack::expectChannelRuns(2, runsOf({a, b, large}, 1, map), tolerance);
}

// Splitting: output 9 on only while the blocks are split; the platform stands
// over the block centre less the laser offset; channel 2 closes with "M4".
TEST_F(Galvo, SplittingSwitchesOutputNineAroundTheBlocks)
{
    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_laserOffsetX(2);
    layers->set_laserOffsetY(3);
    layers->set_laserUseChannel1(false);
    SET_LAYER_ENTRY(layers, s_mM_allCutNumb, galvoLayer, 1);
    const KEntityPtr a = rectangle(10, 10, 10, 10);
    const KEntityPtr large = rectangle(10, 100, 80, 10);
    split({a, large});

    // The centre of a is (15, 15); less the offset (2, 3) the platform goes to (13, 12). large
    // adds no move, as no block holds it.
    EXPECT_EQ(moveTargets(1), QList<double> {13});
    EXPECT_EQ(moveTargets(2), QList<double> {12});
    cuttrack::expectChannelRuns(2, runsOf({a, large}), tolerance);
    EXPECT_TRUE(cuttrack::trackPieces(1).empty());
    const QStringList lines = jobtranscript::programLines();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^M4$"))).size(), 2);
    EXPECT_FALSE(output9());

    // Output 9 went on before the block's laser and off before the large one's.
    QList<long long> io9, laserOn;
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_IO | MCCSIM_REC_LASER); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_IO | MCCSIM_REC_LASER, i, &r);
        // The exclusive or of the two words leaves the bits in which they differ: 0x000 and 0x200
        // give 1 at bit 9, while 0x200 and 0x201 give 0 there, so changes to other outputs are
        // left out.
        if (r.kind == MCCSIM_REC_IO && r.code == MCCSIM_WORD_GP &&
            ((unsigned(r.v[0]) ^ unsigned(r.v[1])) >> splittingOutput & 1u))
            io9 << r.virt_us;
        if (r.kind == MCCSIM_REC_LASER && r.code == 2 && r.result == 1 && r.v[2] == 1)
            laserOn << r.virt_us;
    }
    ASSERT_EQ(io9.size(), 2) << "on once, off once";
    ASSERT_EQ(laserOn.size(), 2);
    EXPECT_LT(io9[0], laserOn[0]);
    // Equal times are allowed here, since both events may fall on the same simulated microsecond;
    // the check before asks for a true gap.
    EXPECT_LE(io9[1], laserOn[1]) << "off before the platform splits the large one";
    EXPECT_GT(io9[1], laserOn[0]);
}

// A block size of 0 puts every entity on the platform axes, and says why.
TEST_F(Galvo, AZeroBlockSizeCutsEverythingOnThePlatform)
{
    // One zero is enough: the height stays at 50.
    KLayerParameter::ins()->set_splitBlockWidth(0);
    const KEntityPtr a = rectangle(10, 10, 5, 5);
    LogCapture log;
    cut({a});
    EXPECT_TRUE(log.contains(QStringLiteral("振镜分块大小 0 x 50 mm"))) << qPrintable(log.messages().join('\n'));
    EXPECT_TRUE(job().galvoBlockList.isEmpty());
    EXPECT_TRUE(moveTargets(1).isEmpty()) << "no block to stand over";
    cuttrack::expectChannelRuns(1, runsOf({a}), tolerance);
}

namespace {

// Runs program on a thread of its own while the card's clock stands still;
// stops the job once ready() holds, then lets the clock run until it returns.
void stopWhen(const std::function<void()> &program, const std::function<bool()> &ready, bool &sawReady)
{
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    std::atomic<bool> done {false};
    const quint64 ticket = KCutter::ins()->taskTicket();
    std::thread worker([&] {
        // The job's thread, carrying its ticket.
        flowticket::Carry job(ticket, flowticket::Flow::Job);
        program();
        done = true;
    });
    QElapsedTimer timer;
    timer.start();
    // Ends when ready() holds, when the program returns by itself or when the guard time is up; in
    // the last two cases sawReady can stay false and fail the test. Each turn grants the card 1 ms
    // and sleeps 1 ms so that the worker gets to run.
    while (!ready() && !done && timer.elapsed() < hangGuardMs) {
        mccsim_advance_us(1000);
        QThread::msleep(1);
    }
    // Read before the stop is requested, because the stop itself can undo the condition, for
    // instance by switching the laser off.
    sawReady = ready();
    KCutter::ins()->cuttingProcess().stopRequest = true;
    // The clock has to go on after the stop: a job waiting for the card could not return while
    // time stands still, and join() would block.
    while (!done && timer.elapsed() < hangGuardMs) {
        mccsim_advance_us(1000);
        QThread::msleep(1);
    }
    worker.join();
}

// Compares the whole text and gives -1 when nothing matches, so a check that the index lies after
// another one also fails for a missing command.
int indexOfCommand(const QString &text, int from = 0)
{
    const QList<jobtranscript::Entry> heard = jobtranscript::entries();
    for (int i = from; i < heard.size(); ++i)
        if (heard.at(i).text == text)
            return i;
    return -1;
}

} // namespace

// A stop while the platform drives to a block closes both buffers: the
// scanner never starts over a table that may still move.
TEST_F(Galvo, AStopInThePlatformWaitClosesBothBuffers)
{
    // Far from the origin, so the drive is still under way when the stop comes.
    const KEntityPtr a = rectangle(300, 300, 10, 10);
    const KLayerParameter *layers = KLayerParameter::ins();
    job().partitionGalvoBlocks({a}, layers->splitBlockWidth(), layers->splitBlockHight());
    bool moving = false;
    // The worker does the run alone; the blocks were worked out beforehand on this thread. The
    // first recorded target of motor 1 marks the drive.
    stopWhen([&] { job().runGalvoBlockCutting({a}); }, [] { return !moveTargets(1).isEmpty(); }, moving);
    ASSERT_TRUE(moving);
    const int move = jobtranscript::find(jobtranscript::entries(), QStringLiteral("#1j="));
    EXPECT_GT(indexOfCommand(QStringLiteral("close buffer"), move), move);
    EXPECT_GT(indexOfCommand(QStringLiteral("close gmbuf"), move), move);
    EXPECT_FALSE(cutter()->vibrationMmirrorOpen());
    EXPECT_FALSE(cutter()->bufferIsOpen());
    EXPECT_TRUE(cuttrack::trackPieces(1).empty());
    EXPECT_FALSE(a->testFlag(KEntity::AlreadyCut));
}

// Fault: a stop during splitting left output 9 on.
TEST_F(Galvo, AStopWhileSplittingSwitchesOutputNineOff)
{
    // A hundredth of the cutting speed in SetUp(), slow enough for the laser to be still on when
    // the stop is set.
    SET_LAYER_ENTRY(KLayerParameter::ins(), s_mM_lineSpeed, galvoLayer, 5.0);
    const KEntityPtr a = rectangle(10, 10, 10, 10);
    const KLayerParameter *layers = KLayerParameter::ins();
    job().partitionGalvoBlocks({a}, layers->s_splitBlockWidth(), layers->s_splitBlockHight());
    bool burning = false;
    // Both conditions are needed: output 9 goes on before the laser, and the stop is to hit a
    // burning block.
    stopWhen([&] { job().runGalvoSplitting({a}); }, [] { return output9() && mccsim_laser_on(1, 2) > 0; },
             burning);
    ASSERT_TRUE(burning);
    EXPECT_FALSE(output9());
}

// --- galvo drilling ---

class GalvoDrilling : public Galvo
{
protected:
    void SetUp() override
    {
        Galvo::SetUp();
        KLayerParameter *layers = KLayerParameter::ins();
        for (int layer : {2, 5}) {
            SET_LAYER_ENTRY(layers, cutTypeIndex, layer, 3);
            SET_LAYER_ENTRY(layers, mM_lineSpeed, layer, 200.0);
            SET_LAYER_ENTRY(layers, pointLightTime, layer, 30);
        }
        // Used as the radius of the circle the scanner draws, as the expected tracks show.
        SET_LAYER_ENTRY(layers, holeSize, 2, 0.5);
        SET_LAYER_ENTRY(layers, holeSize, 5, 0.3);
        layers->set_jumpDelay(5);
    }

    static KEntityPtr hole(double x, double y, int layer)
    {
        // Drawn with radius 1, unlike the hole sizes of the layers, so a track that followed the
        // drawing instead of holeSize would be noticed.
        return onLayer(new KEntityCircle(x, y, 1, 0, false), layer);
    }

    // The laser-on pieces of channel 1 lie on circles of radius r about the centres, in order.
    static void expectCircles(const QList<QPointF> &centres, const QList<double> &radii)
    {
        const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces(1);
        ASSERT_EQ(int(pieces.size()), centres.size());
        for (int i = 0; i < centres.size(); ++i) {
            SCOPED_TRACE(i);
            // The nearest and the furthest point of a piece both have to lie at the radius, which
            // holds only if its points are on the circle about the hole centre.
            double least = INFINITY, most = 0;
            for (const QPointF &p : pieces[size_t(i)].points) {
                const double d = QLineF(p, centres.at(i)).length();
                least = std::min(least, d);
                most = std::max(most, d);
            }
            EXPECT_NEAR(least, radii.at(i), 1e-3);
            EXPECT_NEAR(most, radii.at(i), 1e-3);
            EXPECT_GT(pieces[size_t(i)].points.size(), 8u) << "the scanner circled while the laser was on";
        }
    }
};

TEST_F(GalvoDrilling, LayersInAscendingOrderEachWithItsCircle)
{
    const KEntityPtr first = hole(10, 10, 5), second = hole(30, 10, 2), third = hole(50, 20, 5);
    job().runGalvoDrilling({first, second, third});

    // Layer 2 is drilled first although its hole came second; the two holes of layer 5 keep their
    // order.
    expectCircles({QPointF(30, 10), QPointF(10, 10), QPointF(50, 20)}, {0.5, 0.3, 0.3});
    const QStringList lines = jobtranscript::programLines();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^G01X[0-9.]+Y0$"))),
              (QStringList {QStringLiteral("G01X0.500000Y0"), QStringLiteral("G01X0.300000Y0"),
                            QStringLiteral("G01X0Y0")}))
        << "the circles' starts, then the scanner home";
    // The start is at X0.5 and the centre offset is -0.5, so the circle runs about the scanner's
    // zero and the platform alone decides where the hole lies. One circle serves both holes of
    // layer 5.
    EXPECT_EQ(lines.filter(QStringLiteral("G02N200000000")),
              (QStringList {QStringLiteral("G02N200000000I-0.500000J0"), QStringLiteral("G02N200000000I-0.300000J0")}));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^M1D"))).size(), 3);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^M2D"))).size(), 3);
    EXPECT_EQ(lines.filter(QStringLiteral("G04D30")).size(), 3) << "pointLightTime per hole";
    EXPECT_EQ(lines.filter(QStringLiteral("M15D1")).size(), 2);
    EXPECT_EQ(lines.filter(QStringLiteral("M15D0")).size(), 2);
    EXPECT_TRUE(lines.contains(QStringLiteral("G01X30.000000Y10.000000"))) << "hole centres unscaled, in mm";
    for (const KEntityPtr &e : {first, second, third})
        EXPECT_TRUE(e->testFlag(KEntity::AlreadyCut));
    EXPECT_TRUE(cutter()->bufferIsOpen());
    EXPECT_FALSE(cutter()->vibrationMmirrorOpen());
    mccsim_motor_state scanner {};
    mccsim_get_motor(1, 9, &scanner);
    EXPECT_EQ(scanner.moving, 0) << "the circle ended";
}

// Second drilling: each hole twice, the circle switched to s_holeSize and
// back; the hole is marked cut once.
TEST_F(GalvoDrilling, SecondDrillingDrillsEachHoleTwice)
{
    KLayerParameter *layers = KLayerParameter::ins();
    SET_LAYER_ENTRY(layers, s_usePointFunction, 2, true);
    SET_LAYER_ENTRY(layers, s_holeSize, 2, 0.8);
    SET_LAYER_ENTRY(layers, s_pointLightTime, 2, 70);
    const KEntityPtr a = hole(10, 10, 2), b = hole(20, 10, 2);
    int resets = 0;
    const QMetaObject::Connection counting =
        QObject::connect(KActionDispatch::ins(), &KActionDispatch::notifyReset, [&resets] { ++resets; });
    job().runGalvoDrilling({a, b});
    QObject::disconnect(counting);

    // Each hole gets holeSize first and s_holeSize second before the platform goes on to the next.
    expectCircles({QPointF(10, 10), QPointF(10, 10), QPointF(20, 10), QPointF(20, 10)}, {0.5, 0.8, 0.5, 0.8});
    const QStringList lines = jobtranscript::programLines();
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^G04D(30|70)$"))),
              (QStringList {QStringLiteral("G04D30"), QStringLiteral("G04D70"), QStringLiteral("G04D30"),
                            QStringLiteral("G04D70")}));
    // The circle goes back to 0.5 after each second drilling, the last included, so five starts
    // come before the scanner goes home.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^G01X[0-9.]+Y0$"))),
              (QStringList {QStringLiteral("G01X0.500000Y0"), QStringLiteral("G01X0.800000Y0"),
                            QStringLiteral("G01X0.500000Y0"), QStringLiteral("G01X0.800000Y0"),
                            QStringLiteral("G01X0.500000Y0"), QStringLiteral("G01X0Y0")}));
    EXPECT_EQ(resets, 2) << "each hole marked once";
}

// Fault: a stop during drilling left the endless circle running.
TEST_F(GalvoDrilling, AStopEndsTheCircleAndClosesTheGalvoBuffer)
{
    // Long enough for the stop to fall into the first hole.
    SET_LAYER_ENTRY(KLayerParameter::ins(), pointLightTime, 2, 400);
    const KEntityPtr a = hole(10, 10, 2), b = hole(20, 10, 2);
    bool burning = false;
    stopWhen([&] { job().runGalvoDrilling({a, b}); }, [] { return mccsim_laser_on(1, 1) > 0; }, burning);
    ASSERT_TRUE(burning);
    const QStringList lines = jobtranscript::programLines();
    // M15D0 came once per layer in the full run; after a stop it still has to be sent, and nothing
    // after it.
    EXPECT_EQ(lines.last(), QStringLiteral("M15D0"));
    EXPECT_FALSE(cutter()->vibrationMmirrorOpen());
    // A circle left running would need card time to show, so 100 ms pass before the motor is
    // asked.
    mccsim_advance_us(100000);
    mccsim_motor_state scanner {};
    mccsim_get_motor(1, 9, &scanner);
    EXPECT_EQ(scanner.moving, 0) << "the scanner stands still";
    EXPECT_FALSE(b->testFlag(KEntity::AlreadyCut));
}

} // namespace galvo_test
