// The result slots over the simulated camera and card: recognition through
// the exposure ladder, millimetres from the camera centre, the marks'
// machine positions, the dot grid and the smaller measuring slots.
#include "camerafixture.h"

#include "document/kdocument.h"
#include "logcapture.h"
#include "motion/kmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "settings/koperatornotice.h"
#include "vision/kvisionview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QThread>
#include <QtConcurrent>

namespace {

// 2000 x 1000 px at 100 px/mm: 20 x 10 mm under the camera. One circle of
// 1 mm at drawing (0, 1), which shows at pixel (1000, 400) with the card at 0, 0.
// The view's exposure 5000 is the camera's 500000050 µs, the scene's nominal one.
const char *const oneCircle = R"js({"pixelsPerMM": 100, "noise": 2, "blur": 0.7, "nominalExposureUs": 500000050,
  "marks": [{"x": 0, "y": 1, "diameter": 1}],
  "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 2000, "height": 1000}]}})js";

const char *const nothing = R"js({"pixelsPerMM": 100, "noise": 2, "nominalExposureUs": 500000050, "marks": [],
  "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 2000, "height": 1000}]}})js";

QStringList cardCommandsStartingWith(const QString &prefix)
{
    QStringList out;
    const int n = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (int i = 0; i < n; ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        const QString text = QString::fromUtf8(r.text);
        if (text.startsWith(prefix))
            out << text;
    }
    return out;
}

// The operator's boxes, answered at once; notes whether each opened on the GUI thread.
class NotedBoxes : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &text) override { boxes << text; }
    void warning(const QString &text, int) override { boxes << text; }
    int questionBox(const QString &, const QString &text, int) override
    {
        onGuiThread << (QThread::currentThread() == QCoreApplication::instance()->thread());
        boxes << text;
        return QMessageBox::Ok;
    }
    QStringList boxes;
    QList<bool> onGuiThread;
};

} // namespace

class ResultSlots : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        KOperatorNotice::install(&notedDialogs);
        view->restoreDefaults();
        view->clearLastResult();
        KDocument::ins()->clear();
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        KDeviceConfig::ins()->set_countPerUnit(settingsstore::filled(13, 1000.0));
        KMotionManager::ins()->activation();
        mccsim_record_clear();
        view->set_gamma(1);
        view->set_imgWidth(2000);
        view->set_imgHeight(1000);
        view->set_pixelsPerMM(100);
        view->set_byHexsight(false);
        view->set_cmRadius(1); // the mark's diameter
        view->set_exposure(5000);
        view->set_refreshIndex(2);
    }
    void TearDown() override
    {
        cardAt(0, 0); // later tests read the machine position without a card
        clearFrames();
        view->restoreDefaults();
        view->clearLastResult();
        KDocument::ins()->clear();
        KOperatorNotice::install(nullptr);
        CameraTest::TearDown();
    }
    // Every image slot empty: a camera object without cameras grabs nothing into each.
    void clearFrames()
    {
        useScene(R"js({"marks": [], "cameras": {"hikvision": []}})js");
        for (int i = 0; i < 4; ++i)
            view->grabFrame(i);
        view->destroyCamera();
    }
    void useScene(const char *json)
    {
        loadScene(json);
        view->reconnect();
    }
    // The card at machine (x, y), as the motion manager reads it.
    static void cardAt(double x, double y)
    {
        moveTo(x, y);
        KMotionManager::ins()->getState_axisPos();
    }

    KVisionView *view = KVisionView::ins();
    NotedBoxes notedDialogs;
};

TEST_F(ResultSlots, OffsetsInMillimetresFromTheCameraCentre)
{
    useScene(oneCircle);
    const struct
    {
        double cardX, cardY; // mm
        QPointF offset; // mm
    } cases[] = {{0, 0, {0, 1}}, {-5, 5, {5, -4}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cardX);
        cardAt(c.cardX, c.cardY);
        QPointF offset(-99, -99);
        ASSERT_TRUE(view->getResult(offset));
        EXPECT_NEAR(offset.x(), c.offset.x(), 0.011);
        EXPECT_NEAR(offset.y(), c.offset.y(), 0.011);
        EXPECT_NEAR(view->pixP().x(), 1000 + c.offset.x() * 100, 1);
        EXPECT_NEAR(view->pixP().y(), 500 - c.offset.y() * 100, 1);
        EXPECT_FALSE(view->visionThreadRunning());

        double angle = -1;
        offset = QPointF();
        view->set_refreshIndex(1);
        ASSERT_TRUE(view->getResult(offset, angle));
        EXPECT_EQ(angle, 0);
        EXPECT_NEAR(offset.x(), c.offset.x(), 0.011);
        EXPECT_EQ(view->refreshIndex(), 0); // found: the preview only grabs

        QPointF pix;
        ASSERT_TRUE(view->getResultPixel(pix, angle));
        EXPECT_NEAR(pix.x(), 1000 + c.offset.x() * 100, 1);
        EXPECT_NEAR(pix.y(), 500 + c.offset.y() * 100, 1); // rows from the bottom
    }
}

// Regression: the offset was of the whole pixel, truncated toward zero, so
// that every mark was measured up to a pixel off, always the same way.
TEST_F(ResultSlots, OffsetsKeepTheMarksSubPixelPlace)
{
    useScene(oneCircle);
    const QPointF cards[] = {{0.0037, -0.0061}, {-0.0049, 0.0093}, {0.0088, 0.0072}}; // mm, under a pixel
    for (const QPointF &card : cards) {
        SCOPED_TRACE(testing::Message() << card.x() << ", " << card.y());
        cardAt(card.x(), card.y());
        // mm; the card stands on whole counts
        const QPointF expected =
            QPointF(0, 1) - QPointF(KMotionManager::ins()->currentX(), KMotionManager::ins()->currentY());
        QPointF offset;
        ASSERT_TRUE(view->getResult(offset));
        EXPECT_NEAR(offset.x(), expected.x(), 0.0015);
        EXPECT_NEAR(offset.y(), expected.y(), 0.0015);
        // What the view shows stays in whole pixels.
        EXPECT_EQ(view->pixP(), QPointF(view->recognitionResult().point));
        double angle = 0;
        offset = QPointF();
        ASSERT_TRUE(view->getResult(offset, angle));
        EXPECT_NEAR(offset.x(), expected.x(), 0.0015);
        EXPECT_NEAR(offset.y(), expected.y(), 0.0015);
    }
}

TEST_F(ResultSlots, NotFoundLeavesTheOffsetAndFlagsTheVisionThread)
{
    useScene(nothing);
    QPointF offset(7, 7);
    double angle = 3;
    EXPECT_FALSE(view->getResult(offset));
    EXPECT_EQ(offset, QPointF(7, 7));
    EXPECT_TRUE(view->visionThreadRunning());
    EXPECT_FALSE(view->getResult(offset, angle));
    EXPECT_EQ(view->refreshIndex(), 1); // the preview keeps recognising
    EXPECT_FALSE(view->getResultPixel(offset, angle));
    EXPECT_EQ(offset, QPointF(7, 7));
    EXPECT_EQ(angle, 3);
    EXPECT_EQ(view->exposure(), 5000);
}

TEST_F(ResultSlots, ExposureLadderReachesTheCameraAndReturns)
{
    useScene(oneCircle);
    // The first two exposures see nothing: their grabs fail.
    ASSERT_EQ(camsim_fault(CAMSIM_HIKVISION, 0, CAMSIM_FAULT_GRAB, 2), 0);
    camsim_calls_clear();
    QPointF offset;
    ASSERT_TRUE(view->getResult(offset));
    EXPECT_NEAR(offset.y(), 1, 0.011);
    EXPECT_EQ(view->exposure(), 5000);
    QList<double> sent; // µs: the adapter hands the camera value x 100000 + 50
    for (const QString &call : callsOf({QStringLiteral("MV_CC_SetExposureTime")}))
        sent << call.section(QLatin1Char(' '), -1).toDouble();
    const QList<double> expected {5000, 4500, 5500, 5000};
    ASSERT_EQ(sent.size(), expected.size()) << callsOf({QStringLiteral("MV_CC_SetExposureTime")}).join(QLatin1Char('\n')).toStdString();
    for (int i = 0; i < sent.size(); ++i)
        EXPECT_NEAR(sent[i], expected[i] * 100000, 1e4) << i; // logged with six digits
}

TEST_F(ResultSlots, ImageCentreAndThreePointCircle)
{
    useScene(oneCircle);
    view->set_typeIndex(3);
    KVisionView::RecognitionResult old;
    old.angle = 5;
    view->setRecognitionResult(old);
    QPointF offset(9, 9);
    double angle = -1;
    ASSERT_TRUE(view->getResult(offset, angle));
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(offset, QPointF(0, 0));
    EXPECT_EQ(view->recognitionResult().size, 400); // a fifth of the width

    // Three-point mode: the picked circle (world coordinates, y against the rows).
    view->set_typeIndex(5);
    view->set_genCirRadius(50);
    view->set_cirCenter(QPointF(1200, -300));
    ASSERT_TRUE(view->getResult(offset));
    EXPECT_EQ(offset, QPointF(2, 2));
    EXPECT_EQ(view->pixP(), QPointF(1200, -300));
    EXPECT_FALSE(view->enableThreePoinToCircle());
    EXPECT_EQ(view->recognitionResult().size, 0);
}

TEST_F(ResultSlots, StuckTaskGivesUpAfterThreeSeconds)
{
    useScene(oneCircle);
    view->set_currenTaskFinished(true);
    LogCapture log;
    QElapsedTimer t;
    t.start();
    QPointF offset;
    EXPECT_FALSE(view->getResult(offset));
    EXPECT_GE(t.elapsed(), 2900);
    EXPECT_TRUE(log.contains(QStringLiteral("等待线程释放视觉识别失败")));
    EXPECT_TRUE(view->visionThreadRunning());
    view->set_currenTaskFinished(false);
}

TEST_F(ResultSlots, IdentifyAtWritesTheMarksMachinePosition)
{
    useScene(oneCircle);
    view->set_offsetX(2);
    view->set_offsetY(-3);
    view->set_actual({QPointF(0, 0), QPointF(0, 0)});
    cardAt(-5, 5);
    view->identifyAt(1);
    ASSERT_EQ(view->actual().size(), 2);
    EXPECT_EQ(view->actual()[0], QPointF(0, 0));
    EXPECT_NEAR(view->actual()[1].x(), 2 - 5 + 5, 0.011);
    EXPECT_NEAR(view->actual()[1].y(), -3 + 5 - 4, 0.011);
    view->identifyAt(2); // beyond the list: nothing
    EXPECT_EQ(view->actual().size(), 2);

    // Not found during automatic location: the flags and a warning line.
    useScene(nothing);
    {
        LogCapture log;
        view->set_isAutoMarkLoc(true);
        view->identifyAt(0);
        EXPECT_FALSE(view->isAutoMarkLoc());
        EXPECT_TRUE(view->isAutoMarkLocFail());
        EXPECT_TRUE(log.contains(QStringLiteral("识别失败")));
        EXPECT_TRUE(notedDialogs.boxes.isEmpty());
    }
    // Otherwise a box, on the GUI thread even when measured on a pool task.
    QtConcurrent::run([this] { view->identifyAt(0); }).waitForFinished();
    QElapsedTimer t;
    t.start();
    while (notedDialogs.boxes.isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents();
    EXPECT_EQ(notedDialogs.boxes, QStringList({QStringLiteral("识别失败")}));
    EXPECT_EQ(notedDialogs.onGuiThread, QList<bool>({true}));
}

TEST_F(ResultSlots, GridPadsToTheCellsAndCountsTheDots)
{
    // Seven dots of a 3 x 3 grid with a 2 mm pitch around the camera at (10, 20).
    QByteArray scene = R"js({"pixelsPerMM": 100, "noise": 2, "blur": 0.7, "nominalExposureUs": 500000050, "marks": [)js";
    int n = 0;
    for (double y : {2.2, 0.2, -1.8})
        for (double x : {-1.7, 0.3, 2.3})
            if (n++ < 7)
                scene += QByteArray(n > 1 ? "," : "") + "{\"x\": " + QByteArray::number(10 + x) + ", \"y\": "
                    + QByteArray::number(20 + y) + ", \"diameter\": 0.5}";
    scene += R"js(], "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 2000, "height": 1000}]}})js";
    useScene(scene.constData());
    view->set_offsetX(1);
    view->set_offsetY(2);
    cardAt(10, 20);
    int found = -1;
    const QList<QPointF> grid = view->getGridResult(3, found);
    ASSERT_EQ(grid.size(), 9);
    EXPECT_EQ(found, 7);
    EXPECT_EQ(grid.count(QPointF(11, 22)), 2);
    EXPECT_NEAR(grid.front().x(), 11 - 1.7, 0.02); // the top row from the left
    EXPECT_NEAR(grid.front().y(), 22 + 2.2, 0.02);
    EXPECT_EQ(view->getGridResult(3).size(), 9);

    clearFrames();
    EXPECT_TRUE(view->getGridResult(2, found).isEmpty());
}

TEST_F(ResultSlots, SharpnessContoursCameraFlagAndLight)
{
    useScene(oneCircle);
    EXPECT_GT(view->getSharpness(), 0);

    // The mark's outline 1 mm right of and above an empty drawing's 400 x 400.
    view->set_refreshIndex(2);
    QPointF offset;
    ASSERT_TRUE(view->getResult(offset));
    const QList<QPolygonF> outlines = view->genContours();
    ASSERT_EQ(outlines.size(), 1);
    const QPointF centre = outlines.front().boundingRect().center();
    EXPECT_NEAR(centre.x(), 1000 / 100.0 + 401, 0.05);
    EXPECT_NEAR(centre.y(), (1000 - 400) / 100.0 + 401, 0.05);

    view->getEixtCamera();
    EXPECT_TRUE(view->exitCamera());
    clearFrames();
    view->getEixtCamera();
    EXPECT_FALSE(view->exitCamera());
    EXPECT_EQ(view->getSharpness(), 0);

    view->set_visionRightValue2(35);
    view->lightControlFunc();
    EXPECT_EQ(cardCommandsStartingWith(QStringLiteral("EPWM2")), QStringList({QStringLiteral("EPWM2 5000,35.000000")}));
}

TEST_F(ResultSlots, ExceptionInARecognizerIsLoggedAndTheViewGoesOn)
{
    useScene(oneCircle);
    view->set_typeIndex(1);
    // Bars wider than the drawing functions take.
    view->set_lineWidth(328);
    view->set_crossSize(328.01);
    view->grabFrame(0);
    {
        LogCapture log;
        view->recognize();
        EXPECT_FALSE(log.messages(QtInfoMsg).isEmpty());
    }
    EXPECT_EQ(view->recognitionResult().size, 0);
    view->set_typeIndex(0);
    QPointF offset;
    EXPECT_TRUE(view->getResult(offset));
}
