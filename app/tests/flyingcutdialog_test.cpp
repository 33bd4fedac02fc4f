// The flying-cut dialog: its type pages over the user settings, its pictures,
// and "确定" running the chosen layout.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "panelstandins.h"
#include "settings/kusersetting.h"
#include "windowfixture.h"

#include <QFile>
#include <QImage>
#include <QQmlComponent>

namespace {

class FlyingCutDialog : public testing::Test
{
protected:
    // The settings live on singletons that outlast a test, so each value the tests read or change
    // gets a known start here; the "5" expected later in joinTol2 is the 5.0 set below.
    void SetUp() override
    {
        shell::initResources();
        KCutter::ins()->set_flyCutType(0);
        KUserSetting *user = KUserSetting::ins();
        user->set_rectFlyCutDisTol(1.0);
        user->set_rectFlyCutCornerJoinTol(5.0);
        user->set_rectFlyCutStartType(0);
        user->set_circleFlyCutMaxSpacing(10.0);
        // The context properties must be in place before create(), because the dialog's bindings
        // are evaluated while it is built. The recorder takes the place of actionDispatch, so a
        // confirmed layout shows up in layouts.calls.
        m_engine.rootContext()->setContextProperty(QStringLiteral("cutter"), KCutter::ins());
        m_engine.rootContext()->setContextProperty(QStringLiteral("userSetting"), user);
        m_engine.rootContext()->setContextProperty(QStringLiteral("actionDispatch"), &layouts);
        QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/src/resource/FlyingCutDialog.qml")));
        // The caller owns what create() returns, hence the unique_ptr. The cast gives null both
        // when loading failed and when the root is not a window.
        m_dialog.reset(qobject_cast<QQuickWindow *>(component.create()));
        ASSERT_NE(m_dialog, nullptr) << qPrintable(component.errorString());
        QMetaObject::invokeMethod(m_dialog.get(), "openWindow");
        processEventsFor(100);
    }
    void TearDown() override
    {
        // Confirming leaves flyCut set on the shared cutter; it is cleared so that no later test
        // starts with it.
        KCutter::ins()->set_flyCutType(0);
        KCutter::ins()->set_flyCut(false);
    }

    QObject *child(const char *name) const { return findObject(m_dialog.get(), QString::fromLatin1(name)); }
    // The value field of a settings field.
    QObject *field(const char *name) const
    {
        // The inner editor has the same object name in each settings field, so the outer field is
        // found first and searched for it. Null if the outer one is missing.
        QObject *f = child(name);
        return f ? findObject(f, QStringLiteral("valueField")) : nullptr;
    }
    // Emits the box's signal as a user's choice would; assigning currentIndex alone would not fire
    // activated.
    void chooseType(int type) { QMetaObject::invokeMethod(child("flyType"), "activated", Q_ARG(int, type)); }

    // Declared first so that warnings logged while the dialog is created are captured too. Members
    // are destroyed in reverse order, so the dialog goes before the engine and the recorder it
    // uses.
    LogCapture m_log;
    RecordingLayouts layouts;
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_dialog;
};

} // namespace

TEST_F(FlyingCutDialog, TypedValuesStayAfterCancelAndTheRunwayPageShowsTheRectanglePagesValues)
{
    ASSERT_TRUE(child("page0")->property("visible").toBool());
    // Setting the text is enough to store the value: no Enter or confirm is needed before the
    // setting reads 3.5.
    field("disTol0")->setProperty("text", "3.5");
    EXPECT_EQ(KUserSetting::ins()->rectFlyCutDisTol(), 3.5);
    QMetaObject::invokeMethod(child("startCorner0"), "activated", Q_ARG(int, 3));
    EXPECT_EQ(KUserSetting::ins()->rectFlyCutStartType(), 3);

    chooseType(2);
    EXPECT_EQ(KCutter::ins()->flyCutType(), 2);
    EXPECT_FALSE(child("page0")->property("visible").toBool());
    EXPECT_TRUE(child("page2")->property("visible").toBool());
    EXPECT_EQ(field("disTol2")->property("text").toString(), "3.5");
    EXPECT_EQ(field("joinTol2")->property("text").toString(), "5");
    EXPECT_EQ(child("startCorner2")->property("currentIndex").toInt(), 3);
    // Both pages' spacing fields edit one setting.
    field("maxLine2")->setProperty("text", "12");
    EXPECT_EQ(field("maxSpacing1")->property("text").toString(), "12");

    QMetaObject::invokeMethod(child("cancel"), "clicked");
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(KUserSetting::ins()->rectFlyCutDisTol(), 3.5) << "cancel keeps what was typed";
    EXPECT_EQ(KUserSetting::ins()->circleFlyCutMaxSpacing(), 12.0);
    EXPECT_TRUE(layouts.calls.isEmpty());
    // QML binding errors arrive as Qt warnings, so an empty list also vouches for the pages'
    // bindings.
    EXPECT_TRUE(m_log.messages(QtWarningMsg).isEmpty()) << qPrintable(m_log.messages(QtWarningMsg).join('\n'));
}

TEST_F(FlyingCutDialog, ConfirmRunsTheChosenLayoutAndCloses)
{
    // Indexed by fly-cut type: type 2, for example, must call runwayFlyCut and nothing else.
    const char *layoutOf[] = {"lineFlyCut", "circleFlyCut2", "runwayFlyCut", "autoFlyCut"};
    for (int type = 0; type < 4; ++type) {
        layouts.calls.clear();
        // Cleared in each pass, as is the call list, so that the result can only come from this
        // pass's confirm. The dialog is reopened because the previous confirm hid it.
        KCutter::ins()->set_flyCut(false);
        QMetaObject::invokeMethod(m_dialog.get(), "openWindow");
        chooseType(type);
        QMetaObject::invokeMethod(child("confirm"), "clicked");
        EXPECT_EQ(layouts.calls, QStringList({layoutOf[type]})) << type;
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_TRUE(KCutter::ins()->flyCut()) << "the next cut is a flying cut of type " << type;
    }
}

// Regression: entry i showed picture i of the list, so the rectangle entry
// showed the circle picture and the automatic one read past the list.
TEST_F(FlyingCutDialog, EachEntryShowsItsOwnLayoutsPicture)
{
    const char *pictures[] = {"lineFlyCut.png", "circleFlyCut.png", "runWayFlyCut.png"};
    for (int type = 0; type < 3; ++type) {
        QVariant url;
        // Untyped QML functions take and return QVariant, so the argument and the result must both
        // be declared as such for the call to match.
        QMetaObject::invokeMethod(m_dialog.get(), "picture", Q_RETURN_ARG(QVariant, url), Q_ARG(QVariant, type));
        EXPECT_TRUE(url.toString().endsWith(QLatin1Char('/') + pictures[type])) << qPrintable(url.toString());
        const QString path = url.toString().mid(3); // "qrc:/..." -> ":/..."
        EXPECT_FALSE(QImage(path).isNull()) << qPrintable(path);
    }
    QVariant automatic;
    QMetaObject::invokeMethod(m_dialog.get(), "picture", Q_RETURN_ARG(QVariant, automatic), Q_ARG(QVariant, 3));
    // Type 3, the automatic layout, has no picture: the function answers with an empty string.
    EXPECT_EQ(automatic.toString(), QString());
}
