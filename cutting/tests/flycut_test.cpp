// Flying-cut jobs end to end on the simulated card: the laser-on track
// against the figures, the program lines the card got, pause and stop.
#include "cuttertesting.h"
#include "cuttrack.h"
#include "jobtranscript.h"
#include "motorjob.h"

#include "cutting/flycut.h"
#include "document/kcircleentity.h"
#include "document/klineentity.h"
#include "facade/kaddnewfunction.h"
#include "sourcetree.h"
#include "testsupport/logcapture.h"
#include "vision/kvisionview.h"

#include <QFile>
#include <QTransform>

#include <cmath>

namespace flycut_test {

using namespace motorjob;
using Track = cuttrack::Run;

namespace {

constexpr double trackTolerance = 0.06; // mm

KEntityPtr circle(double cx, double cy, double r, int layer = cutLayer, bool clockwise = false)
{
    KEntityPtr e(new KEntityCircle(cx, cy, r, 0, clockwise));
    e->setLayer(unsigned(layer));
    return e;
}

KEntityPtr line(double x1, double y1, double x2, double y2)
{
    KEntityPtr e(new KEntityLine(x1, y1, x2, y2));
    e->setLayer(cutLayer);
    return e;
}

KEntityPtr box(double x, double y, double w, double h)
{
    KEntityPtr e(new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
    e->setLayer(cutLayer);
    return e;
}

// Runs counter-clockwise. The 1 belongs to the vertex at which a half circle begins, so the ends
// reach width / 2 beyond the straight sides: runway(20, 20) covers x from 18 to 32 and y from 20
// to 24.
KEntityPtr runway(double x, double y, double length = 10, double width = 4)
{
    KEntityPtr e(new KEntityPolyline(
        {{x, y, 0}, {x + length, y, 1}, {x + length, y + width, 0}, {x, y + width, 1}, {x, y, 0}}));
    e->setLayer(cutLayer);
    return e;
}

Track mapped(const Track &run, const QTransform &t)
{
    Track out;
    for (const QPointF &p : run)
        out.push_back(t.map(p));
    return out;
}

// The cast is unchecked, so the caller has to test for CircleType first, as outlines() does. The
// run goes a full turn from angle 0 whatever the circle's own start and direction, because the
// match compares curves and not the order of their points.
Track circleRun(const KEntityPtr &e)
{
    const auto *c = static_cast<const KEntityCircle *>(e.data());
    const QPolygonF poly = arcToPolygon(c->centre().x(), c->centre().y(), c->radius(), 0, 2 * M_PI, 0.01);
    return Track(poly.begin(), poly.end());
}

Track straight(const QPointF &a, const QPointF &b)
{
    return Track {a, b};
}

// Every side of every rectangle (polyline), as a run.
std::vector<Track> sides(const KEntityList &rectangles)
{
    // Works from the bounding rectangle and so holds for sides parallel to the axes; a turned
    // drawing has to be built here unturned and passed through mapped() afterwards. The four sides
    // are separate runs, so four rectangles give 16.
    std::vector<Track> out;
    for (const KEntityPtr &e : rectangles) {
        const QRectF b = e->boundingRect();
        out.push_back(straight(b.topLeft(), b.topRight()));
        out.push_back(straight(b.bottomLeft(), b.bottomRight()));
        out.push_back(straight(b.topLeft(), b.bottomLeft()));
        out.push_back(straight(b.topRight(), b.bottomRight()));
    }
    return out;
}

std::vector<Track> outlines(const KEntityList &entities)
{
    std::vector<Track> out;
    for (const KEntityPtr &e : entities) {
        if (e->type() == KEntity::CircleType) {
            out.push_back(circleRun(e));
            continue;
        }
        // Neighbouring segments share a point, so the start is taken from the first segment alone
        // and the others add their ends: n segments give n + 1 points. A path without segments
        // gives an empty run.
        const QPolygonF poly = [&] {
            QPolygonF p;
            for (const KCutSegment &s : e->cutPathWithTolerance(0.01).flattened(0.01).segments) {
                if (p.isEmpty())
                    p << s.startPoint();
                p << s.endPoint();
            }
            return p;
        }();
        out.push_back(Track(poly.begin(), poly.end()));
    }
    return out;
}

// Every laser-on piece is one of the expected runs and every run is burnt
// once, in any order; the laser burnt nothing else and is off at the end.
void expectBurntOnce(const std::vector<Track> &expected)
{
    // Pairs pieces and figures first come, first served. Equal counts plus a figure of its own for
    // each piece leave no figure unburnt, so the two checks work together. The counts are compared
    // with EXPECT so that the loop still names the pieces that fit nowhere.
    const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
    EXPECT_EQ(pieces.size(), expected.size()) << "laser-on pieces against figures";
    std::vector<bool> used(expected.size(), false);
    for (size_t i = 0; i < pieces.size(); ++i) {
        bool found = false;
        for (size_t j = 0; j < expected.size() && !found; ++j) {
            // A figure once taken is out of the search, so a second pass over the same circle
            // finds nothing and fails. The first fit is enough while figures lie further apart
            // than the tolerance.
            if (!used[j] && cuttrack::hausdorff(pieces[i].points, expected[j]) <= trackTolerance) {
                used[j] = true;
                found = true;
            }
        }
        EXPECT_TRUE(found) << "piece " << i << " from (" << pieces[i].points.front().x() << ", "
                           << pieces[i].points.front().y() << ") matches no figure";
    }
    const QString property = cuttrack::laserOnlyWhereCut(expected, trackTolerance);
    EXPECT_TRUE(property.isEmpty()) << qPrintable(property);
}

// Fixture for fly cutting on the simulated card: flyCut() runs a whole drawing, oneMarkGroup()
// registers group 0 and returns the same mapping as a QTransform, and expectBurntOnce() then reads
// the track the job left behind.
class FlyCut : public MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        cutter()->set_flyCut(true);
        // Layer 2 gets a line speed of its own so that a change of layer shows in the program, as
        // G06D400.000000.
        SET_LAYER_ENTRY(KProcessParameter::ins(), lineSpeed, 2, 400.0);
    }

    bool flyCut(int type, const KEntityList &entities)
    {
        cutter()->set_flyCut(true);
        cutter()->set_flyCutType(type);
        return cutDocument(entities);
    }

    // Group 0 as a one-mark group: rotated by angle (rad) about theory, then shifted.
    static QTransform oneMarkGroup(double angle, const QPointF &theory, const QPointF &shift)
    {
        KAddNewFunction *f = KAddNewFunction::ins();
        f->set_groupN({0});
        f->set_markGroupN({1});
        QList<bool> special = f->specialIdentify();
        QList<double> angles = f->specialangle(), xs = f->specialOffsetX(), ys = f->specialOffsetY();
        QList<QPointF> theories = f->specialTheory();
        special[0] = true;
        angles[0] = angle;
        xs[0] = shift.x();
        ys[0] = shift.y();
        theories[0] = theory;
        f->set_specialIdentify(special);
        f->set_specialangle(angles);
        f->set_specialOffsetX(xs);
        f->set_specialOffsetY(ys);
        f->set_specialTheory(theories);
        KVisionView::ins()->set_useAutoResult(true);
        // QTransform applies the call made last first: a point moves to the origin, turns, moves
        // back and is then shifted. With theory (30, 30), shift (40, 25) and 0.3 rad, (30, 30)
        // goes to (70, 55) and (40, 30) to about (79.55, 57.96).
        QTransform t;
        t.translate(shift.x(), shift.y());
        t.translate(theory.x(), theory.y());
        t.rotateRadians(angle);
        t.translate(-theory.x(), -theory.y());
        return t;
    }
};

// Every type's figures, in a drawing that fits the range.
struct Figures
{
    const char *name;
    int type;
    KEntityList entities;
    std::vector<Track> expected;
};

QList<Figures> allFigures()
{
    const KEntityList circles {circle(20, 20, 2), circle(30, 20, 2), circle(40, 25, 3), circle(20, 60, 4, 2, true),
                               circle(30, 60, 4, 2, true)};
    const KEntityList rectangles {box(20, 20, 10, 5),
                                  box(35, 20, 10, 5),
                                  box(20, 30, 10, 5),
                                  box(35, 30, 10, 5)};
    const KEntityList runways {runway(20, 20), runway(40, 20), runway(20, 30), runway(40, 30), runway(20, 40)};
    // The first two lines meet at (30, 20) and still count as two runs, so the laser has to break
    // there for four pieces to appear.
    const KEntityList lines {line(20, 20, 30, 20), line(30, 20, 40, 20), line(50, 20, 60, 20), line(20, 40, 20, 50)};
    std::vector<Track> lineRuns;
    for (const KEntityPtr &e : lines)
        lineRuns.push_back(straight(e->startPoint(), e->endPoint()));
    // What makes up one run depends on the type: a circle or runway is burnt in one piece, a
    // rectangle side by side. The sets expect 5, 16, 5 and 4 pieces.
    return {
        {"circles", flycut::Circle, circles, outlines(circles)},
        {"rectangles", flycut::Rectangle, rectangles, sides(rectangles)},
        {"runways", flycut::Runway, runways, outlines(runways)},
        {"lines", flycut::StraightLine, lines, lineRuns},
    };
}

bool sameLine(const QString &got, const QString &want)
{
    return got == want;
}

} // namespace

TEST_F(FlyCut, EveryTypeBurnsItsFiguresAndNothingElse)
{
    for (const Figures &f : allFigures()) {
        SCOPED_TRACE(f.name);
        KDocument::ins()->clear();
        LogCapture log;
        ASSERT_TRUE(flyCut(f.type, f.entities));
        EXPECT_TRUE(log.contains("飞行切割"));
        expectBurntOnce(f.expected);

        // The program lines, pinned in a reviewed file.
        const QStringList got = jobtranscript::programLines();
        const QString goldenPath = testDataPath(QStringLiteral("jobs/flycut-%1.txt").arg(f.name));
        // With the variable set, the file is written from this very run and then read back, which
        // pins new lines rather than checking them.
        if (qEnvironmentVariableIsSet("PRANIX_WRITE_GOLDEN")) {
            QFile out(goldenPath);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
            out.write(got.join(QLatin1Char('\n')).toUtf8() + '\n');
        }
        QFile golden(goldenPath);
        ASSERT_TRUE(golden.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(goldenPath);
        const QStringList expected = QString::fromUtf8(golden.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_EQ(got.size(), expected.size()) << got.join(QLatin1Char('\n')).toStdString();
        for (int i = 0; i < got.size(); ++i)
            EXPECT_TRUE(sameLine(got.at(i), expected.at(i)))
                << "line " << i << ": " << got.at(i).toStdString() << " != " << expected.at(i).toStdString();
    }
}

TEST_F(FlyCut, EveryPointIsMappedThroughTheGroupsRegistration)
{
    for (const Figures &f : allFigures()) {
        SCOPED_TRACE(f.name);
        KDocument::ins()->clear();
        // Has to come before the job. The expected runs are built in drawing coordinates and
        // turned by the same mapping, since the sides of a turned rectangle can't be read off its
        // bounding box.
        const QTransform t = oneMarkGroup(0.3, QPointF(30, 30), QPointF(40, 25));
        ASSERT_TRUE(flyCut(f.type, f.entities));
        std::vector<Track> expected;
        for (const Track &r : f.expected)
            expected.push_back(mapped(r, t));
        expectBurntOnce(expected);
        noMarkGroups();
    }
}

TEST_F(FlyCut, CircleLinesRunUpOnTheTangentAndSetUpEachLayer)
{
    SET_LAYER_ENTRY(KProcessParameter::ins(), lineAccelerate, cutLayer, 3000.0);
    // Two circles of radius 2 side by side share the tangent y = 18, so the first is entered at
    // (20, 18) and run up to from 2 mm to the left. The third, alone on layer 2, is entered at its
    // start point (23, 40).
    ASSERT_TRUE(flyCut(flycut::Circle, {circle(20, 20, 2), circle(30, 20, 2), circle(20, 40, 3, 2)}));
    const QStringList lines = jobtranscript::programLines();
    const int runUp = int(lines.indexOf(QStringLiteral("G01X18.000000Y18.000000")));
    ASSERT_GE(runUp, 0) << "2 mm left of the lowest point: " << lines.join('\n').toStdString();
    EXPECT_EQ(lines.at(runUp - 1), QStringLiteral("G06D1000.000000")) << "at the jump speed";
    // One line carries a whole circle and the way to the next: the arc returns to (20, 18) about
    // the centre 2 mm above it, the laser goes off, and the straight along the tangent ends at
    // (30, 18) with the laser on again.
    const int first = int(lines.indexOf(QStringLiteral("$G03X20.000000Y18.000000I0.000000J2.000000M2S1|"
                                                       "G01X30.000000Y18.000000M1S1|")));
    EXPECT_GT(first, runUp);
    EXPECT_EQ(lines.at(first - 1), QStringLiteral("G01X20.000000Y18.000000M1S1"));
    EXPECT_EQ(lines.at(first + 1), QStringLiteral("$G03X30.000000Y18.000000I0.000000J2.000000M2S1|"))
        << "the last circle closes at its entry";
    EXPECT_TRUE(lines.contains(QStringLiteral("G07X3000.000000Y%1").arg(KProcessParameter::ins()->arcAccelerate().value(cutLayer), 0, 'f', 6)));
    // The second layer: its own set-up, entered at its own entry after an "M2".
    const int second = int(lines.indexOf(QStringLiteral("G01X23.000000Y40.000000M1S1")));
    ASSERT_GT(second, first);
    EXPECT_EQ(lines.at(second - 1).left(3), QStringLiteral("G12")) << "the layer's laser";
    EXPECT_EQ(lines.at(second - 2).left(4), QStringLiteral("G07X"));
    EXPECT_EQ(lines.at(second - 3), QStringLiteral("G06D400.000000"));
    // Counts whole entries equal to M2; the M2S1 inside the arc lines does not match. The range
    // ends just before the second layer's entry.
    EXPECT_EQ(lines.mid(first, second - first).count(QStringLiteral("M2")), 1);
    EXPECT_EQ(lines.count(QStringLiteral("G01X18.000000Y18.000000")), 1) << "one run-up for the job";
}

TEST_F(FlyCut, StraightLinesStopOnlyWhereTheyDoNotContinue)
{
    ASSERT_TRUE(flyCut(flycut::StraightLine,
                       {line(20, 20, 30, 20), line(30, 20, 40, 20.005), line(50, 30, 60, 30), line(60, 30, 60, 40)}));
    const QStringList lines = jobtranscript::programLines();
    const int first = int(lines.indexOf(QStringLiteral("G01X20.000000Y20.000000M1S1")));
    const int second = int(lines.indexOf(QStringLiteral("G01X30.000000Y20.000000M1S1")));
    const int third = int(lines.indexOf(QStringLiteral("G01X50.000000Y30.000000M1S1")));
    const int fourth = int(lines.indexOf(QStringLiteral("G01X60.000000Y30.000000M1S1")));
    ASSERT_GE(first, 0);
    // One entry, the cut of the first line, lies between the two starts; a stop would add an M2
    // and make it first + 3.
    EXPECT_EQ(second, first + 2) << "the continuation follows without \"M2\"";
    EXPECT_EQ(lines.at(third - 1), QStringLiteral("M2")) << "another row begins at rest";
    EXPECT_EQ(fourth, third + 2) << "a turn at the end of the last line continues it";
}

TEST_F(FlyCut, NothingIsSentForTooFewFiguresOrAnUndefinedCorner)
{
    struct Case
    {
        const char *name;
        int type;
        int corner;
        KEntityList entities;
        const char *logged; // nullptr: nothing
    };
    // Four ways to end up with nothing to burn: too few circles (the line is not counted), two
    // corners outside 0 to 3, and figures of height 0, whose first and third points share a y and
    // so define no corners.
    const Case cases[] = {
        {"one circle", flycut::Circle, 2, {circle(20, 20, 2), line(0, 0, 5, 5)}, nullptr},
        {"rectangles, corner 5", flycut::Rectangle, 5, {rectangle(20, 20, 5, 5), rectangle(30, 20, 5, 5)},
         "startCutIndex=5"},
        {"runways, corner -1", flycut::Runway, -1, {runway(20, 20), runway(40, 20)}, "startCutIndex=-1"},
        {"no runway with corners", flycut::Runway, 2, {rectangle(20, 20, 5, 0), rectangle(30, 20, 5, 0)},
         "选中图形个数小于1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KDocument::ins()->clear();
        cutter()->set_startCutIndex(c.corner);
        LogCapture log;
        ASSERT_TRUE(flyCut(c.type, c.entities));
        for (const QString &l : jobtranscript::programLines())
            EXPECT_FALSE(l.contains("M1S1")) << "laser line " << l.toStdString();
        EXPECT_TRUE(cuttrack::trackPieces().empty());
        if (c.logged) {
            EXPECT_TRUE(log.contains(c.logged));
        }
    }
    cutter()->set_startCutIndex(2);
}

// A stop while the card runs the circles (the job waits for the buffer to
// drain): nothing more is sent, and the laser went on only on circles.
TEST_F(FlyCut, AStopEndsTheProgramWithoutTheEndSteps)
{
    // Simulated time now moves when the test advances it, so the stop can be placed while circles
    // are still running.
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    KEntityList circles;
    for (int i = 0; i < 12; ++i)
        circles << circle(20 + 10 * i, 20, 3);
    for (const KEntityPtr &e : circles)
        KDocument::ins()->addEntity(e);
    cutter()->set_flyCutType(flycut::Circle);
    mccsim_record_clear();
    LogCapture log;
    cutter()->cut();
    // The laser on and the group sent to its end: the job waits for the drain.
    ASSERT_TRUE(waitFor([] {
        mccsim_advance_us(2000);
        return mccsim_laser_on(1, 1) > 0 && jobtranscript::programLines().contains(QStringLiteral("M2"));
    }));
    stopAndExpectSilence();
    EXPECT_EQ(jobtranscript::programLines().count(QStringLiteral("M2")), 1) << "only the group's own, before its drain";
    // A stop may leave a circle half burnt, so the pieces are not matched one to one; what has to
    // hold is that the laser stayed on the outlines.
    const QString property = cuttrack::laserOnlyWhereCut(outlines(circles), trackTolerance);
    EXPECT_TRUE(property.isEmpty()) << qPrintable(property);
}

TEST_F(FlyCut, APausedJobGoesOnWhenResumed)
{
    KEntityList circles;
    for (int i = 0; i < 6; ++i)
        circles << circle(20 + 10 * i, 20, 3);
    for (const KEntityPtr &e : circles)
        KDocument::ins()->addEntity(e);
    cutter()->set_flyCutType(flycut::Circle);
    mccsim_record_clear();
    cutter()->cut();
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->isRunning(); }));
    cutter()->pause(); // during the start's settling, before any circle line
    ASSERT_TRUE(waitFor([] { return jobtranscript::programLines().filter(QStringLiteral("$G03")).size() == 1; }));
    // Gives a job that ignored the pause the time to send another line; the count would prove
    // little right after the first one.
    runEventsFor(300);
    EXPECT_EQ(jobtranscript::programLines().filter(QStringLiteral("$G03")).size(), 1) << "held after the first line";
    EXPECT_TRUE(cutter()->cuttingProcess().isRunning());
    cutter()->resume();
    EXPECT_FALSE(cutter()->isPaused());
    cutter()->set_isPaused(false);
    // Both have to be idle before the track is complete. Six circles in six pieces then show that
    // the pause neither split nor repeated one.
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isRunning() && !KCutter::ins()->cuttingProcess().isRunning(); }));
    expectBurntOnce(outlines(circles));
}

} // namespace flycut_test
