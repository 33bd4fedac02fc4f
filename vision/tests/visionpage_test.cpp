// The vision dialog over the simulated card and camera, with the program's
// services published under their names: the page "visionView" it loads and
// saves, the scale and the offsets it computes, the mark rows and the
// picture's measuring points. What it keeps across a restart is tested on
// the started program (app/tests/firststart_test.cpp).
#include "contourfixture.h"
#include "locationfixture.h"
#include "renderedmarks.h"

#include "app/kapplicationshell.h"
#include "logcapture.h"
#include "qmlwindow.h"
#include "settings/jsonfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

namespace {

// A relative name: the file is looked for in the test's working folder.
const QString visionFileName = QStringLiteral("PranixVision.json");

// Drives the dialog through its QML objects, found by name. The helpers set a property and then
// call the signal, because a property written from code does not count as the operator's edit,
// click or tick. The view, the settings and the cutter are shared singletons, so what a test
// changes there outlives its window.
class VisionPage : public LocationTest
{
protected:
    void SetUp() override
    {
        LocationTest::SetUp();
        shell::initResources();
        // Kept for TearDown(), since the permission sits in a singleton that the following tests
        // use too.
        m_permission = KCutter::ins()->userPermission();
        KCutter::ins()->set_userPermission(1);
        engine = std::make_unique<QQmlEngine>();
        // The services must be in the root context before open() loads the page, whose bindings
        // look them up by name.
        shell::publishServices(engine->rootContext());
        // The notices the dialog raises are confirmed.
        m_ok = QObject::connect(KWarning::ins(), &KWarning::notifyBoxYes, [](const QString &) {
            KWarning::ins()->set_btRet(KWarning::okButton);
            KWarning::ins()->set_btIsEnter(true);
        });
    }
    void TearDown() override
    {
        // The lambda has no receiver object that could end the connection, so it is cut by its
        // handle. Otherwise each test would leave one more handler on the shared KWarning.
        QObject::disconnect(m_ok);
        // The window goes before the engine that its QML objects and bindings depend on.
        window.reset();
        engine.reset();
        // The view and the contour view outlive the window, so neither may keep a parent item from
        // it.
        view->setParentItem(nullptr);
        KContourView::ins()->setParentItem(nullptr);
        KCutter::ins()->set_userPermission(m_permission);
        KAddNewFunction::ins()->forgetPageLoads();
        LocationTest::TearDown();
    }

    void open()
    {
        // May be called again within a test: the new window is loaded first and then replaces the
        // old one, so the page takes its values from the view afresh.
        window = openResourceWindow(*engine, "VisionDialog.qml");
        ASSERT_NE(window, nullptr);
        // Lets work that was queued during loading run before a test reads the controls.
        QCoreApplication::processEvents();
    }
    QObject *control(const char *name) const
    {
        QObject *found = findNamed(window.get(), QString::fromLatin1(name));
        // EXPECT, not ASSERT, because ASSERT needs a void function. The result can therefore be
        // null, and callers check it before use.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // An edit of a field ended by the operator.
    void type(const char *name, const QString &text)
    {
        QObject *field = control(name);
        ASSERT_NE(field, nullptr);
        field->setProperty("text", text);
        // Writing the text does not emit editingFinished, so the signal is called for the page to
        // take the value over.
        QMetaObject::invokeMethod(field, "editingFinished");
    }
    QString shown(const char *name) const
    {
        QObject *field = control(name);
        return field ? field->property("text").toString() : QString();
    }
    bool checked(const char *name) const
    {
        QObject *box = control(name);
        return box && box->property("checked").toBool();
    }
    void press(const char *name)
    {
        QObject *button = control(name);
        ASSERT_NE(button, nullptr);
        // Calling the signal directly would also work on a disabled button, which an operator
        // cannot press, so the state is checked first.
        ASSERT_TRUE(button->property("enabled").toBool()) << name;
        QMetaObject::invokeMethod(button, "clicked");
    }
    // Ticks or clears a check box as the operator does.
    void tick(const char *name, bool on)
    {
        QObject *box = control(name);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->property("enabled").toBool()) << name;
        // The box must really change: toggled without a change is something no operator can cause.
        ASSERT_NE(box->property("checked").toBool(), on) << name;
        box->setProperty("checked", on);
        QMetaObject::invokeMethod(box, "toggled");
    }
    static QByteArray fileBytes()
    {
        QFile file(visionFileName);
        // A missing or unreadable file gives empty bytes, and visionFile() then an empty object. A
        // test that uses the bytes as a reference has to check that they are not empty.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QJsonObject visionFile() { return QJsonDocument::fromJson(fileBytes()).object(); }

    // Declared before the window, so that even without TearDown() the window is destroyed first.
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;

private:
    int m_permission = 0;
    QMetaObject::Connection m_ok;
};

} // namespace

TEST_F(VisionPage, OpeningShowsTheViewAndSavingWritesViewAndFile)
{
    // Set before the page opens, since the page copies the view's values on loading. It is not
    // edited below and must come through the save unchanged.
    view->set_offsetX(1.25);
    open();
    // 1280, 960 and 50 are the view's start values, put back by the fixture.
    EXPECT_EQ(shown("imgWidthT"), QStringLiteral("1280"));
    EXPECT_EQ(shown("imgHeightT"), QStringLiteral("960"));
    EXPECT_EQ(shown("pixelsPerMMT"), QStringLiteral("50"));
    EXPECT_EQ(shown("offsetXT"), QStringLiteral("1.25"));
    type("pixelsPerMMT", QStringLiteral("64.5"));
    type("offsetYT", QStringLiteral("-3"));
    type("identifyWaitTimeT", QStringLiteral("150"));
    tick("useStackShrinkageT", true);
    EXPECT_EQ(view->pixelsPerMM(), 50) << "the copies reach the view only with the save";

    press("visionSavePage");
    // Exactly one box is expected; the blank at the end belongs to the text.
    EXPECT_EQ(boxes.boxes, QStringList {QStringLiteral("相机参数保存成功 ")});
    EXPECT_EQ(view->pixelsPerMM(), 64.5);
    EXPECT_EQ(view->offsetX(), 1.25);
    EXPECT_EQ(view->offsetY(), -3);
    EXPECT_EQ(view->identifyWaitTime(), 150);
    EXPECT_TRUE(view->useStackShrinkage());
    // The file is read back from disk, so the values are checked in the view and in what was
    // written.
    const QJsonObject file = visionFile();
    EXPECT_EQ(file.value(QStringLiteral("pixelsPerMM")).toDouble(), 64.5);
    EXPECT_EQ(file.value(QStringLiteral("offsetY")).toDouble(), -3);
    EXPECT_EQ(file.value(QStringLiteral("identifyWaitTime")).toDouble(), 150);
}

// Fault: a size or scale the view refuses was copied in part and written.
TEST_F(VisionPage, AnUnusableSizeOrScaleOrAHeldFileSavesNothing)
{
    open();
    press("visionSavePage");
    // The bytes of a successful save are the reference: after each refused save the file must
    // still be identical.
    const QByteArray good = fileBytes();
    ASSERT_FALSE(good.isEmpty());
    const struct
    {
        const char *field;
        const char *text;
        const char *told; // the start of the warning
    } cases[] = {
        {"imgWidthT", "8", "图像宽 8 pix"},
        {"imgHeightT", "20001", "图像高 20001 pix"},
        {"pixelsPerMMT", "0", "比值 0 pix/mm"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        // The list collects over the whole test, so it is emptied for the count of one box per
        // case.
        boxes.boxes.clear();
        open(); // the copies as the view has them
        // A valid edit next to the refused one. If the page copied field by field before checking,
        // the view's offset would become 7 instead of staying 0.
        type("offsetXT", QStringLiteral("7"));
        type(c.field, QString::fromLatin1(c.text));
        press("visionSavePage");
        ASSERT_EQ(boxes.boxes.size(), 1) << qPrintable(boxes.boxes.join('\n'));
        EXPECT_TRUE(boxes.boxes.first().startsWith(QString::fromUtf8(c.told)))
            << qPrintable(boxes.boxes.first());
        EXPECT_EQ(view->offsetX(), 0);
        EXPECT_EQ(view->imgWidth(), 1280);
        EXPECT_EQ(view->imgHeight(), 960);
        EXPECT_EQ(view->pixelsPerMM(), 50);
        EXPECT_EQ(fileBytes(), good);
    }

    // Another writer holds the file: it is named, and nothing is confirmed.
    boxes.boxes.clear();
    open();
    type("offsetXT", QStringLiteral("7"));
    // A directory is put where the lock file would be created, so the save cannot take the lock.
    // This needs no second process.
    ASSERT_TRUE(QDir().mkpath(jsonfile::lockFileName(visionFileName)));
    press("visionSavePage");
    ASSERT_EQ(boxes.boxes.size(), 1);
    EXPECT_TRUE(boxes.boxes.first().contains(visionFileName)) << qPrintable(boxes.boxes.first());
    EXPECT_EQ(fileBytes(), good);
    // Removed again, or later saves in this folder would find the lock still held.
    QDir().rmdir(jsonfile::lockFileName(visionFileName));
}

TEST_F(VisionPage, ScaleAndOffsetsFromTheRelativeZero)
{
    // The scale and the offsets are both measured from this point to the head.
    KUserSetting::ins()->set_currentRelativeZero(QPointF(10, 20));
    open();
    const struct
    {
        QPointF head;
        const char *scale; // "比值" after "计算像素比"
    } cases[] = {
        {{20, 20}, "128"}, // 10 mm of the loaded width 1280
        {{11, 20}, "128"}, // 1 mm: too short, kept
        {{35, 20}, "128"}, // 25 mm: too long, kept
        {{10, 32}, "80"}, // 12 mm of the height 960
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.head.x());
        headAt(c.head);
        press("visionPixelScale");
        EXPECT_EQ(shown("pixelsPerMMT"), QString::fromLatin1(c.scale));
    }
    // With the head on the zero both offsets are 0, which replaces whatever the fields held.
    headAt(QPointF(10, 20));
    press("visionTakeOffsets");
    EXPECT_EQ(shown("offsetXT"), QStringLiteral("0"));
    EXPECT_EQ(shown("offsetYT"), QStringLiteral("0"));
    headAt(QPointF(12.5, 17.25));
    press("visionTakeOffsets");
    // The offset is zero minus head: 10 - 12.5 = -2.5 and 20 - 17.25 = 2.75.
    EXPECT_EQ(shown("offsetXT"), QStringLiteral("-2.5"));
    EXPECT_EQ(shown("offsetYT"), QStringLiteral("2.75"));
}

// The make box stores the make the camera is made of, not only the choice.
TEST_F(VisionPage, TheDirectControlsActOnTheViewAtOnce)
{
    // Switched on first, so that the check below can see the tick switch it off.
    KUserSetting::ins()->set_autoLocate(true);
    open();
    tick("visionUseAutoResult", true);
    EXPECT_TRUE(view->useAutoResult());
    EXPECT_FALSE(KUserSetting::ins()->autoLocate()) << "the job keeps the last positioning";
    tick("visionLengthSearch", true);
    EXPECT_TRUE(view->useLengthSearch());
    type("visionSearchLength:field", QStringLiteral("14"));
    // No save is pressed in this test: these controls write to the view directly, unlike the
    // page's fields, which are copies until the save.
    EXPECT_EQ(view->searchLength(), 14);
    type("visionTolerance:field", QStringLiteral("12.5"));
    EXPECT_EQ(view->tolerance(), 12.5);
    QObject *make = control("visionCameraMake");
    ASSERT_NE(make, nullptr);
    // The signal is called with the chosen index, as a pick from the list would do.
    QMetaObject::invokeMethod(make, "activated", Q_ARG(int, 2));
    EXPECT_EQ(view->cameraSwitchIndex(), 2);
    // Both values must follow: the stored choice and the make the camera is built from.
    EXPECT_EQ(view->cameraTypeIndex(), 2);
    QObject *engineBox = control("visionEngine");
    ASSERT_NE(engineBox, nullptr);
    QMetaObject::invokeMethod(engineBox, "activated", Q_ARG(int, 0));
    EXPECT_TRUE(view->byHexsight());
    QObject *radius = control("visionMarkRadius");
    ASSERT_NE(radius, nullptr);
    EXPECT_EQ(radius->property("label").toString(), QStringLiteral("Mark半径 mm"));
    view->set_byHexsight(false);
    // The label is bound to the view's engine choice, so it changes in the open window without a
    // reload. It tells the operator whether the number is a radius or a diameter.
    EXPECT_EQ(radius->property("label").toString(), QStringLiteral("Mark直径 mm"));
}

TEST_F(VisionPage, MarkRowsModelBoxesAndMeasuringPoints)
{
    addMarks(location::group1, 4);
    // Rows run on across the groups: rows 0 to 3 are the marks of 4, rows 4 and 5 those of 7. A
    // label is the group's number and the mark's place in it, counted from 1, so row 5 reads
    // "7-2".
    addMarks({QPointF(130, 0), QPointF(230, 0)}, 7);
    KContourView *store = KContourView::ins();
    store->closeStore();
    store->openStore();
    {
        ContourAnswers names; // keeps the proposed names
        KOperatorNotice::install(&names);
        const QPolygon flag = renderedmarks::polygonOf(renderedmarks::modelOfFlag(location::pixelsPerMM));
        EXPECT_TRUE(store->storeModel(flag, QStringLiteral("flag")));
        // A second model is needed so that index 1 can be chosen below; the shift by 3 makes its
        // outline differ from the first.
        EXPECT_TRUE(store->storeModel(flag.translated(3, 0), QStringLiteral("flag2")));
        // The fixture's answers go back in before names leaves its scope, or the installed pointer
        // would refer to a destroyed object.
        KOperatorNotice::install(&boxes);
    }
    ASSERT_EQ(store->contourNames().size(), 2);
    facade->updateModelNumb(); // as the main view does when the drawing changes
    open();
    const struct
    {
        int row;
        const char *label;
    } rows[] = {{0, "4-1"}, {3, "4-4"}, {4, "7-1"}, {5, "7-2"}};
    for (const auto &r : rows) {
        QObject *label = control(qPrintable(QStringLiteral("visionMarkLabel:%1").arg(r.row)));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), QString::fromLatin1(r.label));
    }

    // A model box per row only for user models with binding on.
    QObject *box = control("visionMarkModel:5");
    ASSERT_NE(box, nullptr);
    const QList<int> before = facade->modelNumb();
    ASSERT_EQ(before.size(), 6);
    for (int type : {0, 2}) {
        view->set_typeIndex(type);
        EXPECT_FALSE(box->property("visible").toBool()) << type;
        // Hiding the box is not enough: even an activation that arrives while it is hidden must
        // leave the model list as it was.
        QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 1));
        EXPECT_EQ(facade->modelNumb(), before) << type;
    }
    // The loop ended with type 2 set, so the tick for binding is all that is still needed for the
    // box to appear.
    tick("visionModelPerMark", true);
    EXPECT_TRUE(view->useMuiltModel());
    EXPECT_TRUE(box->property("visible").toBool());
    QMetaObject::invokeMethod(box, "activated", Q_ARG(int, 1));
    QList<int> expected = before;
    // Only the entry of the box's own row may change; the other five keep their models.
    expected[5] = 1;
    EXPECT_EQ(facade->modelNumb(), expected);
    // Calling the signal does not move the box's index, so the 1 shown here has come back from the
    // model list.
    EXPECT_EQ(box->property("currentIndex").toInt(), 1);

    // Two points of the picture picked with the right button.
    auto *area = qobject_cast<QQuickItem *>(control("visionPictureArea"));
    ASSERT_NE(area, nullptr);
    // Created before the clicks, so that it catches the length logged when the points are set.
    LogCapture log;
    QPointF picked[2];
    const QPoint at[2] = {QPoint(100, 100), QPoint(130, 60)};
    for (int i = 0; i < 2; ++i) {
        // A position in the picture area is a screen position of the view, so the expected world
        // point comes from the view's own transform.
        picked[i] = view->screenToWorld(QPointF(at[i]));
        // Mouse events take window coordinates, hence the mapping from the area to the scene.
        QTest::mousePress(window.get(), Qt::RightButton, Qt::NoModifier, area->mapToScene(at[i]).toPoint());
        QTest::mouseRelease(window.get(), Qt::RightButton, Qt::NoModifier, area->mapToScene(at[i]).toPoint());
        EXPECT_EQ(KCutter::ins()->currentCamerP(), picked[i]);
        QObject *item = control(i == 0 ? "visionStartPoint" : "visionEndPoint");
        ASSERT_NE(item, nullptr);
        // The right click only records the current point; the menu item then stores it as start or
        // end.
        QMetaObject::invokeMethod(item, "triggered");
    }
    EXPECT_EQ(KCutter::ins()->camerStartP(), picked[0]);
    EXPECT_EQ(KCutter::ins()->camerEndP(), picked[1]);
    // The clicks lie 30 px across and 40 px up, 50 px apart on the screen, but the logged length
    // is the distance between the two world points.
    EXPECT_TRUE(log.contains(QString::asprintf("长度==%g", QLineF(picked[0], picked[1]).length())));
    store->closeStore();
}
