// The command ribbon, the drawing tool bar and the machine panel, loaded with
// the main window offscreen.
#include "app/kscreenshots.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "editor/kactiondispatch.h"
#include "editor/kdrawingview.h"
#include "facade/kaddnewfunction.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "panelstandins.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"
#include "vision/hexsight/kadapterhs.h"
#include "vision/kvisionview.h"
#include "windowfixture.h"
#include "testsupport/waitfor.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJSValue>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// Drives the loaded window as an operator would: controls are found by object name and clicked, or
// have their signals emitted, and the tests then check what reached the services, the drawing or
// the operator's messages. Some tests run against the real singletons. Those that call
// loadWithStandIns put recording objects behind the QML instead and compare the recorded calls as
// text. The singletons outlive a test, so values written to them have to be put back: TearDown
// resets the notice, the running flag and the permission, and the tests restore the other settings
// they change. Permissions, notices and initial values are mostly set before the window is loaded.
class Panels : public WindowFixture
{
protected:
    // Also covers tests that an ASSERT ends early, whose own closing resets are then not reached.
    void TearDown() override
    {
        WindowFixture::TearDown();
        // Tests install the notice that is a member of this fixture. It dies with the fixture, so
        // a pointer left installed would dangle in the next test.
        KOperatorNotice::install(nullptr);
        KCutter::ins()->set_isRunning(false);
        KCutter::ins()->set_userPermission(0);
    }

    // Loads the window with the recording job controller, motion and height controller.
    void loadWithStandIns()
    {
        cutter.userPermission = 2;
        // The editor's rule for the drawing reads the job controller itself.
        KCutter::ins()->set_userPermission(2);
        // The keys are the context property names the QML uses. publishedName gives the same three
        // for the roles job, motion and heightControl.
        load({{"cutter", &cutter}, {"motionManager", &motion}, {"heightController", &height}});
    }
    QObject *ribbon() const { return loaded("ribbon"); }
    QObject *panel() const { return loaded("rightPanel"); }
    QObject *ribbonControl(const char *name) const { return control("ribbon", name); }
    QObject *panelControl(const char *name) const { return control("rightPanel", name); }

    static void emitSignal(QObject *object, const char *signal)
    {
        // A failed ASSERT returns from this helper only. The calling test is marked as failed but
        // goes on.
        ASSERT_NE(object, nullptr);
        // Emits the signal by its name, without a mouse event. This lets a test end a press in
        // ways a simulated click cannot, for example with "canceled" and no release.
        QMetaObject::invokeMethod(object, signal);
    }

    // Another name for the fixture's cutter, so the object handed to load and the one whose calls
    // are compared are the same.
    StandInCutter &job = cutter;
    RecordingHeightController height;
    // Has no effect until a test passes it to KOperatorNotice::install. From then on it gives the
    // prepared answer and records the questions in asked.
    AnsweringNotice notice;
};

QVariantMap entryOf(QObject *button)
{
    // The QML object arrives as a QJSValue inside the variant and has to be converted before it
    // can be read as a map. A button without an entry yields an empty map.
    return button->property("entry").value<QJSValue>().toVariant().toMap();
}

// The published name of a service role of the command tables.
QString publishedName(const QString &role)
{
    // The values must match the registered context properties letter by letter, including
    // spellings such as "laserAllTyep" and "modifyFunciton". A corrected spelling here would no
    // longer find the service.
    static const QMap<QString, QString> names {
        {"job", "cutter"},           {"editor", "actionDispatch"}, {"canvas", "drawingView"},
        {"user", "userSetting"},     {"motion", "motionManager"},  {"feature", "addNewFunction"},
        {"notice", "warning"},       {"machine", "machineSetting"}, {"layers", "layerParameter"},
        {"heightControl", "heightController"}, {"laser", "laserAllTyep"}, {"table", "dualPlatform"},
        {"vision", "visionView"},    {"files", "modifyFunciton"}};
    return names.value(role);
}

// QML sees public slots, invokable methods and signals.
bool offers(QObject *service, const QString &operation)
{
    // A service that is not registered counts as offering nothing, so callers can pass the result
    // of a failed lookup directly.
    if (!service)
        return false;
    const QMetaObject *meta = service->metaObject();
    // Starts at 0 and not at methodOffset(), so operations inherited from a base class are found
    // as well.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        // Compares the bare name without parameters, so one overload of the operation is enough.
        // An empty operation name matches no method.
        if (method.name() == operation.toLatin1()
            && (method.methodType() == QMetaMethod::Signal || method.access() == QMetaMethod::Public))
            return true;
    }
    return false;
}

} // namespace

// Every command button is enabled exactly when its rule holds and what it
// calls is there: the service, its operation, or the dialog's loader.
TEST_F(Panels, CommandsActOnlyWhereTheirServiceOperationOrDialogIsThere)
{
    KCutter::ins()->set_userPermission(2);
    load();
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join(QLatin1Char('\n')));

    // Counted so that the test can also tell that the loop really met command buttons and that
    // none of them lacked its target.
    int available = 0;
    int missing = 0;
    for (const char *area : {"ribbon", "rightPanel"}) {
        for (QObject *button : allObjects(loaded(area))) {
            // The "cmd:" prefix alone is not enough: a control can carry it without a table entry,
            // and then there is no rule to compare with.
            if (!button->objectName().startsWith(QLatin1String("cmd:")) || !button->property("entry").isValid())
                continue;
            const QVariantMap entry = entryOf(button);
            if (!entry.contains("service") && !entry.contains("dialog"))
                continue; // a sequence of the ribbon's own, with its own rule
            // A dialog takes precedence: when the entry names one, the service and its operation
            // are not looked at.
            const QString dialog = entry.value("dialog").toString();
            // Loaders are named after the dialog's file, for example "dialog:FlyingCutDialog.qml".
            // The loader stays null for an entry without a dialog.
            QObject *loader = dialog.isEmpty() ? nullptr : find(qPrintable("dialog:" + dialog));
            QObject *service = m_engine->rootContext()
                                   ->contextProperty(publishedName(entry.value("service").toString()))
                                   .value<QObject *>();
            // Finding the loader is not sufficient. Its item is null as long as the dialog has not
            // been created, and the command must then be disabled.
            const bool there = dialog.isEmpty() ? offers(service, entry.value("operation").toString())
                                                : loader && loader->property("item").value<QObject *>();
            // Nothing is drawn or selected: the rules that need a drawing fail.
            const QString rule = entry.value("rule").toString();
            // Lists the rules that hold with an idle machine, permission 2 and an empty drawing.
            // Any other rule name is expected to disable its button, so a new rule that holds in
            // this state has to be added here.
            const bool holds = rule.isEmpty() || rule == "idle" || rule == "editable" || rule == "visionIdle"
                               || rule == "machineFree";
            // Checks both directions: a button with the rule "idle" and a present operation must
            // be enabled, and one whose rule needs a selection must be disabled although its
            // operation is there.
            EXPECT_EQ(enabled(button), there && holds) << qPrintable(button->objectName()) << " rule " << qPrintable(rule);
            there ? ++available : ++missing;
        }
    }
    // Without a lower bound the loop would also pass if it found no command buttons at all.
    EXPECT_GT(available, 20);
    // Every command of the tables has its dialog or service by now.
    EXPECT_EQ(missing, 0);

    // Controls outside the tables, for services still to come.
    if (!offers(KCutter::ins(), "jogHandleStep")) {
        EXPECT_FALSE(enabled(panelControl("jog:X+")));
    }
    // These checks apply only while the operation is absent. Once the service offers it, the
    // button follows its own rule and nothing is asserted here.
    if (!offers(KCutter::ins(), "searchHome")) {
        EXPECT_FALSE(enabled(panelControl("homeButton")));
    }
    if (!offers(KAddNewFunction::ins(), "selectCut")) {
        EXPECT_FALSE(enabled(panelControl("cmd:设置选中图形为加工")));
    }
    EXPECT_TRUE(enabled(panelControl("layer:5")));

    QObject *banner = ribbonControl("alarmBanner");
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->property("visible").toBool());
    KCutter::ins()->set_alarmInformation("X轴正限位报警");
    // The banner follows the alarm flag. The text was set first, so it is complete when the banner
    // appears.
    KCutter::ins()->set_alarm(true);
    EXPECT_TRUE(banner->property("visible").toBool());
    bool shown = false;
    for (QObject *label : allObjects(banner))
        shown = shown || label->property("text").toString() == "X轴正限位报警";
    EXPECT_TRUE(shown);
    // The alarm and its text live in the singleton and TearDown does not reset them.
    KCutter::ins()->set_alarm(false);
    KCutter::ins()->set_alarmInformation(QString());
    KCutter::ins()->set_userPermission(0);
}

// Locks are checked by comparing the same controls before and during a job, so a control that was
// disabled all along cannot pass as locked.
TEST_F(Panels, RunningJobLocksEditingButNotTheDevicePageStopOrCycling)
{
    loadWithStandIns();
    const char *editing[] = {"page:常用", "page:绘图", "page:优化", "page:视图", "page:高级"};
    for (const char *page : editing)
        EXPECT_TRUE(enabled(ribbonControl(page))) << page;
    EXPECT_TRUE(enabled(control("leftBar", "tool:直线")));
    EXPECT_TRUE(enabled(control("leftBar", "tool:测量")));
    EXPECT_TRUE(enabled(panelControl("layerColumn")));
    // Whether cycling is enabled without a job is not assumed. The state is only remembered and
    // must be the same while the job runs.
    const bool cycling = enabled(panelControl("cyclicButton"));

    job.set("isRunning", true);
    KCutter::ins()->set_isRunning(true);
    job.set("cuttingMode", "cut");
    for (const char *page : editing)
        EXPECT_FALSE(enabled(ribbonControl(page))) << page;
    EXPECT_FALSE(enabled(control("leftBar", "tool:直线")));
    EXPECT_FALSE(enabled(control("leftBar", "tool:测量"))) << "measuring waits for the job too";
    EXPECT_FALSE(enabled(panelControl("layerColumn")));
    EXPECT_TRUE(enabled(ribbonControl("page:设备")));
    EXPECT_TRUE(enabled(ribbonControl("tab:设备")));
    EXPECT_EQ(enabled(panelControl("cyclicButton")), cycling) << "cycling does not depend on the job";
    EXPECT_FALSE(enabled(panelControl("startButton")));
    click(panelControl("stopButton"));
    click(panelControl("pauseButton"));
    // The recorder holds the complete list, so this also proves that setting the properties and
    // checking the controls sent no command of its own.
    EXPECT_EQ(job.calls, QStringList({"stop", "pause"}));

    // The mode decides about the pause button while the job keeps running; stopping stays possible
    // in both modes.
    job.set("cuttingMode", "runBorder");
    EXPECT_FALSE(enabled(panelControl("pauseButton"))) << "no pause while the border is traced";
    EXPECT_TRUE(enabled(panelControl("stopButton")));

    job.set("isRunning", false);
    KCutter::ins()->set_isRunning(false);
    EXPECT_TRUE(enabled(panelControl("homeButton")));
    // Homing is reported by the motion manager and not by the job controller, so the button must
    // respect it although no job is running.
    motion.set("homing", true);
    EXPECT_FALSE(enabled(panelControl("homeButton"))) << "no second homing";
    motion.set("homing", false);
    click(panelControl("homeButton"));
    EXPECT_EQ(job.calls.last(), "searchHome");
}

// Regression: a press that ended without a release (cancelled, the button
// disabled under the finger) left the laser on or the axis running.
TEST_F(Panels, JogAndLaserActWhileHeldAndStopAtEveryEndOfThePress)
{
    loadWithStandIns();
    struct Case
    {
        // Used only for SCOPED_TRACE, to name the failing case.
        const char *what;
        bool stepMode;
        bool xReversed;
        const char *button;
        const char *end; // "released", "canceled", "disabled" or "focus"
        // Exact recorded calls. The arguments of jogHandleStep are the signed distance, the
        // direction factor and the axis, with 1 for X, 2 for Y and 3 for Z.
        QStringList jobCalls;
        QStringList machineCalls;
    };
    // The button alone gives the sign of the distance, and a reversed axis only turns the factor
    // to -1: "jog:X-" with a step of 5 and X reversed gives (-5,-1,1). Continuous jogging sends
    // 1000 instead of the step and needs stopMoving for the same axis at the end. A step needs no
    // stop, because its distance is limited.
    const Case cases[] = {
        {"step press", true, false, "jog:X+", "released", {"jogHandleStep(5,1,1)"}, {}},
        {"step, reversed X", true, true, "jog:X-", "released", {"jogHandleStep(-5,-1,1)"}, {}},
        {"continuous release", false, false, "jog:Y+", "released", {"jogHandleStep(1000,1,2)"}, {"stopMoving(2)"}},
        {"continuous cancel", false, false, "jog:Y-", "canceled", {"jogHandleStep(-1000,1,2)"}, {"stopMoving(2)"}},
        {"continuous, job starts", false, false, "jog:X-", "disabled", {"jogHandleStep(-1000,1,1)"}, {"stopMoving(1)"}},
        {"laser release", false, false, "laserButton", "released", {"laser(on)", "laser(off)"}, {}},
        {"laser cancel", false, false, "laserButton", "canceled", {"laser(on)", "laser(off)"}, {}},
        {"laser, job starts", false, false, "laserButton", "disabled", {"laser(on)", "laser(off)"}, {}},
        {"continuous, focus lost", false, false, "jog:Y+", "focus", {"jogHandleStep(1000,1,2)"}, {"stopMoving(2)"}},
        {"laser, focus lost", false, false, "laserButton", "focus", {"laser(on)", "laser(off)"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        job.set("isRunning", false);
        job.set("handleStepEneble", c.stepMode);
        job.set("xJogReverse", c.xReversed);
        // The recorders collect across cases, so they are emptied after the properties are set and
        // before the press.
        job.calls.clear();
        motion.stops.clear();
        QObject *button = panelControl(c.button);
        // A press emitted on a disabled button would prove nothing about the held state, so the
        // case ends here if the button is not available.
        ASSERT_TRUE(enabled(button));
        // The focus cases leave the window inactive. Activation arrives asynchronously, so the
        // press waits until the window really has the focus that it may lose.
        m_window->requestActivate();
        ASSERT_TRUE(cardtesting::waitFor([&] { return m_window->isActive(); }));
        emitSignal(button, "pressed");
        if (QString::fromLatin1(c.end) == "disabled") {
            // Starting the job disables the button while it is held. No release follows from the
            // button in this case, so the panel must notice the change itself.
            job.set("isRunning", true);
        } else if (QString::fromLatin1(c.end) == "focus") {
            // A second window takes the focus away. It exists only in this block, and the wait
            // makes sure the main window has lost its activation before the calls are compared.
            QWindow other;
            other.show();
            other.requestActivate();
            ASSERT_TRUE(cardtesting::waitFor([&] { return !m_window->isActive(); }));
        } else
            emitSignal(button, c.end);
        // Compared before the late release below, so the stop has to come from the tested ending
        // and not from that release.
        EXPECT_EQ(job.calls, c.jobCalls);
        EXPECT_EQ(motion.stops, c.machineCalls);
        // A late release after the end does nothing more.
        emitSignal(button, "released");
        EXPECT_EQ(job.calls, c.jobCalls);
        EXPECT_EQ(motion.stops, c.machineCalls);
    }
    job.set("isRunning", false);
}

// With a height controller the Z buttons go to it and the job controller gets nothing; without one
// they use jogHandleStep on axis 3. In each case the other recorder has to stay empty.
TEST_F(Panels, ZStepsByClickAndWithAHeightControllerMovesItAtItsJumpSpeed)
{
    loadWithStandIns();
    struct Case
    {
        bool heightControl, stepMode, zReversed;
        double step;
        const char *button;
        QStringList jobCalls, heightCalls;
    };
    // Z+ gives a negative distance and Z- a positive one. With the height controller the amount is
    // used without its sign: a step of -2 on "jog:Z+" still gives moveStep(-2,300) and not +2. The
    // first row shows that it moves by steps even when step mode is off.
    const Case cases[] = {
        {true, false, false, 5, "jog:Z+", {}, {"moveStep(-5,300)"}},
        {true, true, false, -2, "jog:Z+", {}, {"moveStep(-2,300)"}},
        {true, true, false, 2, "jog:Z-", {}, {"moveStep(2,300)"}},
        {false, true, false, 5, "jog:Z+", {"jogHandleStep(-5,1,3)"}, {}},
        {false, true, true, 5, "jog:Z-", {"jogHandleStep(5,-1,3)"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        job.set("existHeightControl", c.heightControl);
        job.set("handleStepEneble", c.stepMode);
        job.set("zJogReverse", c.zReversed);
        job.handleStepValue = c.step;
        // The value was written to the member directly, which notifies nobody. Bindings read it
        // again only after this signal.
        emit job.handleStepValueChanged();
        job.calls.clear();
        height.calls.clear();
        QObject *button = panelControl(c.button);
        emitSignal(button, "pressed");
        // Checked between press and click: a handler on "pressed", as the X and Y buttons have,
        // would already have recorded a call.
        EXPECT_TRUE(job.calls.isEmpty() && height.calls.isEmpty()) << "Z acts on the click, not the press";
        emitSignal(button, "released");
        // Emitting "pressed" and "released" by name does not produce a click, so it is made
        // separately.
        click(button);
        EXPECT_EQ(job.calls, c.jobCalls);
        EXPECT_EQ(height.calls, c.heightCalls);
    }
}

// The step can be picked from the list or typed. Both ways must end in the same handleStepValue.
TEST_F(Panels, StepChoiceWritesTheStepLengthAndShowsIt)
{
    loadWithStandIns();
    QObject *choice = panelControl("stepChoice");
    ASSERT_NE(choice, nullptr);
    EXPECT_FALSE(enabled(choice)) << "only in step mode";
    job.set("handleStepEneble", true);
    EXPECT_TRUE(enabled(choice));
    // Index 7 is the eighth entry, since the list counts from 0. It stands for a step of 50, which
    // has to appear in the edit field too.
    QMetaObject::invokeMethod(choice, "activated", Q_ARG(int, 7));
    EXPECT_EQ(job.handleStepValue, 50.0);
    EXPECT_EQ(choice->property("editText").toString(), "50");
    choice->setProperty("editText", "0.25");
    // Setting the text alone does not confirm it; "accepted" is the signal an editable combo box
    // sends on Enter. 0.25 also shows that fractions are kept.
    QMetaObject::invokeMethod(choice, "accepted");
    EXPECT_EQ(job.handleStepValue, 0.25);
}

TEST_F(Panels, CuttingTimeStartsAtZeroWithEachJobAndCountsInTenths)
{
    loadWithStandIns();
    QObject *time = panelControl("cuttingTime");
    ASSERT_NE(time, nullptr);
    // Reads the time back from the label, so the tests below check what the operator sees and the
    // format with exactly one decimal place. A text that does not match fails the expectation and
    // counts as 0.
    auto seconds = [&]() {
        const QRegularExpressionMatch m =
            QRegularExpression("^加工耗时：(\\d+\\.\\d)s$").match(time->property("text").toString());
        EXPECT_TRUE(m.hasMatch()) << qPrintable(time->property("text").toString());
        return m.captured(1).toDouble();
    };
    EXPECT_EQ(seconds(), 0.0);
    // Started before the job, so its elapsed time is an upper limit for the time the job ran.
    QElapsedTimer running;
    running.start();
    job.set("isRunning", true);
    ASSERT_TRUE(cardtesting::waitFor([&] { return seconds() >= 0.2; }));
    const double first = seconds();
    // One tenth is allowed for rounding in the display: after 150 ms the limit is 0.25, and a
    // shown 0.2 is accepted.
    EXPECT_LE(first, running.elapsed() / 1000.0 + 0.1) << "no more than the time the job ran";
    job.set("isRunning", false);
    // Three tenths of a second are enough for a counter that is still running to change the label.
    processEventsFor(300);
    EXPECT_EQ(seconds(), first) << "the time stays shown after the job";
    job.set("isRunning", true);
    // The reset belongs to the start of a job, not its end. It is read at once, before the event
    // loop can count the first tenth.
    EXPECT_EQ(seconds(), 0.0) << "a new job starts from 0.0";
    job.set("isRunning", false);
}

// Regression: the plan count took any text, "0" and "012" among them.
TEST_F(Panels, PlanCountTakesOneToSixDigitsWithoutLeadingZero)
{
    loadWithStandIns();
    KUserSetting *user = KUserSetting::ins();
    user->set_planCount(7);
    // The cases build on each other, because a refused text leaves the earlier count in place. "0"
    // keeps the initial 7, "123456" is taken, the next five are refused and keep 123456, and "42"
    // is taken again.
    const std::pair<const char *, int> cases[] = {{"0", 7}, {"123456", 123456}, {"1234567", 123456}, {"012", 123456},
                                                  {"", 123456}, {"12a", 123456}, {"-5", 123456}, {"42", 42}};
    for (const auto &c : cases) {
        QVariant written;
        // Functions declared in QML without types take and return QVariant, so both the argument
        // and the result must be passed as such.
        QMetaObject::invokeMethod(panel(), "writePlanCount", Q_RETURN_ARG(QVariant, written),
                                  Q_ARG(QVariant, QString::fromLatin1(c.first)));
        EXPECT_EQ(user->planCount(), c.second) << c.first;
        // The function reports whether the text was taken. For "012" the number would be 12 while
        // 123456 is kept, so false is expected; for "42" both agree and it is true.
        EXPECT_EQ(written.toBool(), user->planCount() == QString::fromLatin1(c.first).toInt()) << c.first;
    }
    user->set_cuttedCont(50);
    QObject *done = panelControl("doneCount");
    EXPECT_EQ(done->property("text").toString(), "已经完成 50 次");
    // The count turns red when the plan is reached or passed, and clearing it brings back blue.
    EXPECT_EQ(done->property("color").value<QColor>(), QColor("red")) << "50 of 42 done";
    click(panelControl("clearCount"));
    EXPECT_EQ(user->cuttedCont(), 0);
    EXPECT_EQ(done->property("color").value<QColor>(), QColor("blue"));
    // The setter itself accepts 0; only the input function of the panel refuses it.
    user->set_planCount(0);
}

// Both commands are toggles on the editor's current operation: a second click returns to "select"
// and reports the cancellation in the prompt.
TEST_F(Panels, NodeEditTogglesAndTheStretchAsksHowToStretch)
{
    KCutter::ins()->set_userPermission(2);
    KOperatorNotice::install(&notice);
    load();
    KActionDispatch *editor = KActionDispatch::ins();
    QStringList prompts;
    // The window is the context object, so the connection ends when it is destroyed and the
    // long-lived view does not keep calling a lambda of this test.
    QObject::connect(KDrawingView::ins(), &KDrawingView::notifyDrawInfo, m_window,
                     [&](const QString &text) { prompts << text; });
    editor->set_currentOperation("select");

    QObject *nodeEdit = ribbonControl("cmd:节点编辑");
    click(nodeEdit);
    EXPECT_EQ(editor->currentOperation(), "nodeEdit");
    EXPECT_TRUE(nodeEdit->property("marked").toBool()) << "shown yellow";
    click(nodeEdit);
    EXPECT_EQ(editor->currentOperation(), "select");
    EXPECT_EQ(prompts, QStringList({"节点编辑", "取消节点编辑"}));

    // Yes: the offset dialog's way; the operation stays.
    prompts.clear();
    QObject *stretch = ribbonControl("cmd:图形拉伸");
    // The answers are the numeric values of Qt's standard buttons: 0x4000 is Yes and 0x10000 is
    // No.
    notice.answer = 0x4000;
    click(stretch);
    EXPECT_EQ(notice.asked, QStringList({"是否使用输入偏移参数拉伸图形"}));
    EXPECT_EQ(editor->currentOperation(), "select");
    // No prompt may appear, since with Yes the mouse does not take over and the canvas waits for
    // nothing.
    EXPECT_TRUE(prompts.isEmpty());
    // No: the mouse stretches.
    notice.answer = 0x10000;
    click(stretch);
    EXPECT_EQ(editor->currentOperation(), "stretch");
    EXPECT_EQ(prompts, QStringList({"图形拉伸"}));
    EXPECT_TRUE(stretch->property("marked").toBool());
    // Again: cancelled, without a question.
    click(stretch);
    EXPECT_EQ(editor->currentOperation(), "select");
    EXPECT_EQ(prompts.last(), "取消图形拉伸");
    // Three clicks but two questions: the third found "stretch" active and cancelled it directly.
    EXPECT_EQ(notice.asked.size(), 2);
    KCutter::ins()->set_userPermission(0);
}

TEST_F(Panels, StretchWithYesMarksTheHandStretchOnTheJobController)
{
    KOperatorNotice::install(&notice);
    loadWithStandIns();
    notice.answer = 0x4000;
    KActionDispatch::ins()->set_currentOperation("select");
    click(ribbonControl("cmd:图形拉伸"));
    EXPECT_TRUE(job.isHandleStretch);
    // Both corners are set to the origin, so that no rectangle from an earlier stretch remains.
    EXPECT_EQ(job.startRectangle, QPointF(0, 0));
    EXPECT_EQ(job.endRectangle, QPointF(0, 0));
    EXPECT_EQ(KActionDispatch::ins()->currentOperation(), "select");
}

TEST_F(Panels, DevicePageStatusButtonsWaitForTheirDialogs)
{
    // Written as a plain member because nothing is bound yet. The later change goes through set,
    // so that the loaded ribbon is notified.
    job.customerName = "bex_ra";
    loadWithStandIns();
    // The page has to be the current one: the visible property of a QML item is false as soon as
    // one of its parents is hidden.
    ribbon()->setProperty("currentTab", 3);
    for (const char *name : {"cmd:运动轴状态", "cmd:通用IO状态", "cmd:扩展IO状态"}) {
        QObject *button = ribbonControl(name);
        ASSERT_NE(button, nullptr) << name;
        const QString document = entryOf(button).value("dialog").toString();
        // Each button is compared with the presence of its own dialog loader, read from its entry,
        // so the test needs no list of the dialogs.
        EXPECT_EQ(enabled(button), find(qPrintable("dialog:" + document)) != nullptr) << name;
        EXPECT_TRUE(button->property("visible").toBool()) << name;
    }
    job.set("customerName", QString());
    EXPECT_FALSE(ribbonControl("cmd:扩展IO状态")->property("visible").toBool()) << "only for bex_ra";
    EXPECT_TRUE(ribbonControl("cmd:运动轴状态")->property("visible").toBool());
}

// Looks only at the job controller, which must get a single refresh. That the layer reaches the
// entities is checked with "layer:3" in NewUserWorksThroughTheRibbonAlone.
TEST_F(Panels, LayerButtonSetsTheLayerThenRefreshesTheJobsLayers)
{
    loadWithStandIns();
    click(panelControl("layer:4"));
    EXPECT_EQ(job.calls, QStringList({"refreshLayer"}));
}

// The red light of the laser-command kind speaks to the card itself.
TEST_F(Panels, RedLightByLaserCommandReachesTheCard)
{
    mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
    mccsim_reset();
    KMotionManager *manager = KMotionManager::ins();
    ASSERT_TRUE(manager->openCard(QString::fromLatin1(KMotionManager::Address), 5000));
    // Type 2 selects the button that sends commands to the card and hides the one that switches an
    // output. It is set before loading and put back to 0 at the end.
    KAddNewFunction::ins()->set_laserTypeIndeT(2);
    load();
    QObject *light = panelControl("redLightCommand");
    ASSERT_NE(light, nullptr);
    EXPECT_TRUE(light->property("visible").toBool());
    EXPECT_FALSE(panelControl("redLightOutput")->property("visible").toBool());
    EXPECT_EQ(light->property("text").toString(), "  开红光");

    // Taken after the card was opened and the window loaded, so their commands are not among those
    // compared.
    const int before = cardtesting::commandCount(1);
    click(light);
    EXPECT_EQ(light->property("text").toString(), "  关红光");
    EXPECT_TRUE(light->property("lamp").toBool());
    click(light);
    EXPECT_EQ(light->property("text").toString(), "  开红光");
    QStringList sent = cardtesting::commandsSince(1, before);
    // The list holds everything the card received since then. Only the "FLC" commands concern the
    // red light, so the others are removed before the comparison.
    sent.erase(std::remove_if(sent.begin(), sent.end(), [](const QString &c) { return !c.startsWith("FLC"); }),
               sent.end());
    EXPECT_EQ(sent, QStringList({"FLC RL,1", "FLC RL,0"}));
    KAddNewFunction::ins()->set_laserTypeIndeT(0);
    manager->closeCard();
}

// The expected files are derived from the dialogs found in the window, so a newly added dialog is
// covered without a change here.
TEST_F(Panels, ScreenshotsSaveTheWindowAndEveryDialog)
{
    load();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QStringList dialogs;
    for (QObject *object : m_window->findChildren<QObject *>()) {
        if (object->objectName().startsWith("dialog:")) {
            // Cuts "dialog:" from the front and ".qml" from the end: "dialog:FlyingCutDialog.qml"
            // becomes "FlyingCutDialog", the base name of its picture.
            QString name = object->objectName().mid(7);
            dialogs << name.left(name.size() - 4);
        }
    }
    // Guards the loop below, which would check nothing if the names had changed and the list were
    // empty.
    ASSERT_TRUE(dialogs.contains("FlyingCutDialog"));
    const int written = shell::saveScreenshots(*m_engine, folder.path());
    const QStringList files = QDir(folder.path()).entryList({"*.png"}, QDir::Files);
    // The returned number must match the files on disk, so a picture that failed to be written or
    // replaced another one would show here.
    EXPECT_EQ(written, files.size());
    EXPECT_TRUE(files.contains("main.png"));
    for (const QString &dialog : dialogs) {
        const bool single = files.contains(dialog + ".png");
        const bool paged = files.contains(dialog + "-1.png");
        // Exactly one form is allowed: a plain dialog gives "Name.png", one with pages gives
        // "Name-1.png" and so on. Neither or both is an error.
        EXPECT_TRUE(single != paged) << qPrintable(dialog);
    }
    // An existing file can still be unreadable; QImage is null if the picture cannot be decoded.
    EXPECT_FALSE(QImage(QDir(folder.path()).filePath("FlyingCutDialog.png")).isNull());
}

// Every tool is checked for the operation it starts and the prompt it gives, then for being locked
// at permission 0.
TEST_F(Panels, DrawingToolsResetPromptAndTakeTheCanvas)
{
    KCutter::ins()->set_userPermission(2);
    load();
    KActionDispatch *editor = KActionDispatch::ins();
    QStringList prompts;
    QObject::connect(KDrawingView::ins(), &KDrawingView::notifyDrawInfo, m_window,
                     [&](const QString &text) { prompts << text; });
    const std::pair<const char *, const char *> tools[] = {
        {"圆", "drawCircle"},   {"直线", "drawLine"},       {"矩形", "drawRect"},
        {"跑道", "drawRunway"}, {"圆弧", "drawArc"},        {"多段线", "drawPolyline"},
        {"椭圆", "drawEllipse"}, {"点", "drawPoint"},       {"测量", "measure"}};
    for (const auto &tool : tools) {
        // Starts each round from a foreign operation, so the click has to replace it and a result
        // left over from the previous tool cannot pass.
        editor->set_currentOperation("nodeEdit");
        prompts.clear();
        click(control("leftBar", qPrintable(QStringLiteral("tool:") + QString::fromUtf8(tool.first))));
        EXPECT_EQ(editor->currentOperation(), tool.second);
        ASSERT_FALSE(prompts.isEmpty()) << tool.first;
        // The prompt is "画" plus the caption, so 直线 gives "画直线". Measuring draws nothing and has a
        // text of its own.
        const QString prompt = QString::fromUtf8(tool.first) == "测量" ? "测量：请指定起点" : "画" + QString::fromUtf8(tool.first);
        EXPECT_TRUE(prompts.last().startsWith(prompt)) << qPrintable(prompts.last());
    }
    editor->set_currentOperation("select");

    QObject *groups = control("leftBar", "markGroups");
    ASSERT_NE(groups, nullptr);
    // The setting belongs to the singleton, so its value is remembered and written back after both
    // states were tried.
    const bool grouped = KLayerParameter::ins()->useOrientationGroup();
    KLayerParameter::ins()->set_useOrientationGroup(true);
    EXPECT_TRUE(groups->property("visible").toBool());
    KLayerParameter::ins()->set_useOrientationGroup(false);
    EXPECT_FALSE(groups->property("visible").toBool());
    KLayerParameter::ins()->set_useOrientationGroup(grouped);

    // Changed with the window already loaded: the tools must follow the permission through their
    // bindings, without a reload.
    KCutter::ins()->set_userPermission(0);
    for (const auto &tool : tools)
        EXPECT_FALSE(enabled(control("leftBar", qPrintable(QStringLiteral("tool:") + QString::fromUtf8(tool.first)))))
            << tool.first << ": only for operators above level 0";
}

namespace {

// A drawing written by an independent DXF writer: two lines, a circle and a
// closed polyline.
QString writeDxf(const QString &folder)
{
    const QString path = QDir(folder).filePath("plate.dxf");
    // The shapes span (0, 0) to (160, 50) and make four entities; the test that opens the file
    // relies on both. With "-c" the path after the script arrives as sys.argv[1].
    const QString script = QStringLiteral(
        "import ezdxf, sys\n"
        "d = ezdxf.new()\n"
        "m = d.modelspace()\n"
        "m.add_line((0, 0), (100, 0))\n"
        "m.add_line((0, 0), (0, 50))\n"
        "m.add_circle((50, 25), 10)\n"
        "m.add_lwpolyline([(120, 0), (160, 0), (160, 40), (120, 40)], close=True)\n"
        "d.saveas(sys.argv[1])\n");
    QProcess python;
    python.start("/usr/bin/python3", {"-c", script, path});
    // A missing interpreter, a missing ezdxf module or a hang all end in an empty path, which the
    // caller reports with its own message.
    if (!python.waitForFinished(hangGuardMs) || python.exitCode() != 0)
        return QString();
    return path;
}

// What the comparisons of a drawing look at: the layer and the place of each entity. The tolerance
// of 1e-6 mm absorbs rounding from moving and from saving and loading.
struct Shape
{
    int layer;
    QRectF box; // mm
    bool operator==(const Shape &o) const
    {
        return layer == o.layer && std::abs(box.left() - o.box.left()) < 1e-6
            && std::abs(box.top() - o.box.top()) < 1e-6 && std::abs(box.width() - o.box.width()) < 1e-6
            && std::abs(box.height() - o.box.height()) < 1e-6;
    }
};

QList<Shape> drawing()
{
    QList<Shape> shapes;
    for (const KEntityPtr &e : KDocument::ins()->entities())
        shapes << Shape {e->layer(), e->boundingRect()};
    // Orders by the left edge and, where that is equal, by the top edge, so lists taken at
    // different times can be compared item by item. The circle, starting at x 40, comes before the
    // polyline at 120.
    std::sort(shapes.begin(), shapes.end(), [](const Shape &a, const Shape &b) {
        return std::make_pair(a.box.left(), a.box.top()) < std::make_pair(b.box.left(), b.box.top());
    });
    return shapes;
}

} // namespace

// A new user opens a DXF, selects, moves, sets a layer, hides and shows it,
// undoes and redoes, saves to the program's file and opens it again, with
// nothing but the ribbon and the panels.
TEST_F(Panels, NewUserWorksThroughTheRibbonAlone)
{
    KCutter::ins()->set_userPermission(2);
    KOperatorNotice::install(&notice);
    load();
    QObject *files = m_engine->rootContext()->contextProperty("modifyFunciton").value<QObject *>();
    // Checked on the service's meta-object, so a build without these operations skips the test and
    // does not fail it.
    if (!offers(files, "openCurrentFile") || !offers(files, "saveToOtherFile"))
        GTEST_SKIP() << "the document's open and save commands are not in this build";
    QTemporaryDir folder;
    // The notice answers the file dialogs: the open command gets this path without a window
    // appearing.
    notice.fileToOpen = writeDxf(folder.path());
    ASSERT_FALSE(notice.fileToOpen.isEmpty()) << "ezdxf under /usr/bin/python3";
    KDrawingView *view = KDrawingView::ins();

    // Open: counted in the status bar and fitted into the canvas.
    click(ribbonControl("cmd:打开"));
    ASSERT_EQ(KDocument::ins()->entities().size(), 4);
    // The counters follow the canvas's next paint.
    view->update();
    ASSERT_TRUE(cardtesting::waitFor([&] { return view->entitiesCount() == 4; }));
    QObject *status = loaded("statusBar");
    bool counted = false;
    for (QObject *label : allObjects(status))
        counted = counted || label->property("text").toString() == "总数 4";
    EXPECT_TRUE(counted);
    // The two opposite corners of the drawing. If both lie within the canvas, the whole drawing
    // was fitted into it.
    const QPointF corner1 = view->worldToScreen({0, 0});
    const QPointF corner2 = view->worldToScreen({160, 50});
    for (const QPointF &p : {corner1, corner2}) {
        EXPECT_GE(p.x(), 0);
        EXPECT_LE(p.x(), view->width());
        EXPECT_GE(p.y(), 0);
        EXPECT_LE(p.y(), view->height());
    }
    // The reference for the rest of the test. The expected lists are calculated from it and not
    // read back from the program.
    const QList<Shape> opened = drawing();

    // Select all, move by (10, 0) through the dialog.
    click(ribbonControl("cmd:全选"));
    EXPECT_EQ(view->selectedCount(), 4);
    ribbon()->setProperty("currentTab", 1);
    click(ribbonControl("cmd:平移"));
    QObject *translate = loaded("dialog:EditTranslateDialog.qml");
    ASSERT_TRUE(translate && translate->property("visible").toBool()) << "opened by the ribbon";
    // Both input fields contain an item called "valueField", so the search has to start at the
    // named field and not at the dialog.
    findObject(findObject(translate, "fieldX"), "valueField")->setProperty("text", "10");
    findObject(findObject(translate, "fieldY"), "valueField")->setProperty("text", "0");
    click(findObject(translate, "confirm"));
    QList<Shape> moved = opened;
    for (Shape &s : moved)
        s.box.translate(10, 0);
    EXPECT_EQ(drawing(), moved);

    // A layer for all, then the layer hidden and shown.
    click(panelControl("layer:3"));
    for (Shape &s : moved)
        s.layer = 3;
    EXPECT_EQ(drawing(), moved);
    ribbon()->setProperty("currentTab", 4);
    // Looks the item up anew on each call. Changing the flags rebuilds the menu, and a pointer
    // kept from before would refer to a replaced item.
    auto layer3Shown = [&]() { return findObject(ribbonControl("menu:显示图层"), "cmd:工艺3"); };
    QObject *layer3 = layer3Shown();
    ASSERT_NE(layer3, nullptr);
    EXPECT_TRUE(layer3->property("checked").toBool());
    // Toggling from code changes the check mark but does not emit "triggered", which a real click
    // would. Both are needed for the handler to see the new state.
    QMetaObject::invokeMethod(layer3, "toggle");
    QMetaObject::invokeMethod(layer3, "triggered");
    EXPECT_FALSE(KActionDispatch::ins()->layerVisible().value(3));
    layer3 = layer3Shown(); // the menu is rebuilt from the new flags
    EXPECT_FALSE(layer3->property("checked").toBool());
    QMetaObject::invokeMethod(layer3, "toggle");
    QMetaObject::invokeMethod(layer3, "triggered");
    EXPECT_TRUE(KActionDispatch::ins()->layerVisible().value(3));

    // Undo the layer change, redo it.
    ribbon()->setProperty("currentTab", 1);
    click(ribbonControl("cmd:撤销"));
    // One undo takes back only the layer: the shapes stay moved by 10 and get the layer they had
    // when opened.
    QList<Shape> before = moved;
    for (Shape &s : before)
        s.layer = opened.first().layer;
    EXPECT_EQ(drawing(), before);
    click(ribbonControl("cmd:重做"));
    EXPECT_EQ(drawing(), moved);

    // Save as ".zkc", start anew, open it again.
    notice.fileToSave = QDir(folder.path()).filePath("plate.zkc");
    ribbon()->setProperty("currentTab", 0);
    click(ribbonControl("cmd:另存"));
    ASSERT_TRUE(QFile::exists(notice.fileToSave));
    // Emptying the document first makes sure the shapes compared afterwards come from the file.
    // Without that command the check is left out.
    if (offers(files, "newFileFunction")) {
        click(ribbonControl("cmd:新建"));
        EXPECT_TRUE(KDocument::ins()->entities().isEmpty());
    }
    notice.fileToOpen = notice.fileToSave;
    click(ribbonControl("cmd:打开"));
    // Compared with the moved shapes on layer 3, so position and layer both have to survive the
    // saved file.
    EXPECT_EQ(drawing(), moved);
    EXPECT_TRUE(problems().isEmpty()) << qPrintable(problems().join(QLatin1Char('\n')));
    KCutter::ins()->set_userPermission(0);
}

namespace {

// The changed button is always the left one; buttons is the state after the event, so a release
// passes NoButton. sendEvent delivers directly, and the handlers have run when the function
// returns.
void mouse(QQuickWindow *window, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, at, window->mapToGlobal(at.toPoint()), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
}

} // namespace

TEST_F(Panels, TheStripMovesTheWindowAndADoubleClickMaximisesOrRestoresIt)
{
    load();
    m_window->showNormal();
    // A fixed normal geometry is needed, since a maximised window could not show the movement by
    // its position.
    m_window->setGeometry(100, 100, 800, 600);
    processEventsFor(200);
    ASSERT_NE(m_window->visibility(), QWindow::Maximized);

    // The grab point stays under the mouse.
    mouse(m_window, QEvent::MouseButtonPress, {200, 10}, Qt::LeftButton);
    const QPoint before = m_window->position();
    QPointF at(200, 10);
    for (int step = 1; step <= 3; ++step) {
        // The window moved under the mouse: the same screen point is now nearer its origin.
        const QPoint screenTarget = before + QPoint(200 + 20 * step, 10 + 10 * step);
        // In step 1 the target is (220, 20) from the old origin, which is also the local point. If
        // the window follows by (20, 10), step 2 aims at (240, 30), which is again (220, 20)
        // locally. Three steps give the expected (60, 30).
        at = QPointF(screenTarget - m_window->position());
        mouse(m_window, QEvent::MouseMove, at, Qt::LeftButton);
        processEventsFor(20);
    }
    mouse(m_window, QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(m_window->position(), before + QPoint(60, 30));

    mouse(m_window, QEvent::MouseButtonPress, {300, 10}, Qt::LeftButton);
    mouse(m_window, QEvent::MouseButtonRelease, {300, 10}, Qt::NoButton);
    // Qt delivers a double click as press, release, double click, release. The full sequence shows
    // that the press for moving does not disturb the maximising.
    mouse(m_window, QEvent::MouseButtonDblClick, {300, 10}, Qt::LeftButton);
    mouse(m_window, QEvent::MouseButtonRelease, {300, 10}, Qt::NoButton);
    EXPECT_TRUE(cardtesting::waitFor([&] { return m_window->visibility() == QWindow::Maximized; }));
    mouse(m_window, QEvent::MouseButtonPress, {300, 10}, Qt::LeftButton);
    mouse(m_window, QEvent::MouseButtonRelease, {300, 10}, Qt::NoButton);
    mouse(m_window, QEvent::MouseButtonDblClick, {300, 10}, Qt::LeftButton);
    mouse(m_window, QEvent::MouseButtonRelease, {300, 10}, Qt::NoButton);
    EXPECT_TRUE(cardtesting::waitFor([&] { return m_window->visibility() != QWindow::Maximized; }));
}

// The flying-cut dialog opened from the ribbon, on the real layouts.
TEST_F(Panels, FlyingCutFromTheRibbonRefusesANegativeToleranceAndRunsTheAutomaticGroup)
{
    KCutter::ins()->set_userPermission(2);
    // Chosen before loading so that the dialog starts on line columns, the first layout tested
    // here.
    KCutter::ins()->set_flyCutType(0);
    load();
    if (!offers(KActionDispatch::ins(), "autoFlyCut") || !offers(KActionDispatch::ins(), "lineFlyCut"))
        GTEST_SKIP() << "the flying-cut layouts are not in this build";
    KActionDispatch *editor = KActionDispatch::ins();
    // Empties the undo stack as well, because the number of steps is compared with 0 and then 1
    // below.
    editor->clear();
    KDocument::ins()->clear();
    for (double y : {0.0, 20.0}) {
        KEntityPtr line(new KEntityLine(0, y, 50, y));
        line->setLayer(1);
        line->setFlag(KEntity::Selected, true);
        // Added to the document directly and not through the editor, so the two lines create no
        // undo step of their own.
        KDocument::ins()->addEntity(line);
    }
    QStringList prompts;
    QObject::connect(KDrawingView::ins(), &KDrawingView::notifyDrawInfo, m_window,
                     [&](const QString &text) { prompts << text; });
    auto *dialog = qobject_cast<QQuickWindow *>(loaded("dialog:FlyingCutDialog.qml"));
    ASSERT_NE(dialog, nullptr);
    ribbon()->setProperty("currentTab", 5);
    click(ribbonControl("cmd:飞切"));
    EXPECT_TRUE(dialog->isVisible());

    // Line columns with a negative tolerance: the layout says no and changes nothing.
    const double tolerance = KUserSetting::ins()->rectFlyCutDisTol();
    findObject(findObject(dialog, "disTol0"), "valueField")->setProperty("text", "-1");
    // The field passes a negative value on unchanged. The refusal comes only from the layout,
    // after the dialog was confirmed.
    EXPECT_EQ(KUserSetting::ins()->rectFlyCutDisTol(), -1.0);
    click(findObject(dialog, "confirm"));
    EXPECT_FALSE(dialog->isVisible());
    ASSERT_FALSE(prompts.isEmpty());
    EXPECT_TRUE(prompts.last().contains("不能为负数")) << qPrintable(prompts.last());
    EXPECT_EQ(editor->count(), 0) << "nothing laid out";
    // The tolerance is a user setting in a singleton, so the earlier value goes back before the
    // next layout runs.
    KUserSetting::ins()->set_rectFlyCutDisTol(tolerance);

    // The automatic flying cut: the selection in one group, one undo step.
    click(ribbonControl("cmd:飞切"));
    QMetaObject::invokeMethod(findObject(dialog, "flyType"), "activated", Q_ARG(int, 3));
    EXPECT_EQ(KCutter::ins()->flyCutType(), 3);
    click(findObject(dialog, "confirm"));
    EXPECT_EQ(editor->count(), 1);
    // The two lines are replaced by a single group entity, which carries the FlyCutGroup flag.
    ASSERT_EQ(KDocument::ins()->entities().size(), 1);
    EXPECT_TRUE(KDocument::ins()->entities().first()->testFlag(KEntity::FlyCutGroup));
    // The offscreen platform complains about windows shown and hidden at once; QML does not.
    const QStringList qml = problems().filter(QRegularExpression("^(?!QBackingStore::flush)"));
    EXPECT_TRUE(qml.isEmpty()) << qPrintable(qml.join(QLatin1Char('\n')));

    editor->clear();
    KDocument::ins()->clear();
    KCutter::ins()->set_flyCutType(0);
    KCutter::ins()->set_userPermission(0);
}

// "自动化" opens the automation dialog with the table's page loaded. (The
// panel once looked for its dialogs in no window and never found them.)
TEST_F(Panels, AutomationButtonOpensTheDialogWithTheTablesPage)
{
    // An unusual value set on the table before loading. Finding it on KAddNewFunction after the
    // click shows that opening the dialog loaded the page from the table.
    KDualPlatform::ins()->set_double_loadPosY1(12.5);
    load();
    auto *dialog = qobject_cast<QQuickWindow *>(loaded("dialog:DualPlatformDialog.qml"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->isVisible());
    click(panelControl("automationButton"));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_DOUBLE_EQ(KAddNewFunction::ins()->double_loadPosY1T(), 12.5);
    dialog->close();
    // Both hold the value by now, the table and the page's copy, so both are reset.
    KDualPlatform::ins()->restoreDefaults();
    KAddNewFunction::ins()->restoreDefaults();
}

// The vision dialog's "定位参数" opens the locator settings; their fields
// write the view and "应用" hands the settings on, answering for them.
TEST_F(Panels, VisionDialogOpensTheLocatorSettingsWhichApply)
{
    KOperatorNotice::install(&notice);
    load();
    auto *settings = qobject_cast<QQuickWindow *>(loaded("dialog:HSParaSet.qml"));
    ASSERT_NE(settings, nullptr);
    QObject *open = control("dialog:VisionDialog.qml", "openHsParaSet");
    // The button must be usable before the click, or the check for the opened window would only
    // show that nothing happened.
    ASSERT_TRUE(enabled(open));
    click(open);
    EXPECT_TRUE(settings->isVisible());

    KVisionView *view = KVisionView::ins();
    QObject *level = control("dialog:HSParaSet.qml", "field_locatorLevel");
    ASSERT_NE(level, nullptr);
    level->setProperty("text", "7");
    // Setting the text from code does not end the editing, so the signal that writes the field to
    // the view is emitted by hand.
    QMetaObject::invokeMethod(level, "editingFinished");
    EXPECT_EQ(view->locatorLevel(), 7);

    view->set_hsMinAngle(20); // above the maximum
    click(control("dialog:HSParaSet.qml", "applyHsParas"));
    // The invalid range is answered by a message to the operator, recorded here by the notice.
    EXPECT_EQ(notice.asked, QStringList({"参数不合法!"}));
    settings->close();
    view->restoreDefaults();
    // Runs after the view has its defaults again, so the adapter takes those over and not the
    // values of this test.
    KAdapterHS::ins()->applyParameters();
}
