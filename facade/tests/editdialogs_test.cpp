// The dialogs of the facade's edit operations, offscreen with the program's services.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "facadetesting.h"
#include "logcapture.h"
#include "settings/kusersetting.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QWindow>

#include <memory>

// Creates, shows and closes each dialog in turn with one engine, so a later dialog also has to
// work after the earlier ones are gone.
TEST(FacadeDialogs, editDialogsLoadAndOpenWithoutWarnings)
{
    shell::initResources();
    LogCapture log;
    QQmlEngine engine;
    shell::publishServices(engine.rootContext());
    for (const char *name :
         {"SplineSmoothingDialog.qml", "DrawHatchDialog.qml", "MergeConnectirsDialog.qml"}) {
        SCOPED_TRACE(name);
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/resource/") + QLatin1String(name)));
        const std::unique_ptr<QObject> dialog(component.create());
        ASSERT_TRUE(dialog) << qPrintable(component.errorString());
        QMetaObject::invokeMethod(dialog.get(), "openWindow");
        // The cast needs the root object of each file to be a window. Visibility is what proves
        // that openWindow was found and did its work.
        EXPECT_TRUE(qobject_cast<QWindow *>(dialog.get())->isVisible());
        QMetaObject::invokeMethod(dialog.get(), "closeWindow");
    }
    // Messages are gathered over all three dialogs, closing included, and judged once at the end.
    const QStringList problems = log.messages(QtWarningMsg) + log.messages(QtCriticalMsg);
    EXPECT_TRUE(problems.isEmpty()) << qPrintable(problems.join(QLatin1Char('\n')));
}

TEST(FacadeDialogs, hatchDialogEditsTheEntryOfTheShownSet)
{
    shell::initResources();
    KAddNewFunction::ins()->restoreDefaults();
    QQmlEngine engine;
    shell::publishServices(engine.rootContext());
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/src/resource/DrawHatchDialog.qml")));
    const std::unique_ptr<QObject> dialog(component.create());
    ASSERT_TRUE(dialog) << qPrintable(component.errorString());
    // The set number is the index into the facade's lists, so the edit below may change only the
    // third of the eight entries and must leave the others at their default of 1.
    dialog->setProperty("fillSet", 2);
    // Functions written in QML take untyped parameters as QVariant, so both arguments have to be
    // passed as that type for the call to match.
    QMetaObject::invokeMethod(dialog.get(), "setEntry", Q_ARG(QVariant, QStringLiteral("fillInLineSpace")),
                              Q_ARG(QVariant, 0.25));
    EXPECT_EQ(KAddNewFunction::ins()->fillInLineSpace(), (QList<double> {1, 1, 0.25, 1, 1, 1, 1, 1}));
    // The facade outlives the test, so the changed list would otherwise carry over into later
    // ones.
    KAddNewFunction::ins()->restoreDefaults();
}
