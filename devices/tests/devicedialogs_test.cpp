// The device dialogs loaded offscreen with the real services.
#include "app/kapplicationshell.h"
#include "devices/kfocushightdebugpro.h"
#include "devices/kheightcontroller.h"
#include "lasertestsupport.h"
#include "logcapture.h"
#include "qmlwindow.h"
#include "settings/kdeviceconfig.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

namespace {

// The services are members, so they outlive the engine that TearDown() destroys, and the QML never
// holds a deleted one. KCutter and KDeviceConfig are shared by the whole process, so changes to
// them must be undone for the next test.
class DeviceDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedState();
        shell::initResources();
        KDeviceConfig::ins()->set_enableHeightController(false);
        engine = std::make_unique<QQmlEngine>();
        QQmlContext *root = engine->rootContext();
        // Set before any window loads, since the QML finds the services by these exact names,
        // spelling included.
        root->setContextProperty("laserAllTyep", &laser);
        root->setContextProperty("focusHightDebugPro", &focus);
        root->setContextProperty("heightController", &hc);
        root->setContextProperty("cutter", KCutter::ins());
    }
    void TearDown() override
    {
        // Windows go before the engine that their QML objects run on.
        windows.clear();
        engine.reset();
        KDeviceConfig::ins()->restoreDefaults();
    }

    QQuickWindow *open(const char *file)
    {
        windows.push_back(openResourceWindow(*engine, file));
        // The condition never holds, so the wait lasts its full 100 ms and gives late bindings and
        // their warnings time to come in.
        waitFor([] { return false; }, 100);
        return windows.back().get();
    }
    QStringList problems() const { return log.messages(QtWarningMsg) + log.messages(QtCriticalMsg); }

    LogCapture log;
    KLaserAllTyep laser;
    KFocusHightDebugPro focus;
    KHeightController hc;
    std::unique_ptr<QQmlEngine> engine;
    std::vector<std::unique_ptr<QQuickWindow>> windows;
};

TEST_F(DeviceDialog, EachLoadsCleanly)
{
    for (const char *file : {"LaserStateDialog.qml", "LaserEnalbeStateDialog.qml", "HeightControllerDialog.qml",
                             "FocusAndHeighDebugDialog.qml"}) {
        QQuickWindow *w = open(file);
        ASSERT_NE(w, nullptr) << file;
        EXPECT_TRUE(w->isVisible()) << file;
    }
    // Checked once at the end: the log has gathered the messages of all four dialogs, which stay
    // open together until TearDown().
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join('\n'));
}

TEST_F(DeviceDialog, HeightControllerTitleFollowsTheLink)
{
    QQuickWindow *w = open("HeightControllerDialog.qml");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->property("titleText").toString(), QStringLiteral("调高器(未连接)"));
    // The dialog is already open, so the new title shows that its binding follows the property.
    hc.set_ConnTimeOut(1);
    EXPECT_EQ(w->property("titleText").toString(), QStringLiteral("调高器(已连接)"));
}

TEST_F(DeviceDialog, ChoosingTheThirdLineShowsItsFocus)
{
    // Lines count from 0, so the third is index 2 and its height is 10 + 2 * 0.5 = 11.
    focus.set_startHight(10);
    focus.set_hightLevel(0.5);
    KCutter::ins()->set_userPermission(1);
    QQuickWindow *w = open("FocusAndHeighDebugDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *chooser = w->findChild<QObject *>(QStringLiteral("lineChooser"));
    ASSERT_NE(chooser, nullptr);
    // Emits the chooser's signal as a user's choice would; invokeMethod returns false if no
    // activated(int) exists, which ends the test here.
    ASSERT_TRUE(QMetaObject::invokeMethod(chooser, "activated", Q_ARG(int, 2)));
    EXPECT_EQ(focus.whichLine(), 2);
    EXPECT_DOUBLE_EQ(focus.nozzleHight(), 11);
    QObject *shown = w->findChild<QObject *>(QStringLiteral("focusPosition"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->property("text").toString(), QStringLiteral("焦点位置：11"));
    KCutter::ins()->set_userPermission(0);
}

} // namespace
