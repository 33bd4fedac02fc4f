// The camera's scale calibration on the simulated card and camera: the
// camera sees the figure the laser cut (or a mark already there) where the
// machine stands, and the scale comes from two looks 1 mm apart.
#include "motorjob.h"

#include "app/kapplicationshell.h"
#include "facade/kaddnewfunction.h"
#include "motion/kwarning.h"
#include "platform/cameras/camsim.h"
#include "testsupport/logcapture.h"
#include "vision/cameras/kadapterhik.h"
#include "settings/koperatornotice.h"
#include "testsupport/qmlwindow.h"
#include "vision/kvisionview.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cmath>
#include <functional>
#include <memory>

namespace scalecalibration_test {

using namespace motorjob;

namespace {

const QPointF relativeZero(100, 50); // mm, where the figure is cut
const QPointF cameraOffset(30, -20); // mm, the camera's centre from the machine's position
constexpr double oldScale = 150; // px/mm, the scale before a calibration

// A 2000 x 1000 px camera mounted at cameraOffset. %1 is the scene's px/mm,
// %2 the width of the laser's cuts it shows (mm), %3 its marks.
const char *const sceneTemplate = R"js({"pixelsPerMM": %1, "kerf": %2, "noise": 2, "blur": 0.7,
  "nominalExposureUs": 500000050, "marks": [%3],
  "cameras": {"hikvision": [{"model": "GE500", "serial": "S1", "width": 2000, "height": 1000,
                             "offsetX": 30, "offsetY": -20}]}})js";

class ScaleCalibration : public MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        camsim_reset();
        KAdapterHik::setLibraryFile(QString());
        KLayerParameter::ins()->set_useAxisZ(false);
        KUserSetting::ins()->set_currentRelativeZero(relativeZero);
        KAddNewFunction::ins()->set_pixelsPerMMT(oldScale);
        view->restoreDefaults();
        view->clearLastResult();
        view->set_gamma(1);
        view->set_imgWidth(2000);
        view->set_imgHeight(1000);
        view->set_pixelsPerMM(200);
        view->set_byHexsight(false);
        view->set_exposure(5000);
        view->set_refreshIndex(2);
        view->set_offsetX(cameraOffset.x());
        view->set_offsetY(cameraOffset.y());
        // The figure: a circle of 0.5 mm radius, a cross 1 mm arm to arm.
        view->set_cmRadius(1);
        view->set_crossSize(1);
        view->set_lineWidth(0.05);
        m_answer = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYesNo, [this](const QString &text) {
            // The start's homing question is answered No and not noted.
            const bool homing = text.endsWith(QStringLiteral("未回零，是否回零"));
            if (!homing)
                questions << text;
            KWarning::ins()->set_btRet(homing ? KWarning::noButton : yesNoAnswer);
            KWarning::ins()->set_btIsEnter(true);
        });
        m_box = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYes, [this](const QString &text) {
            questions << text;
            KWarning::ins()->set_btRet(KWarning::okButton);
            KWarning::ins()->set_btIsEnter(true);
        });
    }
    void TearDown() override
    {
        QObject::disconnect(m_answer);
        QObject::disconnect(m_box);
        MotorCutting::TearDown();
        // Every image slot empty: a camera object without cameras grabs nothing into each.
        char error[512];
        camsim_load_scene(R"js({"marks": [], "cameras": {"hikvision": []}})js", error, sizeof error);
        view->reconnect();
        for (int i = 0; i < 4; ++i)
            view->grabFrame(i);
        view->destroyCamera();
        view->restoreDefaults();
        view->clearLastResult();
        KAddNewFunction::ins()->set_pixelsPerMMT(0);
        camsim_reset();
    }

public:
    // The cases of a table arrange their scene through these.
    void useScene(double pixelsPerMM, const char *marks, double kerf = 0.05)
    {
        const QString json =
            QString::fromLatin1(sceneTemplate).arg(pixelsPerMM).arg(kerf).arg(QString::fromLatin1(marks));
        char error[512];
        ASSERT_EQ(camsim_load_scene(json.toUtf8().constData(), error, sizeof error), 0) << error;
        view->reconnect();
    }
    KVisionView *view = KVisionView::ins();

protected:
    static void machineAt(double x, double y)
    {
        mccsim_motor_state m {};
        mccsim_get_motor(1, 1, &m);
        mccsim_set_position(1, 1, x * m.scale_true);
        mccsim_get_motor(1, 2, &m);
        mccsim_set_position(1, 2, y * m.scale_true);
    }

    static QPointF machinePosition()
    {
        mccsim_motor_state x {}, y {};
        mccsim_get_motor(1, 1, &x);
        mccsim_get_motor(1, 2, &y);
        return QPointF(x.act_counts / x.scale_true, y.act_counts / y.scale_true);
    }

    static int laserSwitchesOn()
    {
        int on = 0;
        for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_LASER); ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_LASER, i, &r);
            on += r.result == 1;
        }
        return on;
    }

    bool calibrate()
    {
        return runJob([] { KCutter::ins()->handleCaPixeMT(); });
    }

    QStringList questions;
    int yesNoAnswer = KWarning::noButton; // every question but the homing one
    QMetaObject::Connection m_answer, m_box;
};

// The operator's boxes, noted.
class NotedBoxes : public KOperatorNotice
{
public:
    void informationBox(const QString &, const QString &text) override { boxes << text; }
    void warning(const QString &text, int) override { boxes << text; }
    QStringList boxes;
};

// The calibration asked for from the vision dialog, with the program's
// services published under their names and a technician logged in.
class ScaleFromTheDialog : public ScaleCalibration
{
protected:
    void SetUp() override
    {
        ScaleCalibration::SetUp();
        m_permission = cutter()->userPermission();
        cutter()->set_userPermission(1);
        KOperatorNotice::install(&notice);
        shell::initResources();
        engine = std::make_unique<QQmlEngine>();
        shell::publishServices(engine->rootContext());
        open();
    }
    void TearDown() override
    {
        window.reset();
        engine.reset();
        view->setParentItem(nullptr);
        KOperatorNotice::install(nullptr);
        cutter()->set_userPermission(m_permission);
        KAddNewFunction::ins()->forgetPageLoads();
        ScaleCalibration::TearDown();
    }
    void open()
    {
        window = openResourceWindow(*engine, "VisionDialog.qml");
        ASSERT_NE(window, nullptr);
    }
    QObject *control(const char *name) const { return namedControl(window.get(), name); }
    void press(const char *name) { pressNamed(window.get(), name); }
    void tick(const char *name)
    {
        QObject *check = control(name);
        ASSERT_TRUE(check && check->property("enabled").toBool()) << name;
        check->setProperty("checked", true);
        QMetaObject::invokeMethod(check, "toggled");
    }
    void type(const char *name, const QString &text)
    {
        QObject *field = control(name);
        ASSERT_NE(field, nullptr);
        field->setProperty("text", text);
        QMetaObject::invokeMethod(field, "editingFinished");
    }
    double shown(const char *name) const { return control(name)->property("text").toDouble(); }

    NotedBoxes notice;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

private:
    int m_permission = 0;
};

} // namespace

// The scale the calibration finds reaches the view and "PranixVision.json"
// with the vision page's save and is there after a restart; the switches
// that asked for the calibration start clear again.
TEST_F(ScaleFromTheDialog, ScaleSurvivesRestart)
{
    view->set_typeIndex(0);
    useScene(200, R"js({"x": 100.3, "y": 49.8, "diameter": 1})js");
    machineAt(70, 70);
    tick("handlePixelsPerMMTT");
    tick("pixelsPerMMTNoCutT");
    press("visionSavePage");
    ASSERT_TRUE(view->handlePixelsPerMMT() && view->pixelsPerMMTNoCut());

    yesNoAnswer = KWarning::yesButton;
    ASSERT_TRUE(runJob([&] { press("visionPixelScale"); }));
    EXPECT_EQ(questions, QStringList {QStringLiteral("请确保相机视野范围内只存在一个可识别的图形")});
    EXPECT_EQ(laserSwitchesOn(), 0);
    const double found = shown("pixelsPerMMT");
    EXPECT_NEAR(found, 200, 1.5);
    notice.boxes.clear();
    // The page is saved once the job's end has reached the window.
    ASSERT_TRUE(waitFor([this] { return control("visionSavePage")->property("enabled").toBool(); }));
    press("visionSavePage");
    EXPECT_EQ(notice.boxes, QStringList {QStringLiteral("相机参数保存成功 ")});
    EXPECT_EQ(view->pixelsPerMM(), found);
    QFile file(QStringLiteral("PranixVision.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value(QStringLiteral("pixelsPerMM")).toDouble(), found);

    // The restart: the view saved at exit, then its start values and its file.
    window.reset();
    view->setParentItem(nullptr);
    ASSERT_TRUE(view->saveSetup());
    view->restoreDefaults();
    view->loadSetup();
    EXPECT_EQ(view->pixelsPerMM(), found);
    open();
    EXPECT_EQ(shown("pixelsPerMMT"), found);
    EXPECT_FALSE(control("handlePixelsPerMMTT")->property("checked").toBool());
    EXPECT_FALSE(control("pixelsPerMMTNoCutT")->property("checked").toBool());
}

// With "不切割" clear the laser cuts the figure at the relative zero and the
// camera, brought there by the offsets typed into the dialog, measures it.
TEST_F(ScaleFromTheDialog, TheFigureTheLaserCutIsMeasuredThroughTheTypedOffsets)
{
    cutter()->set_selectModel(1); // a circle
    view->set_typeIndex(0);
    view->set_offsetX(0);
    view->set_offsetY(0);
    useScene(200, "");
    open(); // the copies of the cleared offsets
    tick("handlePixelsPerMMTT");
    type("offsetXT", QString::number(cameraOffset.x()));
    type("offsetYT", QString::number(cameraOffset.y()));
    press("visionSavePage");
    ASSERT_EQ(view->offsetX(), cameraOffset.x());

    yesNoAnswer = KWarning::yesButton;
    ASSERT_TRUE(runJob([&] { press("visionPixelScale"); }));
    EXPECT_EQ(questions,
              QStringList {QStringLiteral("请先计算相机偏移量，并且确认零点位置是否允许切割半径为0.5mm的图形")});
    EXPECT_GT(laserSwitchesOn(), 0);
    EXPECT_NEAR(shown("pixelsPerMMT"), 200, 1.5);
    const QPointF end = machinePosition();
    EXPECT_NEAR(end.x(), relativeZero.x() - cameraOffset.x() - 1, 1e-3);
    EXPECT_NEAR(end.y(), relativeZero.y() - cameraOffset.y(), 1e-3);
}

TEST_F(ScaleCalibration, ACutFigureGivesTheCamerasScale)
{
    const struct
    {
        const char *name;
        int figure; // selectModel
        int recognizer; // the view's typeIndex
    } cases[] = {{"circle", 1, 0}, {"cross", 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KAddNewFunction::ins()->set_pixelsPerMMT(oldScale);
        cutter()->set_selectModel(c.figure);
        view->set_typeIndex(c.recognizer);
        useScene(200, "");
        LogCapture log;
        ASSERT_TRUE(calibrate());
        EXPECT_NEAR(KAddNewFunction::ins()->pixelsPerMMT(), 200, 1.5)
            << qPrintable(log.messages().join('\n'));
        EXPECT_FALSE(log.contains(QStringLiteral("计算失败")));
        // The figure was cut about the relative zero, 0.5 mm out.
        const std::vector<cuttrack::Piece> pieces = cuttrack::trackPieces();
        ASSERT_EQ(pieces.size(), c.figure == 1 ? 1u : 2u);
        double farthest = 0;
        for (const cuttrack::Piece &piece : pieces)
            for (const QPointF &p : piece.points)
                farthest = std::max(farthest, std::hypot(p.x() - relativeZero.x(), p.y() - relativeZero.y()));
        EXPECT_NEAR(farthest, 0.5, 0.005);
        // The camera looked at it from over the figure and then 1 mm to the left.
        const QPointF end = machinePosition();
        EXPECT_NEAR(end.x(), relativeZero.x() - cameraOffset.x() - 1, 1e-3);
        EXPECT_NEAR(end.y(), relativeZero.y() - cameraOffset.y(), 1e-3);
        EXPECT_EQ(mccsim_laser_on(1, 1), 0);
        EXPECT_TRUE(questions.isEmpty()) << qPrintable(questions.join(' '));
    }
}

TEST_F(ScaleCalibration, AnExistingMarkIsMeasuredWithoutTheLaser)
{
    view->set_pixelsPerMMTNoCut(true);
    view->set_typeIndex(0);
    // A circle of 1 mm a little off the camera's centre with the machine at (70, 70).
    useScene(200, R"js({"x": 100.3, "y": 49.8, "diameter": 1})js");
    machineAt(70, 70);
    ASSERT_TRUE(calibrate());
    EXPECT_NEAR(KAddNewFunction::ins()->pixelsPerMMT(), 200, 1.5);
    EXPECT_EQ(laserSwitchesOn(), 0);
    EXPECT_TRUE(jobtranscript::programLines().filter(QRegularExpression(QStringLiteral("^M[13]"))).isEmpty());
    // Centred on the mark first, then 1 mm to the left.
    const QPointF end = machinePosition();
    EXPECT_NEAR(end.x(), 70.3 - 1, 0.02);
    EXPECT_NEAR(end.y(), 69.8, 0.02);
}

TEST_F(ScaleCalibration, AFailedCalibrationKeepsTheOldScale)
{
    const struct
    {
        const char *name;
        std::function<void(ScaleCalibration &)> arrange;
        const char *told; // the operator's question or box
        bool moved; // the machine was sent somewhere
        bool laserOn; // the figure was cut
    } cases[] = {
        // The square is no calibration figure: nothing is cut or moved.
        {"square", [](ScaleCalibration &) { KCutter::ins()->set_selectModel(2); }, "不支持该模型", false,
         false},
        // 80 px/mm is too coarse for a mark of this size: logged as failed, not stored.
        {"below 100 px/mm",
         [](ScaleCalibration &t) {
             t.useScene(80, "");
             t.view->set_pixelsPerMM(80);
         },
         nullptr, true, true},
        // X is in alarm: the machine stands still and the division has no answer.
        {"no move",
         [](ScaleCalibration &t) {
             t.view->set_pixelsPerMMTNoCut(true);
             t.useScene(200, R"js({"x": 100.3, "y": 49.8, "diameter": 1})js");
             machineAt(70, 70);
             mccsim_motor_alarm(1, 1, 1);
         },
         nullptr, true, false},
        // The cut does not show, and the operator does not try again.
        {"declined", [](ScaleCalibration &t) { t.useScene(200, "", 0); }, "识别失败,是否继续识别", true,
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KAddNewFunction::ins()->set_pixelsPerMMT(oldScale);
        cutter()->set_selectModel(1);
        view->set_typeIndex(0);
        view->set_pixelsPerMM(200);
        view->set_pixelsPerMMTNoCut(false);
        useScene(200, "");
        questions.clear();
        c.arrange(*this);
        LogCapture log;
        ASSERT_TRUE(calibrate());
        EXPECT_EQ(KAddNewFunction::ins()->pixelsPerMMT(), oldScale);
        const QStringList told = c.told ? QStringList {QString::fromUtf8(c.told)} : QStringList();
        EXPECT_EQ(questions, told);
        // Every failure but the refused figure is logged as a failed calculation.
        EXPECT_EQ(log.contains(QStringLiteral("计算失败")), c.moved);
        EXPECT_EQ(!jobtranscript::programLines().filter(QStringLiteral("G01")).isEmpty(), c.moved);
        EXPECT_EQ(laserSwitchesOn() > 0, c.laserOn);
        mccsim_motor_alarm(1, 1, 0);
        KMotionManager::ins()->activation();
    }
}

} // namespace scalecalibration_test
