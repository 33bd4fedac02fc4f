// The vision dialog's user contour models: the preview placed in its frame,
// the model choice, the removal and the editor and standard-model buttons.
#include "contourfixture.h"

#include "app/kapplicationshell.h"
#include "facade/kaddnewfunction.h"
#include "logcapture.h"
#include "qmlwindow.h"
#include "vision/kcreatemodel.h"
#include "vision/kvisionview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlContext>
#include <QQmlEngine>

#include <memory>

// Loads the real VisionDialog.qml and works its controls by object name, checking the results on
// the contour store and the view. SetUp opens a fresh store through the base fixture, then exposes
// the view, the store and the facade as context properties, which must be in place before a test
// opens the window. The tests store models, open the window, let events run with settle() and then
// click. View and store are singletons shared with other tests, so TearDown dismantles the window
// and puts the view's settings back.
class ContourDialog : public ContourStoreTest
{
protected:
    void SetUp() override
    {
        ContourStoreTest::SetUp();
        shell::initResources();
        engine = std::make_unique<QQmlEngine>();
        // Both objects are process-wide and outlive this engine, so QML must never take ownership
        // and delete them.
        QQmlEngine::setObjectOwnership(view, QQmlEngine::CppOwnership);
        QQmlEngine::setObjectOwnership(store, QQmlEngine::CppOwnership);
        engine->rootContext()->setContextProperty("visionView", view);
        engine->rootContext()->setContextProperty("contourView", store);
        // The models' controls act through the facade's entries.
        engine->rootContext()->setContextProperty("addNewFunction", KAddNewFunction::ins());
        // Kept for TearDown, because the view carries its settings from one test into the next.
        m_locator = view->byHexsight();
        m_type = view->typeIndex();
        view->set_byHexsight(false);
    }
    void TearDown() override
    {
        // The window's QML objects depend on the engine, so the window goes first.
        window.reset();
        engine.reset();
        view->setParentItem(nullptr);
        store->setParentItem(nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<KCreateModel *>(w))
                w->deleteLater();
        // deleteLater() only queues the deletion. Delivering those events here removes the editors
        // before the next test counts its top-level widgets.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view->set_byHexsight(m_locator);
        view->set_typeIndex(m_type);
        ContourStoreTest::TearDown();
    }
    void settle(int ms = 150)
    {
        // Keeps handling events for the full time even when the queue runs empty, so that timers
        // and later events get their turn.
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QObject *named(const char *name)
    {
        // A missing object is a non-fatal failure and null is returned, so callers check the
        // pointer before using it.
        QObject *o = findNamed(window.get(), QString::fromLatin1(name));
        EXPECT_NE(o, nullptr) << name;
        return o;
    }
    void click(const char *name)
    {
        QObject *button = named(name);
        ASSERT_NE(button, nullptr);
        // Invoking the signal directly would work on a disabled button too, so the enabled state
        // is checked first. A failed ASSERT here leaves click() only, and the calling test runs
        // on.
        ASSERT_TRUE(button->property("enabled").toBool()) << name;
        QMetaObject::invokeMethod(button, "clicked");
        settle(50);
    }

    KVisionView *view = KVisionView::ins();
    // As a member it is constructed before SetUp() runs, so it also catches warnings from setting
    // up the engine.
    LogCapture log;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

private:
    bool m_locator = true;
    int m_type = 0;
};

TEST_F(ContourDialog, ThePreviewTheChoiceAndTheRemovalWorkOnTheStore)
{
    for (const char *name : {"first", "it's"})
        ASSERT_TRUE(storeAs(name, QPolygon({QPoint(0, 0), QPoint(8, 8), QPoint(4, 4)})));
    window = openResourceWindow(*engine, "VisionDialog.qml");
    ASSERT_NE(window, nullptr);
    settle();
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join('\n'));

    auto *preview = qobject_cast<QQuickItem *>(named("visionModelPreview"));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(store->parentItem(), preview);
    EXPECT_EQ(store->width(), preview->width());
    EXPECT_GT(store->height(), 50);

    QObject *list = named("visionModelList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->property("count").toInt(), 2);
    // The model stored last is the current one, so the list opens on the second name.
    EXPECT_EQ(list->property("currentText").toString(), QStringLiteral("it's"));

    // Choosing a model makes it current.
    QMetaObject::invokeMethod(list, "activated", Q_ARG(int, 0));
    EXPECT_EQ(store->currentName(), QStringLiteral("first"));
    settle(50);
    EXPECT_EQ(list->property("currentText").toString(), QStringLiteral("first"));

    // Removal takes the current model; the list follows.
    click("visionModelRemove");
    EXPECT_EQ(store->contourNames(), QStringList({"it's"}));
    EXPECT_EQ(list->property("count").toInt(), 1);
    EXPECT_EQ(list->property("currentText").toString(), QStringLiteral("it's"));
    click("visionModelRemove");
    EXPECT_TRUE(store->contourNames().isEmpty());
    EXPECT_FALSE(named("visionModelRemove")->property("enabled").toBool()) << "nothing left to remove";
}

TEST_F(ContourDialog, TheButtonsOpenTheEditorAndOfferStandardModelsForCirclesAndCrosses)
{
    window = openResourceWindow(*engine, "VisionDialog.qml");
    ASSERT_NE(window, nullptr);
    settle();
    click("visionCreateModel");
    // Each visible editor adds one, so a click that opened two would fail as well.
    int editors = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        editors += qobject_cast<KCreateModel *>(w) != nullptr && w->isVisible();
    EXPECT_EQ(editors, 1);

    QObject *standard = named("visionStandardModel");
    ASSERT_NE(standard, nullptr);
    // Types 0 and 1 must enable the button, 2 and 6 must disable it.
    for (const int type : {0, 1, 2, 6}) {
        view->set_typeIndex(type);
        settle(20);
        EXPECT_EQ(standard->property("enabled").toBool(), type <= 1) << type;
    }
}
