// A cut job with automatic location, end to end: the simulated camera over
// every mark of the sheet in turn, each group fitted from its measured marks,
// and the laser's trace on the simulated card where the sheet really lies.
#include "contourfixture.h"
#include "locationfixture.h"
#include "renderedmarks.h"

#include "app/kapplicationshell.h"
#include "cutting/tests/cuttrack.h"
#include "document/kpolylineentity.h"
#include "logcapture.h"
#include "qmlwindow.h"
#include "settings/kprocessparameter.h"
#include "vision/cprojection.h"
#include "vision/hexsight/kadapterhs.h"
#include "vision/kcontourview.h"
#include "vision/modelfiles.h"

#include <QDir>
#include <QFile>

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <memory>

using location::group1;
using location::group2;
using location::pixel;
using location::truePose;

namespace {

constexpr int cutLayer = 1;

class RegisteredCut : public LocationTest
{
protected:
    void SetUp() override
    {
        LocationTest::SetUp();
        KProcessParameter *p = KProcessParameter::ins();
        QList<double> speeds = p->lineSpeed();
        speeds[cutLayer] = 500;
        p->set_lineSpeed(speeds);
        KLayerParameter::ins()->set_layerJumpSpeed(1000);
        KUserSetting::ins()->set_useMicroStep(false);
        KUserSetting::ins()->set_autoLocate(true);
        KLayerParameter::ins()->set_useOrientationGroup(true); // every group is worked
        KCutter::ins()->set_hasClosedLoop(false);
        KCutter::ins()->closedLoop();
    }
    void TearDown() override
    {
        KProcessParameter::ins()->restoreDefaults();
        LocationTest::TearDown();
    }
    // A rectangle of the cut layer in mark group g, drawing mm.
    static KEntityPtr rectangle(double x, double y, double w, double h, int g)
    {
        KEntityPtr r(
            new KEntityPolyline({{x, y, 0}, {x + w, y, 0}, {x + w, y + h, 0}, {x, y + h, 0}, {x, y, 0}}));
        r->setLayer(cutLayer);
        r->setGroupId(g);
        return r;
    }
    // The trace passes through every corner of each part where the sheet
    // put it: one laser-on piece per part, in order.
    static void expectPartsWhereTheSheetLies(const QList<QRectF> &parts)
    {
        const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
        ASSERT_EQ(pieces.size(), size_t(parts.size())) << "one laser-on piece per part";
        for (int k = 0; k < parts.size(); ++k) {
            const QRectF &r = parts[k];
            for (const QPointF &corner : {r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}) {
                double nearest = 1e9;
                for (const QPointF &p : pieces[size_t(k)].points)
                    nearest = std::min(nearest, QLineF(p, truePose(corner)).length());
                EXPECT_LT(nearest, 0.02) << "part " << k << " corner " << corner.x() << "," << corner.y();
            }
        }
    }
    bool runCut()
    {
        KCutter *cutter = KCutter::ins();
        if (!cutter->startJob(QStringLiteral("cut")))
            return false;
        return waitFor([cutter] { return !cutter->isRunning() && !cutter->cuttingProcess().isRunning(); });
    }
};

// A group placed by one mark of a user model: a flag that shows the sheet's
// turn, its model cut from a picture at the camera's scale and made current.
class OneMarkCut : public RegisteredCut
{
protected:
    void SetUp() override
    {
        RegisteredCut::SetUp();
        store->closeStore();
        store->openStore();
        ContourAnswers names; // keeps the proposed name
        KOperatorNotice::install(&names);
        const bool stored =
            store->storeModel(renderedmarks::polygonOf(renderedmarks::modelOfFlag(location::pixelsPerMM)),
                              QStringLiteral("flag"));
        KOperatorNotice::install(&boxes);
        ASSERT_TRUE(stored);
        ASSERT_EQ(store->currentName(), QStringLiteral("flag"));
    }
    void TearDown() override
    {
        RegisteredCut::TearDown();
        store->closeStore();
    }
    // The flag's outline at drawing point at, as a mark of the scene file.
    static QByteArray flagAt(const QPointF &at)
    {
        QByteArray points;
        for (const camsim::Point &p : renderedmarks::flag(at.x(), at.y(), 0).points)
            points += QByteArray(points.isEmpty() ? "" : ", ") + '[' + QByteArray::number(p.x, 'g', 12) +
                ", " + QByteArray::number(p.y, 'g', 12) + ']';
        return "{\"type\": \"outline\", \"points\": [" + points + "]}";
    }

    KContourView *store = KContourView::ins();
};

// The marks located from the vision dialog, with the program's services
// published under their names.
class DialogLocation : public RegisteredCut
{
protected:
    void SetUp() override
    {
        RegisteredCut::SetUp();
        shell::initResources();
        engine = std::make_unique<QQmlEngine>();
        shell::publishServices(engine->rootContext());
        window = openResourceWindow(*engine, "VisionDialog.qml");
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        engine.reset();
        view->setParentItem(nullptr);
        KContourView::ins()->setParentItem(nullptr);
        RegisteredCut::TearDown();
    }
    QObject *control(const char *name) const { return namedControl(window.get(), name); }
    void press(const char *name) { pressNamed(window.get(), name); }
    // The Z targets (mm) and the index among all axis targets of each, in order.
    static QList<QPair<int, double>> zTargets()
    {
        QList<QPair<int, double>> out;
        int moves = 0;
        const int n = mccsim_record_count(1, MCCSIM_REC_CMD);
        for (int i = 0; i < n; ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            const QString text = QString::fromUtf8(r.text);
            if (!QRegularExpression(QStringLiteral("^#[123]j=")).match(text).hasMatch())
                continue;
            if (text.startsWith(QLatin1String("#3j=")))
                out << qMakePair(moves, text.mid(4).toDouble() / 1000);
            ++moves;
        }
        return out;
    }
    // Both groups' parts in the drawing, their marks on the sheet.
    void twoGroups()
    {
        addMarks(group1, 1);
        addMarks(group2, 2);
        useScene(location::sceneOf(group1 + group2));
        KDocument::ins()->addEntity(rectangle(10, 10, 80, 60, 1));
        KDocument::ins()->addEntity(rectangle(140, 10, 80, 60, 2));
    }

    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

} // namespace

// "自动识别" raises the head to the camera's height before anything moves
// under it; with "应用自动结果" the job cuts where the fits put the parts
// without visiting a mark again.
TEST_F(DialogLocation, AutoIdentifyAtCameraHeightThenCutWithItsResult)
{
    KLayerParameter::ins()->set_useAxisZ(true);
    view->set_cameraHeight(5);
    twoGroups();
    mccsim_record_clear();
    press("visionAutoIdentify");
    EXPECT_TRUE(view->isAutoMarkLoc()) << "shown as locating from the raise on";
    ASSERT_TRUE(waitFor([&] { return !view->isAutoMarkLoc(); }));
    QThreadPool::globalInstance()->waitForDone();
    const QList<QPair<int, double>> z = zTargets();
    ASSERT_FALSE(z.isEmpty());
    EXPECT_EQ(z.first(), qMakePair(0, 5.0)) << "Z to the camera's height before any other move";
    EXPECT_FALSE(view->isAutoMarkLocFail());
    const QList<QPointF> actual = facade->actualNew();
    ASSERT_EQ(actual.size(), 8);
    for (int t = 0; t < actual.size(); ++t)
        EXPECT_LT(QLineF(actual[t], truePose((group1 + group2)[t])).length(), pixel) << t;

    QObject *apply = control("visionUseAutoResult");
    ASSERT_NE(apply, nullptr);
    apply->setProperty("checked", true);
    QMetaObject::invokeMethod(apply, "toggled");
    EXPECT_TRUE(view->useAutoResult());
    EXPECT_FALSE(KUserSetting::ins()->autoLocate());

    KLayerParameter::ins()->set_useAxisZ(false);
    camsim_calls_clear();
    mccsim_record_clear();
    ASSERT_TRUE(runCut());
    EXPECT_TRUE(callsOf({QStringLiteral("MV_CC_GetOneFrame")}).isEmpty()) << "no mark measured again";
    expectPartsWhereTheSheetLies({{10, 10, 80, 60}, {140, 10, 80, 60}});
}

// A stop while the head rises starts no location; neither "加工前自动定位"
// nor "应用自动结果" leaves the marked groups uncut.
TEST_F(DialogLocation, AStopDuringTheRaiseAndAJobWithoutEitherBox)
{
    KLayerParameter::ins()->set_useAxisZ(true);
    view->set_cameraHeight(40); // a long way up
    twoGroups();
    mccsim_record_clear();
    press("visionAutoIdentify");
    ASSERT_TRUE(waitFor([] { return !zTargets().isEmpty(); }));
    press("visionAutoIdentify"); // "停止识别"
    ASSERT_TRUE(waitFor([&] { return !view->isAutoMarkLoc(); }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(view->isAutoMarkLoc());
    EXPECT_TRUE(headTargets().isEmpty()) << "no mark visited";
    EXPECT_EQ(facade->actualNew(), group1 + group2);

    KLayerParameter::ins()->set_useAxisZ(false);
    KUserSetting::ins()->set_autoLocate(false);
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
    LogCapture log;
    mccsim_record_clear();
    KCutter::ins()->startJob(QStringLiteral("cut"));
    ASSERT_TRUE(waitFor(
        [] { return !KCutter::ins()->isRunning() && !KCutter::ins()->cuttingProcess().isRunning(); }));
    EXPECT_TRUE(
        log.contains(QStringLiteral("该组存在mark点，但是没勾选加工前自动定位，也没勾选应用自动结果")));
    EXPECT_TRUE(cuttrack::trackPieces().empty()) << "nothing cut";
}

namespace {

// A 300 x 300 mm sheet placed by 2, 3 or 4 of its corner marks through the
// job's own positioning, with the camera page as the operator saved it: a
// 1280 x 960 camera at 25 px/mm, its centre away from the head, read from
// the vision settings file when the view starts.
class SheetRegistration : public RegisteredCut
{
protected:
    static constexpr double pixelsPerMM = 25;
    static constexpr double side = 300; // mm
    static constexpr double origin = 20; // mm, the sheet's lower left corner in the drawing
    const QPointF cameraOffset {40, -25}; // mm, camera centre from the head

    void SetUp() override
    {
        RegisteredCut::SetUp();
        // The locator's models live in "../vision" beside the working folder.
        m_previous = QDir::currentPath();
        ASSERT_TRUE(QDir::current().mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QDir::setCurrent(QStringLiteral("data")));
        ASSERT_TRUE(QDir().mkpath(modelfiles::visionFolder()));
        QFile settings(QStringLiteral("PranixVision.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(QByteArray(R"({"imgWidth": 1280, "imgHeight": 960, "pixelsPerMM": 25, "gamma": 1, )") +
                       "\"offsetX\": " + QByteArray::number(cameraOffset.x()) +
                       ", \"offsetY\": " + QByteArray::number(cameraOffset.y()) + "}");
        settings.close();
        // The first scene before the view's start-up, which makes the camera.
        loadScene(sceneFor({}, Pose {0, 0, 0}.json()).constData());
        view->init();
        view->set_refreshIndex(2); // the preview loop only shows
    }
    void TearDown() override
    {
        view->deInit();
        KContourView::ins()->closeStore(); // opened by the view's start-up
        RegisteredCut::TearDown();
        KAdapterHS::ins()->checkParameters(); // the locator at the view's start values
        QDir::setCurrent(m_previous);
    }

    // Where the sheet lies: turned about its centre, moved, and stretched
    // along the machine's X (about the machine's origin).
    struct Pose
    {
        double angle; // deg, counter-clockwise
        double shiftX, shiftY; // mm
        double stretchX = 1;
        // The turn about the drawing's origin and the move that give the same.
        QPointF move() const
        {
            const QPointF c(origin + side / 2, origin + side / 2);
            return c + QPointF(shiftX, shiftY) - turned(c);
        }
        QPointF turned(const QPointF &p) const
        {
            const double a = angle * M_PI / 180;
            return QPointF(std::cos(a) * p.x() - std::sin(a) * p.y(), std::sin(a) * p.x() + std::cos(a) * p.y());
        }
        QPointF operator()(const QPointF &p) const
        {
            const QPointF q = turned(p) + move();
            return QPointF(stretchX * q.x(), q.y());
        }
        // The sheet's pose in the scene file.
        QByteArray json() const
        {
            const QPointF m = move();
            QByteArray p = "{\"angle\": " + QByteArray::number(angle, 'g', 12) + ", \"shiftX\": " +
                QByteArray::number(m.x(), 'g', 12) + ", \"shiftY\": " + QByteArray::number(m.y(), 'g', 12);
            if (stretchX != 1)
                p += ", \"warp\": [" + QByteArray::number(stretchX, 'g', 12) + ", 0, 0, 0, 1, 0, 0, 0, 1]";
            return p + "}";
        }
    };
    // Marks of type (0 circle, 1 cross) at the drawing points, as the scene file holds them.
    static QList<QByteArray> sceneMarks(const QList<QPointF> &at, int type)
    {
        const QByteArray shape = type == 1 ? R"("type": "cross", "size": 3, "lineWidth": 0.5)"
                                           : R"("type": "circle", "diameter": 3)";
        QList<QByteArray> marks;
        for (const QPointF &m : at)
            marks << "{" + shape + ", \"x\": " + QByteArray::number(m.x(), 'g', 12) +
                    ", \"y\": " + QByteArray::number(m.y(), 'g', 12) + "}";
        return marks;
    }
    QByteArray sceneFor(const QList<QByteArray> &marks, const QByteArray &sheet) const
    {
        QByteArray s = R"js({"pixelsPerMM": 25, "noise": 2, "blur": 0.7, "nominalExposureUs": 500000050, "sheet": )js";
        s += sheet + R"js(, "marks": [)js";
        for (int i = 0; i < marks.size(); ++i)
            s += QByteArray(i ? "," : "") + marks[i];
        return s + R"js(], "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 1280, "height": 960, "offsetX": )js" +
            QByteArray::number(cameraOffset.x()) + ", \"offsetY\": " + QByteArray::number(cameraOffset.y()) + "}]}}";
    }
    // The operator's choice of mark on the vision page, which the marks take.
    void chooseMarks(int type, bool byLocator)
    {
        view->set_typeIndex(type);
        view->set_byHexsight(byLocator);
        // The circle's size: its diameter for OpenCV, its radius for the locator.
        view->set_cmRadius(byLocator ? 1.5 : 3);
        view->set_crossSize(3);
        view->set_lineWidth(0.5);
        view->set_crossRowWidth(0.5);
        view->set_crossColWidth(0.5);
    }
    // A fresh drawing of one group: its marks, then part.
    void drawSheet(const QList<QPointF> &marks, const KEntityPtr &part)
    {
        // A new sheet: nothing measured on the one before is kept.
        KDocument::ins()->clear();
        facade->resetMarkDisplay();
        KOutCProjection::ins()->clearJection();
        facade->set_currentCutGP(0);
        addMarks(marks, 1);
        part->setLayer(cutLayer);
        part->setGroupId(1);
        KDocument::ins()->addEntity(part);
    }
    // mm: the largest distance between the laser-on track and outline, both ways.
    static double trackError(const cuttrack::Run &outline)
    {
        double worst = 0;
        const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
        if (pieces.empty())
            return INFINITY;
        for (const cuttrack::Piece &piece : pieces)
            worst = std::max(worst, cuttrack::hausdorff(piece.points, outline));
        return worst;
    }
    // The cut path of entity through the true pose, finely.
    static cuttrack::Run placed(const KEntityPtr &entity, const Pose &truth)
    {
        cuttrack::Run run;
        for (const cuttrack::Run &r : cuttrack::laserRuns(entity->cutPathWithTolerance(0.0005), 0.0005))
            for (const QPointF &p : r)
                run.push_back(truth(p));
        return run;
    }

private:
    QString m_previous;
};

} // namespace

TEST_F(SheetRegistration, CornersLandWithinTheRecognizersAccuracy)
{
    const double o = origin, e = origin + side; // mm, the sheet's edges in the drawing
    const QList<QPointF> corners {{o, o}, {e, o}, {e, e}, {o, e}};
    const QList<QPointF> four {{o + 5, o + 5}, {e - 5, o + 5}, {e - 5, e - 5}, {o + 5, e - 5}};
    const QList<QPointF> three = four.mid(0, 3);
    const QList<QPointF> two {four[0], four[2]};
    struct Case
    {
        bool locator;
        int type; // 0 circle, 1 cross
        QList<QPointF> marks;
        Pose truth;
    };
    const Case cases[] = {
        {false, 0, two, {3, 2, -1.5}},      {false, 0, three, {-2.2, -4, 3.5}}, {false, 0, four, {0.8, 4.7, 3.9}},
        {false, 1, two, {-1.3, 3.1, 2.2}},  {false, 1, three, {2.4, -2.5, -3}}, {false, 1, four, {-0.6, 1.2, -4.4}},
        {true, 0, two, {-2.7, 1.9, 4.1}},   {true, 0, three, {1.7, -3.3, 0.6}}, {true, 0, four, {-1.1, -4.6, -2.3}},
        {true, 1, two, {2.1, -1.4, -4.2}},  {true, 1, three, {-0.4, 4.4, 1.8}}, {true, 1, four, {2.9, 0.7, 3.3}},
    };
    std::printf("%-8s %-6s %5s %6s %14s %10s %10s %10s\n", "by", "mark", "marks", "turn", "shift mm", "mark mm",
                "corner mm", "track mm");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << (c.locator ? "locator " : "OpenCV ") << (c.type ? "cross, " : "circle, ")
                                        << c.marks.size() << " marks");
        const Pose &t = c.truth;
        useScene(sceneFor(sceneMarks(c.marks, c.type), t.json()));
        chooseMarks(c.type, c.locator);
        const KEntityPtr part = rectangle(o + 10, o + 10, side - 20, side - 20, 1);
        drawSheet(c.marks, part);
        mccsim_record_clear();
        ASSERT_TRUE(runCut());

        const QSharedPointer<CProjection> fit = KOutCProjection::ins()->projection(1);
        ASSERT_TRUE(fit) << "the group was fitted";
        double markError = 0, cornerError = 0;
        const QList<QPointF> actual = facade->actualNew();
        for (int k = 0; k < c.marks.size(); ++k)
            markError = std::max(markError, QLineF(actual.value(k), t(c.marks[k])).length());
        for (const QPointF &corner : corners)
            cornerError = std::max(cornerError, QLineF(fit->mapPoint(corner), t(corner)).length());
        const double track = trackError(placed(part, t));
        std::printf("%-8s %-6s %5d %6.1f %6.1f,%6.1f %10.4f %10.4f %10.4f\n", c.locator ? "locator" : "OpenCV",
                    c.type ? "cross" : "circle", int(c.marks.size()), t.angle, t.shiftX, t.shiftY, markError,
                    cornerError, track);
        EXPECT_LE(cornerError, c.marks.size() == 2 ? 0.02 : 0.01);
        EXPECT_LE(track, cornerError + 0.005);
        EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
    }
}

// Regression: three marks on a sheet stretched 0.05 % along X fit a map that
// is no similarity, and the rounded corners went to the card as arcs whose
// start and end radii differed; the card ended the job on the first.
TEST_F(SheetRegistration, ArcsThroughAStretchingFitAreCutAsTheirCurve)
{
    const Pose truth {1.2, 2.5, -1.5, 1.0005};
    const double o = origin, e = origin + side; // mm, the sheet's edges in the drawing
    const QList<QPointF> marks {{o + 5, o + 5}, {e - 5, o + 5}, {e - 5, e - 5}};
    useScene(sceneFor(sceneMarks(marks, 0), truth.json()));
    chooseMarks(0, false);
    // A rounded square with corners of 30 mm.
    const double b = std::tan(M_PI / 8); // a quarter turn
    const double l = o + 20, h = e - 20; // mm, the square's sides
    const KEntityPtr part(new KEntityPolyline({{l + 30, l, 0},
                                               {h - 30, l, b},
                                               {h, l + 30, 0},
                                               {h, h - 30, b},
                                               {h - 30, h, 0},
                                               {l + 30, h, b},
                                               {l, h - 30, 0},
                                               {l, l + 30, b},
                                               {l + 30, l, 0}}));
    drawSheet(marks, part);
    mccsim_record_clear();
    ASSERT_TRUE(runCut());

    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_ARC_RADIUS), 0);
    EXPECT_EQ(mccsim_anomaly_count(1, 0), 0);
    const double tolerance = KUserSetting::ins()->splineToPolylineTol();
    const double track = trackError(placed(part, truth));
    std::printf("stretched 0.05 %%, 3 marks: track %.4f mm against a chord tolerance of %.3f mm\n", track, tolerance);
    EXPECT_LT(track, tolerance + 0.01);
}

TEST_F(RegisteredCut, TheLaserCutsWhereTheSheetLies)
{
    addMarks(group1, 1);
    addMarks(group2, 2);
    useScene(location::sceneOf(group1 + group2));
    const QList<QRectF> parts {{10, 10, 80, 60}, {140, 10, 80, 60}};
    KDocument::ins()->addEntity(rectangle(10, 10, 80, 60, 1));
    KDocument::ins()->addEntity(rectangle(140, 10, 80, 60, 2));
    camsim_calls_clear();
    mccsim_record_clear();
    ASSERT_TRUE(runCut());

    // The camera stood over every mark in turn: group 1 where the drawing
    // has its marks, group 2 where group 1's fit expects them.
    const QList<QPointF> theory = facade->theoryNew();
    ASSERT_EQ(theory, group1 + group2);
    const QList<QPointF> targets = headTargets();
    ASSERT_GE(targets.size(), theory.size());
    for (int t = 0; t < theory.size(); ++t) {
        SCOPED_TRACE(t);
        if (t < group1.size())
            EXPECT_EQ(targets[t], theory[t]);
        else
            EXPECT_LT(QLineF(targets[t], truePose(theory[t])).length(), 0.05);
    }
    EXPECT_GE(callsOf({QStringLiteral("MV_CC_GetOneFrame")}).size(), theory.size()) << "a frame at each mark";

    // Every mark measured where it really lies.
    const QList<QPointF> actual = facade->actualNew();
    for (int t = 0; t < theory.size(); ++t)
        EXPECT_LT(QLineF(actual[t], truePose(theory[t])).length(), pixel) << t;

    expectPartsWhereTheSheetLies(parts);
}

TEST_F(OneMarkCut, AGroupOfOneModelMarkIsTurnedAndMovedByItsMark)
{
    // The sheet turned 2° (a whole step of the model's rotations) and moved.
    const double turn = 2 * M_PI / 180;
    const QPointF move(1.5, -0.8);
    // p turned by a (radians) about the origin.
    const auto turned = [](const QPointF &p, double a) {
        return QPointF(std::cos(a) * p.x() - std::sin(a) * p.y(), std::sin(a) * p.x() + std::cos(a) * p.y());
    };
    const QPointF mark(5, 4);
    addMarks({mark}, 1);
    useScene(location::sceneWith({flagAt(mark)},
                                 R"js({"angle": 2, "shiftX": 1.5, "shiftY": -0.8, "scale": 1})js"));
    view->set_typeIndex(2);
    const QRectF part(10, 10, 80, 60);
    KDocument::ins()->addEntity(rectangle(part.x(), part.y(), part.width(), part.height(), 1));
    mccsim_record_clear();
    ASSERT_TRUE(runCut());

    const QList<QPointF> targets = headTargets();
    ASSERT_FALSE(targets.isEmpty());
    EXPECT_EQ(targets.front(), mark) << "the camera over the mark first";
    // The group was placed by its mark, measured where the sheet put it.
    EXPECT_TRUE(facade->specialIdentify().value(1));
    EXPECT_EQ(facade->specialIdentifyMethod().value(1), 2);
    EXPECT_EQ(facade->specialTheory().value(1), mark);
    const double angle = facade->specialangle().value(1); // radians
    const QPointF offset(facade->specialOffsetX().value(1), facade->specialOffsetY().value(1));
    EXPECT_NEAR(angle, turn, 0.25 * M_PI / 180);
    EXPECT_LT(QLineF(mark + offset, turned(mark, turn) + move).length(), 2 * pixel);

    // The trace is the drawing turned by the measured angle about the mark
    // and moved by the measured offset.
    const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
    ASSERT_EQ(pieces.size(), size_t(1));
    for (const QPointF &corner : {part.topLeft(), part.topRight(), part.bottomRight(), part.bottomLeft()}) {
        const QPointF placed = mark + offset + turned(corner - mark, angle);
        double nearest = 1e9;
        for (const QPointF &p : pieces.front().points)
            nearest = std::min(nearest, QLineF(p, placed).length());
        EXPECT_LT(nearest, 0.02) << "corner " << corner.x() << "," << corner.y();
    }
}
