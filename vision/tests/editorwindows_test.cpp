// The vision view's editor windows: one window of each kind, on the current
// camera's picture, the previous one destroyed after the event that replaced it.
#include "visionfixture.h"

#include "app/kapplicationshell.h"
#include "facade/kaddnewfunction.h"
#include "qmlwindow.h"

#include "vision/hexsight/buildmodel.h"
#include "vision/hexsight/visiontoolkits.h"
#include "vision/kcreatemodel.h"

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace {

// Checks that each editor window opens visibly and that a reset inside it brings up a replacement
// of the same kind. The fixture puts a picture on the view first, since the expected window size
// is taken from the camera's image. Windows are found by type among the application's top-level
// widgets rather than through the view, so a leftover from an earlier test would spoil the counts;
// TearDown therefore deletes them before the base fixture is taken down. One test calls the view
// directly, the other goes through the buttons of the QML dialog.
template<typename W> QList<W *> windows()
{
    QList<W *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<W *>(w))
            found << window;
    return found;
}

class EditorWindows : public VisionTest
{
protected:
    void SetUp() override
    {
        VisionTest::SetUp();
        // A checkerboard of 40 px squares: pixel (0, 0) gives 30, (40, 0) gives 200 and (40, 40)
        // gives 30 again.
        showPicture(writePicture("marks.png", 640, 480, [](int x, int y) { return (x / 40 + y / 40) % 2 ? 200 : 30; }));
        view->grabFrame(0);
    }
    void TearDown() override
    {
        qDeleteAll(windows<BuildModel>());
        qDeleteAll(windows<VisionToolKits>());
        // A modal window left open would take the later tests' clicks.
        qDeleteAll(windows<KCreateModel>());
        VisionTest::TearDown();
    }
    // Opens a window of the kind twice, the second time from the first's own
    // "重置"; the first lives through its click and goes after it.
    template<typename W> void replacedByItsOwnReset(const std::function<void()> &open)
    {
        open();
        QList<W *> opened = windows<W>();
        ASSERT_EQ(opened.size(), 1);
        QPointer<W> first = opened.first();
        EXPECT_TRUE(first->isVisible());
        // The expected size follows the image the view holds, cut to whole pixels; a 640 x 480
        // image would give 512 x 384.
        const QImage picture = view->cameraImage(view->cameraIndex());
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(first->size(), QSize(int(0.8 * picture.width()), int(0.8 * picture.height()))) << "0.8 of the picture";
        first->button(QStringLiteral("重置"))->click();
        ASSERT_FALSE(first.isNull()) << "not destroyed inside its own click";
        // Qt carries out deleteLater() when its DeferredDelete event is delivered. No event loop
        // runs here, so the test delivers those events itself, then expects the QPointer to have
        // become null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(first.isNull());
        opened = windows<W>();
        ASSERT_EQ(opened.size(), 1);
        EXPECT_TRUE(opened.first()->isVisible());
    }
};

TEST_F(EditorWindows, TheLocatorBuilderAndTheToolKitsKeepOneWindowEach)
{
    view->set_byHexsight(true);
    replacedByItsOwnReset<BuildModel>([this] { view->createModel(); });
    EXPECT_EQ(windows<BuildModel>().first()->windowTitle(), "创建模型");
    EXPECT_TRUE(windows<BuildModel>().first()->isModal());

    replacedByItsOwnReset<VisionToolKits>([this] { view->openVTK(); });
    EXPECT_EQ(windows<VisionToolKits>().first()->windowTitle(), "视觉工具集");
    EXPECT_EQ(windows<BuildModel>().size(), 1) << "the kinds do not replace each other";

    view->set_byHexsight(false);
    view->createModel();
    // Pending deletions are carried out before counting; otherwise a locator builder already
    // marked for deletion would still be counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(windows<BuildModel>().size(), 1) << "the contour editor is another kind";
}

TEST_F(EditorWindows, TheVisionDialogsButtonsOpenThem)
{
    shell::initResources();
    QQmlEngine engine;
    // The engine must not delete view, which the test goes on using after the dialog is gone.
    QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
    engine.rootContext()->setContextProperty("visionView", view);
    engine.rootContext()->setContextProperty("addNewFunction", KAddNewFunction::ins());
    std::unique_ptr<QQuickWindow> dialog = openResourceWindow(engine, "VisionDialog.qml");
    ASSERT_NE(dialog, nullptr);
    view->set_byHexsight(true);
    for (const char *button : {"visionCreateModel", "visionToolKits"}) {
        QObject *b = findNamed(dialog.get(), QString::fromLatin1(button));
        ASSERT_NE(b, nullptr) << button;
        // Emits the button's signal by name, so its QML handler runs without any pointer position
        // or focus.
        QMetaObject::invokeMethod(b, "clicked");
    }
    ASSERT_EQ(windows<BuildModel>().size(), 1);
    ASSERT_EQ(windows<VisionToolKits>().size(), 1);
    EXPECT_TRUE(windows<BuildModel>().first()->isVisible());
    EXPECT_TRUE(windows<VisionToolKits>().first()->isVisible());
    // The window is destroyed while its engine still lives, and view is then left without a visual
    // parent.
    dialog.reset();
    view->setParentItem(nullptr);
}

} // namespace
