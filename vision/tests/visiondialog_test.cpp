// The vision dialog loaded offscreen with the real view: the view placed in
// its picture area, the mouse on the picture and a picture to look at.
#include "visionfixture.h"

#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "facade/kaddnewfunction.h"
#include "logcapture.h"
#include "motion/kmotionmanager.h"
#include "qmlwindow.h"
#include "vision/kmodifyfunction.h"

#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTest>

#include <functional>
#include <memory>

class VisionDialog : public VisionTest
{
protected:
    void SetUp() override
    {
        VisionTest::SetUp();
        shell::initResources();
        engine = std::make_unique<QQmlEngine>();
        QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
        QQmlContext *root = engine->rootContext();
        root->setContextProperty("visionView", view);
        root->setContextProperty("motionManager", KMotionManager::ins());
        root->setContextProperty("cutter", KCutter::ins());
        root->setContextProperty("addNewFunction", KAddNewFunction::ins());
    }
    void TearDown() override
    {
        window.reset();
        engine.reset();
        view->setParentItem(nullptr);
        VisionTest::TearDown();
    }
    void settle(int ms = 150)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    // The stop sequence's task has ended.
    void waitForStopped()
    {
        QElapsedTimer t;
        t.start();
        while (KCutter::ins()->isCutStoping() && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    LogCapture log;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
};

TEST_F(VisionDialog, LoadsWithoutWarningsAndHoldsTheView)
{
    showPicture(writePicture("rings.png", 320, 240, [](int x, int y) {
        const int dx = x - 160, dy = y - 120;
        return (dx * dx + dy * dy) / 300 % 2 ? 220 : 40;
    }));
    view->grabFrame(0);
    window = openResourceWindow(*engine, "VisionDialog.qml");
    ASSERT_NE(window, nullptr);
    settle();
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));

    auto *area = qobject_cast<QQuickItem *>(findNamed(window.get(), QStringLiteral("visionPictureArea")));
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(view->parentItem(), area);
    EXPECT_EQ(view->width(), area->width());
    EXPECT_GT(view->viewScale(), 0.1); // fitted to the area

    // Three clicks fit the three-point circle; the dialog counts the state on.
    view->set_enableThreePoinToCircle(true);
    view->set_listenState(1);
    const QPointF at = area->mapToScene(QPointF(0, 0));
    for (const QPointF p : {QPointF(100, 50), QPointF(150, 100), QPointF(100, 150)})
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, (at + p).toPoint(), 500); // no double click
    settle(50);
    EXPECT_GT(view->genCirRadius(), 0);
    EXPECT_EQ(view->listenState(), 1);
    // The wheel zooms about the cursor.
    const double before = view->viewScale();
    QWheelEvent wheel(at + QPointF(50, 50), window->mapToGlobal((at + QPointF(50, 50)).toPoint()), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(window.get(), &wheel);
    EXPECT_NEAR(view->viewScale(), before * 1.1, 1e-9);

    // A picture a person can look at.
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(shot.isNull());
    // Kept where PRANIX_SCREENSHOTS names a folder; else in the test's own folder.
    const QString folder = qEnvironmentVariable("PRANIX_SCREENSHOTS", QDir::currentPath());
    EXPECT_TRUE(shot.save(QDir(folder).filePath(QStringLiteral("VisionDialog.png"))));
}

// The mark rows follow the facade's lists; the automatic identification
// button offers the stop while a location runs, and the stop ends it.
TEST_F(VisionDialog, MarkRowsAndTheAutomaticIdentificationButton)
{
    KAddNewFunction *facade = KAddNewFunction::ins();
    facade->set_groupN({4});
    facade->set_markGroupN({2});
    facade->set_theoryNew({QPointF(0, 0), QPointF(10, 0)});
    facade->set_actualNew({QPointF(0.5, 0), QPointF(10.5, 0)});
    QQmlContext *root = engine->rootContext();
    root->setContextProperty("modifyFunciton", KModifyFunction::ins());
    window = openResourceWindow(*engine, "VisionDialog.qml");
    ASSERT_NE(window, nullptr);
    settle();
    QObject *rows = findNamed(window.get(), QStringLiteral("visionMarkRows"));
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->property("count").toInt(), 2);
    QObject *button = findNamed(window.get(), QStringLiteral("visionAutoIdentify"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("自动识别"));
    view->set_isAutoMarkLoc(true);
    settle(50);
    EXPECT_EQ(button->property("text").toString(), QStringLiteral("停止识别"));
    QMetaObject::invokeMethod(button, "clicked");
    settle(50);
    EXPECT_FALSE(view->isAutoMarkLoc()) << "the stop ends the location";
    facade->set_theoryNew({QPointF(0, 0)});
    settle(50);
    EXPECT_EQ(rows->property("count").toInt(), 1);
    waitForStopped();
    facade->set_groupN({});
    facade->set_markGroupN({});
    facade->set_theoryNew({});
    facade->set_actualNew({});
}

// Every button of the side columns shows whole inside the window at its
// own size, the bottom row ("关闭") included.
TEST_F(VisionDialog, EveryButtonShowsInsideTheWindow)
{
    window = openResourceWindow(*engine, "VisionDialog.qml");
    ASSERT_NE(window, nullptr);
    settle();
    const QRectF inside(QPointF(0, 0), window->size());
    int buttons = 0;
    std::function<void(QQuickItem *)> visit = [&](QQuickItem *item) {
        if (item->isVisible() && item->inherits("QQuickAbstractButton")
            && !item->inherits("QQuickCheckBox") && !item->inherits("QQuickRadioButton")) {
            ++buttons;
            const QRectF at = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
            EXPECT_TRUE(inside.contains(at)) << qPrintable(item->property("text").toString()) << " at " << at.x()
                                             << "," << at.y() << " size " << at.width() << "x" << at.height();
        }
        for (QQuickItem *child : item->childItems())
            visit(child);
    };
    visit(window->contentItem());
    EXPECT_GE(buttons, 12);
}
