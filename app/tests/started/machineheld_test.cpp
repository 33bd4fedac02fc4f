// The operator's machine controls while something holds the machine: a
// stopped job whose thread still closes, the jog pad held, and the vision
// dialog's save that the facade refused.
#include "startedjob.h"
#include "startedwindow.h"

#include "document/kcircleentity.h"
#include "editor/kactiondispatch.h"
#include "facade/kaddnewfunction.h"
#include "vision/kvisionview.h"

#include <QRegularExpression>

using namespace started;

namespace {

class MachineHeld : public StartedWindow
{
protected:
    void TearDown() override
    {
        mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 0, 0, 1);
        // The next test finds the machine free.
        waitFor([] { return KCutter::ins()->machineBusy().isEmpty(); });
        // No mark of these drawings stays in the mark lists.
        KDocument::ins()->clear();
        KAddNewFunction::ins()->resetMarkDisplay();
        StartedWindow::TearDown();
    }

    QObject *panel(const char *name) const { return control(loaded(QStringLiteral("rightPanel")), name); }

    // Job lines card 1 took from record index from on.
    static int jobLines(int from)
    {
        int n = 0;
        const int total = mccsim_record_count(1, MCCSIM_REC_LINE);
        for (int i = from; i < total; ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_LINE, i, &r);
            n += r.code == 0 && r.result == 1;
        }
        return n;
    }
    static int lineMark() { return mccsim_record_count(1, MCCSIM_REC_LINE); }
    // Card 1's commands from record index from on.
    static QStringList commands(int from)
    {
        QStringList out;
        const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
        for (int i = from; i < total; ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            out << QString::fromUtf8(r.text);
        }
        return out;
    }
    static int commandMark() { return mccsim_record_count(1, MCCSIM_REC_CMD); }
};

} // namespace

// Fault: right after "停止" the job thread still sent its closing while the
// job looked idle; "自动识别" then withdrew the stop request and the stopped
// job sent lines to the card again.
TEST_F(MachineHeld, AutoIdentifyIsRefusedWhileAStoppedJobStillCloses)
{
    KCutter *cutter = KCutter::ins();
    QObject *identify = control(openDialog("VisionDialog.qml"), "visionAutoIdentify");
    drawLines(200);
    // Each job line keeps the card a moment: the job is still cutting when stopped.
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
    const int started = lineMark();
    click(panel("startButton"));
    ASSERT_TRUE(waitFor([started] { return jobLines(started) > 0; })) << "the job cuts";
    EXPECT_FALSE(enabled(identify));

    // The operator presses the moment the stop has asked the job to end
    // (the stop clears the camera-move flag right after its request), and
    // from then on the card answers the job thread's closing slowly: the
    // thread still closes while the press is handled.
    struct Pressed
    {
        bool done = false;
        bool threadRan = false;
        bool identifyEnabled = true;
        bool refused = false;
        bool stopKept = false;
        int lines = 0;
    } pressed;
    cutter->set_isHandleMoveS(true);
    QObject hook;
    QObject::connect(
        cutter, &KCutterBase::isHandleMoveSChanged, &hook,
        [&] {
            if (pressed.done || !cutter->stopRequested())
                return;
            pressed.done = true;
            mccsim_fault_latency(1, MCCSIM_CLASS_O, 300000, 0, 1);
            pressed.threadRan = cutter->jobThreadRunning();
            pressed.identifyEnabled = enabled(identify);
            pressed.lines = lineMark();
            // What the button runs, refused by the interlock itself.
            const QString refusal = QStringLiteral("加工停止中，自动识别被拒绝");
            const int before = m_log.count(refusal);
            KAddNewFunction::ins()->autoIdentifyAtCameraHeight();
            pressed.refused = m_log.count(refusal) == before + 1;
            pressed.stopKept = cutter->stopRequested();
        },
        Qt::DirectConnection);
    click(panel("stopButton"));
    ASSERT_TRUE(pressed.done);
    ASSERT_TRUE(pressed.threadRan) << "the job thread still closes";
    EXPECT_FALSE(pressed.identifyEnabled);
    EXPECT_TRUE(pressed.refused);
    EXPECT_TRUE(pressed.stopKept);

    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 0, 0, 1);
    ASSERT_TRUE(waitFor([cutter] { return !cutter->jobThreadRunning() && !cutter->isRunning(); }));
    EXPECT_TRUE(cutter->stopRequested()) << "the stop request is kept";
    EXPECT_FALSE(KVisionView::ins()->isAutoMarkLoc());
    EXPECT_EQ(jobLines(pressed.lines), 0) << "no job line after the stop";
    EXPECT_TRUE(waitFor([identify] { return enabled(identify); })) << "free again once the job has closed";
}

// The jog pad holds "点动" while pressed: the other machine controls are
// disabled, the pad itself is not (that would end the hold), and its
// release stops the axis and frees the machine.
TEST_F(MachineHeld, HeldJogDisablesTheOtherMachineControlsButNotItself)
{
    KCutter *cutter = KCutter::ins();
    cutter->set_handleStepEneble(false);
    const char *others[] = {"jog:Z+", "homeButton", "dryRunButton", "borderButton", "simulateButton",
                            "cmd:移到零点", "cmd:移到上料", "cmd:移到定点"};
    QObject *jog = panel("jog:X+");
    QObject *identify = control(openDialog("VisionDialog.qml"), "visionAutoIdentify");
    for (const char *name : others)
        ASSERT_TRUE(enabled(panel(name))) << name;
    ASSERT_TRUE(enabled(identify));

    const int from = commandMark();
    QMetaObject::invokeMethod(jog, "pressed");
    EXPECT_EQ(cutter->heldAction(), QStringLiteral("点动"));
    EXPECT_TRUE(waitFor([from] { return commands(from).filter(QRegularExpression("^#1j:")).size() == 1; }))
        << qPrintable(commands(from).join('|'));
    EXPECT_TRUE(enabled(jog));
    for (const char *name : others)
        EXPECT_FALSE(enabled(panel(name))) << name;
    EXPECT_FALSE(enabled(identify)) << "the vision dialog's identification moves the head too";
    // Its slot refuses too, whoever reaches it.
    QMetaObject::invokeMethod(panel("cmd:移到零点"), "clicked");
    EXPECT_TRUE(m_log.contains(QStringLiteral("点动中，回到零点被拒绝")));
    EXPECT_TRUE(commands(from).filter(QRegularExpression("^#[24]j=")).isEmpty()) << "nothing else moves";

    const int released = commandMark();
    QMetaObject::invokeMethod(jog, "released");
    EXPECT_TRUE(commands(released).contains(QStringLiteral("#1JS")));
    EXPECT_TRUE(cutter->heldAction().isEmpty());
    // Free again once the card reports the axis at rest.
    for (const char *name : others)
        EXPECT_TRUE(waitFor([&] { return enabled(panel(name)); })) << name;
    EXPECT_TRUE(enabled(identify));
}

// "保存参数" stamps the page into the selected marks only once the facade
// saved it, and only where the drawing may be edited: greyed at level 0, and
// pressed even so, it leaves the drawing and its undo steps alone.
TEST_F(MachineHeld, RefusedVisionSaveLeavesTheMarks)
{
    KDocument *doc = KDocument::ins();
    doc->clear();
    KEntityPtr mark(new KEntityCircle(0, 0, 1, 0, false));
    mark->setLayer(0);
    mark->setFlag(KEntity::Marked, true);
    mark->setFlag(KEntity::Selected, true);
    doc->addEntity(mark);
    QQuickWindow *vision = openDialog("VisionDialog.qml");
    KActionDispatch *editor = KActionDispatch::ins();
    const int steps = editor->count();

    KCutter::ins()->set_userPermission(0);
    QObject *save = control(vision, "visionSavePage");
    EXPECT_FALSE(enabled(save));
    QMetaObject::invokeMethod(save, "clicked");
    settle(20);
    EXPECT_EQ(editor->count(), steps);
    ASSERT_EQ(doc->markedEntities().size(), 1);
    EXPECT_EQ(doc->markedEntities().first(), mark) << "the mark itself, not an edited copy";

    KCutter::ins()->set_userPermission(1);
    type(control(vision, "imgWidthT"), QStringLiteral("1280"));
    type(control(vision, "imgHeightT"), QStringLiteral("1024"));
    type(control(vision, "pixelsPerMMT"), QStringLiteral("100"));
    click(control(vision, "visionSavePage"));
    EXPECT_EQ(editor->count(), steps + 1);
    ASSERT_EQ(doc->markedEntities().size(), 1);
    EXPECT_NE(doc->markedEntities().first(), mark) << "the saved page stamped into the mark";
}
