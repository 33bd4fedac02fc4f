// What an operator meets right after the program's own start-up: the canvas
// frame, the ribbon's "新建", drawings that come back as they were saved, and
// the layer dialog's import and export.
#include "cutting/kcutter.h"
#include "document/kdocument.h"
#include "document/kgroupentity.h"
#include "document/khatchentity.h"
#include "document/klineentity.h"
#include "document/kmodifyentitycommand.h"
#include "document/kpolylineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "editor/kmainsettingsfile.h"
#include "facade/kaddnewfunction.h"
#include "settings/kdeviceconfig.h"
#include "settings/koperatornotice.h"
#include "settings/kprocessparameter.h"
#include "settings/processstore.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/startedprogram.h"
#include "vision/kmodifyfunction.h"
#include "windowfixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>

namespace startedprogram_test {

namespace {

// Answers the program's questions and file dialogs; records what it showed.
class Notice : public KOperatorNotice
{
public:
    int answer = QMessageBox::No;
    QString fileToOpen, fileToSave;
    QStringList asked, warned;
    Notice() { install(this); }
    ~Notice() override { install(nullptr); }
    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &text, int) override { warned << text; }
    int questionBox(const QString &, const QString &text, int) override
    {
        asked << text;
        return answer;
    }
    QString openFileName(const QString &, const QString &, const QString &) override { return fileToOpen; }
    QString saveFileName(const QString &, const QString &, const QString &) override { return fileToSave; }
};

class StartedProgram : public testing::Test
{
protected:
    void SetUp() override
    {
        m_window = startedprogram::window();
        ASSERT_NE(m_window, nullptr);
        KCutter::ins()->set_userPermission(2); // a technician logged in
    }
    void TearDown() override
    {
        notice.answer = QMessageBox::No;
        KModifyFunction::ins()->newFileFunction();
        KCutter::ins()->set_userPermission(0);
    }

    static KActionDispatch *editor() { return KActionDispatch::ins(); }
    static KDocument *doc() { return KDocument::ins(); }

    // A line or rectangle handed to the editor as the drawing tools do: one
    // edit, the new shape selected on layer 1.
    static void draw(const char *tool, QPointF a, QPointF b)
    {
        editor()->reset(); // nothing else selected
        KEntityPtr shape;
        if (QByteArray(tool) == "drawRect")
            shape.reset(new KEntityPolyline(
                {{a.x(), a.y(), 0}, {b.x(), a.y(), 0}, {b.x(), b.y(), 0}, {a.x(), b.y(), 0}, {a.x(), a.y(), 0}}));
        else
            shape.reset(new KEntityLine(a.x(), a.y(), b.x(), b.y()));
        shape->setLayer(1);
        shape->setFlag(KEntity::Selected, true);
        shape->cutOrder = doc()->count() + 1;
        editor()->push(new KModifyEntityCommand({}, {shape}, QString::fromLatin1(tool)));
    }
    static void drawOnLayer(const char *tool, QPointF a, QPointF b, int layer)
    {
        draw(tool, a, b);
        editor()->setLayerIndex(layer);
    }

    // A control of a document the main window loaded ("ribbon", "dialog:X.qml").
    QObject *control(const char *loaderName, const char *name) const
    {
        QObject *loader = findObject(m_window, QString::fromLatin1(loaderName));
        QObject *document = loader ? loader->property("item").value<QObject *>() : nullptr;
        if (auto *window = qobject_cast<QQuickWindow *>(document))
            document = window->contentItem();
        return document ? findObject(document, QString::fromUtf8(name)) : nullptr;
    }
    static void click(QObject *button)
    {
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->property("enabled").toBool()) << qPrintable(button->objectName());
        QMetaObject::invokeMethod(button, "clicked");
        startedprogram::processEventsFor(50);
    }

    QQuickWindow *m_window = nullptr;
    Notice notice;
};

QByteArray contentOf(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Fault: start-up copied the exchange table's never-set range over the
// device's, and the canvas framed a point of ±0.06 mm. First in this file:
// the frame is the one start-up left, in the folder it started in.
TEST_F(StartedProgram, AFreshStartWritesItsSettingsAndFramesTheDevicesCutRange)
{
    QFile mainFile(KMainSettingsFile::fileName());
    ASSERT_TRUE(mainFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(mainFile.readAll()).object().keys(),
              QStringList({"deviceConfig", "laserDevice", "processParameter", "userSetting"}));

    const KDeviceConfig *device = KDeviceConfig::ins();
    const QRectF range(QPointF(device->cutRangeLeft(), device->cutRangeTop()),
                       QPointF(device->cutRangeRight(), device->cutRangeBottom()));
    EXPECT_EQ(range.normalized(), QRectF(0, 0, 1500, 3000));
    KDrawingView *view = KDrawingView::ins();
    const QPointF corner1 = view->worldToScreen(QPointF(0, 0));
    const QPointF corner2 = view->worldToScreen(QPointF(1500, 3000));
    const QRectF onScreen = QRectF(corner1, corner2).normalized();
    const QRectF item(0, 0, view->width(), view->height());
    ASSERT_FALSE(item.isEmpty());
    // Framed with a tenth of margin: the range fills most of one side of the canvas.
    EXPECT_TRUE(item.adjusted(-1, -1, 1, 1).contains(onScreen)) << onScreen.width() << " " << onScreen.height();
    EXPECT_GT(std::max(onScreen.width() / item.width(), onScreen.height() / item.height()), 0.8);
}

// Fault: "新建" never asked, since start-up did not join the record of edits.
TEST_F(StartedProgram, RibbonNewAsksAndAFailedSaveKeepsTheDrawing)
{
    findObject(m_window, QStringLiteral("ribbon"))->property("item").value<QObject *>()->setProperty("currentTab", 0);
    QObject *newButton = control("ribbon", "cmd:新建");
    draw("drawLine", {0, 0}, {100, 0});
    ASSERT_EQ(doc()->count(), 1);

    notice.answer = QMessageBox::Cancel;
    click(newButton);
    EXPECT_EQ(notice.asked, QStringList {"要保存当前文档吗 "});
    EXPECT_EQ(doc()->count(), 1);

    notice.answer = QMessageBox::No;
    click(newButton);
    EXPECT_EQ(doc()->count(), 0);
    click(newButton);
    EXPECT_EQ(notice.asked.size(), 2) << "nothing to ask about an untouched drawing";

    // "是" whose save cannot be written: the drawing, its name and the
    // question stay, and the warning line says why.
    draw("drawLine", {0, 0}, {100, 0});
    const QString name = editor()->currentfileName();
    notice.answer = QMessageBox::Yes;
    notice.fileToSave = QDir::current().absoluteFilePath(QStringLiteral("no-such-folder/plate.zkc"));
    click(newButton);
    EXPECT_EQ(doc()->count(), 1);
    EXPECT_EQ(editor()->currentfileName(), name);
    EXPECT_TRUE(editor()->undoStackChange());
    ASSERT_EQ(notice.warned.size(), 1);
    EXPECT_TRUE(notice.warned.first().startsWith(QStringLiteral("保存文件失败："))) << qPrintable(notice.warned.first());
    EXPECT_TRUE(notice.warned.first().contains(notice.fileToSave));
}

// Fault: reopening moved a group's members and a hatch's fill and outlines to
// the group's or hatch's own layer (1).
TEST_F(StartedProgram, AReopenedDrawingKeepsTheLayersOfGroupsAndHatches)
{
    drawOnLayer("drawLine", {0, 0}, {10, 0}, 3);
    drawOnLayer("drawLine", {0, 10}, {10, 10}, 5);
    editor()->reset();
    editor()->selectLayer(3);
    editor()->selectLayer(5);
    editor()->groupSelected();
    editor()->reset();
    editor()->selectType(KEntity::GroupType);
    KAddNewFunction::ins()->setMarkGroupIndex(2);

    drawOnLayer("drawRect", {100, 100}, {150, 130}, 7);
    editor()->reset();
    editor()->selectLayer(7);
    KDrawingView::ins()->refreshCounters(); // as the canvas's repaint does
    KAddNewFunction *facade = KAddNewFunction::ins();
    QList<bool> enable = facade->enableFillIn();
    QList<int> pens = facade->fillInLayer();
    enable[0] = enable[1] = true;
    pens[0] = 4;
    pens[1] = 6;
    facade->set_enableFillIn(enable);
    facade->set_fillInLayer(pens);
    facade->drawHatch(); // "填充"

    const QString path = QDir::current().absoluteFilePath(QStringLiteral("layers.zkc"));
    ASSERT_TRUE(editor()->saveFile(path));
    editor()->newFile();
    ASSERT_TRUE(editor()->openFile(path, false));

    struct Found
    {
        QList<int> memberLayers, memberGroups;
        int groupId = -1;
        QList<int> pens, boundLayers;
    } found;
    for (const KEntityPtr &e : doc()->entities()) {
        if (e->type() == KEntity::GroupType) {
            found.groupId = e->groupId();
            for (const KEntityPtr &m : e.staticCast<KEntityGroup>()->members()) {
                found.memberLayers << m->layer();
                found.memberGroups << m->groupId();
            }
        } else if (e->type() == KEntity::HatchType) {
            const auto hatch = e.staticCast<KEntityHatch>();
            for (int i = 0; i < 2; ++i)
                found.pens << hatch->fillParams().value(i).penNo;
            for (const KEntityPtr &b : hatch->bounds())
                found.boundLayers << b->layer();
        }
    }
    EXPECT_EQ(found.memberLayers, (QList<int> {3, 5}));
    EXPECT_EQ(found.memberGroups, (QList<int> {2, 2}));
    EXPECT_EQ(found.groupId, 2);
    EXPECT_EQ(found.pens, (QList<int> {4, 6}));
    ASSERT_FALSE(found.boundLayers.isEmpty());
    for (int layer : found.boundLayers)
        EXPECT_EQ(layer, 7);

    // The mark group selects the group as the job's group pass reads it.
    editor()->newFile();
    ASSERT_TRUE(editor()->openFile(path, false));
    for (const KEntityPtr &e : doc()->entities())
        e->setFlag(KEntity::Selected, false);
    editor()->selectMarkGroup(2);
    ASSERT_EQ(doc()->selectedEntities().size(), 1);
    EXPECT_EQ(doc()->selectedEntities().first()->type(), int(KEntity::GroupType));
}

// Faults: after "导入" the dialog showed the old values and "保存" wrote them
// back; "导出" reported nothing when the file could not be written whole.
TEST_F(StartedProgram, LayerDialogImportShowsTheFileAndExportKeepsTheOldFile)
{
    drawOnLayer("drawLine", {0, 0}, {10, 0}, 2); // so that the dialog offers layer 2
    KProcessParameter *process = KProcessParameter::ins();
    QList<double> speeds = process->lineSpeed();
    const double before = speeds[2];
    speeds[2] = 321.5;
    process->set_lineSpeed(speeds);
    const QString stored = QDir::current().absoluteFilePath(QStringLiteral("speed.zpp"));
    ASSERT_TRUE(processstore::exportLayer(stored, 2, nullptr));
    speeds[2] = before;
    process->set_lineSpeed(speeds);

    QVariant opened;
    QMetaObject::invokeMethod(m_window, "openDialog", Q_RETURN_ARG(QVariant, opened),
                              Q_ARG(QVariant, QStringLiteral("LayerSettingDialog.qml")));
    ASSERT_TRUE(opened.toBool());
    QObject *dialog = findObject(m_window, QStringLiteral("dialog:LayerSettingDialog.qml"))
                          ->property("item")
                          .value<QObject *>();
    dialog->setProperty("currentIndex", 2);
    startedprogram::processEventsFor(50);
    QObject *field = control("dialog:LayerSettingDialog.qml", "lineSpeedT:2");
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->property("text").toString(), QString::number(before));

    notice.fileToOpen = stored;
    click(control("dialog:LayerSettingDialog.qml", "importButton"));
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("321.5"));
    click(control("dialog:LayerSettingDialog.qml", "saveButton"));
    EXPECT_DOUBLE_EQ(process->lineSpeed().value(2), 321.5);

    const QString kept = QDir::current().absoluteFilePath(QStringLiteral("kept.zpp"));
    {
        QFile file(kept);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"old\": true}");
    }
    notice.fileToSave = kept;
    {
        FileSizeLimit limit(16);
        click(control("dialog:LayerSettingDialog.qml", "exportButton"));
    }
    EXPECT_EQ(contentOf(kept), QByteArray("{\"old\": true}"));
    ASSERT_FALSE(notice.warned.isEmpty());
    EXPECT_TRUE(notice.warned.last().startsWith(QStringLiteral("导出工艺参数失败"))) << qPrintable(notice.warned.last());
    speeds[2] = before;
    process->set_lineSpeed(speeds);
    QMetaObject::invokeMethod(dialog, "close");
}

} // namespace startedprogram_test
