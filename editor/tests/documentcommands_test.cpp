// The document commands: new, open with the recent list, save with the zero
// points, import beside the drawing, curve repair, and the ribbon's file
// commands around them.
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "document/documentfile.h"
#include "document/ksplineentity.h"
#include "documentnotice.h"
#include "editfixture.h"
#include "settings/kprocessparameter.h"
#include "testsupport/filesizelimit.h"
#include "testsupport/logcapture.h"
#include "testsupport/startedprogram.h"
#include "vision/kmodifyfunction.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainterPath>
#include <QVector>

namespace {

// Gives a test an empty recent list, no open ribbon file and default.zkc in the working folder as
// the current name. These values live in singletons that outlast the test, hence the matching
// resets in TearDown().
class DocumentCommands : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        KUserSetting::ins()->set_recentFile({});
        // Off by default here, so that an ordinary save leaves the zero points in the process
        // parameters alone; the save dialog test turns it on for itself.
        KUserSetting::ins()->set_saveZeroFollowDraw(false);
        KCutter::ins()->set_fileUrl(QString());
        KCutter::ins()->set_splitRepairTol(0.01);
        dispatch()->set_currentfileName(QDir::currentPath() + "/default.zkc");
    }
    void TearDown() override
    {
        KUserSetting::ins()->set_saveZeroFollowDraw(true);
        KUserSetting::ins()->set_recentFile({});
        EditFixture::TearDown();
    }

    // A ".zkc" drawing of n lines in the working folder; the document is empty again.
    static QString drawing(const QString &name, int n)
    {
        // This discards whatever the document holds, so a test writes its files before it opens
        // the drawing it goes on with. With n = 3 the lines lie at y = 0, 10 and 20.
        doc()->clear();
        for (int i = 0; i < n; ++i)
            add(line(0, i * 10, 50, i * 10));
        const QString path = QDir::current().absoluteFilePath(name);
        EXPECT_TRUE(saveDocument(path));
        doc()->clear();
        return path;
    }
    static QStringList recent() { return KUserSetting::ins()->recentFile(); }
    // One undoable edit that leaves the drawing as it was.
    static void someEdit()
    {
        // Everything else is deselected first, so that eraseSelected() takes just the line added
        // next. add() records no step of its own, so the erase is the single step: after a fresh
        // open the count goes from 0 to 1, and undoing it brings the extra line back.
        for (const KEntityPtr &e : doc()->entities())
            e->setFlag(KEntity::Selected, false);
        add(line(0, 0, 1, 1), true);
        dispatch()->eraseSelected();
    }

    FileAnswers notice;
};

// The ribbon's questions come from what the started program records of the
// edits, not from a flag a test sets.
class StartedDocumentCommands : public DocumentCommands
{
protected:
    // A fatal failure in SetUp() makes googletest skip the test body, so without the started
    // program's window no ribbon command runs.
    void SetUp() override
    {
        ASSERT_NE(startedprogram::window(), nullptr);
        DocumentCommands::SetUp();
    }
};

} // namespace

TEST_F(DocumentCommands, RecentListKeepsTwentyNewestFirstWithoutDuplicates)
{
    QStringList paths;
    // One file more than the list holds: after f0 to f20 have been opened in turn, f20 is first
    // and f0 has dropped off the end.
    for (int i = 0; i < 21; ++i)
        paths << drawing(QStringLiteral("f%1.zkc").arg(i), 1);
    for (const QString &path : paths)
        ASSERT_TRUE(dispatch()->openFile(path, false));
    EXPECT_EQ(recent().size(), 20);
    EXPECT_EQ(recent().first(), paths[20]);
    EXPECT_FALSE(recent().contains(paths[0])) << "the oldest went";

    // f5 is already in the list, so it has to move to the front; adding it a second time would
    // show in the count and push another file out.
    ASSERT_TRUE(dispatch()->openFile(paths[5], false));
    EXPECT_EQ(recent().first(), paths[5]);
    EXPECT_EQ(recent().count(paths[5]), 1);
    EXPECT_EQ(recent().size(), 20);
    EXPECT_EQ(dispatch()->currentfileName(), paths[5]);
    // Opening a file starts a new history, so nothing done to the previous drawing can be undone
    // into this one.
    EXPECT_FALSE(dispatch()->canUndo());
}

TEST_F(DocumentCommands, DeletedFileLeavesTheListAndChangesNothingElse)
{
    const QString kept = drawing("kept.zkc", 2);
    const QString gone = drawing("gone.zkc", 1);
    // The order matters: kept is opened last, so it is the current drawing and the list reads
    // kept, gone before the file is removed.
    ASSERT_TRUE(dispatch()->openFile(gone, false));
    ASSERT_TRUE(dispatch()->openFile(kept, false));
    QFile::remove(gone);
    // Gives the history a step, so that the last check can tell an untouched history from a
    // cleared one.
    someEdit();
    const int entities = doc()->count();

    EXPECT_FALSE(dispatch()->openFile(gone, false));
    EXPECT_EQ(recent(), QStringList {kept});
    EXPECT_EQ(notice.informed, QStringList {"文件不存在 "});
    EXPECT_EQ(dispatch()->currentfileName(), kept);
    EXPECT_EQ(doc()->count(), entities);
    EXPECT_TRUE(dispatch()->canUndo());
}

// A failed read used to rename the drawing after the broken file, so that a
// plain save overwrote it.
TEST_F(DocumentCommands, UnreadableFileKeepsNameRecentListUndoAndDrawing)
{
    const QString good = drawing("good.zkc", 3);
    ASSERT_TRUE(dispatch()->openFile(good, false));
    someEdit();
    // Not a document, and a folder that cannot be read as a file.
    QFile broken(QDir::current().absoluteFilePath("broken.zkc"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a drawing");
    broken.close();
    // The folder does exist under that name, so the open gets past a missing file and fails at
    // reading.
    ASSERT_TRUE(QDir::current().mkdir("broken.dxf"));
    for (const char *name : {"broken.zkc", "broken.dxf"}) {
        // A new capture for each name, so that the message of the first failure cannot satisfy the
        // check for the second.
        LogCapture log;
        EXPECT_FALSE(dispatch()->openFile(QDir::current().absoluteFilePath(name), true)) << name;
        EXPECT_TRUE(log.contains("打开文件失败")) << name;
        EXPECT_EQ(dispatch()->currentfileName(), good) << name;
        EXPECT_EQ(recent(), QStringList {good}) << name;
        // The one step is someEdit()'s, and the three entities are those of good.zkc.
        EXPECT_EQ(dispatch()->count(), 1) << name;
        EXPECT_EQ(doc()->count(), 3) << name;
    }
}

TEST_F(DocumentCommands, NewFileIsEmptyDefaultAndCannotUndo)
{
    // The erased line leaves a step behind and the name below points elsewhere, so newFile() has
    // both a history and a name to reset.
    add(line(0, 0, 10, 0), true);
    dispatch()->eraseSelected();
    dispatch()->set_currentfileName("/elsewhere/x.zkc");
    dispatch()->newFile();
    EXPECT_TRUE(dispatch()->currentfileName().endsWith("/default.zkc"));
    EXPECT_TRUE(dispatch()->currentfileName().startsWith(QDir::currentPath()));
    EXPECT_FALSE(dispatch()->canUndo());
    EXPECT_EQ(doc()->count(), 0);
}

TEST_F(DocumentCommands, SaveDialogProposesTheNameWithoutExtensionAndCancelStillStoresZeros)
{
    KUserSetting::ins()->set_saveZeroFollowDraw(true);
    KDualPlatform *table = KDualPlatform::ins();
    // Different values in all four places, so that a swapped axis or platform would show in the
    // lists below.
    table->set_relZeroX1(11);
    table->set_relZeroY1(12);
    table->set_relZeroX2(21);
    table->set_relZeroY2(22);
    table->set_isPlatform2(true);
    dispatch()->set_currentfileName(QDir::current().absoluteFilePath("sheet.zkc"));

    dispatch()->saveFile(); // cancelled
    // The proposal is the current path with .zkc cut off.
    EXPECT_EQ(notice.saveProposals, QStringList {QDir::current().absoluteFilePath("sheet")});
    EXPECT_FALSE(QFile::exists("sheet.zkc"));
    KProcessParameter *p = KProcessParameter::ins();
    // Entry 0 belongs to the first platform and entry 1 to the second: X gives 11, 21 and Y gives
    // 12, 22. The platform index counts from 0, so the second platform is stored as 1. All of this
    // is in place although the dialog was cancelled.
    EXPECT_EQ(p->zeroX().mid(0, 2), QList<double>({11, 21}));
    EXPECT_EQ(p->zeroY().mid(0, 2), QList<double>({12, 22}));
    EXPECT_EQ(p->platIndex().value(0), 1);

    notice.saveAnswer = QDir::current().absoluteFilePath("other.zkc");
    dispatch()->saveFile();
    EXPECT_TRUE(QFile::exists("other.zkc"));
    EXPECT_EQ(dispatch()->currentfileName(), notice.saveAnswer);

    // The process parameters are not reset by the fixture, so the platform choice and the stored
    // lists are zeroed here for the tests that follow.
    table->set_isPlatform2(false);
    p->set_zeroX(QVector<double>(17, 0.0).toList());
    p->set_zeroY(QVector<double>(17, 0.0).toList());
    p->set_platIndex(QVector<int>(17, 0).toList());
}

TEST_F(DocumentCommands, ReadOnlyAbsolutePathIsRefusedItsRelativeFormTried)
{
    add(line(0, 0, 10, 0));
    const QString path = QDir::current().absoluteFilePath("locked.zkc");
    ASSERT_TRUE(saveDocument(path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    // Compared after the refused save: an unchanged time shows that the file was not written.
    const QDateTime written = QFileInfo(path).lastModified();
    // An account with full privileges can write the file despite its permissions; the refusal
    // cannot be provoked then, and this half is skipped.
    if (!QFileInfo(path).isWritable()) {
        LogCapture log;
        dispatch()->saveFile(path);
        EXPECT_TRUE(log.contains("不可写的文件不能保存,请先另存"));
        EXPECT_NE(dispatch()->currentfileName(), path);
        EXPECT_EQ(QFileInfo(path).lastModified(), written);
    }
    // The relative form is attempted: the save reports its own outcome.
    LogCapture log;
    dispatch()->saveFile("locked.zkc");
    EXPECT_FALSE(log.contains("不可写的文件不能保存,请先另存"));
    // Whether the write succeeds depends on the account the test runs under, so either message is
    // accepted; what counts is that the refusal is absent.
    EXPECT_TRUE(log.contains("保存成功") || log.contains("保存文件失败"));
    EXPECT_EQ(dispatch()->currentfileName(), "locked.zkc");
}

// Import used to open the file as the drawing: the name, the recent list,
// the undo history and (for ".zkc") the process parameters went with it.
TEST_F(DocumentCommands, ImportAddsTheEntitiesAsOneStepAndKeepsEverythingElse)
{
    KProcessParameter *p = KProcessParameter::ins();
    const QList<double> speeds = p->lineSpeed();
    // A .zkc file carries the process parameters along. five.zkc is written while entry 1 is 123,
    // then the old speeds are put back, so an import that also read the parameters would show up
    // as 123 in the last check on lineSpeed().
    QList<double> other = speeds;
    other[1] = 123;
    p->set_lineSpeed(other);
    notice.openAnswer = drawing("five.zkc", 5);
    p->set_lineSpeed(speeds);

    const QString current = drawing("three.zkc", 3);
    ASSERT_TRUE(dispatch()->openFile(current, false));
    // Leaves one step in the history, which the import must add to and not replace.
    someEdit();
    const int steps = dispatch()->count();

    dispatch()->importEnts();
    // The dialog is offered the current drawing's path as its starting place.
    EXPECT_EQ(notice.openStarts, QStringList {current});
    EXPECT_EQ(doc()->count(), 8);
    QList<int> orders;
    for (const KEntityPtr &e : doc()->entities())
        orders << e->cutOrder;
    // Which entity has which number does not matter here, so the numbers are sorted. Three
    // entities plus five must give 1 to 8 with no gap and no number used twice, though both files
    // were numbered on their own.
    std::sort(orders.begin(), orders.end());
    EXPECT_EQ(orders, QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(dispatch()->count(), steps + 1);
    EXPECT_EQ(dispatch()->undoText(), "导入");
    EXPECT_EQ(dispatch()->currentfileName(), current);
    EXPECT_EQ(recent(), QStringList {current});
    EXPECT_EQ(p->lineSpeed(), speeds);

    // The first undo takes out all five imported entities, 8 to 3. The second reverts the erase in
    // someEdit() and brings its line back, 3 to 4.
    dispatch()->undo();
    EXPECT_EQ(doc()->count(), 3);
    dispatch()->undo();
    EXPECT_EQ(doc()->count(), 4) << "the earlier edit is still there to undo";
}

TEST_F(DocumentCommands, ImportOfNothingChangesNothing)
{
    dispatch()->importEnts(); // cancelled
    notice.openAnswer = QDir::current().absoluteFilePath("missing.dxf");
    dispatch()->importEnts();
    // Exactly one message after two calls: the cancelled dialog, which returned an empty name,
    // stays silent.
    EXPECT_EQ(notice.informed, QStringList {"文件不存在 "});
    EXPECT_FALSE(dispatch()->canUndo());
}

TEST_F(DocumentCommands, ReplaceKeepsLinesRebuildsCurvesAsOneStep)
{
    QPainterPath path(QPointF(0, 0));
    path.cubicTo(10, 20, 30, -20, 40, 0);
    // The layers 5, 2 and 3 serve as labels, because the pointers cannot be compared after the
    // repair. The rebuilt curve and the one-vertex polyline are of the same type, and only the
    // layer tells them apart.
    const KEntityPtr spline = add(new KEntitySpline(path), true, 5);
    // The group has to carry over to the rebuilt curve, the fixed mark must not; both are set so
    // that the loop below can check it.
    spline->setGroupId(4);
    spline->setFixed(true, true);
    const KEntityPtr straight = add(line(0, 50, 40, 50), true, 2);
    // A polyline of one vertex has no segment to rebuild from.
    const KEntityPtr dot = add(new KEntityPolyline({{5, 5, 0}}), true, 3);

    dispatch()->replaceEnts();
    EXPECT_EQ(dispatch()->count(), 1) << "clearing the marks and the repair are one step";
    EXPECT_EQ(dispatch()->undoText(), "曲线修复");
    // Marks are cleared on copies, so the entities compare by kind and place.
    const KEntityList now = doc()->entities();
    ASSERT_EQ(now.size(), 3);
    int polylines = 0, lines = 0;
    for (const KEntityPtr &e : now) {
        if (e->type() == KEntity::LineType) {
            ++lines;
            EXPECT_EQ(e->boundingRect(), straight->boundingRect());
        } else if (e->type() == KEntity::PolylineType && e->layer() == 3) {
            EXPECT_EQ(e->boundingRect(), dot->boundingRect()) << "kept as it was";
        } else if (e->type() == KEntity::PolylineType) {
            ++polylines;
            EXPECT_EQ(e->layer(), 5);
            EXPECT_EQ(e->groupId(), 4);
            EXPECT_FALSE(e->hasCraft("fixed"));
            // The curve's x grows steadily from 0 to 40, so a rebuilt polyline that starts and
            // ends on the curve has just these sides.
            EXPECT_NEAR(e->boundingRect().left(), 0, 1e-6);
            EXPECT_NEAR(e->boundingRect().right(), 40, 1e-6);
        }
    }
    EXPECT_EQ(lines, 1);
    EXPECT_EQ(polylines, 1);

    // Here the pointer itself is looked for: undo puts the original spline object back, not a copy
    // of it.
    dispatch()->undo();
    EXPECT_TRUE(doc()->entities().contains(spline));
    EXPECT_TRUE(spline->hasCraft("fixed")) << "the mark comes back with the undo";
}

TEST_F(DocumentCommands, ReplaceWithoutSpacingKeepsEveryEntity)
{
    QPainterPath path(QPointF(0, 0));
    path.cubicTo(10, 20, 30, -20, 40, 0);
    const KEntityPtr spline = add(new KEntitySpline(path), true);
    // A spacing of 0 gives no length to divide the curve by, so the spline has to stay a spline.
    // SetUp() puts 0.01 back for the next test.
    KCutter::ins()->set_splitRepairTol(0);
    dispatch()->replaceEnts();
    EXPECT_EQ(doc()->count(), 1);
    EXPECT_EQ(doc()->entities().first()->type(), KEntity::SplineType);
}

TEST_F(StartedDocumentCommands, RibbonNewWithUnsavedChangesAnsweredCancelKeepsTheDrawing)
{
    const QString path = drawing("kept.zkc", 2);
    // Opened through the ribbon's own function, which leaves both the dispatcher's name and
    // KCutter's fileUrl on this path, with no unsaved change.
    KModifyFunction::ins()->recentlyOpenFile(path);
    EXPECT_FALSE(dispatch()->undoStackChange());
    someEdit();

    notice.answer = QMessageBox::Cancel;
    KModifyFunction::ins()->newFileFunction();
    EXPECT_EQ(notice.asked, QStringList {"要保存当前文档吗 "});
    EXPECT_EQ(doc()->count(), 2);
    EXPECT_EQ(dispatch()->currentfileName(), path);
    EXPECT_EQ(KCutter::ins()->fileUrl(), path);

    // The same unsaved edit is still pending, so this second call gets the other answer: the
    // drawing is dropped, fileUrl is emptied and the change flag goes down.
    notice.answer = QMessageBox::No;
    KModifyFunction::ins()->newFileFunction();
    EXPECT_EQ(doc()->count(), 0);
    EXPECT_TRUE(KCutter::ins()->fileUrl().isEmpty());
    EXPECT_FALSE(dispatch()->undoStackChange());
}

TEST_F(StartedDocumentCommands, RibbonNewAnsweredYesSavesTheOpenDrawingFirst)
{
    const QString path = drawing("kept.zkc", 2);
    KModifyFunction::ins()->recentlyOpenFile(path);
    // This line stays in the drawing but records no step, so someEdit() is needed to make the
    // ribbon see a change and ask. The saved file then holds 2 + 1 = 3 entities.
    add(line(0, 0, 5, 5));
    someEdit();
    notice.answer = QMessageBox::Yes;
    KModifyFunction::ins()->newFileFunction();
    EXPECT_TRUE(notice.saveProposals.isEmpty()) << "saved under its own name";
    EXPECT_EQ(doc()->count(), 0);
    KEntityList saved;
    // Read straight from the file, as the document itself is already empty.
    ASSERT_TRUE(readDocumentEntities(path, &saved));
    EXPECT_EQ(saved.size(), 3);
}

// Fault: a save that failed counted as done, and "新建" then emptied the drawing.
TEST_F(StartedDocumentCommands, RibbonNewAnsweredYesWithAFailingSaveKeepsTheDrawingAndSaysWhy)
{
    const QString path = drawing("kept.zkc", 2);
    KModifyFunction::ins()->recentlyOpenFile(path);
    someEdit();
    // The bytes before the failing save, to show later that it neither cut short nor replaced the
    // file.
    const QByteArray old = [&] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    notice.answer = QMessageBox::Yes;
    {
        // The limit lives only in this block, so it hits the save but not the file work after it.
        FileSizeLimit limit(16);
        KModifyFunction::ins()->newFileFunction();
    }
    EXPECT_EQ(doc()->count(), 2);
    EXPECT_EQ(dispatch()->currentfileName(), path);
    // The drawing still counts as changed, so the next "新建" would ask again.
    EXPECT_TRUE(dispatch()->undoStackChange());
    ASSERT_EQ(notice.warned.size(), 1);
    EXPECT_TRUE(notice.warned.first().startsWith("保存文件失败：")) << qPrintable(notice.warned.first());
    EXPECT_TRUE(notice.warned.first().contains(path));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), old);

    // "另存" to a name without a known ending: refused with the reason, the name stays.
    notice.saveAnswer = QDir::current().absoluteFilePath("plate.txt");
    KModifyFunction::ins()->saveToOtherFile();
    EXPECT_FALSE(QFile::exists(notice.saveAnswer));
    EXPECT_EQ(dispatch()->currentfileName(), path);
    // The first warning is still in the list, so the refused ending is the second.
    ASSERT_EQ(notice.warned.size(), 2);
    EXPECT_TRUE(notice.warned.last().contains(".zkc")) << qPrintable(notice.warned.last());
}

TEST_F(StartedDocumentCommands, RibbonActsOnlyWhenADrawingWasOpened)
{
    int refreshes = 0;
    // The lambda holds a reference to refreshes, and KCutter outlives the test. The connection
    // ends with guard, which is declared after the counter and so is destroyed before it.
    QObject guard;
    QObject::connect(KCutter::ins(), &KCutter::notifyFreshLayer, &guard, [&] { ++refreshes; });
    someEdit();
    KModifyFunction::ins()->openCurrentFile(); // cancelled
    KModifyFunction::ins()->recentlyOpenFile(QDir::current().absoluteFilePath("none.zkc"));
    // Neither the cancelled dialog nor the missing file may refresh the layers or clear the change
    // flag.
    EXPECT_EQ(refreshes, 0);
    EXPECT_TRUE(dispatch()->undoStackChange());

    notice.openAnswer = drawing("a.zkc", 1);
    KModifyFunction::ins()->openCurrentFile();
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(dispatch()->undoStackChange());

    // A plain save writes the open drawing; without one it asks for a name.
    KModifyFunction::ins()->saveCurrentFile();
    EXPECT_TRUE(notice.saveProposals.isEmpty());
    // An empty fileUrl is what makes the ribbon treat the drawing as one without a file; the
    // dialog it opens is then cancelled by the empty saveAnswer.
    KCutter::ins()->set_fileUrl(QString());
    KModifyFunction::ins()->saveCurrentFile();
    EXPECT_EQ(notice.saveProposals.size(), 1);
}

TEST_F(DocumentCommands, PictureComesInAsOneImageAtTheOrigin)
{
    dispatch()->importImage(); // cancelled
    EXPECT_FALSE(dispatch()->canUndo());
    // The sides differ, so an image placed by its corner would have its centre away from the
    // origin on both axes.
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::white);
    notice.openAnswer = QDir::current().absoluteFilePath("picture.png");
    ASSERT_TRUE(picture.save(notice.openAnswer));
    dispatch()->importImage();
    EXPECT_EQ(notice.openStarts.last(), QString()) << "the picture dialog starts where the platform likes";
    ASSERT_EQ(doc()->count(), 1);
    const KEntityPtr image = doc()->entities().first();
    EXPECT_EQ(image->type(), KEntity::ImageType);
    EXPECT_NEAR(image->boundingRect().center().x(), 0, 1e-9);
    EXPECT_NEAR(image->boundingRect().center().y(), 0, 1e-9);
    EXPECT_EQ(dispatch()->undoText(), "编辑");
}
