// The drawing area of the main window, driven by mouse events on the window
// loaded offscreen: drawing tools, snapping and tracking, selection and
// dragging, stretching, the context menu, measuring, rulers and the trail.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"
#include "standins.h"
#include "windowloader.h"

#include "testsupport/logcapture.h"

#include <QImage>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QJSEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

constexpr double Pi = 3.14159265358979323846;

// What the canvas's stretch asks of the feature object, in order.
class RecordingFeature : public QObject
{
    Q_OBJECT

public:
    // Records the calls in order, so a test can compare the whole sequence in one check, missing
    // and repeated calls included.
    QStringList calls;
    bool fail = false; // the stretch throws into the calling handler
    Q_INVOKABLE void getShapeStretcEnt() { calls << QStringLiteral("getShapeStretcEnt"); }
    Q_INVOKABLE void shapeStretching()
    {
        // The call is recorded before the error is raised, so a test can still tell that the
        // handler got this far. throwError() raises a JavaScript exception in the QML handler that
        // called, not a C++ one; this method itself returns normally.
        calls << QStringLiteral("shapeStretching");
        if (fail)
            qjsEngine(this)->throwError(QStringLiteral("stretch failed"));
    }
};

// Fixture that loads the main window and drives its canvas with synthetic mouse events. Results
// are read from the singletons (dispatcher, view, document, cutter) and from properties of the QML
// root item. A test first sets what the window must see from the start, calls load() once, picks a
// tool with operation(), and then moves and clicks in millimetres, which at() turns into window
// pixels.
class MainView : public testing::Test
{
protected:
    // The position watch is connected after reset(), so the changes made there are not counted as
    // reports.
    void SetUp() override
    {
        shell::initResources();
        shell::registerQmlTypes();
        reset();
        // An operator who may edit the drawing.
        KCutter::ins()->set_userPermission(1);
        // The wiring document sets the flag back at once (its handler runs
        // before this one), so the changes are counted.
        m_positionWatch = QObject::connect(KCutter::ins(), &KCutter::entitiesPositionChanged,
                                           [this] { ++m_positionReports; });
    }
    void TearDown() override
    {
        // The lambda captures this fixture while KCutter is a singleton that outlives it, so the
        // connection has to end here; left in place, the next change would write to a destroyed
        // object.
        QObject::disconnect(m_positionWatch);
        // The engine goes before reset(), so that putting the singletons back no longer runs
        // handlers of the loaded window. m_window, m_root and m_preview must not be used after
        // this.
        m_engine.reset();
        reset();
        KCutter::ins()->set_userPermission(0);
    }
    // The dispatcher, document, cutter, view and settings are singletons shared by the tests of
    // one process. They are therefore put back both before and after a test; a new test that
    // changes another shared setting must add it here.
    static void reset()
    {
        dispatch()->clear();
        dispatch()->set_currentOperation(QStringLiteral("select"));
        KDocument::ins()->clear();
        KCutter *c = KCutter::ins();
        c->set_isRunning(false);
        c->set_isFlying(false);
        c->set_allowDragging(false);
        c->set_isHandleStretch(false);
        c->set_contryStretchStep(0);
        c->set_entitiesPosition(false);
        KMachineSetting::ins()->set_existVision(false);
        KUserSetting::ins()->set_currentRelativeZero(QPointF(0, 0));
        // Layer visibility is kept in the dispatcher, not in the window, so layers hidden by one
        // test would stay hidden in the next.
        for (int i = 0; i < KActionDispatch::LayerCount; ++i)
            dispatch()->setLayerVisible(i, true);
        view()->set_dragX(0);
        view()->set_dragY(0);
    }
    static KActionDispatch *dispatch() { return KActionDispatch::ins(); }
    static KDrawingView *view() { return KDrawingView::ins(); }
    static KDocument *doc() { return KDocument::ins(); }

    // The window with every published service; the drawing at 5 px per mm
    // with its origin 100 px from the left and 220 px from the top of the
    // canvas (x from -20 to 40 mm and y from -10 to 44 mm in view).
    void load(const StandIns &standIns = {})
    {
        m_window = loadMainWindow(m_engine, standIns);
        ASSERT_NE(m_window, nullptr);
        m_window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window, 2000));
        m_root = m_window->findChild<QQuickItem *>(QStringLiteral("mainViewRoot"));
        m_preview = m_window->findChild<QQuickItem *>(QStringLiteral("previewLayer"));
        ASSERT_TRUE(m_root && m_preview);
        // These sizes keep the points used below inside the canvas: the rightmost, x = 35 mm, lies
        // at 100 + 35 * 5 = 275 px, and the lowest, y = -5 mm, at 220 + 5 * 5 = 245 px.
        ASSERT_GT(m_preview->width(), 300);
        ASSERT_GT(m_preview->height(), 250);
        // The view's first fit runs on a timer, which a loaded machine may hold back.
        QObject *fit = m_root->findChild<QObject *>(QStringLiteral("fitTimer"));
        ASSERT_NE(fit, nullptr);
        // The fit must be over before setView(): a late one would replace the factor and offset,
        // and the expected positions in the tests would no longer hold.
        waitFor([fit] { return !fit->property("running").toBool(); });
        ASSERT_FALSE(fit->property("running").toBool());
        setView(5, QPointF(100, 220));
        // The first move only brings the mouse into the window.
        QTest::mouseMove(m_window, pixel(1, 1));
        QTest::mouseMove(m_window, pixel(2, 2));
    }
    // Setting the factor and offset alone leaves the rulers as they were; the canvas recomputes
    // them on notifyUpdate, so it is emitted by hand.
    void setView(double factor, const QPointF &offset)
    {
        view()->set_factor(factor);
        view()->set_offset(offset);
        emit view()->notifyUpdate();
    }

    // Window pixel of a world point (mm).
    QPoint at(const QPointF &world) const
    {
        // World y points up and screen y down: with the standard view (10, 4) becomes pixel (100 +
        // 50, 220 - 20) = (150, 200) of the canvas. toPoint() rounds to whole pixels, and one
        // pixel is 0.2 mm, so only coordinates that are multiples of 0.2 mm arrive exactly. Tests
        // that compare without a tolerance rely on this.
        return m_preview->mapToScene(view()->worldToScreen(world)).toPoint();
    }
    QPoint pixel(double x, double y) const { return m_preview->mapToScene(QPointF(x, y)).toPoint(); }
    void move(const QPointF &world) { QTest::mouseMove(m_window, at(world)); }
    void click(const QPointF &world, Qt::MouseButton button = Qt::LeftButton)
    {
        // The move goes first, as with a real mouse, so that the hover position and any snapping
        // are already at the point when the press arrives.
        move(world);
        QTest::mouseClick(m_window, button, Qt::NoModifier, at(world));
    }
    void clickAll(std::initializer_list<QPointF> points)
    {
        for (const QPointF &p : points)
            click(p);
    }
    void operation(const char *op)
    {
        dispatch()->set_currentOperation(QString::fromLatin1(op));
    }
    QVariant rootProperty(const char *name) const { return m_root->property(name); }
    // A copy of the points the canvas is collecting: for a shape in progress the clicked points
    // and the moving end of the rubber band, for a selection window its two corners. Empty means
    // that nothing is in progress.
    QList<QPointF> cachePoints() const
    {
        QList<QPointF> out;
        for (const QVariant &v : rootProperty("cachePoints").toList())
            out << v.toPointF();
        return out;
    }
    // Opens the context menu with a right click at the point, checks that the entry is offered
    // there and then emits its triggered signal instead of clicking on it. The click matters
    // beyond opening the menu: entries such as "这里为零点" act on the point it was made at.
    void menu(const char *entry, const QPointF &world)
    {
        click(world, Qt::RightButton);
        QObject *item = m_window->findChild<QObject *>(QStringLiteral("menu:") + QString::fromUtf8(entry));
        ASSERT_NE(item, nullptr) << entry;
        ASSERT_TRUE(item->property("visible").toBool()) << entry;
        QMetaObject::invokeMethod(item, "triggered");
        closeMenu();
    }
    // Emitting triggered does not go through a click on the entry, so the menu is closed
    // explicitly. The wait makes sure that it is gone before the next mouse event, which should
    // reach the canvas and not the menu.
    void closeMenu()
    {
        QObject *m = m_window->findChild<QObject *>(QStringLiteral("canvasMenu"));
        ASSERT_NE(m, nullptr);
        QMetaObject::invokeMethod(m, "close");
        waitFor([m] { return !m->property("visible").toBool(); });
        ASSERT_FALSE(m->property("visible").toBool());
    }
    // Looks a command up by name in the meta-object, so a test can skip itself at run time where a
    // build lacks the command, without a compile-time reference to it.
    static bool dispatcherHas(const char *name)
    {
        const QMetaObject *meta = dispatch()->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i)
            if (meta->method(i).name() == name)
                return true;
        return false;
    }
    // An entry that does not exist counts as not shown, so a false result alone does not prove
    // that the name is spelled correctly.
    bool menuShows(const char *entry)
    {
        QObject *item = m_window->findChild<QObject *>(QStringLiteral("menu:") + QString::fromUtf8(entry));
        return item && item->property("visible").toBool();
    }
    // Null unless the document holds exactly one entity. ASSERT_TRUE(only()) therefore checks the
    // count as well, and a dynamic_cast on its result gives null both for a wrong count and for a
    // wrong type.
    static KEntityPtr only()
    {
        const KEntityList all = doc()->entities();
        return all.size() == 1 ? all.first() : KEntityPtr();
    }
    // Empty for a null entity or one that is not a polyline, so the size assertion in the test
    // fails before an element is read.
    static QList<KPolylineVertex> vertices(const KEntityPtr &e)
    {
        auto *p = dynamic_cast<KEntityPolyline *>(e.get());
        return p ? p->vertices() : QList<KPolylineVertex>();
    }
    // Takes ownership of the raw pointer and puts the entity straight into the document, past the
    // dispatcher. The undo count thus stays at 0, and a later count of 1 belongs to the action
    // under test.
    static KEntityPtr add(KEntity *e, bool selected = false)
    {
        KEntityPtr p(e);
        p->setFlag(KEntity::Selected, selected);
        doc()->addEntity(p);
        return p;
    }

    // Collects the drawing messages sent from its construction on, so create it just before the
    // action. The guard is the context object of the connection: it is destroyed with this object
    // and ends the connection, so the lambda cannot run on a dead instance.
    struct Seen
    {
        QStringList drawInfo;
        QObject guard;
        Seen()
        {
            QObject::connect(view(), &KDrawingView::notifyDrawInfo, &guard,
                             [this](const QString &t) { drawInfo << t; });
        }
    };

    LogCapture m_log;
    StandInWarning warning;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    int m_positionReports = 0; // changes of entitiesPosition: the drawing was reported moved
    QMetaObject::Connection m_positionWatch;
    // These three do not own anything; they are null until load() and point into the window it
    // loaded.
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_root = nullptr;
    QQuickItem *m_preview = nullptr;
};

} // namespace

TEST_F(MainView, ShapesFromClicks)
{
    load();
    // A circle: centre, then a point on it; it starts at 45 degrees.
    operation("drawCircle");
    clickAll({{0, 0}, {3, 4}});
    auto *circle = dynamic_cast<KEntityCircle *>(only().get());
    ASSERT_NE(circle, nullptr);
    EXPECT_DOUBLE_EQ(circle->radius(), 5);
    EXPECT_DOUBLE_EQ(circle->startAngle(), Pi / 4);
    EXPECT_FALSE(circle->clockwise());
    // The finished shape hands control back to "select", which is why operation() is called again
    // before each shape that follows.
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    doc()->clear();

    operation("drawLine");
    clickAll({{1, 1}, {6, 1}});
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->startPoint(), QPointF(1, 1));
    EXPECT_EQ(only()->endPoint(), QPointF(6, 1));
    doc()->clear();

    operation("drawPoint");
    clickAll({{2, 3}});
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->type(), KEntity::PointType);
    doc()->clear();

    // An arc counter-clockwise, then one clockwise through the menu.
    operation("drawArc");
    clickAll({{0, 0}, {10, 0}, {0, 10}});
    auto *arc = dynamic_cast<KEntityArc *>(only().get());
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->startAngle(), 0, 1e-12);
    EXPECT_NEAR(arc->endAngle(), Pi / 2, 1e-12);
    doc()->clear();
    operation("drawArc");
    // The direction is chosen after the tool and before the first click. From 0 degrees clockwise
    // to the point at 90 degrees is a turn of -270 degrees, so the end angle is -3 * Pi / 2 and
    // not Pi / 2: the sign carries the direction.
    menu("顺时针", {20, 20});
    clickAll({{0, 0}, {10, 0}, {0, 10}});
    arc = dynamic_cast<KEntityArc *>(only().get());
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(arc->endAngle(), -3 * Pi / 2, 1e-12);
    // Puts the direction back to counter-clockwise for the shapes that follow.
    m_root->setProperty("cw", false);
    doc()->clear();

    operation("drawEllipse");
    // Centre, then the ends of the two half axes: 20 and 10 mm give a box of 40 by 20.
    clickAll({{0, 0}, {20, 0}, {0, 10}});
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->type(), KEntity::EllipseType);
    const QRectF box = only()->boundingRect();
    EXPECT_NEAR(box.width(), 40, 1e-6);
    EXPECT_NEAR(box.height(), 20, 1e-6);
    doc()->clear();

    operation("drawRect");
    // The corners are given from upper right to lower left, so the order of the clicks must not
    // matter. A closed polyline repeats its first vertex at the end, which makes five vertices for
    // four corners.
    clickAll({{10, 5}, {0, 0}});
    ASSERT_TRUE(only());
    EXPECT_TRUE(only()->isClosed());
    EXPECT_EQ(vertices(only()).size(), 5);
    doc()->clear();

    operation("drawRunway");
    // The two corners span the straight part. Half of the height 4 is the radius 2 of the round
    // ends, which reach beyond the corners on both sides: from 0 - 2 = -2 to 10 + 2 = 12.
    clickAll({{0, 0}, {10, 4}});
    ASSERT_TRUE(only());
    EXPECT_NEAR(only()->boundingRect().left(), -2, 1e-9);
    EXPECT_NEAR(only()->boundingRect().right(), 12, 1e-9);
}

// A second click on the centre gives radius 0: no entity is made and the tool stays selected. The
// next try then begins with a new centre, so two more clicks are enough for one circle.
TEST_F(MainView, ZeroRadiusCircleLeavesTheToolActive)
{
    load();
    operation("drawCircle");
    clickAll({{1, 1}, {1, 1}});
    EXPECT_EQ(doc()->count(), 0);
    EXPECT_EQ(dispatch()->currentOperation(), "drawCircle");
    clickAll({{1, 1}, {1, 3}});
    EXPECT_EQ(doc()->count(), 1) << "the next try draws";
}

TEST_F(MainView, PolylineSegmentsCarryTheirBulges)
{
    load();
    operation("drawPolyline");
    // A line to (10, 0), then a tangent arc to (10, 10): a left turn of 180
    // degrees, counter-clockwise, bulge 1; then "确定".
    clickAll({{0, 0}, {10, 0}});
    menu("圆弧", {30, 30});
    click({10, 10});
    move({20, 20});
    // The move before it has stretched the rubber band to (20, 20), but finishing keeps the
    // clicked points only: three vertices, the last at (10, 10). A bulge is stored at the vertex
    // where its segment starts, so the arc's value is in v[1] and the straight line's 0 in v[0].
    menu("确定", {20, 20});
    const QList<KPolylineVertex> v = vertices(only());
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v[0].bulge, 0);
    EXPECT_NEAR(v[1].bulge, 1, 1e-9);
    EXPECT_EQ(QPointF(v[2].x, v[2].y), QPointF(10, 10));
    EXPECT_EQ(dispatch()->currentOperation(), "select");
}

// The first segment has no predecessor to be tangent to, so its heading is fixed as straight down.
// From (0, 0) to (10, 0) that gives a half circle below the line; bulge is the tangent of a
// quarter of the swept angle, here tan(45 degrees) = 1.
TEST_F(MainView, PolylineFirstArcLeavesHeadingDown)
{
    load();
    m_root->setProperty("arc", true);
    operation("drawPolyline");
    clickAll({{0, 0}, {10, 0}});
    menu("确定", {10, 0});
    const QList<KPolylineVertex> v = vertices(only());
    ASSERT_EQ(v.size(), 2);
    EXPECT_NEAR(v[0].bulge, 1, 1e-9) << "down, then round to the right: a counter-clockwise half circle";
}

TEST_F(MainView, PolylineEndsByEscapeOrNotAtAll)
{
    load();
    operation("drawPolyline");
    clickAll({{0, 0}, {10, 0}, {10, 10}});
    move({30, 30});
    QTest::keyClick(m_window, Qt::Key_Escape);
    processEventsFor(20);
    const QList<KPolylineVertex> v = vertices(only());
    ASSERT_EQ(v.size(), 3) << "the rubber band is not part of it";
    EXPECT_EQ(QPointF(v[2].x, v[2].y), QPointF(10, 10));
    EXPECT_TRUE(cachePoints().isEmpty());
    doc()->clear();

    // One click: "确定" builds nothing and returns to "select"; a reset shows "取消".
    operation("drawPolyline");
    click({0, 0});
    menu("确定", {5, 5});
    EXPECT_EQ(doc()->count(), 0);
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    operation("drawPolyline");
    click({0, 0});
    Seen seen;
    dispatch()->reset();
    EXPECT_EQ(doc()->count(), 0);
    EXPECT_TRUE(seen.drawInfo.contains(QStringLiteral("取消")));
}

TEST_F(MainView, PolylineClosesOnItsFirstVertex)
{
    load();
    operation("drawPolyline");
    clickAll({{0, 0}, {10, 0}, {10, 10}});
    // 3 px away from the first vertex: the rubber band takes it exactly.
    QTest::mouseMove(m_window, at({0, 0}) + QPoint(3, -3));
    QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, at({0, 0}) + QPoint(3, -3));
    menu("确定", {30, 30});
    ASSERT_TRUE(only());
    EXPECT_TRUE(only()->isClosed());
    // Three clicked vertices and the closing one, which lies exactly on the first although the
    // click was 3 px off in both directions. Without the snap the end would miss by 0.6 mm and the
    // shape would stay open.
    EXPECT_EQ(vertices(only()).size(), 4);
}

TEST_F(MainView, PolarTrackingSnapsTheBandToTheAxis)
{
    load();
    operation("drawLine");
    click({0, 0});
    // 2 px off the vertical through the start, 50 px above it.
    QTest::mouseMove(m_window, at({0, 10}) + QPoint(2, 0));
    processEventsFor(20);
    const QList<QPointF> pts = cachePoints();
    ASSERT_EQ(pts.size(), 3);
    EXPECT_EQ(pts[2].x(), 0) << "exactly vertical";
    // Tracking keeps the distance from the start and changes only the direction: the mouse is 2 px
    // across and 50 px up, so the band is hypot(2, 50) / 5 = 10.008 mm long, not the 10 mm of a
    // plain projection onto the axis.
    EXPECT_NEAR(pts[2].y(), std::hypot(2, 50) / 5, 1e-12);
    const QVariantList track = rootProperty("polarTrack").toList();
    ASSERT_EQ(track.size(), 1) << "the gray guide";
    EXPECT_DOUBLE_EQ(track[0].toDouble(), Pi / 2);

    // Far off every axis: no tracking.
    move({5, 8});
    EXPECT_TRUE(rootProperty("polarTrack").toList().isEmpty());
    EXPECT_EQ(cachePoints()[2], QPointF(5, 8));
}

TEST_F(MainView, LayersOneAndTwoHiddenDrawOnLayerThree)
{
    load();
    // Layer 0 is still visible here, yet the line goes to layer 3: layer 0 is not taken as a
    // fallback for new shapes.
    dispatch()->setLayerVisible(1, false);
    dispatch()->setLayerVisible(2, false);
    operation("drawLine");
    clickAll({{0, 0}, {5, 0}});
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->layer(), 3);
    dispatch()->undo();
    EXPECT_EQ(doc()->count(), 0);
    dispatch()->redo();
    EXPECT_EQ(doc()->count(), 1);
}

TEST_F(MainView, ClicksAndWindowsSelect)
{
    load();
    const KEntityPtr a = add(new KEntityLine(0, 0, 10, 0));
    const KEntityPtr b = add(new KEntityLine(0, 20, 10, 20));
    click({5, 0});
    EXPECT_TRUE(a->isSelected());
    EXPECT_FALSE(b->isSelected());
    a->setFlag(KEntity::Selected, false);

    // Drags a selection window from one corner to the other. The start has to lie on empty space,
    // and the horizontal direction of the drag decides the rule for what gets selected.
    auto window = [&](const QPointF &from, const QPointF &to) {
        move(from);
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at(from));
        EXPECT_EQ(cachePoints().size(), 2) << "a press on empty space starts a window";
        move(to);
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at(to));
        EXPECT_TRUE(cachePoints().isEmpty());
    };
    // To the right: only what lies inside.
    window({-1, 25}, {5, 15});
    EXPECT_FALSE(b->isSelected());
    window({-1, 25}, {11, 15});
    EXPECT_TRUE(b->isSelected());
    b->setFlag(KEntity::Selected, false);
    // To the left: crossing is enough.
    window({5, 25}, {-1, 15});
    EXPECT_TRUE(b->isSelected());
    EXPECT_FALSE(a->isSelected());
}

TEST_F(MainView, WhileAJobRunsClicksDoNothingButWindowsSelect)
{
    load();
    const KEntityPtr a = add(new KEntityLine(0, 0, 10, 0));
    KCutter::ins()->set_isRunning(true);
    operation("drawLine");
    click({20, 20});
    // No point was collected, so the click did not even begin a line. Selecting changes no
    // geometry and stays possible during the job, as the window below shows.
    EXPECT_TRUE(cachePoints().isEmpty());
    operation("select");
    move({-1, 5});
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at({-1, 5}));
    move({11, -5});
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at({11, -5}));
    EXPECT_TRUE(a->isSelected());
}

// In node editing the press holds the node under it and the release moves it in one step.
TEST_F(MainView, NodeEditDragsTheNodeUnderThePress)
{
    load();
    add(new KEntityLine(0, 0, 10, 0), true);
    operation("nodeEdit");
    // One pixel beside the node in both directions, so the press has to find the node within a
    // tolerance. That pixel is 0.2 mm, hence the tolerance of the end position below; the other
    // end must stay exactly where it was.
    const QPoint grip = at({10, 0}) + QPoint(1, 1);
    QTest::mouseMove(m_window, grip);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, grip);
    move({12, 4});
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at({12, 4}));
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), QStringLiteral("移动直线"));
    auto *moved = dynamic_cast<KEntityLine *>(only().get());
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->p1(), QPointF(0, 0));
    EXPECT_NEAR(moved->p2().x(), 12, 0.2);
    EXPECT_NEAR(moved->p2().y(), 4, 0.2);
}

TEST_F(MainView, DraggingTheSelectionIsOneStep)
{
    load();
    const KEntityPtr a = add(new KEntityLine(0, 0, 10, 0), true);
    KCutter::ins()->set_allowDragging(true);
    // 2 px beside the end point: the press takes the point.
    const QPoint grip = at({10, 0}) + QPoint(2, 1);
    QTest::mouseMove(m_window, grip);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_EQ(dispatch()->currentOperation(), "drag");
    move({13, 4});
    // The displacement counts from the end point (10, 0) that the press snapped to, not from the
    // mouse: 13 - 10 = 3 and 4 - 0 = 4. Measured from the pressed pixel at (10.4, -0.2) it would
    // be 2.6 and 4.2.
    EXPECT_DOUBLE_EQ(view()->dragX(), 3);
    EXPECT_DOUBLE_EQ(view()->dragY(), 4);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at({13, 4}));
    // While the mouse moves, the displacement is held in the view; the release turns it into one
    // undoable command and sets it back to 0. If it stayed, the moved drawing would be shown
    // shifted a second time.
    ASSERT_EQ(dispatch()->count(), 1);
    EXPECT_EQ(dispatch()->command(0)->text(), "translateSelected");
    ASSERT_TRUE(only());
    EXPECT_EQ(only()->startPoint(), QPointF(3, 4));
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(view()->dragX(), 0);
    EXPECT_GT(m_positionReports, 0);

    // Released where it was pressed: a pick, no step.
    dispatch()->clear();
    // The line's end point is now at (13, 4), so the second grip is taken there.
    const QPoint grip2 = at({13, 4}) + QPoint(2, 1);
    QTest::mouseMove(m_window, grip2);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, grip2);
    EXPECT_EQ(dispatch()->currentOperation(), "drag");
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, grip2);
    EXPECT_EQ(dispatch()->count(), 0);
    EXPECT_FALSE(only()->isSelected()) << "the pick toggled the selection";

    // Empty space starts a window even with dragging allowed.
    move({35, 30});
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at({35, 30}));
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(cachePoints().size(), 2);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at({35, 30}));
}

// Fault: with "允许拖动" ticked a drag moved the drawing while a job ran
// (or the automation): the job's marks and next cut moved under it.
TEST_F(MainView, ADragWaitsForTheJob)
{
    load();
    add(new KEntityLine(0, 0, 10, 0), true);
    KCutter::ins()->set_allowDragging(true);
    KCutter::ins()->set_isRunning(true);
    const QPoint grip = at({10, 0}) + QPoint(2, 1);
    QTest::mouseMove(m_window, grip);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, grip);
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    move({13, 4});
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at({13, 4}));
    EXPECT_EQ(dispatch()->count(), 0);
    EXPECT_EQ(only()->startPoint(), QPointF(0, 0));

    // A drag begun before the job leaves the drawing where it was.
    KCutter::ins()->set_isRunning(false);
    QTest::mouseMove(m_window, grip);
    QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, grip);
    ASSERT_EQ(dispatch()->currentOperation(), "drag");
    move({13, 4});
    // The job starts between the move and the release, when the view already holds a displacement.
    // The release must check again: it drops the displacement, makes no undo step and still leaves
    // "drag" for "select".
    KCutter::ins()->set_isRunning(true);
    QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at({13, 4}));
    EXPECT_EQ(dispatch()->count(), 0);
    EXPECT_EQ(only()->startPoint(), QPointF(0, 0));
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(view()->dragX(), 0);
}

// Follows the step counter through a whole stretch: press and release set the window (1, then 2),
// the next press sets the start of the stretch (4), and the release ends it (5) and returns to
// "select". Moving in step 4 updates the end point.
TEST_F(MainView, StretchRunsThroughItsSteps)
{
    RecordingFeature feature;
    load({{"addNewFunction", &feature}});
    KCutter *c = KCutter::ins();
    operation("stretch");
    auto press = [&](const QPointF &p) {
        move(p);
        QTest::mousePress(m_window, Qt::LeftButton, Qt::NoModifier, at(p));
    };
    auto release = [&](const QPointF &p) {
        move(p);
        QTest::mouseRelease(m_window, Qt::LeftButton, Qt::NoModifier, at(p));
    };
    press({0, 0});
    EXPECT_EQ(c->contryStretchStep(), 1);
    EXPECT_EQ(c->startRectangle(), QPointF(0, 0));
    release({10, 10});
    EXPECT_EQ(c->contryStretchStep(), 2);
    EXPECT_EQ(c->endRectangle(), QPointF(10, 10));
    press({5, 5});
    EXPECT_EQ(c->contryStretchStep(), 4);
    EXPECT_EQ(c->startStretch(), QPointF(5, 5));
    move({8, 5});
    EXPECT_EQ(c->endStretch(), QPointF(8, 5));
    release({8, 5});
    EXPECT_EQ(c->contryStretchStep(), 5);
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    // The entities are gathered once and before the stretching; the second, identical move inside
    // release() must not add another call.
    EXPECT_EQ(feature.calls, QStringList({"getShapeStretcEnt", "shapeStretching"}));

    // Entered offsets: every release records the window end and returns to step 2.
    c->set_isHandleStretch(true);
    c->set_contryStretchStep(2);
    operation("stretch");
    press({1, 1});
    EXPECT_EQ(c->contryStretchStep(), 4);
    release({2, 2});
    EXPECT_EQ(c->contryStretchStep(), 2);
    EXPECT_EQ(c->endRectangle(), QPointF(2, 2));
    // The tool is not chosen again here: with entered offsets a release leaves it ready for the
    // next round, and each round overwrites the window end, first (2, 2), then (4, 4).
    press({3, 3});
    release({4, 4});
    EXPECT_EQ(c->contryStretchStep(), 2);
    EXPECT_EQ(c->endRectangle(), QPointF(4, 4));
}

// Regression: a handler that threw left the points it had half collected.
TEST_F(MainView, AHandlerThatThrowsDropsItsPointsAndEndsOnlyItself)
{
    RecordingFeature feature;
    feature.fail = true;
    load({{"addNewFunction", &feature}});
    // The object lives on this test's stack, so the engine's garbage collector must never delete
    // it.
    QQmlEngine::setObjectOwnership(&feature, QQmlEngine::CppOwnership);
    operation("stretch");
    // Step 4 is set directly, so the next move calls shapeStretching() at once and runs into the
    // error. The two points stand for a half-collected shape that the failing handler has to drop.
    KCutter::ins()->set_contryStretchStep(4);
    m_root->setProperty("cachePoints", QVariantList {QPointF(0, 0), QPointF(1, 1)});
    move({3, 3});
    EXPECT_EQ(feature.calls, QStringList {"shapeStretching"});
    EXPECT_TRUE(cachePoints().isEmpty());
    // Exactly one warning: the error is reported, not swallowed, and it does not repeat.
    EXPECT_EQ(m_log.messages(QtWarningMsg).filter(QStringLiteral("stretch failed")).size(), 1);

    // The view goes on working.
    operation("drawLine");
    clickAll({{0, 0}, {5, 0}});
    EXPECT_EQ(doc()->count(), 1);
}

TEST_F(MainView, MenuShowsSizeAndRefusesTwoShapesForTheStartPoint)
{
    load({{"warning", &warning}});
    add(new KEntityLine(0, 0, 10, 0), true);
    add(new KEntityLine(0, 0, 0, 5.5), true);
    Seen seen;
    menu("显示尺寸", {30, 30});
    // The size is that of the common bounding box of both lines: 10 wide and 5.5 high, with the
    // centre at half of each, (5, 2.75).
    EXPECT_EQ(seen.drawInfo, QStringList {QStringLiteral("尺寸：10 , 5.5  中心：5 , 2.75")});
    menu("附近为起点", {30, 30});
    EXPECT_EQ(warning.notices, QStringList {QStringLiteral("请选中一个图形，且只可选中一个图形")});
    EXPECT_EQ(dispatch()->count(), 0);

    // Without a selection neither is offered; outside "select" "取消" is.
    for (const KEntityPtr &e : doc()->entities())
        e->setFlag(KEntity::Selected, false);
    click({30, 30}, Qt::RightButton);
    EXPECT_FALSE(menuShows("显示尺寸"));
    EXPECT_FALSE(menuShows("取消"));
}

TEST_F(MainView, MenuDocksTheSelectionAndSetsTheZero)
{
    if (!dispatcherHas("setAbsoluteDocked") || !dispatcherHas("setRelativeZero"))
        GTEST_SKIP() << "the docking commands are not in this build";
    load();
    add(new KEntityPolyline({{2, 3, 0}, {6, 3, 0}, {6, 5, 0}, {2, 5, 0}, {2, 3, 0}}), true);
    menu("左下移到零点", {30, 30});
    ASSERT_TRUE(only());
    EXPECT_NEAR(only()->boundingRect().left(), 0, 1e-9);
    // QRectF::top() is the smallest y. With y pointing up in the drawing that is the lower edge,
    // so left and top at 0 mean that the lower left corner lies on the zero point.
    EXPECT_NEAR(only()->boundingRect().top(), 0, 1e-9);
    EXPECT_GT(m_positionReports, 0);
    menu("中心移到零点", {30, 30});
    EXPECT_NEAR(only()->boundingRect().center().x(), 0, 1e-9);
    EXPECT_NEAR(only()->boundingRect().center().y(), 0, 1e-9);

    // Cleared so that the check below sees only the report caused by moving the zero point, not
    // those of the two docking steps.
    m_positionReports = 0;
    menu("这里为零点", {5, 6});
    EXPECT_EQ(KUserSetting::ins()->currentRelativeZero(), QPointF(5, 6));
    EXPECT_GT(m_positionReports, 0);
}

TEST_F(MainView, MenuMakesTheSelectionMarksAndTakesThemBack)
{
    // Set before load(), so the window is built with vision present; reset() turns it off again
    // for the next test.
    KMachineSetting::ins()->set_existVision(true);
    load();
    add(new KEntityCircle(3, 4, 1, 0, false), true)->setLayer(0); // marks are made on layer 0 only
    menu("添加定位点", {30, 30});
    ASSERT_EQ(doc()->markedEntities().size(), 1);
    // The mark's nominal position is the centre of the circle. It is kept in a list beside the
    // marked entity, and deleting the mark has to empty both.
    EXPECT_EQ(KAddNewFunction::ins()->theoryNew(), QList<QPointF>({{3, 4}}));

    // Deletion works on the selection, so the mark itself must be selected first. Adding and
    // deleting make one undo step each, hence the count of 2 at the end.
    doc()->markedEntities().first()->setFlag(KEntity::Selected, true);
    menu("删除定位点", {30, 30});
    EXPECT_TRUE(doc()->markedEntities().isEmpty());
    EXPECT_TRUE(KAddNewFunction::ins()->theoryNew().isEmpty());
    EXPECT_EQ(dispatch()->count(), 2);
}

TEST_F(MainView, MeasureShowsLengthAndDistances)
{
    load();
    operation("measure");
    Seen seen;
    click({0, 0});
    move({3, 4});
    QObject *label = m_window->findChild<QObject *>(QStringLiteral("measureLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->property("visible").toBool());
    EXPECT_EQ(label->property("text").toString(), "5.0000");
    click({3, 4});
    EXPECT_EQ(seen.drawInfo.last(), QStringLiteral("测量长度:5.0000 横距:3.0000 竖距:4.0000"));
    EXPECT_TRUE(label->property("text").toString().isEmpty());
    // Unlike the drawing tools, measuring stays active after its second click, so the next
    // distance can be taken at once.
    EXPECT_EQ(dispatch()->currentOperation(), "measure");
}

TEST_F(MainView, RulersFollowTheFactor)
{
    load();
    setView(1, QPointF(100, 400));
    EXPECT_DOUBLE_EQ(rootProperty("step").toDouble(), 10);
    EXPECT_EQ(rootProperty("scaleStep").toInt(), 10000);
    QVariant first, second;
    QMetaObject::invokeMethod(m_root, "topLabel", Q_RETURN_ARG(QVariant, first), Q_ARG(QVariant, 0));
    QMetaObject::invokeMethod(m_root, "topLabel", Q_RETURN_ARG(QVariant, second), Q_ARG(QVariant, 1));
    // A minor step of 10 px and ten of them to a labelled tick make 100 px between labels: 100 mm
    // at factor 1 and 0.1 mm at factor 1000.
    EXPECT_DOUBLE_EQ(second.toDouble() - first.toDouble(), 100);
    // The first major tick lies left of the area, at a whole division of the drawing.
    const double startX = rootProperty("startX").toDouble();
    EXPECT_LT(startX, 0);
    // Inverts the view's mapping: the pixel minus the offset 100, divided by the factor 1, must be
    // the number written at the tick.
    EXPECT_NEAR((startX - 100) / 1 - first.toDouble(), 0, 1e-9) << "the tick's world x is its label";

    setView(1000, QPointF(100, 400));
    QMetaObject::invokeMethod(m_root, "topLabel", Q_RETURN_ARG(QVariant, first), Q_ARG(QVariant, 0));
    QMetaObject::invokeMethod(m_root, "topLabel", Q_RETURN_ARG(QVariant, second), Q_ARG(QVariant, 1));
    EXPECT_NEAR(second.toDouble() - first.toDouble(), 0.1, 1e-12);
}

TEST_F(MainView, WheelZoomsAboutTheMouseWithinTheLimits)
{
    load();
    const QPoint p = at({5, 5});
    // Sends the wheel event directly to the window at the fixed pixel p; a delta of 120 is one
    // notch, and its sign is the direction.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(p), QPointF(m_window->mapToGlobal(p)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(m_window, &event);
    };
    wheel(120);
    EXPECT_NEAR(view()->factor(), 5 / KDrawingView::ZoomStep, 1e-9);
    // The world point under the mouse must stay under it: the pixel that showed x = 5 before the
    // zoom still maps to x = 5 after it.
    EXPECT_NEAR(view()->screenToWorld(m_preview->mapFromScene(QPointF(p))).x(), 5, 1e-9);
    // Enough notches to run into the limit and on past it. The factor must then equal the limit
    // exactly, so it is clamped and not merely refused once the next step would be too large.
    for (int i = 0; i < 60; ++i)
        wheel(120);
    EXPECT_DOUBLE_EQ(view()->factor(), KDrawingView::MaxFactor);
    for (int i = 0; i < 80; ++i)
        wheel(-120);
    EXPECT_DOUBLE_EQ(view()->factor(), KDrawingView::MinFactor);
}

TEST_F(MainView, FlyingTrailGrowsAndClearsWhenTheCutEnds)
{
    load();
    KCutter *c = KCutter::ins();
    KMotionManager *m = KMotionManager::ins();
    emit m->notifyCutterPosition(QPointF(1, 1));
    EXPECT_TRUE(rootProperty("cuttedPath").toList().isEmpty()) << "only while flying";
    // Both flags are set before the positions arrive; the one sent earlier, with neither set, left
    // no trail. At the end only the flying flag is taken back, and that alone clears the trail
    // although the job still counts as running.
    c->set_isRunning(true);
    c->set_isFlying(true);
    for (int i = 0; i < 3; ++i)
        emit m->notifyCutterPosition(QPointF(i, 2 * i));
    EXPECT_EQ(rootProperty("cuttedPath").toList().size(), 3);
    dispatch()->reset();
    EXPECT_EQ(rootProperty("cuttedPath").toList().size(), 3) << "a reset keeps the trail";
    c->set_isFlying(false);
    EXPECT_TRUE(rootProperty("cuttedPath").toList().isEmpty());
}

TEST_F(MainView, StatusBarShowsTheMouseInTheDrawing)
{
    load();
    move({12.4, -3});
    // 12.4 mm lies on a whole pixel, 100 + 62 = 162, so the position comes back without a rounding
    // error and can be compared exactly.
    EXPECT_EQ(dispatch()->worldMousePosition(), QPointF(12.4, -3));
    QObject *bar = m_window->findChild<QObject *>(QStringLiteral("statusBar"));
    ASSERT_NE(bar, nullptr);
    // The named object only hosts the bar; the content with the mouse property is reached through
    // its item property.
    const QVariant mouse = bar->property("item").value<QObject *>()->property("mouse");
    EXPECT_EQ(mouse.toPointF(), QPointF(12.4, -3));
}

TEST_F(MainView, EveryRepaintRequestRecomputesTheRulers)
{
    load();
    view()->set_factor(1000);
    EXPECT_DOUBLE_EQ(rootProperty("step").toDouble(), 5) << "before the request: still factor 5's";
    EXPECT_EQ(rootProperty("scaleStep").toInt(), 1000);
    emit view()->notifyUpdate();
    EXPECT_EQ(rootProperty("scaleStep").toInt(), 10);
    // Any warning logged counts here, not just one from the rulers, so an unrelated QML warning
    // also fails this test.
    EXPECT_TRUE(m_log.messages(QtWarningMsg).isEmpty()) << qPrintable(m_log.messages(QtWarningMsg).join('\n'));
}

// Regression: the canvas was never told to repaint on a repaint request, so
// an edit did not show until something else repainted it.
TEST_F(MainView, AnEditShowsOnTheRepaintRequest)
{
    load();
    // Lets the first frames be drawn, so that the check for a dark spot below looks at the
    // finished empty canvas.
    processEventsFor(100);
    // The middle of the line that is added later, which runs from (10, 20) to (30, 20).
    const QPoint probe = at({20, 20});
    // Looks at the 3 by 3 pixels around the probe, because rounding and smoothing may put the thin
    // line one pixel beside it. One pixel brighter than gray 100 is enough.
    auto lit = [&] {
        // The offscreen screen hands out what the window last drew.
        const QImage image = m_window->screen()->grabWindow(m_window->winId()).toImage();
        for (int dx = -1; dx <= 1; ++dx)
            for (int dy = -1; dy <= 1; ++dy)
                if (qGray(image.pixel(probe + QPoint(dx, dy))) > 100)
                    return true;
        return false;
    };
    EXPECT_FALSE(lit());
    doc()->addEntity(KEntityPtr(new KEntityLine(10, 20, 30, 20)));
    // The entity is added past the dispatcher, so the repaint request is sent by hand. Drawing
    // happens later, in the event loop, so the result is polled with waitFor() and not read at
    // once.
    emit view()->notifyUpdate();
    EXPECT_TRUE(waitFor(lit));
}

#include "mainview_test.moc"
