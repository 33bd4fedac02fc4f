// The program as a new user meets it: the demo scene with the vision settings
// that scripts/run.sh writes for a fresh working folder, the vision page kept
// across a real restart, and the layer page of a machine with a height
// controller. Each scenario runs on the program's own start-up in a child
// process of its own.
#include "logcapture.h"
#include "panelstandins.h"
#include "settings/kmachinesetting.h"
#include "startedscenario.h"
#include "testsupport/sourcetree.h"
#include "vision/kvisionview.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace firststart_test {

namespace {

QByteArray sourceFile(const char *relative)
{
    QFile file(sourceTreePath(QString::fromLatin1(relative)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What scripts/run.sh puts into a fresh working folder, with or without its
// vision settings.
SettingsFiles demoFolder(bool withVision = true)
{
    static const QByteArray scene = sourceFile("platform/cameras/CameraScene.default.json");
    static const QByteArray vision = sourceFile("platform/cameras/PranixVision.default.json");
    static const QByteArray machine = sourceFile("platform/cameras/KMachineSetting.default.json");
    SettingsFiles files {{"CameraScene.json", scene}, {KMachineSetting::fileName, machine}};
    if (withVision)
        files.emplace_back("PranixVision.json", vision);
    return files;
}

// "视觉定位" of the right panel, pressed: the dialog it opened.
QObject *openVision(StartedProgram &p)
{
    QObject *open = p.control("rightPanel", "cmd:视觉定位");
    EXPECT_TRUE(StartedProgram::shown(open));
    EXPECT_TRUE(StartedProgram::click(open));
    QObject *dialog = p.loaded("dialog:VisionDialog.qml");
    EXPECT_TRUE(dialog && dialog->property("visible").toBool());
    return dialog;
}

// Pixels of the colour within the rectangle of the view painted over w x h.
int paintedPixels(KVisionView *view, QRect area, QRgb colour)
{
    QImage image(720, 540, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    view->paintView(&painter, QSizeF(image.size()));
    painter.end();
    int n = 0;
    area = area.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += (image.pixel(x, y) & 0xffffff) == (colour & 0xffffff);
    return n;
}

class FirstStart : public testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

using VisionRestart = FirstStart;
using HeightControllerMachine = FirstStart;

} // namespace

// The demo marks are found at once: the camera over the mark at the origin,
// which the scene's sheet shift puts 0.25 mm right and 0.15 mm down of it.
TEST_F(FirstStart, TheVisionDialogFindsTheDemoMark)
{
    for (const auto &file : demoFolder())
        ASSERT_FALSE(file.second.isEmpty()) << file.first;
    EXPECT_EXIT(
        runStarted(demoFolder(),
                   [](StartedProgram &p) {
                       LogCapture log;
                       KVisionView *view = KVisionView::ins();
                       ASSERT_NE(openVision(p), nullptr);
                       ASSERT_FALSE(view->cameraName().isEmpty());
                       // The view paints the last result it could take: painted until it reads OK.
                       const QRect verdict(100, 0, 40, 25);
                       const QRgb green = qRgb(0, 255, 0), red = qRgb(255, 0, 0);
                       ASSERT_TRUE(waitFor([&] { return paintedPixels(view, verdict, green) > 20; }))
                           << "never OK";
                       EXPECT_EQ(paintedPixels(view, verdict, red), 0) << "NG";
                       const KVisionView::RecognitionResult r = view->recognitionResult();
                       const double ppm = view->pixelsPerMM();
                       EXPECT_EQ(ppm, 20);
                       const QPointF mark(640 + 0.25 * ppm, 480 + 0.15 * ppm); // px
                       EXPECT_NEAR(r.exact.x(), mark.x(), 1.5);
                       EXPECT_NEAR(r.exact.y(), mark.y(), 1.5);
                       EXPECT_NEAR(r.size, 3 * ppm, 0.25 * 3 * ppm) << "the mark's diameter";
                       EXPECT_FALSE(log.contains(QStringLiteral("识别失败")))
                           << qPrintable(log.messages().join('\n'));
                   }),
        testing::ExitedWithCode(0), scenarioPassed);
}

// Values entered and saved in "视觉定位" before an exit are what the dialog
// shows after the next start; the cameras switched off stay off, of the make
// chosen too, until they are switched on again.
TEST_F(VisionRestart, SavedValuesAreShownAfterTheNextStart)
{
    // One folder for every run: each child runs this body again, and finds
    // the folder the parent chose in the environment it inherits.
    constexpr const char *folderVariable = "PRANIX_RESTART_FOLDER";
    std::unique_ptr<QTemporaryDir> made;
    if (qEnvironmentVariableIsEmpty(folderVariable)) {
        made = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(made->isValid());
        qputenv(folderVariable, made->path().toLocal8Bit());
    }
    const QString path = qEnvironmentVariable(folderVariable);
    static const struct
    {
        const char *field;
        const char *text;
    } values[] = {
        {"pixelsPerMMT", "64.5"}, {"offsetXT", "1.25"}, {"offsetYT", "-3"}, {"identifyWaitTimeT", "150"}};
    static constexpr int daheng = 2; // of the make box
    // A run of the program in that folder, to its end.
    const auto start = [&path](const SettingsFiles &files,
                               const std::function<void(StartedProgram &)> &scenario) {
        EXPECT_EXIT(runStarted(files, scenario, {}, path), testing::ExitedWithCode(0), scenarioPassed);
    };

    start(demoFolder(false), [](StartedProgram &p) {
        static AnsweringNotice notice;
        KOperatorNotice::install(&notice);
        QObject *dialog = openVision(p);
        ASSERT_NE(dialog, nullptr);
        ASSERT_FALSE(KVisionView::ins()->cameraName().isEmpty());
        for (const auto &v : values)
            ASSERT_TRUE(StartedProgram::type(findObject(dialog, v.field), v.text)) << v.field;
        QObject *make = findObject(dialog, "visionCameraMake");
        ASSERT_TRUE(StartedProgram::enabled(make));
        QMetaObject::invokeMethod(make, "activated", Q_ARG(int, daheng));
        ASSERT_TRUE(StartedProgram::tick(findObject(dialog, "visionNoCamera"), true));
        ASSERT_TRUE(StartedProgram::click(findObject(dialog, "visionSavePage")));
        shell::shutdown();
    });

    // The second start on what the first one left; the cameras switched on
    // again, which counts at the next start.
    start({}, [](StartedProgram &p) {
        QObject *dialog = openVision(p);
        ASSERT_NE(dialog, nullptr);
        for (const auto &v : values)
            EXPECT_EQ(findObject(dialog, v.field)->property("text").toString(), QString::fromLatin1(v.text))
                << v.field;
        EXPECT_EQ(findObject(dialog, "visionCameraMake")->property("currentIndex").toInt(), daheng);
        EXPECT_EQ(KVisionView::ins()->cameraTypeIndex(), daheng);
        QObject *noCamera = findObject(dialog, "visionNoCamera");
        EXPECT_TRUE(noCamera->property("checked").toBool());
        EXPECT_TRUE(KVisionView::ins()->cameraName().isEmpty()) << "no camera was made";
        ASSERT_TRUE(StartedProgram::tick(noCamera, false));
        shell::shutdown();
    });

    start({}, [](StartedProgram &p) {
        QObject *dialog = openVision(p);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(findObject(dialog, "visionNoCamera")->property("checked").toBool());
        EXPECT_EQ(KVisionView::ins()->cameraName(), QStringList {QStringLiteral("DH130(SIMD001)")})
            << "the camera of the make chosen is back";
    });
    qunsetenv(folderVariable);
}

// Z moves through the height controller there: the layer page offers no
// "使用Z轴", nor the safe height that goes with it.
TEST_F(HeightControllerMachine, TheLayerPageOffersNoZAxis)
{
    EXPECT_EXIT(runStarted({{KCutter::fileName, R"({"verType": "TGQ"})"}},
                           [](StartedProgram &p) {
                               ASSERT_TRUE(KCutter::ins()->existHeightControl());
                               ASSERT_TRUE(StartedProgram::click(p.control("rightPanel", "cmd:工艺参数")));
                               QObject *dialog = p.loaded("dialog:LayerSettingDialog.qml");
                               ASSERT_NE(dialog, nullptr);
                               ASSERT_TRUE(StartedProgram::click(findObject(dialog, "tab:0")));
                               QObject *axisZ = findObject(dialog, "useAxisZT");
                               ASSERT_NE(axisZ, nullptr);
                               EXPECT_FALSE(StartedProgram::shown(axisZ));
                               EXPECT_FALSE(StartedProgram::shown(findObject(dialog, "layerSecureHeightT")));
                               EXPECT_TRUE(StartedProgram::shown(findObject(dialog, "useAdsorbT")));
                           }),
                testing::ExitedWithCode(0), scenarioPassed);
}

} // namespace firststart_test
