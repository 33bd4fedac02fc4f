// The view's life: the preview loop from init to deInit, the camera slots,
// the marks (moveTo, resetActual) and the recognition type's reset.
#include "visionfixture.h"

#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "logcapture.h"
#include "motion/kmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>

#include <thread>

namespace {

// One camera of 64 x 48. Its model and serial come back as the name "GE500(S1)" in the tests
// below.
const char *const oneCamera = R"js({"marks": [{"x": 0, "y": 0, "diameter": 3}],
  "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 64, "height": 48}]}})js";

// Returns the recorded commands of card 1 in the order they were recorded. The pattern may match
// anywhere in the text, so callers anchor it with "^".
QStringList cardCommandsMatching(const char *pattern)
{
    const QRegularExpression re(QString::fromLatin1(pattern));
    QStringList out;
    const int n = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (int i = 0; i < n; ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        const QString text = QString::fromUtf8(r.text);
        if (re.match(text).hasMatch())
            out << text;
    }
    return out;
}

// The bounding boxes carry a rounding slack of their own.
void expectPoints(const QList<QPointF> &got, const QList<QPointF> &expected)
{
    // Stops this helper when the sizes differ, so the loop cannot index past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x(), expected[i].x(), 1e-6) << i;
        EXPECT_NEAR(got[i].y(), expected[i].y(), 1e-6) << i;
    }
}

// The view takes a mark's position as the centre of the line's bounding box: (10, 20) to (30, 40)
// gives the mark (20, 30).
void addMark(double x1, double y1, double x2, double y2)
{
    auto line = KEntityPtr(new KEntityLine(x1, y1, x2, y2));
    line->setFlag(KEntity::Marked, true);
    KDocument::ins()->addEntity(line);
}

} // namespace

class PreviewLoop : public VisionTest
{
protected:
    void SetUp() override
    {
        VisionTest::SetUp();
        loadScene(oneCamera);
        camsim_set_rate(200);
        // The file object ends with SetUp, which closes it and puts the text on disk before a test
        // calls init. Gamma 1 is the identity curve, which suits the later comparison with the raw
        // pixel value 77.
        QFile settings(QStringLiteral("PranixVision.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"imgWidth": 64, "imgHeight": 48, "gamma": 1})");
    }
};

TEST_F(PreviewLoop, GrabsInModesZeroAndOneAndNothingInOthersThenEndsAtDeInit)
{
    view->init();
    ASSERT_TRUE(view->previewRunning());
    EXPECT_EQ(view->imgWidth(), 64); // the file was read before the camera was made
    EXPECT_EQ(view->cameraName(), QStringList({QStringLiteral("GE500(S1)")}));

    // Mode 1: grabs (and recognises) camera 0.
    ASSERT_TRUE(waitFor([this] { return !view->cameraImage(0).isNull(); }));
    EXPECT_EQ(view->cameraImage(0).size(), QSize(64, 48));

    // Another mode grabs nothing: a new picture does not reach the slot.
    view->set_refreshIndex(2);
    QThread::msleep(60); // a grab begun before the switch ends
    const QString path = writePicture("plain.png", 64, 48, [](int, int) { return 77; });
    showPicture(path);
    QThread::msleep(100);
    EXPECT_NE(view->cameraImage(0).constScanLine(1)[1], 77);
    // Mode 0: grabs.
    view->set_refreshIndex(0);
    ASSERT_TRUE(waitFor([this] {
        // The local copy keeps the pixel data alive while the scan line is read, and both checks
        // look at the same picture even if the loop stores a new one meanwhile.
        const QImage image = view->cameraImage(0);
        return !image.isNull() && image.constScanLine(1)[1] == 77;
    }));

    // deInit ends the loop, without waiting out its bound, and the camera is gone.
    view->deInit();
    EXPECT_FALSE(view->previewRunning());
    // Starts as true so that the check fails in two cases: when the callback gets a camera and
    // when it is not called at all.
    bool camera = true;
    view->withCamera([&camera](KCamera *c) { camera = c != nullptr; });
    EXPECT_FALSE(camera);
    // The settings were saved.
    EXPECT_TRUE(QFile::exists(QStringLiteral("PranixVision.json")));
}

TEST_F(PreviewLoop, RestartsAfterDeInitAndACameraTypeOutsideTheFamiliesMakesNone)
{
    for (int round = 0; round < 3; ++round) {
        view->init();
        view->init(); // a second start does nothing
        ASSERT_TRUE(waitFor([this] { return !view->cameraImage(0).isNull(); }));
        view->deInit();
        ASSERT_FALSE(view->previewRunning());
        resetView();
    }
    QFile settings(QStringLiteral("PranixVision.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write(R"({"cameraTypeIndex": 3})");
    // Unlike in SetUp the object lives on during init, so the text must be flushed by hand before
    // the view reads the file.
    settings.close();
    LogCapture log;
    view->init();
    bool camera = true;
    view->withCamera([&camera](KCamera *c) { camera = c != nullptr; });
    EXPECT_FALSE(camera);
    EXPECT_FALSE(log.messages(QtWarningMsg).isEmpty());
    view->deInit();
}

TEST_F(PreviewLoop, CameraSlotsReachTheCamera)
{
    // This test does not call init, so the settings file is not loaded and the size is set here.
    // No preview loop runs either, so the calls counted below come from the slots.
    view->set_imgWidth(64);
    view->set_imgHeight(48);
    view->reconnect();
    // Drops the calls made while connecting, which would otherwise add to the counts of exposure,
    // stop and start.
    camsim_calls_clear();
    view->setExposure(1234);
    view->setGain(2);
    // The last argument switches grabbing: the two calls together leave one stop and one start in
    // the record.
    view->connectByIndex(0, false, false);
    view->connectByIndex(0, false, true);
    const QStringList exposure = callsOf({"MV_CC_SetExposureTime"});
    ASSERT_EQ(exposure.size(), 1);
    EXPECT_TRUE(exposure.first().contains(QStringLiteral("1.234e"))) << exposure.first().toStdString();
    EXPECT_EQ(callsOf({"MV_CC_StopGrabbing"}).size(), 1);
    EXPECT_EQ(callsOf({"MV_CC_StartGrabbing"}).size(), 1);
    EXPECT_EQ(view->exposure(), 5000); // the property is the dialog's

    // autoSetResolution with no camera of that size changes nothing; with one it takes it.
    view->autoSetResolution(100, 100);
    EXPECT_EQ(view->imgWidth(), 64);
    // Index 2 has no camera. Searching by size finds the 64 x 48 one at index 0 and selects it.
    view->set_cameraIndex(2);
    view->autoSetResolution(64, 48);
    EXPECT_EQ(view->cameraIndex(), 0);
    LogCapture log;
    view->set_imgWidth(640);
    // The overload with one argument goes the other way: it takes a camera index and sets the
    // picture size from that camera, here 640 back to 64.
    view->autoSetResolution(0);
    EXPECT_EQ(view->imgWidth(), 64);
    EXPECT_TRUE(log.contains(QStringLiteral("Set Successfully!")));
    // Only the Hikvision family.
    view->set_imgWidth(640);
    view->set_cameraTypeIndex(1);
    view->autoSetResolution(0);
    EXPECT_EQ(view->imgWidth(), 640);
}

class Marks : public VisionTest
{
protected:
    void SetUp() override
    {
        VisionTest::SetUp();
        KDocument::ins()->clear();
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        // 1000 counts per unit make the commanded positions easy to check: 18 units are sent as
        // 18000.
        KDeviceConfig::ins()->set_countPerUnit(settingsstore::filled(13, 1000.0));
        KMotionManager::ins()->activation();
        // Opening and activating the card may leave commands of their own. Clearing the record
        // lets the tests match the full list of moves.
        mccsim_record_clear();
    }
    // The document is a singleton that outlives the fixture, so marks left in it would reach the
    // next test.
    void TearDown() override
    {
        KDocument::ins()->clear();
        VisionTest::TearDown();
    }
};

TEST_F(Marks, MoveToPutsTheMarkUnderTheCameraAndResetActualFollowsTheDrawing)
{
    addMark(10, 20, 30, 40); // centre (20, 30)
    addMark(-5, -5, 5, 5); // centre (0, 0)
    view->set_offsetX(2);
    view->set_offsetY(-3);
    view->moveTo(0);
    const QList<QPointF> marks {QPointF(20, 30), QPointF(0, 0)};
    expectPoints(view->theory(), marks);
    EXPECT_EQ(view->markIndex(), 0);
    // The target is the mark minus the camera offset, times the counts per unit: (20 - 2) * 1000 =
    // 18000 and (30 - (-3)) * 1000 = 33000.
    EXPECT_EQ(cardCommandsMatching("^#\\d+j="), QStringList({QStringLiteral("#1j=18000"), QStringLiteral("#2j=33000")}));

    // Beyond the marks: theory refreshed, nothing moves, markIndex stays.
    mccsim_record_clear();
    view->set_markIndex(1);
    view->moveTo(2);
    EXPECT_EQ(view->markIndex(), 1);
    EXPECT_TRUE(cardCommandsMatching("^#\\d+j=").isEmpty());

    // While a job runs the move is refused with a log line.
    {
        LogCapture log;
        // Mark 1 exists, so the running flag is the one reason for the refusal. The flag belongs
        // to a singleton and is taken back right after the call.
        KCutter::ins()->set_isRunning(true);
        view->moveTo(1);
        KCutter::ins()->set_isRunning(false);
        EXPECT_TRUE(cardCommandsMatching("^#\\d+j=").isEmpty());
        EXPECT_EQ(view->markIndex(), 1);
        EXPECT_FALSE(log.messages(QtWarningMsg).isEmpty());
    }

    // resetActual: both lists the drawing's marks; without marks the transform goes back to identity.
    view->set_actual({QPointF(1, 1)});
    view->resetActual();
    expectPoints(view->actual(), marks);
    view->setDrawingTransform(QTransform::fromTranslate(3, 4));
    // With marks in the drawing a set transform survives the reset. It falls back to identity once
    // the document is empty.
    view->resetActual();
    EXPECT_EQ(view->drawingTransform(), QTransform::fromTranslate(3, 4));
    KDocument::ins()->clear();
    // Emptying the list is reported by a single signal, although the reset touches both lists and
    // the transform.
    QSignalSpy theorySpy(view, &KVisionViewBase::theoryChanged);
    view->resetActual();
    EXPECT_TRUE(view->theory().isEmpty());
    EXPECT_TRUE(view->actual().isEmpty());
    EXPECT_TRUE(view->drawingTransform().isIdentity());
    EXPECT_EQ(theorySpy.count(), 1);
}

TEST_F(Marks, ATypeChangeClearsTheLastResultAndTheLightTakesItsLevel)
{
    KVisionView::RecognitionResult r;
    r.point = QPoint(5, 6);
    r.size = 40;
    r.angle = 3;
    r.scale = 1.5;
    view->setRecognitionResult(r);
    view->set_typeIndex(2);
    const KVisionView::RecognitionResult after = view->recognitionResult();
    EXPECT_EQ(after.size, 0);
    EXPECT_EQ(after.angle, 0);
    EXPECT_EQ(after.point, QPoint(0, 0));
    // The scale is the one field here that a type change leaves alone: size, angle and point go
    // back to zero, 1.5 stays.
    EXPECT_EQ(after.scale, 1.5);

    view->set_visionRightValue(30);
    view->regulateRight();
    // The level 30 goes out as the second number, with six decimals.
    EXPECT_EQ(cardCommandsMatching("^EPWM"), QStringList({QStringLiteral("EPWM 5000,30.000000")}));
}
