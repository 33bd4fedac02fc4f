// The dispatcher: its undo stack, cancel, the queued hand-over of entities,
// the soft limits sent to the simulated card and the display program.
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "document/kmodifyentitycommand.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "logcapture.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "startedprogram.h"
#include "vision/kmodifyfunction.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include <thread>

namespace {

// Covers what the dispatcher does by itself. Tests that rely on connections made at start-up use
// StartedDispatch instead.
class Dispatch : public testing::Test
{
protected:
    void SetUp() override { restore(); }
    void TearDown() override { restore(); }
    static void restore()
    {
        dispatch()->clear();
        dispatch()->set_currentOperation(QStringLiteral("select"));
        KDocument::ins()->clear();
        KDrawingView::ins()->set_dragX(0);
        KDrawingView::ins()->set_dragY(0);
    }
    static KActionDispatch *dispatch() { return KActionDispatch::ins(); }
    static KEntityPtr line(double y) { return KEntityPtr(new KEntityLine(0, y, 10, y)); }

    struct Signals
    {
        int reset = 0, operation = 0, dragX = 0, repaint = 0;
        QStringList prompts;
        // Declared last and so destroyed first: the connections end before the counters they write
        // to.
        QObject guard;
        Signals()
        {
            QObject::connect(dispatch(), &KActionDispatch::notifyReset, &guard, [this] { ++reset; });
            QObject::connect(dispatch(), &KActionDispatch::currentOperationChanged, &guard,
                             [this] { ++operation; });
            KDrawingView *v = KDrawingView::ins();
            QObject::connect(v, &KDrawingView::dragXChanged, &guard, [this] { ++dragX; });
            QObject::connect(v, &KDrawingView::notifyUpdate, &guard, [this] { ++repaint; });
            QObject::connect(v, &KDrawingView::notifyDrawInfo, &guard,
                             [this](const QString &t) { prompts << t; });
        }
    };
};

// What start-up joins: the queued hand-over, the record of edits, the display program.
class StartedDispatch : public Dispatch
{
protected:
    void SetUp() override
    {
        // Comes first because a fatal failure in SetUp keeps the test body from running, so no
        // test waits for connections that were never made.
        ASSERT_NE(startedprogram::window(), nullptr);
        Dispatch::SetUp();
    }
};

TEST_F(Dispatch, StartsAsTheSpecifiedStack)
{
    EXPECT_EQ(dispatch()->undoLimit(), 500);
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(dispatch()->layerFrozen(), QList<bool>(QVector<bool>(17, false).toList()));
    EXPECT_EQ(dispatch()->layerVisible().size(), 17);
    EXPECT_EQ(dispatch()->layerColor().at(3), KEntity::layerColor(3));

    Signals counted;
    dispatch()->set_currentOperation(QStringLiteral("select"));
    EXPECT_EQ(counted.operation, 0) << "writing the current value notifies nothing";
    // A list of the wrong length is dropped as a whole; the 17 entries stay.
    dispatch()->set_layerFrozen({true}); // not 17 entries: refused
    EXPECT_EQ(dispatch()->layerFrozen().size(), 17);
}

TEST_F(Dispatch, TheFiveHundredAndFirstEditDropsTheOldest)
{
    // Pushing a command carries it out, so each round adds one line. With a limit of 500, the
    // 501st push drops the record "edit 1" but leaves its line. Undoing the other 500 then brings
    // the count from 501 down to 1.
    for (int i = 1; i <= 501; ++i)
        dispatch()->push(new KModifyEntityCommand({}, {line(i)}, QStringLiteral("edit %1").arg(i)));
    EXPECT_EQ(dispatch()->count(), 500);
    EXPECT_EQ(dispatch()->command(0)->text(), "edit 2");
    EXPECT_EQ(KDocument::ins()->count(), 501) << "dropping a record does not undo it";
    while (dispatch()->canUndo())
        dispatch()->undo();
    EXPECT_EQ(KDocument::ins()->count(), 1);
}

TEST_F(StartedDispatch, EditsMarkTheDocumentChanged)
{
    KModifyFunction::ins()->newFileFunction(); // nothing to ask yet: a fresh drawing
    ASSERT_FALSE(dispatch()->undoStackChange());
    int changes = 0;
    QObject guard;
    QObject::connect(dispatch(), &KActionDispatch::undoStackChangeChanged, &guard, [&] { ++changes; });
    dispatch()->push(new KModifyEntityCommand({}, {line(0)}, QStringLiteral("draw")));
    dispatch()->undo();
    EXPECT_TRUE(dispatch()->undoStackChange());
    // The push sets the mark and the undo does not take it back, although the stack is at its
    // start again, so there is one notification and not two.
    EXPECT_EQ(changes, 1);
}

TEST_F(Dispatch, ResetInSelectClearsSelectionAndCutMarks)
{
    Signals counted;
    dispatch()->reset();
    EXPECT_EQ(counted.reset + counted.repaint, 0) << "an empty drawing: nothing emitted";

    const KEntityPtr a = line(0);
    // Both marks are set, so one reset in select mode has to clear both, with one repaint and no
    // prompt.
    a->setFlag(KEntity::Selected | KEntity::AlreadyCut, true);
    KDocument::ins()->addEntity(a);
    dispatch()->reset();
    EXPECT_FALSE(a->testFlag(KEntity::Selected));
    EXPECT_FALSE(a->testFlag(KEntity::AlreadyCut));
    EXPECT_EQ(counted.reset, 1);
    EXPECT_EQ(counted.repaint, 1);
    EXPECT_TRUE(counted.prompts.isEmpty());
}

TEST_F(Dispatch, ResetInAnotherModeReturnsToSelectKeepingTheSelection)
{
    const KEntityPtr a = line(0);
    a->setFlag(KEntity::Selected, true);
    KDocument::ins()->addEntity(a);
    dispatch()->set_currentOperation(QStringLiteral("drawLine"));
    Signals counted;
    // In another mode reset only leaves that mode and shows the cancel prompt. The selection
    // survives, and it would take a further reset, in select mode, to clear it.
    dispatch()->reset();
    EXPECT_EQ(dispatch()->currentOperation(), "select");
    EXPECT_EQ(counted.prompts, QStringList {"取消"});
    EXPECT_EQ(counted.reset, 1);
    EXPECT_TRUE(a->isSelected());

    dispatch()->set_currentOperation(QStringLiteral("drag"));
    dispatch()->reset();
    EXPECT_EQ(counted.dragX, 0) << "dragX was 0 already";
    // Writing 3 emits dragXChanged itself, so from here the test checks the value and no longer
    // the counter.
    KDrawingView::ins()->set_dragX(3);
    dispatch()->set_currentOperation(QStringLiteral("drag"));
    dispatch()->reset();
    EXPECT_EQ(KDrawingView::ins()->dragX(), 0);

    dispatch()->set_currentOperation(QStringLiteral("drawPolyline"));
    // Drops the prompts of the resets above, so that the list shows only what the polyline mode
    // emits.
    counted.prompts.clear();
    dispatch()->reset();
    EXPECT_EQ(dispatch()->currentOperation(), "drawPolyline") << "the front end finishes the polyline";
    EXPECT_TRUE(counted.prompts.isEmpty());
}

TEST_F(Dispatch, PrintDataLogsTheRecordOfEachSelectedEntity)
{
    // Only b is selected, so exactly one line may be logged, and its end points (0, 7) and (10, 7)
    // tell it from a at y = 0.
    const KEntityPtr a = line(0), b = line(7);
    b->setFlag(KEntity::Selected, true);
    KDocument::ins()->addEntity(a);
    KDocument::ins()->addEntity(b);
    LogCapture log;
    dispatch()->printData();
    const QStringList lines = log.messages(QtInfoMsg);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.front().contains(QStringLiteral("\"d\":[0,7,10,7]"))) << lines.front().toStdString();
}

TEST_F(StartedDispatch, EntitiesFromAnotherThreadEnterOnTheInterfaceThread)
{
    // The new line is handed over as a raw pointer, and the receiving side takes it into the
    // document.
    std::thread cutting([] { emit dispatch()->notifyAddEntity(new KEntityLine(0, 0, 5, 5)); });
    // After the join the signal has certainly been emitted. The count is still 0 because the
    // hand-over waits in this thread's event queue until processEvents() delivers it.
    cutting.join();
    EXPECT_EQ(KDocument::ins()->count(), 0) << "queued";
    QCoreApplication::processEvents();
    EXPECT_EQ(KDocument::ins()->count(), 1);
}

TEST_F(Dispatch, SoftLimitsGoToTheCardLowerLimitFirst)
{
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_reset();
    ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
    KDeviceConfig *c = KDeviceConfig::ins();
    const QList<double> scale = c->countPerUnit();
    // Element 1 scales left and right, element 2 top and bottom. The negative scale turns the
    // order round: left 10 becomes -10000 and right 600 becomes -600000, so right is the lower
    // limit and goes to I113. With 500 the order stays: bottom 20 gives 10000 for I213 and top 400
    // gives 200000 for I214.
    QList<double> negative = scale;
    negative[1] = -1000;
    negative[2] = 500;
    c->set_countPerUnit(negative);
    c->set_cutRangeLeft(10);
    c->set_cutRangeRight(600);
    c->set_cutRangeTop(400);
    c->set_cutRangeBottom(20);

    // Commands recorded before this point are skipped, so only those of the two calls are
    // compared. Switching the limits off writes 0 to the same four variables.
    const int before = mccsim_record_count(1, MCCSIM_REC_CMD);
    dispatch()->setSoftLimit(true);
    dispatch()->setSoftLimit(false);
    QStringList sent;
    for (int i = before; i < mccsim_record_count(1, MCCSIM_REC_CMD); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        sent << QString::fromLatin1(r.text);
    }
    EXPECT_EQ(sent,
              (QStringList {"I113=-600000.000000", "I114=-10000.000000", "I213=10000.000000",
                            "I214=200000.000000", "I113=0", "I114=0", "I213=0", "I214=0"}));
    // The device configuration is shared and restore() does not touch it, so the scale is put back
    // here.
    c->set_countPerUnit(scale);
    KMotionManager::ins()->closeCard();
}

TEST_F(StartedDispatch, TheDisplayProgramStartsOnlyWhenNotRunning)
{
    QProcess &process = dispatch()->displayProcess();
    EXPECT_EQ(process.program(), KActionDispatch::DisplayProgram);
    dispatch()->openKVHProcess(); // not installed here: nothing reported, nothing thrown
    process.waitForFinished(hangGuardMs);
    EXPECT_EQ(process.state(), QProcess::NotRunning);

    // A long sleep in the dispatcher's own process object plays the running display program. If
    // openKVHProcess() started anything, the process id would change.
    process.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(process.waitForStarted());
    const qint64 pid = process.processId();
    dispatch()->openKVHProcess();
    EXPECT_EQ(process.processId(), pid);
    process.kill();
    process.waitForFinished();
    // start() replaced the stored program name, so it is put back for later users of the shared
    // dispatcher. QProcess accepts this only when nothing is running, hence the wait after the
    // kill.
    process.setProgram(QString::fromLatin1(KActionDispatch::DisplayProgram));
}

} // namespace
