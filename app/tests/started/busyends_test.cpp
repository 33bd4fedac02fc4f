// What holds the machine ends with its cause, and only then, in the started
// program: the auxiliary axis's homing ends on "停止", the exchange table's
// thread holds the machine until it has ended, the focus test holds on
// "暂停" and leaves no pause behind, the login's homing question leaves a
// running job alone, and an IO lamp switches its own output only.
#include "jobendoutputs.h"
#include "startedjob.h"
#include "startedwindow.h"

#include "devices/kdualplatform.h"
#include "devices/kfocushightdebugpro.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/tests/cardtesting.h"

#include <QRegularExpression>

#include <functional>
#include <utility>

using namespace started;

namespace busyends {

constexpr int startInput = 1;

// Lines card 1 took as program lines from record index from on.
int programLines(int from)
{
    return cardtesting::recordsSince(1, MCCSIM_REC_LINE, from).size();
}

int lineMark()
{
    return mccsim_record_count(1, MCCSIM_REC_LINE);
}

// The start input held until the job controller took it, as the machine's
// start button does.
void pressStartInput()
{
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, startInput, 1);
    waitFor([] { return KCutter::ins()->jobThreadRunning(); });
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, startInput, 0);
    waitFor([] { return (KMotionManager::ins()->inputState() & (1 << startInput)) == 0; });
}

bool machineFree()
{
    KCutter *cutter = KCutter::ins();
    return cutter->machineBusy().isEmpty() && !cutter->jobThreadRunning() && !cutter->isCutStoping();
}

class BusyEnds : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&m_notice);
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
    }
    void TearDown() override
    {
        KCutter::ins()->stop();
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 0, 0, 1);
        mccsim_set_input_bit(1, MCCSIM_WORD_GP, startInput, 0);
        KOperatorNotice::install(m_shellNotice);
        KDocument::ins()->clear();
        StartedWindow::TearDown();
    }

    QObject *panel(const char *name) const { return control(loaded(QStringLiteral("rightPanel")), name); }

    // A job of many lines, each held back by the card, so that it still cuts
    // while the test acts.
    static void slowDrawing()
    {
        drawLines(200, 20);
        mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
    }

    QuestionNotice m_notice;
    KOperatorNotice *m_shellNotice = nullptr;
};

} // namespace busyends

using busyends::BusyEnds;

// Fault: "通用轴调试" set backZeroStatus before asking, so a refused homing
// showed "停止回零" with its jogs disabled; and "停止" left the homing (and
// with it every machine control) held for its 20 minutes.
TEST_F(BusyEnds, TheAuxiliaryHomingIsSetOnlyWhenAcceptedAndEndsOnStop)
{
    KCutter *cutter = KCutter::ins();
    QQuickWindow *auxiliary = openFromRibbon("通用轴调试", "OtherAxsiContryDialog.qml");
    ASSERT_NE(auxiliary, nullptr);
    QObject *home = control(auxiliary, "otherHome");
    QObject *jog = control(auxiliary, "otherJogPlus");
    QObject *panelJog = panel("jog:X+");
    const int axis = cutter->otherAxsiNumb();
    const int card = cutter->boardCardNumb() == 2 ? 2 : 1;

    // Refused while the jog pad holds the machine, whoever reaches the button.
    cutter->set_handleStepEneble(false);
    QMetaObject::invokeMethod(panelJog, "pressed");
    ASSERT_EQ(cutter->heldAction(), QStringLiteral("点动"));
    QMetaObject::invokeMethod(home, "clicked");
    EXPECT_TRUE(m_log.contains(QStringLiteral("点动中，辅助轴回零被拒绝")));
    EXPECT_FALSE(cutter->backZeroStatus());
    EXPECT_FALSE(cutter->axisTaskRunning());
    QMetaObject::invokeMethod(panelJog, "released");
    ASSERT_TRUE(waitFor(busyends::machineFree));
    EXPECT_EQ(home->property("text").toString(), QStringLiteral("回零"));
    EXPECT_TRUE(waitFor([jog] { return enabled(jog); }));

    // A homing that cannot end by itself (the drive in alarm) ends on "停止".
    mccsim_motor_alarm(card, axis, 1);
    click(home);
    ASSERT_TRUE(cutter->backZeroStatus());
    EXPECT_EQ(cutter->machineBusy(), QStringLiteral("回零中"));
    EXPECT_TRUE(waitFor([home] { return home->property("text").toString() == QStringLiteral("停止回零"); }));
    click(panel("stopButton"));
    EXPECT_FALSE(cutter->backZeroStatus());
    EXPECT_TRUE(waitFor(busyends::machineFree)) << qPrintable(cutter->machineBusy());
    EXPECT_TRUE(m_log.contains(QStringLiteral("%1轴停止回零").arg(axis))) << "the homing's own end";
    EXPECT_TRUE(waitFor([jog] { return enabled(jog); }));
    mccsim_motor_alarm(card, axis, 0);
}

// Fault: "停止" cleared the automation's flag while its thread still ran:
// the machine looked free, the automation began after the start's question
// all the same, and the jog the operator started in its last pass was
// stopped by the thread's closing stop.
TEST_F(BusyEnds, TheExchangeTablesThreadHoldsTheMachineUntilItHasEnded)
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    struct Automation
    {
        Automation() { KDualPlatform::ins()->set_useAutomation(true); }
        ~Automation() { KDualPlatform::ins()->set_useAutomation(false); }
    } automation;
    table->set_currentPlat(0);
    QObject *jog = panel("jog:X+");
    cutter->set_handleStepEneble(false);

    // Stopped while its start checks ask the homing question.
    cutter->askHomingAgain();
    bool heldWhileAsked = false;
    m_notice.whileAsked = [&] {
        click(panel("stopButton"));
        waitFor([] { return !KCutter::ins()->isCutStoping(); });
        settle();
        heldWhileAsked = !enabled(jog) && cutter->machineBusy() == QStringLiteral("交换台运行中");
    };
    click(panel("startButton"));
    ASSERT_TRUE(waitFor([table] { return table->isFinished(); }));
    EXPECT_TRUE(heldWhileAsked) << "held while its thread runs";
    EXPECT_FALSE(m_log.contains(QStringLiteral("平台开始移到上料位"))) << "the automation did not begin";
    EXPECT_TRUE(waitFor([jog] { return enabled(jog); }));

    // Stopped in its flow, at the load position waiting for its load to be done.
    click(panel("startButton"));
    ASSERT_TRUE(waitFor([this] { return m_log.contains(QStringLiteral("平台到达上料位")); }));
    EXPECT_FALSE(enabled(jog));

    click(panel("stopButton"));
    // The operator presses as soon as the pad lets him.
    ASSERT_TRUE(waitFor([jog] { return enabled(jog); }));
    EXPECT_TRUE(table->isFinished()) << "the pad waited for the table's thread";
    const int from = cardtesting::commandCount(1);
    QMetaObject::invokeMethod(jog, "pressed");
    ASSERT_EQ(cutter->heldAction(), QStringLiteral("点动"));
    ASSERT_TRUE(waitFor([from] {
        return !cardtesting::commandsSince(1, from).filter(QRegularExpression("^#1j:")).isEmpty();
    }));
    ASSERT_TRUE(waitFor([table] { return table->isFinished() && !KCutter::ins()->isCutStoping(); }));
    runEventsFor(300);
    EXPECT_FALSE(cardtesting::commandsSince(1, from).contains(QStringLiteral("#1JS"))) << "nothing stopped the jog";
    EXPECT_EQ(cutter->heldAction(), QStringLiteral("点动"));
    QMetaObject::invokeMethod(jog, "released");
    EXPECT_TRUE(cardtesting::commandsSince(1, from).contains(QStringLiteral("#1JS"))) << "its release stops it";
}

// Fault: the focus test went on through "暂停", and its end left isPaused
// set: "开始" read "继续" and the next job began paused.
TEST_F(BusyEnds, PauseHoldsTheFocusTestAndItsEndLeavesNoPause)
{
    KCutter *cutter = KCutter::ins();
    KFocusHightDebugPro *focus = KFocusHightDebugPro::ins();
    QQuickWindow *w = openFromRibbon("焦点调试", "FocusAndHeighDebugDialog.qml");
    ASSERT_NE(w, nullptr);
    const int lines = focus->lineCount();
    focus->set_lineCount(200);
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
    // Each line of the test moves Z to its height once.
    auto heights = [] { return cardtesting::recordsSince(1, MCCSIM_REC_LINE, 0).filter("G01Z").size(); };
    const int first = heights();
    click(control(w, "focusStart"));
    ASSERT_TRUE(waitFor([&] { return heights() > first + 1; })) << "the test cuts";
    // The panel learns of the run on the window's thread, after the card got its lines.
    ASSERT_TRUE(waitFor([this] { return enabled(panel("pauseButton")); }));

    click(panel("pauseButton"));
    ASSERT_TRUE(cutter->isPaused());
    // The line under way may end; no further line begins.
    const int paused = heights();
    runEventsFor(1000);
    EXPECT_LE(heights(), paused + 1) << "held by the pause";
    EXPECT_TRUE(focus->testRunning());

    click(control(w, "focusStop"));
    ASSERT_TRUE(waitFor([focus] { return !focus->testRunning(); }));
    EXPECT_FALSE(cutter->isPaused());
    EXPECT_TRUE(waitFor([this] { return panel("startButton")->property("text").toString() == QStringLiteral("开始"); }));
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
    focus->set_lineCount(lines);

    drawLine();
    const int from = busyends::lineMark();
    busyends::pressStartInput();
    EXPECT_TRUE(waitFor([from] { return busyends::programLines(from) > 0; })) << "the job cuts";
    EXPECT_FALSE(cutter->isPaused());
}

// Fault: the login's close asked the homing question while a job ran (the
// start-up login still open when the start input or the pendant started
// it), and "是" cleared the job's isRunning and the table's under it.
TEST_F(BusyEnds, ClosingTheLoginLeavesARunningJobAlone)
{
    KCutter *cutter = KCutter::ins();
    QQuickWindow *login = dialog("UserSelectDialog.qml");
    ASSERT_NE(login, nullptr);
    slowDrawing();

    // Closed while a job runs: nothing is asked.
    emit cutter->notifyUserPermission();
    ASSERT_TRUE(login->isVisible());
    m_notice.answer = QMessageBox::No; // the start's own question
    busyends::pressStartInput();
    ASSERT_TRUE(cutter->isRunning());
    cutter->askHomingAgain();
    m_notice.answer = QMessageBox::Yes;
    m_notice.boxes.clear();
    login->setVisible(false);
    settle();
    EXPECT_TRUE(m_notice.boxes.isEmpty()) << qPrintable(m_notice.boxes.join('|'));
    EXPECT_TRUE(cutter->isRunning());
    EXPECT_TRUE(cutter->jobThreadRunning());
    EXPECT_EQ(cutter->cuttingMode(), QStringLiteral("cut"));
    cutter->stop();
    ASSERT_TRUE(waitFor(busyends::machineFree));

    // A start while the login's question is open cannot show its own
    // question and starts nothing (WayOut.AStartWhoseQuestionCannotBeShownIsCancelled).
}

// Fault: a lamp wrote the word of the last poll with its bit inverted, and
// switched back the running lamp that "开始" had just switched on.
TEST_F(BusyEnds, AnOutputLampPressedAsAJobStartsKeepsTheJobsOutputs)
{
    QQuickWindow *io = openFromRibbon("通用IO状态", "StatusIODialog.qml");
    ASSERT_NE(io, nullptr);
    QObject *lamp = control(control(io, "outputLamp14"), "light");
    constexpr unsigned running = 1u << 4, lamp14 = 1u << 14;
    auto outputs = [] {
        unsigned int word = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &word);
        return word;
    };
    ASSERT_EQ(outputs() & (running | lamp14), 0u);
    slowDrawing();
    // The start switches its outputs, and the lamp is pressed before any poll shows them.
    QMetaObject::invokeMethod(panel("startButton"), "clicked");
    ASSERT_TRUE(KCutter::ins()->isRunning());
    clickItem(lamp);
    EXPECT_EQ(outputs() & (running | lamp14), running | lamp14);
    EXPECT_TRUE(waitFor([] { return (KMotionManager::ins()->outputState() & (1 << 14)) != 0; }));
    clickItem(lamp);
    EXPECT_EQ(outputs() & (running | lamp14), running) << "the lamp's own bit off again, the job's kept";
}

// Fault: after "停止" the job's closing steps read the output word through the
// stopped job's send gate, got nothing, logged "读取 *GPOUT1 失败，输出位 N
// 未写入" and left on what the job's start had switched on (output 15).
TEST_F(BusyEnds, AStoppedJobSwitchesOffWhatItsEndSwitchesOff)
{
    KCutter *cutter = KCutter::ins();
    KMotionManager *mm = KMotionManager::ins();
    const QString customer = cutter->customerName();
    auto outputs = [] { return started::outputWords().general; };
    constexpr unsigned lamp15 = 1u << 15;
    for (const char *variant : {"bex_ra", "bex_ra_glassCutting"}) {
        SCOPED_TRACE(variant);
        ASSERT_TRUE(waitFor([this] { return enabled(panel("startButton")); }));
        cutter->set_customerName(QString::fromLatin1(variant));
        const started::OutputWords mask = started::jobEndOutputs();
        const auto switchOn = [mm, mask] {
            for (int pin = 0; pin < 32; ++pin)
                if ((mask.general >> pin) & 1)
                    mm->setOutputPinState(pin, true);
        };
        switchOn();
        // The same job once to its end, for what its end leaves.
        drawLines(2, 20);
        click(panel("startButton"));
        ASSERT_TRUE(waitFor(busyends::machineFree));
        const started::OutputWords finished = started::outputWords();
        EXPECT_NE(finished.general & mask.general, mask.general);

        switchOn();
        slowDrawing();
        ASSERT_TRUE(waitFor([this] { return enabled(panel("startButton")); }));
        const int from = cardtesting::commandCount(1);
        const int lines = busyends::lineMark();
        m_log.clear();
        click(panel("startButton"));
        // Its cut begun, past its start's outputs: the head's lift to the
        // safe height before it is a line too.
        ASSERT_TRUE(waitFor([this, lines] { return m_log.contains(QStringLiteral("电机切割")) && busyends::lineMark() > lines; }))
            << "the job cuts";
        ASSERT_EQ(outputs() & lamp15, lamp15) << "switched on by the job's start";
        m_log.clear();
        click(panel("stopButton"));
        mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
        ASSERT_TRUE(waitFor(busyends::machineFree));

        EXPECT_EQ(started::endOutputsOtherwise(finished, started::outputWords(), mask), QStringList())
            << "as after the finished job";
        EXPECT_FALSE(m_log.contains(QStringLiteral("失败，输出位"))) << qPrintable(m_log.messages().join('\n'));
        const QStringList sent = cardtesting::commandsSince(1, from);
        const int axisStop = int(sent.indexOf(QRegularExpression(QStringLiteral("^#\\d+JS$"))));
        ASSERT_GE(axisStop, 0) << "the stop's axis stop";
        // Every write of the output word after the stop's request that clears one of the bits.
        const QRegularExpression write(QStringLiteral("^\\*GPOUT1=(\\d+)$"));
        unsigned before = 0;
        bool seenOn = false;
        for (int i = 0; i < sent.size(); ++i) {
            const QRegularExpressionMatch m = write.match(sent[i]);
            if (!m.hasMatch())
                continue;
            const unsigned word = m.captured(1).toUInt();
            seenOn = seenOn || (word & lamp15);
            if (seenOn && (before & mask.general & ~word)) {
                EXPECT_GT(i, axisStop) << "a switch-off before the axis stop: " << qPrintable(sent[i]);
            }
            before = word;
        }
        EXPECT_TRUE(seenOn);
    }
    for (int pin : {1, 7, 13, 15})
        mm->setOutputPinState(pin, false);
    cutter->set_customerName(customer);
}
