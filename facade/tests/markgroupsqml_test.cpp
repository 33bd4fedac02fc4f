// The "视觉分组" dialog and the wiring document's rows for the mark groups,
// offscreen with the program's services.
#include "app/kapplicationshell.h"
#include "drawingedits.h"
#include "logcapture.h"
#include "vision/kcontourview.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QWindow>

#include <memory>

namespace {

// Loads a QML file with the program's services and then works through its properties and signals,
// as the user or the other parts of the program would. The effects are read back from the facade
// and the drawing.
class MarkGroupsQml : public FacadeEdit
{
protected:
    void TearDown() override
    {
        KContourView::ins()->set_contourNames({});
        FacadeEdit::TearDown();
    }
    std::unique_ptr<QObject> load(QQmlEngine &engine, const char *name)
    {
        // Resources and services come before the component: the qrc address needs the first, and
        // the bindings look up the second while the object is created. On failure the result is
        // null, so callers must check it.
        shell::initResources();
        shell::publishServices(engine.rootContext());
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/resource/") + QLatin1String(name)));
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << qPrintable(component.errorString());
        return object;
    }
    static KEntityPtr mark(double x, double y, bool selected)
    {
        KEntityPtr m = add(new KEntityCircle(x, y, 1, 0, false), selected);
        m->setFlag(KEntity::Marked, true);
        return m;
    }
};

TEST_F(MarkGroupsQml, theDialogTakesAGroupNumberAndAssignsIt)
{
    LogCapture log;
    // Declared before the dialog so that it is destroyed after it; the object still needs its
    // engine.
    QQmlEngine engine;
    const std::unique_ptr<QObject> dialog = load(engine, "SetMoreMarkGroup.qml");
    ASSERT_TRUE(dialog);
    KEntityPtr e = add(line(0, 0, 5, 5), true);
    facade()->set_initmoreGroupN(11); // as start-up leaves it
    QMetaObject::invokeMethod(dialog.get(), "openWindow");
    EXPECT_TRUE(qobject_cast<QWindow *>(dialog.get())->isVisible());

    QObject *field = dialog->findChild<QObject *>(QStringLiteral("groupNumber"));
    QObject *confirm = dialog->findChild<QObject *>(QStringLiteral("confirm"));
    ASSERT_TRUE(field && confirm);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("11"));
    EXPECT_EQ(field->property("placeholderText").toString(), QStringLiteral("请输入1-196范围内的数值"));
    // 197 is the first number above the range and must lock the button.
    field->setProperty("text", QStringLiteral("197"));
    EXPECT_FALSE(confirm->property("enabled").toBool());
    field->setProperty("text", QStringLiteral("42"));
    // Checked first because invoking the signal directly would work on a disabled button too.
    ASSERT_TRUE(confirm->property("enabled").toBool());
    QMetaObject::invokeMethod(confirm, "clicked");
    EXPECT_EQ(drawing().first()->groupId(), 42);
    EXPECT_EQ(steps(), 1);

    // The capture began before the dialog was loaded, so warnings from loading count as well.
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
}

TEST_F(MarkGroupsQml, theConnectorKeepsTheMarkListsInLine)
{
    QQmlEngine engine;
    const std::unique_ptr<QObject> connector = load(engine, "Connector.qml");
    ASSERT_TRUE(connector);
    KCutter *cutter = KCutter::ins();

    // A new entity count rebuilds the lists and asks for a new flight plan.
    KEntityPtr m = mark(10, 10, true);
    m->setGroupId(4);
    // Lowered first, so that the raised flag below can come from the connector alone.
    cutter->set_planEntLayerChange(false);
    // It is the change of this number that sets off the rebuild; the test makes no direct call to
    // resetMarkDisplay().
    KDrawingView::ins()->set_entitiesCount(KDrawingView::ins()->entitiesCount() + 1);
    EXPECT_EQ(facade()->groupN(), QList<int>({4}));
    EXPECT_TRUE(cutter->planEntLayerChange());

    // A moved drawing: the flag goes back and the lists follow.
    doc()->removeEntity(m);
    // The new mark has another group, so the list can read 6 only after a rebuild.
    mark(20, 10, true)->setGroupId(6);
    cutter->set_planEntLayerChange(false);
    cutter->set_entitiesPosition(true);
    EXPECT_FALSE(cutter->entitiesPosition());
    EXPECT_TRUE(cutter->planEntLayerChange());
    EXPECT_EQ(facade()->groupN(), QList<int>({6}));

    // New contour names rebind the marks.
    KContourView::ins()->set_contourNames({"x", "y"});
    // One mark gives one entry. It has no name and ends up at the first model.
    EXPECT_EQ(facade()->modelNumb(), QList<int>({0}));

    // Marks may no longer be selected: they are unselected.
    cutter->set_allowSelectMark(false);
    EXPECT_FALSE(doc()->markedEntities().first()->isSelected());
}

} // namespace
