// The preparation of opened drawings, on DXF files written and counted by an
// independent library (testdata/dxf/optim_drawing.py).
#include "cutting/kcutter.h"
#include "document/documentfile.h"
#include "editfixture.h"
#include "settings/kdeviceconfig.h"
#include "sourcetree.h"
#include "testsupport/logcapture.h"
#include "testsupport/waitfor.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Opens generated DXF drawings through the dispatcher and checks which preparation steps land on
// the undo stack and what remains in the document. drawings() runs the Python writer, which also
// reports the contour counts to expect. The fixture's set() switches the clean-ups and the
// left-to-right ordering, and openFile then works from those shared settings, so they have to be
// set before a file is opened.
constexpr double TinySize = 1.0; // mm

struct Drawings
{
    QTemporaryDir dir;
    QJsonObject contours; // file name -> contour count
};

// Written once per run; null (with a failure) when the writer could not run.
const Drawings *drawings()
{
    // Declared before the flag below, whose initialiser fills it. Being static, it keeps the
    // temporary folder until the program ends.
    static Drawings d;
    // Runs on the first call only. A failure is remembered too, so later calls return null without
    // starting the writer again.
    static const bool written = [] {
        QProcess p;
        // The writer gets the same size that SetUp stores as tinyTol, so the drawing and the
        // clean-up agree on what counts as tiny.
        p.start(QStringLiteral("/usr/bin/python3"),
                {testDataPath(QStringLiteral("dxf/optim_drawing.py")), d.dir.path(),
                 QString::number(TinySize)});
        if (!p.waitForFinished(hangGuardMs) || p.exitCode() != 0) {
            ADD_FAILURE() << p.readAllStandardError().constData();
            return false;
        }
        d.contours = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
        // Output that is not a JSON object parses to an empty one and counts as a failure.
        return !d.contours.isEmpty();
    }();
    return written ? &d : nullptr;
}

class AutoOptim : public EditFixture
{
protected:
    void SetUp() override
    {
        EditFixture::SetUp();
        set(false, false);
        KUserSetting *u = KUserSetting::ins();
        u->set_saveZeroFollowDraw(false);
        u->set_tinyTol(TinySize);
        u->set_pointsToLinesLR(true);
        KDeviceConfig *c = KDeviceConfig::ins();
        // This range has its centre at (750, 1500), which the centring test expects.
        c->set_cutRangeLeft(0);
        c->set_cutRangeRight(1500);
        c->set_cutRangeTop(3000);
        c->set_cutRangeBottom(0);
    }
    void TearDown() override
    {
        set(false, false);
        // The settings are shared singletons and outlive the test, so the values changed in SetUp
        // are put back here.
        KUserSetting::ins()->set_saveZeroFollowDraw(true);
        KUserSetting::ins()->set_tinyTol(0.1);
        KUserSetting::ins()->set_pointsToLinesLR(false);
        EditFixture::TearDown();
    }
    static void set(bool cleanups, bool leftToRight)
    {
        KUserSetting *u = KUserSetting::ins();
        u->set_autoSplineToPolyline(cleanups);
        u->set_autoDropOverlap(cleanups);
        u->set_autoJoin(cleanups);
        u->set_autoDropTiny(cleanups);
        u->set_autoPointsToLines(cleanups);
        KCutter::ins()->set_autoLeftToRight(leftToRight);
        // The other two orderings stay off, so that an ordering step can come from left-to-right
        // alone.
        KCutter::ins()->set_autoNear(false);
        KCutter::ins()->set_autoUpToDown(false);
    }
    // Lists the oldest step first, so the result shows the order in which the steps ran.
    static QStringList undoTexts()
    {
        QStringList texts;
        for (int i = 0; i < dispatch()->count(); ++i)
            texts << dispatch()->text(i);
        return texts;
    }
    // Dereferences drawings() unchecked; a test has to assert that it is not null before calling
    // this.
    static QString file(const char *name) { return drawings()->dir.filePath(QString::fromLatin1(name)); }
};

const char *const Files[] = {"optim_r12.dxf", "optim_r2000.dxf"};

} // namespace

TEST_F(AutoOptim, AllOffPushesNothing)
{
    ASSERT_TRUE(drawings());
    for (const char *name : Files) {
        KEntityList raw;
        // Read without the dispatcher, as the count that an untouched drawing must keep.
        ASSERT_TRUE(readDocumentEntities(file(name), &raw));
        ASSERT_TRUE(dispatch()->openFile(file(name), false)) << name;
        EXPECT_EQ(dispatch()->count(), 0) << name;
        EXPECT_EQ(doc()->count(), raw.size()) << name;
    }
}

TEST_F(AutoOptim, EveryCleanupIsItsOwnStepAndLeavesTheContoursAnIndependentReaderCounts)
{
    ASSERT_TRUE(drawings());
    set(true, true);
    for (const char *name : Files) {
        ASSERT_TRUE(dispatch()->openFile(file(name), false)) << name;
        // Five clean-ups in their fixed order, then the ordering step.
        EXPECT_EQ(undoTexts(),
                  QStringList({"splineToPolyline", "dropOverlap", "mergePolyline", "dropTiny",
                               "covertPointsToLines", "编辑"}))
            << name;
        EXPECT_EQ(doc()->count(), drawings()->contours.value(QString::fromLatin1(name)).toInt()) << name;
        // The 2 mm square of 0.5 mm pieces was joined before the tiny ones went.
        int smallSquares = 0;
        // Each 0.5 mm piece is below the 1 mm limit, so dropping tiny shapes before joining would
        // have lost this square.
        for (const KEntityPtr &e : doc()->entities()) {
            const QRectF b = e->boundingRect();
            smallSquares += std::abs(b.width() - 2) < 1e-6 && std::abs(b.height() - 2) < 1e-6;
        }
        EXPECT_EQ(smallSquares, 1) << name;
        // Each clean-up undoes on its own, back to the drawing as read.
        dispatch()->undo();
        // One undo takes back the ordering alone and leaves the last clean-up on top.
        EXPECT_EQ(dispatch()->undoText(), "covertPointsToLines");
    }
}

TEST_F(AutoOptim, CentringEmptiesTheStackAndPutsTheBoxOnTheRangeCentre)
{
    ASSERT_TRUE(drawings());
    set(true, true);
    ASSERT_TRUE(dispatch()->openFile(file("optim_r2000.dxf"), true));
    // With centring requested, the clean-up steps are no longer on the stack; just the ordering
    // remains to be undone.
    EXPECT_EQ(undoTexts(), QStringList {"编辑"});
    const QPointF centre = entitiesBoundingRect(doc()->entities()).center();
    EXPECT_NEAR(centre.x(), 750, 1e-6);
    EXPECT_NEAR(centre.y(), 1500, 1e-6);
}

TEST_F(AutoOptim, OwnDocumentsStayUntouchedWhateverTheCase)
{
    ASSERT_TRUE(drawings());
    ASSERT_TRUE(dispatch()->openFile(file("optim_r2000.dxf"), false));
    const int entities = doc()->count();
    // Both spellings of the extension must be recognised as the program's own format.
    for (const char *name : {"kept.zkc", "KEPT.ZKC"}) {
        const QString path = QDir::current().absoluteFilePath(QString::fromLatin1(name));
        ASSERT_TRUE(saveDocument(path));
        set(true, true);
        LogCapture log;
        ASSERT_TRUE(dispatch()->openFile(path, true)) << name;
        // All the clean-ups and centring are asked for, and still nothing may be pushed.
        EXPECT_EQ(dispatch()->count(), 0) << name;
        EXPECT_EQ(doc()->count(), entities) << name;
        EXPECT_EQ(log.count("zkc文件不支持自动排序"), 1) << name;
        set(true, false);
        LogCapture quiet;
        ASSERT_TRUE(dispatch()->openFile(path, true)) << name;
        // The message belongs to the ordering: with that off it must not appear, even though the
        // clean-ups are on.
        EXPECT_FALSE(quiet.contains("zkc文件不支持自动排序")) << name;
        set(false, false);
        // Opens the DXF again with everything off, so that the second name is saved from the same
        // drawing.
        ASSERT_TRUE(dispatch()->openFile(file("optim_r2000.dxf"), false));
    }
}
