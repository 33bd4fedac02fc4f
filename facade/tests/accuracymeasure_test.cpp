// The accuracy measurement: the card's samples read into positions, the
// roundness figures of a circle in the job controller's result lists, the
// clearing of results and traces, and the marker of a measured extreme.
#include "facade/accuracymeasure.h"
#include "facadetesting.h"
#include "logcapture.h"

#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "document/kpointentity.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QThread>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace {

constexpr double pi = 3.14159265358979323846;

struct ParseCase
{
    const char *name;
    QByteArray data;
    double countsX, countsY; // per mm
    bool accepted;
    QList<QPointF> real, post;
};

// With 100 counts per mm on X and 200 on Y, the row AX100,CX300,AY400,CY800 gives post (100/100,
// 400/200) = (1, 2) and real (300/100, 800/200) = (3, 4).
TEST(ErrorMeasureSamples, fieldsGoToTheirListsAndAxes)
{
    // A line is compared with the one just before it, not with all earlier ones. A field without a
    // readable number becomes 0 and keeps its row, whereas a row short of four fields yields
    // nothing.
    const QList<ParseCase> cases = {
        {"repeats of the first line give one point", "AX100,CX200,AY300,CY400\nAX100,CX200,AY300,CY400\n"
                                                     "AX100,CX200,AY300,CY400\n",
         100, 100, true, {{2, 4}}, {{1, 3}}},
        {"prefixed counts at 100 per mm", "X+100,X+100,Y+200,Y+200", 100, 100, true, {{1, 2}}, {{1, 2}}},
        {"fields 1 and 3 are post, 2 and 4 real, each axis its own count",
         "AX100,CX300,AY400,CY800", 100, 200, true, {{3, 4}}, {{1, 2}}},
        {"a row of three fields is skipped", "AX1,CX2,AY3\nAX100,CX100,AY100,CY100\n", 100, 100, true,
         {{1, 1}}, {{1, 1}}},
        {"a field that is not a number reads 0", "AXab,CX100,AY200,CY\n", 100, 100, true, {{1, 0}}, {{0, 2}}},
        {"only a repeat of the line before is dropped", "AX100,CX0,AY0,CY0\nAX200,CX0,AY0,CY0\nAX100,CX0,AY0,CY0",
         100, 100, true, {{0, 0}, {0, 0}, {0, 0}}, {{1, 0}, {2, 0}, {1, 0}}},
        {"fractional counts, signs and a CR", "AX-150.500,CX25.000,AY0.000,CY-50.000\r\n", 100, 100, true,
         {{0.25, -0.5}}, {{-1.505, 0}}},
        {"an empty upload", "", 100, 100, true, {}, {}},
        {"half a count per mm on X is refused", "AX100,CX100,AY100,CY100", 0.5, 100, false, {}, {}},
        {"a count per mm of Y that is not finite is refused", "AX100,CX100,AY100,CY100", 100, NAN, false, {},
         {}},
    };
    for (const ParseCase &c : cases) {
        SCOPED_TRACE(c.name);
        QList<QPointF> real, post;
        EXPECT_EQ(parseErrorMeasureSamples(c.data, c.countsX, c.countsY, real, post), c.accepted);
        // QPointF compares approximately, so quotients such as -150.5 / 100 need not match to the
        // last bit.
        EXPECT_EQ(real, c.real);
        EXPECT_EQ(post, c.post);
    }
}

// real starts with a point of its own, which shows that a refusal neither adds to the caller's
// lists nor clears them.
TEST(ErrorMeasureSamples, refusalNamesTheAxisAndAppendsNothing)
{
    LogCapture log;
    QList<QPointF> real {{7, 7}}, post;
    EXPECT_FALSE(parseErrorMeasureSamples("AX100,CX100,AY100,CY100", 1000, 0, real, post));
    EXPECT_EQ(real.size(), 1);
    EXPECT_TRUE(post.isEmpty());
    const QStringList warnings = log.messages(QtWarningMsg);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("Y 轴"))) << qPrintable(warnings[0]);
}

// Spaces n samples evenly from angle 0 without repeating the first at the end: n = 8 gives steps
// of 45 degrees.
QList<QPointF> circle(const QPointF &centre, double radius, int n)
{
    QList<QPointF> out;
    for (int i = 0; i < n; ++i)
        out.append(centre + radius * QPointF(std::cos(2 * pi * i / n), std::sin(2 * pi * i / n)));
    return out;
}

// Exact comparison of doubles works here because the figures are rounded to four decimals, which
// removes the tiny errors cos and sin leave in the samples.
TEST(CircleFigures, perfectCircleTiesAndRounding)
{
    KCircleFigures f;
    ASSERT_TRUE(circleFigures(circle({30, -20}, 5, 360), {30, -20}, 5, f));
    EXPECT_EQ(f.averageRadius, 5.0);
    EXPECT_EQ(f.maxRadius, 5.0);
    EXPECT_EQ(f.minRadius, 5.0);
    EXPECT_EQ(f.maxError, 0.0);
    EXPECT_EQ(f.minError, 0.0);

    // Every sample deviates by 1 from the nominal 4; the earlier one wins each tie.
    const QList<QPointF> ties {{5, 0}, {0, 5}, {-3, 0}, {0, -3}};
    // The radii are 5, 5, 3 and 3, so the mean is 16 / 4 = 4. The largest is met first at (5, 0)
    // and the smallest first at (-3, 0); all four deviations are equal, so both error extremes
    // stay at the first sample.
    ASSERT_TRUE(circleFigures(ties, {0, 0}, 4, f));
    EXPECT_EQ(f.maxRadiusAt, QPointF(5, 0));
    EXPECT_EQ(f.minRadiusAt, QPointF(-3, 0));
    EXPECT_EQ(f.maxErrorAt, QPointF(5, 0));
    EXPECT_EQ(f.minErrorAt, QPointF(5, 0));
    EXPECT_EQ(f.averageRadius, 4.0);
    EXPECT_EQ(f.maxError, 1.0);

    // Figures are what "%.4f" prints.
    ASSERT_TRUE(circleFigures({{1.23456, 0}, {0, 1.00004}}, {0, 0}, 1, f));
    // The radii 1.23456 and 1.00004 print as 1.2346 and 1.0000, and their mean is 1.1173. The
    // deviation of 0.00004 from the nominal 1 rounds down to 0.
    EXPECT_EQ(f.maxRadius, 1.2346);
    EXPECT_EQ(f.minRadius, 1.0);
    EXPECT_EQ(f.averageRadius, 1.1173);
    EXPECT_EQ(f.minError, 0.0);

    EXPECT_FALSE(circleFigures({}, {0, 0}, 1, f));
}

// The job controller's results, the drawing, the undo stack and the view,
// emptied around each test.
class ErrorMeasureTest : public FacadeTest
{
protected:
    // Emptying before the test as well as after it keeps leftovers of earlier tests out of the
    // counts checked here.
    void SetUp() override
    {
        FacadeTest::SetUp();
        restore();
        // An operator who may edit the drawing: undo takes the traces back.
        KCutter::ins()->set_userPermission(1);
    }
    void TearDown() override
    {
        restore();
        KCutter::ins()->set_userPermission(0);
        FacadeTest::TearDown();
    }
    static void restore()
    {
        facade()->clearErrorMeasurPa();
        KActionDispatch::ins()->clear();
        KDocument::ins()->clear();
        // A view of 400 by 300 pixels has its centre at pixel (200, 150), the point viewCentre()
        // converts; the two have to change together.
        KDrawingView::ins()->setSize(QSizeF(400, 300));
    }
    static KCutter *cutter() { return KCutter::ins(); }
    // Takes ownership of e and puts it into the drawing directly, past the undo stack, so steps()
    // counts only what the facade pushed.
    static KEntityPtr add(KEntity *e, unsigned layer, bool auxiliary)
    {
        const KEntityPtr entity(e);
        entity->setLayer(layer);
        entity->setFlag(KEntity::Auxiliary, auxiliary);
        KDocument::ins()->addEntity(entity);
        return entity;
    }
    // A measurement trace (auxiliary polyline on layer 0) with its cut order.
    static KEntityPtr trace(const QList<QPointF> &points, int order)
    {
        QList<KPolylineVertex> vertices;
        for (const QPointF &p : points)
            vertices.append({p.x(), p.y(), 0});
        const KEntityPtr e = add(new KEntityPolyline(vertices), 0, true);
        e->cutOrder = order;
        return e;
    }
    // count() includes undone steps that could still be redone, not just the applied ones.
    static int steps() { return KActionDispatch::ins()->count(); }
    static KEntityList markers()
    {
        KEntityList out;
        for (const KEntityPtr &e : KDocument::ins()->entities())
            if (e->type() == KEntity::PointType && e->testFlag(KEntity::Auxiliary))
                out.append(e);
        return out;
    }
    // The drawing point at the centre of the view.
    static QPointF viewCentre() { return KDrawingView::ins()->screenToWorld(QPointF(200, 150)); }
};

// The result lists run in parallel, one entry for each circle. The count is announced after they
// have grown, so a listener that reads them on that signal finds the new entry.
TEST_F(ErrorMeasureTest, circlesAppendInStepAndTheCountComesLast)
{
    QList<int> sizesSeen; // e_m_minErrorPostP's size at each count change
    // A direct connection reads the size within the signal; a queued one would read it later,
    // after further circles had been added.
    QObject::connect(cutter(), &KCutter::e_m_circleNumbChanged, facade(),
                     [&] { sizesSeen.append(cutter()->e_m_minErrorPostP().size()); }, Qt::DirectConnection);
    facade()->addErrorMeasurPa({}, circle({0, 0}, 5, 8), {0, 0}, 7, 5);
    facade()->addErrorMeasurPa({}, {}, {0, 0}, 8, 5); // no samples: no circle
    // Radii 10 and 9 against the nominal 9.5 give a mean of 9.5 and two deviations of 0.5. On that
    // tie the first sample, (10, 0), becomes the place of both error extremes.
    facade()->addErrorMeasurPa({}, {{10, 0}, {0, 9}}, {0, 0}, 9, 9.5);
    // The lambda refers to sizesSeen, which ends with this test while both objects live on, so the
    // connection must not outlast it.
    QObject::disconnect(cutter(), &KCutter::e_m_circleNumbChanged, facade(), nullptr);

    EXPECT_EQ(cutter()->e_m_circleNumb(), 2);
    EXPECT_EQ(sizesSeen, (QList<int> {1, 2}));
    EXPECT_EQ(cutter()->e_m_circleOrder(), (QList<int> {7, 9}));
    EXPECT_EQ(cutter()->e_m_averageRadius(), (QList<double> {5, 9.5}));
    EXPECT_EQ(cutter()->e_m_maxRadius(), (QList<double> {5, 10}));
    EXPECT_EQ(cutter()->e_m_minRadius(), (QList<double> {5, 9}));
    EXPECT_EQ(cutter()->e_m_maxError(), (QList<double> {0, 0.5}));
    EXPECT_EQ(cutter()->e_m_minError(), (QList<double> {0, 0.5}));
    EXPECT_EQ(cutter()->e_m_maxRadiusPostP().value(1), QPointF(10, 0));
    EXPECT_EQ(cutter()->e_m_minRadiusPostP().value(1), QPointF(0, 9));
    EXPECT_EQ(cutter()->e_m_maxErrorPostP().value(1), QPointF(10, 0));
    EXPECT_EQ(cutter()->e_m_minErrorPostP().value(1), QPointF(10, 0));
    for (const auto &size :
         {cutter()->e_m_averageRadius().size(), cutter()->e_m_maxRadiusPostP().size(),
          cutter()->e_m_minRadiusPostP().size(), cutter()->e_m_maxErrorPostP().size()})
        EXPECT_EQ(size, 2);

    facade()->clearErrorMeasurPa();
    EXPECT_EQ(cutter()->e_m_circleNumb(), 0);
    EXPECT_TRUE(cutter()->e_m_circleOrder().isEmpty());
    EXPECT_TRUE(cutter()->e_m_maxError().isEmpty());
    EXPECT_TRUE(cutter()->e_m_minErrorPostP().isEmpty());
}

// The simulated card traces a circle of radius 10 with a two-lobed radial
// error of 0.05: the figures find the lobes.
TEST_F(ErrorMeasureTest, simulatedEllipseGivesItsLobes)
{
    // The configuration is shared, so the old values are kept for the end. At 1000 counts per mm
    // the error of 0.05 mm is 50 counts.
    const QList<double> oldCounts = KDeviceConfig::ins()->countPerUnit();
    QList<double> counts = oldCounts;
    counts[1] = counts[2] = 1000;
    KDeviceConfig::ins()->set_countPerUnit(counts);
    // In step mode the test moves the card's time with the mccsim_advance_us calls below, so the
    // run doesn't depend on the speed of the machine.
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_reset();
    KMotionManager *mm = KMotionManager::ins();
    ASSERT_TRUE(mm->openCard(QStringLiteral("192.6.6.6"), 5000));
    mm->activation();
    mccsim_gather_error(1, 0, 0, 0, 2, 0.05, 0, 0.0002, 11);

    // Order matters: the approach to (10, 0) must end before gatgat starts the gathering, or
    // samples off the circle would enter the figures. 10 mm at 100 mm/s need about 100 ms, and 200
    // ms are given.
    mm->getResponse(QStringLiteral("open buffer"));
    mm->sendLine(QStringLiteral("G06D100"));
    mm->sendLine(QStringLiteral("G01X10Y0"));
    mccsim_advance_us(200'000);
    mm->getResponse(QStringLiteral("gatgat"));
    mm->sendLine(QStringLiteral("G03I-10J0"));
    mccsim_advance_us(628'318); // one turn at 100 mm/s
    mm->getResponse(QStringLiteral("endgat"));
    const QByteArray data = mm->getDiffMeasure();

    QList<QPointF> real, post;
    facade()->analyErrorMeasureData(data, real, post);
    ASSERT_GT(post.size(), 500);
    facade()->addErrorMeasurPa(real, post, {0, 0}, 1, 10);
    ASSERT_EQ(cutter()->e_m_circleNumb(), 1);
    // The radius swings between 10.05 and 9.95, so the spread is twice the error, 0.1, while the
    // largest deviation from the nominal 10 is 0.05.
    const double spread = cutter()->e_m_maxRadius()[0] - cutter()->e_m_minRadius()[0];
    EXPECT_NEAR(spread, 0.1, 0.005);
    EXPECT_NEAR(cutter()->e_m_maxError()[0], 0.05, 0.003);
    // Largest radius on the X axis (angle 0 or pi), smallest on the Y axis.
    const QPointF far = cutter()->e_m_maxRadiusPostP()[0], near = cutter()->e_m_minRadiusPostP()[0];
    // Sine and cosine near 0 accept either end of an axis. The bound is loose because a lobe is
    // flat at its top: 0.15 rad off the axis a cosine-shaped error is still 0.05 * cos(0.3), about
    // 0.048.
    EXPECT_LT(std::fabs(std::sin(std::atan2(far.y(), far.x()))), 0.15) << far.x() << "," << far.y();
    EXPECT_LT(std::fabs(std::cos(std::atan2(near.y(), near.x()))), 0.15) << near.x() << "," << near.y();

    // The bytes are the program's own: the card's next upload, which spoils
    // the block it handed out before, leaves them as they were.
    mccsim_fault_upload(1, MCCSIM_UPLOAD_POISON);
    mm->getDiffMeasure();
    QList<QPointF> again, againPost;
    facade()->analyErrorMeasureData(data, again, againPost);
    EXPECT_EQ(againPost, post);

    // An upload that comes back empty gives no point and no circle.
    mccsim_fault_upload(1, MCCSIM_UPLOAD_EMPTY);
    real.clear();
    post.clear();
    facade()->analyErrorMeasureData(mm->getDiffMeasure(), real, post);
    facade()->addErrorMeasurPa(real, post, {0, 0}, 2, 10);
    EXPECT_TRUE(post.isEmpty());
    EXPECT_EQ(cutter()->e_m_circleNumb(), 1);

    mccsim_fault_clear(1);
    KDeviceConfig::ins()->set_countPerUnit(oldCounts);
    mm->closeCard();
    mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
}

// Two situations in a row: a drawing of traces alone, then one that also has a line. The results
// are cleared in both, but shapes leave the drawing only in the second.
TEST_F(ErrorMeasureTest, clearingTakesTracesOutAsOneStepOnlyBesideOtherShapes)
{
    // Only traces: they stay, nothing is pushed, the results go all the same.
    trace(circle({0, 0}, 5, 16), 1);
    trace(circle({20, 0}, 5, 16), 2);
    facade()->addErrorMeasurPa({}, circle({0, 0}, 5, 16), {0, 0}, 1, 5);
    facade()->clearErrorMeasurResual();
    EXPECT_EQ(KDocument::ins()->count(), 2);
    EXPECT_EQ(steps(), 0);
    EXPECT_EQ(cutter()->e_m_circleNumb(), 0);
    EXPECT_TRUE(cutter()->e_m_averageRadius().isEmpty());

    // Beside a shape: one step takes the traces out, undo brings them back.
    const KEntityPtr shape = add(new KEntityLine(0, 0, 10, 10), 1, false);
    facade()->clearErrorMeasurResual();
    ASSERT_EQ(steps(), 1);
    EXPECT_EQ(KActionDispatch::ins()->text(0), QStringLiteral("清除误差测定结果"));
    EXPECT_EQ(KDocument::ins()->entities(), KEntityList {shape});
    KActionDispatch::ins()->undo();
    // One undo restores both traces, which with the line makes 3. Clearing again pushes over the
    // undone step, which a QUndoStack then drops, so the count stays 1.
    EXPECT_EQ(KDocument::ins()->count(), 3);
    facade()->clearErrorMeasurResual();
    EXPECT_EQ(steps(), 1) << "the undone step is replaced by the new one";
    EXPECT_EQ(KDocument::ins()->count(), 1);
}

TEST_F(ErrorMeasureTest, clearingFromAWorkerThreadEditsOnTheGuiThread)
{
    trace(circle({0, 0}, 5, 16), 1);
    add(new KEntityLine(0, 0, 10, 10), 1, false);
    facade()->addErrorMeasurPa({}, circle({0, 0}, 5, 16), {0, 0}, 1, 5);
    std::atomic<QThread *> pushedOn {nullptr};
    // A direct connection runs the lambda in the thread that emits, which is the thread that
    // pushed. A queued one would run in the receiver's thread and hide where the edit happened.
    QObject::connect(KActionDispatch::ins(), &QUndoStack::indexChanged, facade(),
                     [&] { pushedOn = QThread::currentThread(); }, Qt::DirectConnection);
    std::atomic<bool> done {false};
    std::thread worker([&] {
        facade()->clearErrorMeasurResual();
        done = true;
    });
    // Joining straight away would block the GUI thread, which has to carry out the edit the worker
    // asked for.
    waitFor([&] { return done.load(); });
    worker.join();
    QObject::disconnect(KActionDispatch::ins(), &QUndoStack::indexChanged, facade(), nullptr);
    EXPECT_EQ(pushedOn.load(), QCoreApplication::instance()->thread());
    EXPECT_EQ(steps(), 1);
    EXPECT_EQ(KDocument::ins()->count(), 1);
    EXPECT_EQ(cutter()->e_m_circleNumb(), 0);
}

// An index leads to the circle's entry in e_m_circleOrder, and that order to the trace with the
// same cutOrder: index 1 means order 4 and the trace round (100, 50).
TEST_F(ErrorMeasureTest, selectingACircleFitsTheViewToItsTrace)
{
    trace(circle({0, 0}, 5, 16), 3);
    trace(circle({100, 50}, 5, 16), 4);
    // A shape with the same cut order that is no trace is passed over.
    add(new KEntityLine(-50, -50, -40, -40), 1, false)->cutOrder = 4;
    facade()->addErrorMeasurPa({}, circle({0, 0}, 5, 16), {0, 0}, 3, 5);
    facade()->addErrorMeasurPa({}, circle({100, 50}, 5, 16), {100, 50}, 4, 5);

    KDrawingView::ins()->fitRect(QRectF(-500, -500, 10, 10));
    const double before = KDrawingView::ins()->factor();
    facade()->selectErrorMeasureEnt(2); // equal to the count: nothing
    EXPECT_EQ(KDrawingView::ins()->factor(), before);
    facade()->selectErrorMeasureEnt(1);
    EXPECT_NEAR(viewCentre().x(), 100, 1e-6);
    EXPECT_NEAR(viewCentre().y(), 50, 1e-6);
    EXPECT_GT(KDrawingView::ins()->factor(), 10) << "a circle of 10 mm fills most of 300 pixels";
}

// Each successful call is one undo step that takes out the marker before it and puts in the new
// one, so two calls leave two steps but one marker.
TEST_F(ErrorMeasureTest, locatingKeepsOneMarkerOnLayerZeroWithUndo)
{
    add(new KEntityLine(0, 0, 10, 10), 1, false);
    // No results yet: nothing happens.
    for (int type = 0; type < 4; ++type)
        facade()->fitRectPoint(0, type);
    EXPECT_EQ(steps(), 0);

    facade()->addErrorMeasurPa({}, {{12, 0}, {0, 9}, {-10, 0}}, {0, 0}, 1, 10);
    facade()->fitRectPoint(0, 7);
    facade()->fitRectPoint(1, 0);
    EXPECT_EQ(steps(), 0) << "an unknown type and an index past the results change nothing";

    facade()->fitRectPoint(0, 0); // largest radius, (12, 0)
    facade()->fitRectPoint(0, 1); // smallest radius, (0, 9)
    ASSERT_EQ(steps(), 2);
    EXPECT_EQ(KActionDispatch::ins()->text(1), QStringLiteral("定位到坐标点"));
    KEntityList now = markers();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0]->startPoint(), QPointF(0, 9));
    EXPECT_EQ(now[0]->layer(), 0);
    EXPECT_FALSE(KDocument::ins()->cutEntities().contains(now[0]));
    EXPECT_EQ(KDocument::ins()->cutEntities().size(), 1);
    EXPECT_NEAR(viewCentre().x(), 0, 1e-6);
    EXPECT_NEAR(viewCentre().y(), 9, 1e-6);
    EXPECT_NEAR(KDrawingView::ins()->factor(), 100, 1e-6) << "a point is framed at 100 px/mm";

    KActionDispatch::ins()->undo();
    now = markers();
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0]->startPoint(), QPointF(12, 0));
}

// The item of a window by its object name, delegates of repeaters included.
QQuickItem *item(QObject *window, const char *name)
{
    // Walks the visual tree level by level, since a Repeater's delegates need not be QObject
    // children of the window, where findChild would look. The match nearest the root wins; without
    // one the result is null.
    QList<QQuickItem *> open {qobject_cast<QQuickWindow *>(window)->contentItem()};
    while (!open.isEmpty()) {
        QQuickItem *next = open.takeFirst();
        if (next->objectName() == QLatin1String(name))
            return next;
        open += next->childItems();
    }
    return nullptr;
}

// The measurement console with the program's services, opened.
std::unique_ptr<QObject> openConsole(QQmlEngine &engine)
{
    // Resources come first because the URL below points into them, and the services before
    // create(), because the bindings are evaluated then.
    shell::initResources();
    shell::publishServices(engine.rootContext());
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/resource/ErrorMeasureDialog.qml")));
    std::unique_ptr<QObject> dialog(component.create());
    if (!dialog)
        ADD_FAILURE() << qPrintable(component.errorString());
    else
        QMetaObject::invokeMethod(dialog.get(), "openWindow");
    return dialog;
}

TEST_F(ErrorMeasureTest, consoleShowsTheSelectedCircleWithoutWarnings)
{
    KCutter::ins()->set_userPermission(1);
    LogCapture log;
    // Declared before the dialog so that it is destroyed after it; QML objects need their engine
    // while they live. The capture stands before both and so sees warnings of loading.
    QQmlEngine engine;
    const std::unique_ptr<QObject> dialog = openConsole(engine);
    ASSERT_TRUE(dialog);
    QObject *group = item(dialog.get(), "resultGroup");
    ASSERT_TRUE(group);
    EXPECT_FALSE(group->property("enabled").toBool()) << "no results yet";

    facade()->addErrorMeasurPa({}, circle({0, 0}, 5, 16), {0, 0}, 1, 5);
    // Radii 10.5, 9.75 and 10 average 30.25 / 3 = 10.0833; against the nominal 10 they deviate by
    // 0.5, 0.25 and 0.
    facade()->addErrorMeasurPa({}, {{10.5, 0}, {0, 9.75}, {-10, 0}}, {0, 0}, 2, 10);
    dialog->setProperty("circleIndex", 1);
    EXPECT_TRUE(group->property("enabled").toBool());
    // Looks the label up again at each call. The marker for a missing one keeps it apart from an
    // empty text, which is what is expected after clearing.
    const auto shown = [&](const char *name) {
        QObject *label = item(dialog.get(), name);
        return label ? label->property("text").toString() : QStringLiteral("<missing>");
    };
    EXPECT_EQ(shown("averageRadius"), QStringLiteral("10.0833"));
    EXPECT_EQ(shown("e_m_maxRadius"), QStringLiteral("10.5000"));
    EXPECT_EQ(shown("e_m_minRadius"), QStringLiteral("9.7500"));
    EXPECT_EQ(shown("e_m_maxError"), QStringLiteral("0.5000"));
    EXPECT_EQ(shown("e_m_minError"), QStringLiteral("0.0000"));
    QObject *choice = item(dialog.get(), "circleChoice");
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->property("count").toInt(), 2);
    EXPECT_EQ(choice->property("currentIndex").toInt(), 1);

    // Clearing empties the console and leaves no index behind.
    facade()->clearErrorMeasurPa();
    EXPECT_FALSE(group->property("enabled").toBool());
    EXPECT_EQ(dialog->property("circleIndex").toInt(), 0);
    EXPECT_EQ(shown("averageRadius"), QString());
    EXPECT_EQ(choice->property("currentIndex").toInt(), -1);
    QMetaObject::invokeMethod(dialog.get(), "closeWindow");
    KCutter::ins()->set_userPermission(0);
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
}

// The window stays open while the level changes, so the controls must follow it at once, not just
// when they are created.
TEST_F(ErrorMeasureTest, consoleStartNeedsALevelAboveZero)
{
    KCutter::ins()->set_userPermission(0);
    LogCapture log;
    QQmlEngine engine;
    const std::unique_ptr<QObject> dialog = openConsole(engine);
    ASSERT_TRUE(dialog);
    for (const char *name : {"startMeasure", "useErrorMeasure"}) {
        QObject *control = item(dialog.get(), name);
        ASSERT_TRUE(control) << name;
        EXPECT_FALSE(control->property("enabled").toBool()) << name << " at level 0";
        KCutter::ins()->set_userPermission(1);
        EXPECT_TRUE(control->property("enabled").toBool()) << name << " at level 1";
        KCutter::ins()->set_userPermission(0);
    }
    QMetaObject::invokeMethod(dialog.get(), "closeWindow");
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
}

} // namespace
