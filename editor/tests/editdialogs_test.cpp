// The editing dialogs offscreen with the published services: fill the
// fields, press "确定", check the drawing.
#include "app/kapplicationshell.h"
#include "cutting/kcutter.h"
#include "document/microjoints.h"
#include "editfixture.h"
#include "logcapture.h"
#include "qmlwindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScreen>
#include <QImage>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUndoCommand>
#include <QVariant>

#include <memory>

namespace {

// Each test loads one dialog from the QML resources, sets its fields and emits its button signals
// by name, then reads the drawing or the undo stack. The dialogs act on the shared singletons, so
// a test must add and select its shapes before it confirms.
class Dialogs : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        // Resources and QML types have to be registered before load() runs, since the qrc: address
        // and the imported types are resolved while the component is created.
        shell::initResources();
        shell::registerQmlTypes();
        KCutter::ins()->set_userPermission(1);
        KUserSetting::ins()->set_scaleKeepRatio(false);
        m_engine = std::make_unique<QQmlEngine>();
        // Published on the root context before any dialog is created in it, so that the bindings
        // find the services at their first evaluation.
        shell::publishServices(m_engine->rootContext());
    }
    void TearDown() override
    {
        // The dialog goes before its engine, because QML objects must not outlive the engine that
        // runs their bindings.
        m_dialog.reset();
        m_engine.reset();
        KCutter::ins()->set_userPermission(1);
        // The craft dialogs write the operator's settings: the next tests
        // start from the defaults again.
        KUserSetting::ins()->restoreDefaults();
        KUserSetting::ins()->set_scaleKeepRatio(false);
        EditFixture::TearDown();
    }

    // The new dialog is created before reset() destroys the previous one. m_dialog keeps
    // ownership: the returned pointer, and any child found below it, is valid until the next
    // load() or TearDown(). When creation fails the result is null and the component's error text
    // is reported.
    QObject *load(const QString &file)
    {
        QQmlComponent component(m_engine.get(), QUrl(QStringLiteral("qrc:/src/resource/") + file));
        m_dialog.reset(component.create());
        EXPECT_TRUE(m_dialog) << qPrintable(component.errorString());
        return m_dialog.get();
    }
public:
    // The check is not fatal and the helpers below use the result directly, so a name passed to
    // them must exist in the loaded dialog.
    QObject *child(const QString &name) const
    {
        QObject *o = find(m_dialog.get(), name);
        EXPECT_NE(o, nullptr) << qPrintable(name);
        return o;
    }
    static QObject *find(QObject *root, const QString &name) { return findNamed(root, name); }
    // Writes the property without key events and without the field's accepted signal. A test that
    // needs the reaction to Enter must emit accepted itself, as the scale test does.
    void setField(const QString &name, const QString &text) { child(name)->setProperty("text", text); }
    QString field(const QString &name) const { return child(name)->property("text").toString(); }
    // Calls a signal without arguments by its name. The handlers run before this returns, so the
    // result can be checked on the next line.
    void emitSignal(const QString &name, const char *signal) { QMetaObject::invokeMethod(child(name), signal); }
    void open() { QMetaObject::invokeMethod(m_dialog.get(), "openWindow"); }
    void confirm() { emitSignal(QStringLiteral("confirm"), "clicked"); }
    static QRectF drawingBox() { return entitiesBoundingRect(KDocument::ins()->entities()); }

protected:

    // Declared before m_dialog, so that default destruction also removes the dialog first.
    std::unique_ptr<QQmlEngine> m_engine;
    std::unique_ptr<QObject> m_dialog;
};

// The tolerance leaves room for rounding, such as that of a rotation. The name tells which table
// row failed, since all rows share these four checks.
void expectBox(const QRectF &actual, const QRectF &expected, const char *name)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-6) << name;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-6) << name;
    EXPECT_NEAR(actual.width(), expected.width(), 1e-6) << name;
    EXPECT_NEAR(actual.height(), expected.height(), 1e-6) << name;
}

} // namespace

TEST_F(Dialogs, TranslateRotateMirrorShear)
{
    struct Case
    {
        const char *file;
        // Takes the fixture by reference to Dialogs, which is why the helpers above are public: a
        // test class derived from Dialogs may not reach protected members through a reference to
        // its base.
        std::function<void(Dialogs &)> fill;
        QRectF expected; // of the 10 x 20 rectangle at the origin
    };
    // Turning by 90 degrees keeps the centre (5, 10) and swaps the sides, so the box starts at (5
    // - 10, 10 - 5) = (-5, 5). Mirroring across x = 10 takes the span 0..10 to 10..20. An angle
    // that is not a number must leave the rectangle where it was.
    const Case cases[] = {
        {"EditTranslateDialog.qml",
         [](Dialogs &d) {
             d.setField("fieldX", "3");
             d.setField("fieldY", "-4");
         },
         QRectF(3, -4, 10, 20)},
        {"EditTranslateDialog.qml",
         [](Dialogs &d) {
             // In this mode the fields are the target of the reference point and not a distance:
             // the lower left corner lands on (100, 50).
             d.emitSignal("modeCoordinate", "clicked");
             d.emitSignal("reference:左下", "clicked");
             d.setField("fieldX", "100");
             d.setField("fieldY", "50");
         },
         QRectF(100, 50, 10, 20)},
        {"EditRotationDialog.qml",
         [](Dialogs &d) { d.setField("fieldAngle", "90"); }, // about the centre (5, 10)
         QRectF(-5, 5, 20, 10)},
        {"EditRotationDialog.qml", [](Dialogs &d) { d.setField("fieldAngle", "abc"); }, QRectF(0, 0, 10, 20)},
        {"EditMirrorDialog.qml",
         [](Dialogs &d) { d.emitSignal("reference:右", "clicked"); }, // across x = 10
         QRectF(10, 0, 10, 20)},
        {"EditShearDialog.qml",
         [](Dialogs &d) {
             // With the lower left corner as reference the bottom edge stays and a point moves by
             // 0.5 times its height. The top edge at 20 shifts by 10, which widens the box from 10
             // to 20.
             d.emitSignal("reference:左下", "clicked");
             d.setField("fieldX", "0.5");
         },
         QRectF(0, 0, 20, 20)},
    };
    for (const Case &k : cases) {
        // Each row needs a fresh rectangle at the origin, because the row before has moved or
        // reshaped its own.
        restore();
        add(rect(0, 0, 10, 20), true);
        load(QString::fromLatin1(k.file));
        open();
        k.fill(*this);
        confirm();
        expectBox(drawingBox(), k.expected, k.file);
        // Confirming closes the dialog in every row, also in the one whose angle cannot be read.
        EXPECT_FALSE(m_dialog->property("visible").toBool()) << k.file;
    }
}

TEST_F(Dialogs, ScaleModesAndKeepingTheRatio)
{
    struct Case
    {
        const char *name;
        bool factor, keep;
        QString x, y;
        bool acceptX; // confirm the X field, so that Y follows when keeping the ratio
        QString followedY;
        QRectF expected; // of the 10 x 20 rectangle, scaled about its centre (5, 10)
    };
    // With the ratio kept, sizes 30 and 20 mean factors 3 and 1; 3 is further from 1 and wins,
    // giving 30 x 60 around (5, 10), from (-10, -20). Typed factors follow another rule: 2 and 3
    // scale both sides by 2, the X factor, although 3 is further from 1.
    const Case cases[] = {
        {"size", false, false, "20", "40", false, "", QRectF(-5, -10, 20, 40)},
        {"size kept, the factor further from 1", false, true, "30", "20", false, "", QRectF(-10, -20, 30, 60)},
        {"size kept, Y follows", false, true, "20", "7", true, "40", QRectF(-5, -10, 20, 40)},
        {"factor", true, false, "2", "3", false, "", QRectF(-5, -20, 20, 60)},
        {"factor kept", true, true, "2", "3", false, "", QRectF(-5, -10, 20, 40)},
        {"factor kept, Y follows", true, true, "3", "1", true, "3", QRectF(-10, -20, 30, 60)},
    };
    for (const Case &k : cases) {
        restore();
        add(rect(0, 0, 10, 20), true);
        load(QStringLiteral("EditScaleDialog.qml"));
        // restore() does not touch this setting, so each row writes it before the dialog opens.
        KUserSetting::ins()->set_scaleKeepRatio(k.keep);
        open();
        // Opening fills the fields with the size of the selection.
        EXPECT_EQ(field("fieldX"), "10") << k.name;
        EXPECT_EQ(field("fieldY"), "20") << k.name;
        if (k.factor) {
            emitSignal("modeFactor", "clicked");
            // Switching the mode converts the fields: an unchanged size becomes the factor 1.
            EXPECT_EQ(field("fieldX"), "1") << k.name;
            EXPECT_EQ(field("fieldY"), "1") << k.name;
        }
        setField("fieldX", k.x);
        setField("fieldY", k.y);
        if (k.acceptX) {
            // Accepting X recomputes Y from the original ratio and overwrites what was typed: 20
            // is twice the width 10, so the 7 becomes 2 * 20 = 40. In factor mode Y simply takes
            // over the 3.
            QMetaObject::invokeMethod(child("fieldX"), "accepted");
            EXPECT_EQ(field("fieldY"), k.followedY) << k.name;
        }
        confirm();
        expectBox(drawingBox(), k.expected, k.name);
    }

    // Back from factors to sizes multiplies again.
    restore();
    add(rect(0, 0, 10, 20), true);
    load(QStringLiteral("EditScaleDialog.qml"));
    open();
    emitSignal("modeFactor", "clicked");
    setField("fieldX", "1.5");
    emitSignal("modeSize", "clicked");
    // 1.5 times the original width of 10.
    EXPECT_EQ(field("fieldX"), "15");
}

TEST_F(Dialogs, ScalingSimilarShapesWantsOneSelected)
{
    add(rect(0, 0, 10, 20), true);
    add(rect(50, 0, 10, 20), true);
    KUserSetting::ins()->set_scaleApplyToSimilar(true);
    // Must exist before confirm(), as the refusal is seen only through its log message and the
    // empty undo stack.
    LogCapture log;
    load(QStringLiteral("EditScaleDialog.qml"));
    open();
    setField("fieldX", "20");
    confirm();
    EXPECT_TRUE(log.contains(QStringLiteral("应用到相识图形只能选中一个图形")));
    EXPECT_EQ(dispatch()->count(), 0);
}

TEST_F(Dialogs, ArrayAndMarkGroups)
{
    add(rect(0, 0, 10, 10), true);
    load(QStringLiteral("EditRegularArray.qml"));
    open();
    // Three columns 10 wide with gaps of 5 take 3 * 10 + 2 * 5 = 40, and two rows without a gap
    // take 20. Growing left and down from the original at 0..10 puts the box corner at (-30, -10),
    // with 3 * 2 = 6 shapes including the original.
    setField("fieldCols", "3");
    setField("fieldRows", "");
    confirm();
    EXPECT_EQ(doc()->count(), 1) << "an empty field counts as 0: refused";
    setField("fieldRows", "2");
    setField("fieldColSpan", "5");
    emitSignal("colLeft", "clicked");
    emitSignal("rowDown", "clicked");
    confirm();
    expectBox(drawingBox(), QRectF(-30, -10, 40, 20), "array");
    EXPECT_EQ(doc()->count(), 6);

    restore();
    const KEntityPtr grouped = add(circle(0, 0, 1));
    // 196 is the last of the 14 x 14 groups, so this also checks the upper end of the buttons: 196
    // exists and 197 does not.
    grouped->setGroupId(196);
    load(QStringLiteral("SelectMarkGroupDialog.qml"));
    emitSignal("group:196", "clicked");
    EXPECT_TRUE(grouped->testFlag(KEntity::Selected));
    EXPECT_NE(find(m_dialog.get(), QStringLiteral("group:1")), nullptr);
    EXPECT_EQ(find(m_dialog.get(), QStringLiteral("group:197")), nullptr) << "14 x 14 buttons";
}

TEST_F(Dialogs, WithoutEditPermissionNothingReacts)
{
    KCutter::ins()->set_userPermission(0);
    load(QStringLiteral("EditTranslateDialog.qml"));
    EXPECT_FALSE(child("confirm")->property("enabled").toBool());
    EXPECT_FALSE(child("dialogBody")->property("enabled").toBool());
    // The dialog is not loaded again: enabled has to follow the permission while the dialog
    // exists.
    KCutter::ins()->set_userPermission(1);
    EXPECT_TRUE(child("confirm")->property("enabled").toBool());
}

TEST_F(Dialogs, CraftDialogsWriteTheSettingsAndApply)
{
    KUserSetting *u = KUserSetting::ins();
    // Fixed starting choices, so that the cases do not depend on the defaults of these settings.
    u->set_leadInType(0);
    u->set_leadOutType(0);
    u->set_microJointByCountOrInterval(false);
    u->set_expandOrReduce(false);
    struct Case
    {
        const char *file;
        std::function<void(Dialogs &)> fill;
        std::function<void(const KEntityPtr &)> check;
    };
    const Case cases[] = {
        {"CraftLeadDialog.qml",
         [](Dialogs &d) {
             // Setting currentIndex from code does not emit activated, which a combo box sends
             // only for a choice by the user, so the next line emits it with the same index.
             d.child("leadInType")->setProperty("currentIndex", 1);
             QMetaObject::invokeMethod(d.child("leadInType"), "activated", Q_ARG(int, 1));
             EXPECT_FALSE(d.child("leadInRadius")->property("enabled").toBool()) << "a line has no radius";
             d.setField("leadInLength", "7");
         },
         [](const KEntityPtr &e) {
             const QVariantMap li = e->craftValue("li").toMap();
             EXPECT_EQ(li.value("t").toInt(), 1);
             EXPECT_EQ(li.value("l").toDouble(), 7);
         }},
        {"CraftMicroLinkDialog.qml",
         [](Dialogs &d) {
             d.emitSignal("byCount", "clicked");
             d.setField("microJointCount", "2");
             d.setField("microJointLength", "3");
         },
         [](const KEntityPtr &e) {
             // The joints must be on the entity and the count must also have been stored in the
             // settings.
             EXPECT_GE(manualMicroJointsFrom(e->craftValue("mmj")).size(), 2);
             EXPECT_EQ(KUserSetting::ins()->microJointCount(), 2);
         }},
        {"CraftOffsetDialog.qml",
         [](Dialogs &d) {
             d.emitSignal("expand", "clicked");
             d.setField("compensateExpand", "0.2");
         },
         [](const KEntityPtr &e) { EXPECT_DOUBLE_EQ(e->craftValue("cs").toMap().value("v").toDouble(), 0.2); }},
        {"CraftRingCutDialog.qml", [](Dialogs &d) { d.setField("ringCutMaxAngle", "100"); },
         [](const KEntityPtr &e) { EXPECT_EQ(e->craftValue("rc").toMap().value("a").toDouble(), 100); }},
        {"CraftReverseAngleDialog.qml",
         [](Dialogs &d) {
             d.setField("releaseOrReverseAngle", "2");
             d.setField("autoReleaseOrReverseMaxAngle", "180");
         },
         [](const KEntityPtr &e) { EXPECT_TRUE(e->hasCraft("li")) << "the rounded copy keeps the craft"; }},
    };
    for (const Case &k : cases) {
        restore();
        const KEntityPtr square = add(rect(0, 0, 100, 100), true);
        // Every square starts with a lead-in of type 2 and length 1. The lead case must replace it
        // with type 1 and length 7, while the rounding case must carry it over to its result.
        square->setCraftValue("li", QVariantMap {{"t", 2}, {"l", 1.0}});
        load(QString::fromLatin1(k.file));
        open();
        k.fill(*this);
        emitSignal(QStringLiteral("apply"), "clicked");
        // Fatal, because the next lines read command 0. Exactly one record also means that filling
        // the fields alone edits nothing.
        ASSERT_EQ(dispatch()->count(), 1) << k.file;
        const auto *cmd = static_cast<const KModifyEntityCommand *>(dispatch()->command(0));
        ASSERT_EQ(cmd->after().size(), 1) << k.file;
        // The check looks at the entity the record puts in and not at square, which need not be
        // the one left in the drawing.
        k.check(cmd->after().first());
    }
}

TEST_F(Dialogs, ManualPlacementAndManualRounding)
{
    load(QStringLiteral("CraftManualMicroLinkDialog.qml"));
    QObject *start = child(QStringLiteral("apply"));
    EXPECT_EQ(start->property("text").toString(), "开始微连");
    // The button label follows the dispatcher's current operation, in both directions.
    emitSignal(QStringLiteral("apply"), "clicked");
    EXPECT_EQ(dispatch()->currentOperation(), "manualMicojoint");
    EXPECT_EQ(start->property("text").toString(), "微连中");
    emitSignal(QStringLiteral("clear"), "clicked");
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(start->property("text").toString(), "开始微连");

    // Connected before the click, since the prompt is a signal and cannot be read afterwards. The
    // load that follows destroys the dialog that start belongs to.
    Seen seen;
    load(QStringLiteral("CraftReverseAngleDialog.qml"));
    // In this dialog the item named clear starts manual rounding, whereas in the one before it
    // ended the placement.
    emitSignal(QStringLiteral("clear"), "clicked");
    EXPECT_EQ(dispatch()->currentOperation(), "reverseAngle");
    EXPECT_TRUE(seen.drawInfo.contains(QStringLiteral("命令：倒圆角")));
    dispatch()->reset();
}

TEST_F(Dialogs, PicturesForAPersonToLookAt)
{
    add(rect(0, 0, 10, 20), true);
    const QString folder = qEnvironmentVariableIsSet("PRANIX_GRAB_DIR") ? qEnvironmentVariable("PRANIX_GRAB_DIR")
                                                                       : QDir::currentPath();
    for (const char *file :
         {"EditRegularArray.qml", "EditScaleDialog.qml", "EditRotationDialog.qml", "EditTranslateDialog.qml",
          "EditMirrorDialog.qml", "EditShearDialog.qml", "SelectMarkGroupDialog.qml", "CraftLeadDialog.qml",
          "CraftMicroLinkDialog.qml", "CraftOffsetDialog.qml", "CraftRingCutDialog.qml",
          "CraftManualMicroLinkDialog.qml", "CraftReverseAngleDialog.qml"}) {
        // The root must be a window, as only a window can be grabbed.
        auto *window = qobject_cast<QQuickWindow *>(load(QString::fromLatin1(file)));
        ASSERT_NE(window, nullptr) << file;
        open();
        // The offscreen screen hands out what the window last drew.
        window->update();
        QElapsedTimer drawn;
        drawn.start();
        // Runs the event loop for 200 ms, so that the update requested above is drawn before the
        // grab.
        while (drawn.elapsed() < 200)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QImage image = window->screen()->grabWindow(window->winId()).toImage();
        ASSERT_FALSE(image.isNull()) << file;
        // The picture takes the dialog's name, for example EditScaleDialog.png, and replaces one
        // from an earlier run. How it looks is not checked.
        EXPECT_TRUE(image.save(QDir(folder).filePath(QString::fromLatin1(file).replace(".qml", ".png"))));
    }
}
