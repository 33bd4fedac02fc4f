// Mark identification over the simulated camera and card: one mark measured
// into the facade's lists, the camera position of a mark, the camera move to
// a measured mark, the pixel scale.
#include "locationfixture.h"

#include "devices/kdualplatform.h"
#include "jobstarts.h"
#include "logcapture.h"
#include "vision/cprojection.h"

#include <QtConcurrent>

#include <atomic>

using location::group1;
using location::pixel;
using location::truePose;

namespace {

class MarkIdentify : public LocationTest
{
};

} // namespace

TEST_F(MarkIdentify, OneMarkIsMeasuredIntoItsEntryAndItsGroupsRecord)
{
    useScene(location::sceneOf(group1, location::sheet, QPointF(1.5, -2)));
    addMarks(group1, 7);
    view->set_offsetX(1.5);
    view->set_offsetY(-2);
    headAt(modify->markCameraPosition(0, 2));
    LogCapture log;
    ASSERT_TRUE(modify->identifyAt(2, 7, false));
    const QList<QPointF> actual = facade->actualNew();
    const QPointF truth = truePose(group1[2]);
    EXPECT_LT(QLineF(actual[2], truth).length(), pixel) << actual[2].x() << " " << actual[2].y();
    for (int i : {0, 1, 3})
        EXPECT_EQ(actual[i], group1[i]) << "only the measured mark changes";
    const QPointF d = actual[2] - group1[2];
    EXPECT_DOUBLE_EQ(facade->specialOffsetX()[7], d.x());
    EXPECT_DOUBLE_EQ(facade->specialOffsetY()[7], d.y());
    EXPECT_EQ(facade->specialTheory()[7], group1[2]);
    EXPECT_EQ(facade->specialIdentifyMethod()[7], 0);
    EXPECT_EQ(facade->specialangle()[7], 0.0);
    EXPECT_TRUE(log.contains(QStringLiteral("2识别成功")));
    EXPECT_TRUE(
        log.contains(QStringLiteral("2号mark点X理论值和实际值偏差：%1").arg(facade->getFixedN(d.x(), 3))));
}

TEST_F(MarkIdentify, RefusedAndUnfoundMarksChangeNothing)
{
    useScene(location::sceneOf({}));
    addMarks(group1, 1);
    const struct
    {
        int index, group;
        bool result;
        const char *log;
    } cases[] = {
        {4, 1, true, "识别点编号大于mark点个数"}, // past the marks: nothing grabbed
        {-1, 1, false, "超出范围"},
        {0, -1, false, "超出范围"},
        {0, 200, false, "超出范围"},
        {0, 1, false, "0识别失败"}, // nothing under the camera
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        camsim_calls_clear();
        LogCapture log;
        EXPECT_EQ(modify->identifyAt(c.index, c.group, false), c.result);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.log)));
        EXPECT_EQ(facade->actualNew(), group1);
        EXPECT_EQ(facade->specialTheory()[1], QPointF());
        if (c.result || c.index < 0 || c.group < 0 || c.group >= 200) {
            EXPECT_TRUE(callsOf({QStringLiteral("MV_CC_GetOneFrame")}).isEmpty()) << "no grab";
        }
    }
}

// A first mark found by hand: every mark follows its displacement; the
// relative zero moves where the camera stood off the mark's drawing place,
// except for the marking edition.
TEST_F(MarkIdentify, AManualFirstMarkShiftsEveryMarkAndTheZero)
{
    useScene(location::sceneOf(group1, R"js({"shiftX": 0.3, "shiftY": -0.2})js"));
    const QPointF d(0.3, -0.2);
    const QPointF standOff(0.1, 0); // mm, where the camera stands off mark 0's drawing place
    for (bool punch : {true, false}) {
        SCOPED_TRACE(punch);
        KDocument::ins()->clear();
        KUserSetting::ins()->set_currentRelativeZero(QPointF(50, 60));
        KCutter::ins()->set_customerName(punch ? QStringLiteral("bex_ra_punch") : QString());
        addMarks(group1, 0);
        headAt(group1[0] + standOff);
        std::atomic<bool> found {false};
        QFuture<void> task = QtConcurrent::run([&] { found = modify->identifyAt(0, 0, true); });
        ASSERT_TRUE(waitFor([&] { return task.isFinished(); }));
        ASSERT_TRUE(found.load());
        const QPointF zero = KUserSetting::ins()->currentRelativeZero();
        if (punch) {
            const QList<QPointF> actual = facade->actualNew();
            for (int i = 0; i < group1.size(); ++i) {
                EXPECT_NEAR(actual[i].x(), group1[i].x() + d.x(), pixel) << i;
                EXPECT_NEAR(actual[i].y(), group1[i].y() + d.y(), pixel) << i;
            }
            EXPECT_EQ(zero, QPointF(50, 60));
        } else {
            EXPECT_NEAR(zero.x(), 50 + standOff.x(), pixel);
            EXPECT_NEAR(zero.y(), 60 + standOff.y(), pixel);
            // The drawing went with the zero, and the lists with the drawing.
            EXPECT_NEAR(facade->theoryNew()[1].x(), group1[1].x() + standOff.x(), pixel);
        }
    }
    KCutter::ins()->set_customerName(QString());
}

TEST_F(MarkIdentify, ManualIdentificationRunsOneAtATime)
{
    useScene(location::sceneOf(group1));
    addMarks(group1, 3);
    headAt(group1[1]);
    modify->set_isIdentify(1);
    {
        LogCapture log;
        EXPECT_TRUE(modify->handleIdentifyAt(1, 3, false));
        QThreadPool::globalInstance()->waitForDone();
        EXPECT_TRUE(log.contains(QStringLiteral("正在识别中")));
        EXPECT_EQ(facade->actualNew()[1], group1[1]);
    }
    modify->set_isIdentify(0);
    EXPECT_TRUE(modify->handleIdentifyAt(1, 3, false));
    EXPECT_EQ(modify->isIdentify(), 1);
    ASSERT_TRUE(waitFor([&] { return modify->isIdentify() == 0; }));
    EXPECT_LT(QLineF(facade->actualNew()[1], truePose(group1[1])).length(), pixel);
    EXPECT_EQ(facade->specialTheory()[3], group1[1]) << "the record of the mark's group";
}

TEST_F(MarkIdentify, CameraPositionFromTheMeasuredMarkOrThePreviousGroupsFit)
{
    addMarks(group1, 1);
    addMarks(location::group2, 2);
    view->set_offsetX(1);
    view->set_offsetY(2);
    QList<QPointF> actual = facade->actualNew();
    actual[5] = QPointF(131, -3);
    facade->set_actualNew(actual);
    EXPECT_EQ(modify->markCameraPosition(1, 5), QPointF(130, -5)) << "no fit of group 1 yet";
    EXPECT_EQ(modify->markCameraPosition(0, 1), QPointF(99, -2));

    // Group 1 fitted: group 2's marks are expected where that fit puts them.
    QPointF theory[4], measured[4];
    for (int i = 0; i < 4; ++i) {
        theory[i] = group1[i];
        measured[i] = truePose(group1[i]);
    }
    auto fit = QSharedPointer<CProjection>::create();
    ASSERT_EQ(fit->calculate(4, theory, measured, 0.1, 64), CProjection::Ok);
    KOutCProjection::ins()->setJection(1, fit);
    const QPointF expected = truePose(location::group2[1]) - QPointF(1, 2);
    EXPECT_LT(QLineF(modify->markCameraPosition(1, 5), expected).length(), 1e-6);
    EXPECT_EQ(modify->markCameraPosition(0, 1), QPointF(99, -2)) << "the first group has none before it";
}

TEST_F(MarkIdentify, MoveToPutsTheCameraOverTheMeasuredMarkUnlessRefused)
{
    addMarks(group1, 1);
    QList<QPointF> actual = facade->actualNew();
    actual[2] = QPointF(101, 79);
    facade->set_actualNew(actual);
    view->set_offsetX(1);
    view->set_offsetY(-1);
    KCutter *cutter = KCutter::ins();
    struct
    {
        const char *what;
        std::function<void(bool)> set;
        const char *log;
    } refusals[] = {
        {"automatic location", [&](bool on) { view->set_isAutoMarkLoc(on); }, "自动识别 中，不允许点动"},
        {"job", [&](bool on) { cutter->set_isRunning(on); }, "加工中"},
        {"exchange table", [&](bool on) { KDualPlatform::ins()->set_isRunning(on); }, "交换台运行中"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.what);
        mccsim_record_clear();
        LogCapture log;
        r.set(true);
        modify->moveTo(2);
        QThreadPool::globalInstance()->waitForDone();
        r.set(false);
        EXPECT_TRUE(log.contains(QString::fromUtf8(r.log)));
        EXPECT_TRUE(headTargets().isEmpty());
    }
    mccsim_record_clear();
    modify->moveTo(2);
    ASSERT_TRUE(waitFor([&] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(headTargets(), QList<QPointF>({QPointF(100, 80)}));
    EXPECT_EQ(view->markIndex(), 2);
    EXPECT_FALSE(cutter->isHandleMoveS());
    EXPECT_NEAR(KMotionManager::ins()->currentX(), 100, 1e-3);
}

TEST_F(MarkIdentify, PixelScaleFromAMoveOfTwoToTwentyMillimetres)
{
    KUserSetting::ins()->set_currentRelativeZero(QPointF(10, 20));
    // The page's copies of the view's 1280 x 960 frame, as the dialog loads them.
    facade->openWindowLoadSetUp(QStringLiteral("visionView"));
    ASSERT_EQ(facade->imgWidthT(), 1280);
    const struct
    {
        QPointF head;
        double scale; // px/mm after
    } cases[] = {
        {{20, 20}, 128.0}, // 10 mm in x
        {{11, 20}, 128.0}, // 1 mm: unchanged
        {{35, 20}, 128.0}, // 25 mm: unchanged
        {{10, 32}, 80.0}, // 12 mm in y
        {{13, 20}, 426.667}, // rounded to 3 decimals
    };
    facade->set_pixelsPerMMT(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head.x());
        headAt(c.head);
        modify->calculatePixelsPerMMTT();
        EXPECT_DOUBLE_EQ(facade->pixelsPerMMT(), c.scale);
    }
}

TEST_F(MarkIdentify, CalibrationCutScaleAsksFirst)
{
    view->set_handlePixelsPerMMT(true);
    QStringList asked;
    auto c = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [&](const QString &text) {
        asked << text;
        KWarning::ins()->set_btRet(KWarning::noButton);
        KWarning::ins()->set_btIsEnter(true);
    });
    for (bool noCut : {false, true}) {
        view->set_pixelsPerMMTNoCut(noCut);
        modify->calculatePixelsPerMMTT();
        QThreadPool::globalInstance()->waitForDone();
    }
    QObject::disconnect(c);
    EXPECT_EQ(
        asked,
        QStringList({QStringLiteral("请先计算相机偏移量，并且确认零点位置是否允许切割半径为0.5mm的图形"),
                     QStringLiteral("请确保相机视野范围内只存在一个可识别的图形")}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(KCutter::ins()->isRunning()) << "no calibration cut after No";
}

// Fault: the calibration cut's confirm was asked before the start took its
// stop count: a stop while it was open, then "是", still cut.
TEST_F(MarkIdentify, AStopWhileTheCalibrationCutAsksCancelsIt)
{
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); }))
        << qPrintable(KCutter::ins()->machineBusy());
    view->set_handlePixelsPerMMT(true);
    view->set_pixelsPerMMTNoCut(false);
    JobStarts starts;
    auto c = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [] {
        KCutter::ins()->stop(); // the stop input, while the box is open
        // The stop has ended, and what it ended let go, before "是": only its
        // count refuses the cut.
        waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); });
        KWarning::ins()->set_btRet(KWarning::yesButton);
        KWarning::ins()->set_btIsEnter(true);
    });
    LogCapture log;
    modify->calculatePixelsPerMMTT();
    EXPECT_TRUE(waitFor([&log] { return log.contains(QStringLiteral("开始期间已停止，加工未开始")); }));
    QObject::disconnect(c);
    EXPECT_EQ(starts.count, 0);
    EXPECT_FALSE(KCutter::ins()->jobThreadRunning());
}

TEST_F(MarkIdentify, TheGroupRecordKeepsTheRecognisedAngleInRadians)
{
    // A plate of 8 x 16 mm whose short sides lie along the x axis: the edge
    // recognizer reports its shortest side a quarter turn off the image's y
    // axis (-90°, the line finder hands horizontal segments over left to right).
    const QPointF at(50, 40);
    useScene(location::sceneWith(
        {"{\"type\": \"outline\", \"points\": [[46, 32], [54, 32], [54, 48], [46, 48]]}"}, "{}"));
    addMarks({at}, 4);
    view->set_typeIndex(6);
    headAt(at);
    ASSERT_TRUE(modify->identifyAt(0, 4, false));
    EXPECT_NEAR(view->getResultAng(), -90, 1e-5);
    EXPECT_EQ(facade->specialIdentifyMethod()[4], 6);
    EXPECT_NEAR(facade->specialangle()[4], -1.5707963267948966, 1e-6) << "radians";
    // The middle of a short side: where along the side the Hough segment
    // ends is not pinned to the pixel, so only to a tenth of a millimetre.
    const QPointF measured = facade->actualNew()[0];
    EXPECT_NEAR(measured.x(), at.x(), 0.1);
    EXPECT_NEAR(std::fabs(measured.y() - at.y()), 8, 0.1);
}
