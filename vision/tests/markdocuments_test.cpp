// The positioning object's document commands: what a save stamps into the
// drawing and keeps with it, what an open takes back, and what a cancelled
// dialog leaves alone.
#include "document/documentfile.h"
#include "editor/tests/documentnotice.h"
#include "facade/tests/drawingedits.h"
#include "settings/klayerparameter.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include <QDir>
#include <QFile>

namespace {

class MarkDocuments : public FacadeEdit
{
protected:
    void SetUp() override
    {
        FacadeEdit::SetUp();
        KVisionView::ins()->restoreDefaults();
        KLayerParameter::ins()->set_tmpCamerHeght(0);
        dispatch()->set_currentfileName(QDir::current().absoluteFilePath("default.zkc"));
    }
    void TearDown() override
    {
        KVisionView::ins()->restoreDefaults();
        KLayerParameter::ins()->set_tmpCamerHeght(0);
        FacadeEdit::TearDown();
    }
    static KModifyFunction *mf() { return KModifyFunction::ins(); }
    static KUserSetting *user() { return KUserSetting::ins(); }
    static QString path(const char *name) { return QDir::current().absoluteFilePath(QString::fromLatin1(name)); }
    // Two lines and a mark without locator settings; circle-face X 5 in the user settings.
    static void drawingToSave()
    {
        add(line(0, 0, 10, 0));
        add(line(0, 5, 10, 5));
        KEntityPtr m = add(circle(20, 0, 1), false, 0);
        m->setFlag(KEntity::Marked, true);
        m->setHsMin(0);
        m->setHsMax(0);
        m->setHsMinscaleRatio(0);
        m->setHsMaxscaleRatio(0);
        user()->set_circleFace_StartX(5);
    }

    FileAnswers notice;
};

TEST_F(MarkDocuments, CancelledSaveNameStampsAndWritesNothing)
{
    drawingToSave();
    KCutter::ins()->set_fileUrl(QString());
    mf()->saveToOtherFile();
    mf()->saveCurrentFile(); // no drawing opened: asks as well
    EXPECT_EQ(notice.saveProposals.size(), 2);
    EXPECT_EQ(steps(), 0);
    for (const KEntityPtr &e : doc()->entities())
        EXPECT_EQ(e->visionMark().bsx, 0);
    EXPECT_TRUE(QDir::current().entryList({"*.zkc"}).isEmpty());

    // A new drawing whose save was asked for and then cancelled keeps this one.
    dispatch()->set_undoStackChange(true);
    notice.answer = QMessageBox::Yes;
    mf()->newFileFunction();
    EXPECT_EQ(doc()->count(), 3);
    EXPECT_TRUE(dispatch()->undoStackChange());
}

TEST_F(MarkDocuments, SavedDrawingCarriesItsVisionValuesBackIntoTheSettings)
{
    drawingToSave();
    KVisionView::ins()->set_cameraHeight(12.5);
    QList<bool> duringSave;
    QObject guard;
    QObject::connect(KLayerParameter::ins(), &KLayerParameterBase::noSaveToPictureChanged, &guard,
                     [&] { duringSave << KLayerParameter::ins()->noSaveToPicture(); });
    notice.saveAnswer = path("plate.zkc");

    mf()->saveToOtherFile();
    ASSERT_TRUE(QFile::exists(notice.saveAnswer));
    EXPECT_EQ(duringSave, QList<bool>({true, false}));
    EXPECT_EQ(KLayerParameter::ins()->tmpCamerHeght(), 12.5);
    EXPECT_EQ(dispatch()->undoText(), "shetVisionP");

    // Anything else at start, then the drawing opened again.
    user()->set_circleFace_StartX(0);
    KVisionView::ins()->set_cameraHeight(0);
    KLayerParameter::ins()->set_tmpCamerHeght(0);
    KVisionView::ins()->set_locatorLevel(9);
    dispatch()->set_undoStackChange(true);
    doc()->clear();

    notice.openAnswer = QString(); // the open dialog cancelled
    mf()->openCurrentFile();
    EXPECT_EQ(doc()->count(), 0);
    EXPECT_EQ(user()->circleFace_StartX(), 0);
    EXPECT_TRUE(dispatch()->undoStackChange());

    notice.openAnswer = notice.saveAnswer;
    mf()->openCurrentFile();
    ASSERT_EQ(doc()->count(), 3);
    EXPECT_EQ(user()->circleFace_StartX(), 5);
    EXPECT_EQ(KVisionView::ins()->cameraHeight(), 12.5);
    EXPECT_FALSE(dispatch()->undoStackChange());
    const KEntityList marks = doc()->markedEntities();
    ASSERT_EQ(marks.size(), 1);
    EXPECT_EQ(marks.first()->visionMark().locat, 9) << "locator settings filled from the view";
}

} // namespace
