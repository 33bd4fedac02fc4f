// The way out of a busy machine, in the started program: every way to stop
// ends whatever the operator started (a laser on by hand, a held jog, a
// travel whose motor never reports rest, the auxiliary homing), a start
// that waits on its question gives way to a stop given meanwhile, and what
// waits a moment before it acts sends nothing after a stop in that moment.
#include "laserpage.h"
#include "machinestop.h"
#include "pendant.h"
#include "serialpeers.h"
#include "startedjob.h"

#include "devices/kdualplatform.h"
#include "jobstarts.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "pausehook.h"
#include "ptypeer.h"
#include "settings/kmachinesetting.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

using namespace started;

namespace {

constexpr int startInput = 1;
constexpr int emergencyInput = 7;

class WayOut : public LaserPage
{
protected:
    void SetUp() override
    {
        LaserPage::SetUp();
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        ASSERT_TRUE(m_laser.isOpen() && m_panel.isOpen());
        m_laser.setStatusReply(QByteArray("STA:0\r"));
        ASSERT_TRUE(offerPorts({m_laser.slavePath(), m_panel.slavePath()}));
        ASSERT_TRUE(connectTouchPanel(m_panel.slavePath()));
        m_shellNotice = KOperatorNotice::current();
        KOperatorNotice::install(&m_notice);
    }
    void TearDown() override
    {
        KOperatorNotice::install(m_shellNotice);
        pendantKeys(0);
        KCutter::ins()->stop();
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(KCutter::ins()->machineBusy());
        disconnectTouchPanel();
        KCutter::ins()->set_handleStepEneble(false);
        store(0, 0);
        KLaserAllTyep::ins()->portDisconnect();
        serialports::setEnumerator({});
        KDocument::ins()->clear();
        LaserPage::TearDown();
    }

    QObject *panel(const char *name) const { return control(loaded(QStringLiteral("rightPanel")), name); }

    // A frame of the touch panel, once the panel has taken it: it logs each key.
    void panelKey(const char *hex, const char *logged)
    {
        const QString text = QString::fromUtf8(logged);
        const int before = m_log.count(text);
        m_panel.send(QByteArray::fromHex(hex));
        EXPECT_TRUE(waitFor([&] { return m_log.count(text) > before; })) << logged;
    }

    PtyPeer m_laser; // the HCHD source's serial port
    PtyPeer m_panel; // the touch panel
    QuestionNotice m_notice;
    KOperatorNotice *m_shellNotice = nullptr;
};

// What the operator started, as a busy state: how he starts it, what holds
// the machine then, and, once stopped, what he lets go of.
struct Busy
{
    const char *what;
    std::function<void()> enter;
    const char *busy; // the interlock's answer while it lasts
    int pendantKey = 0; // the pendant's key held down meanwhile
    std::function<void()> letGo = {}; // after the stop: the key or button released
};

// A way to stop; a key of the pendant's that is down stays held.
struct Way
{
    const char *what;
    std::function<void(int heldKey)> stop;
    bool emergency = false; // released afterwards, the drives enabled again
};

} // namespace

// Fault: "停止", the pendant's stop and the stop and emergency-stop inputs
// left a MOPA or HCHD source on by hand and its hold, kept the dialog's and
// the timed shots' holds for their hold time, left the pendant's and the
// touch panel's jogs held, and a travel whose motor never reported rest held
// the machine for good. Each way ends each of them: the machine is free, the
// laser off, and a key let go afterwards sends nothing.
TEST_F(WayOut, EveryStopEndsWhatTheOperatorStarted)
{
    KCutter *cutter = KCutter::ins();
    QObject *cracks = control(openDialog("UserSettingDialog.qml"), "existCracks");
    ASSERT_FALSE(shown(control(m_dialog, "openLaser2")));
    clickItem(cracks); // a machine that splits: the dialog's second output
    const auto pwmOff = [] { return mccsim_laser_on(1, 1) == 0 && mccsim_laser_on(1, 2) == 0; };
    const auto shot = [this](const char *button) {
        return [this, button] { click(control(m_dialog, button)); };
    };

    const std::vector<Busy> pwm = {
        {"the dialog's shot on output 1", shot("openLaser1"), "手动出光中"},
        {"the dialog's shot on output 2", shot("openLaser2"), "手动出光中"},
        {"the timed shot of the touch panel's key",
         [this] { panelKey("5aa506830000010000", "激光"); }, "点射中"},
        {"the pendant's shot", [] { pendantKeys(4); }, "手持盒点射中", 4,
         [] { pendantKeys(0); }},
        {"the panel's 激光 held",
         [this] {
             KCutter::ins()->set_customerName(QString()); // a machine with the panel's "激光"
             QMetaObject::invokeMethod(panel("laserButton"), "pressed");
         },
         "激光中", 0,
         [this] {
             QMetaObject::invokeMethod(panel("laserButton"), "released");
             settle(20);
             KCutter::ins()->set_customerName(QStringLiteral("sarquelin"));
         }},
        {"a continuous jog of the pendant", [] { pendantKeys(19); }, "手持盒点动中", 19,
         [] { pendantKeys(0); }},
        {"a continuous jog of the touch panel",
         [this] { panelKey("5aa506830009010001", "X1右按下"); }, "触摸屏点动中", 0,
         [this] { panelKey("5aa50683000a010001", "X1右松开"); }},
        {"a step whose motor never reports rest",
         [this] {
             // Enabled, never in position, never in alarm: a drive hunting at standstill.
             mccsim_fault_reply_text(1, "#1MI", "MSTS:32 PCMD:0 PACT:0 VCMD:0 VACT:0", -1);
             KCutter::ins()->set_handleStepEneble(true);
             QObject *jog = panel("jog:X+");
             QMetaObject::invokeMethod(jog, "pressed");
             QMetaObject::invokeMethod(jog, "released");
             ASSERT_TRUE(cardtesting::waitPolls(1, 3));
         },
         "点动中", 0,
         [this] {
             EXPECT_TRUE(m_log.contains(QStringLiteral("停止后电机 1 未报告停稳，点动不再等待")));
             mccsim_fault_reply_text(1, "#1MI", "", 0);
             KCutter::ins()->set_handleStepEneble(false);
         }},
        {"the auxiliary axis's homing, its drive in alarm",
         [this] {
             QQuickWindow *w = openFromRibbon("通用轴调试", "OtherAxsiContryDialog.qml");
             KCutter *c = KCutter::ins();
             mccsim_motor_alarm(c->boardCardNumb() == 2 ? 2 : 1, c->otherAxsiNumb(), 1);
             click(control(w, "otherHome"));
         },
         "回零中", 0,
         [] {
             KCutter *c = KCutter::ins();
             EXPECT_FALSE(c->backZeroStatus());
             mccsim_motor_alarm(c->boardCardNumb() == 2 ? 2 : 1, c->otherAxsiNumb(), 0);
         }},
    };
    const std::vector<Way> ways = {
        {"停止", [this](int) { click(panel("stopButton")); }},
        {"the pendant's key 13",
         [](int held) {
             const auto key = static_cast<signed char>(held);
             EXPECT_TRUE(pendantKeys(key, 13) && pendantKeys(key));
         }},
        {"the stop input", [](int) { pressInput(stopInput); }},
        {"the emergency-stop input",
         [](int) {
             const quint64 stops = KCutter::ins()->stopCount();
             setInput(emergencyInput, true);
             EXPECT_TRUE(waitFor([stops] { return KCutter::ins()->stopCount() > stops; }));
             EXPECT_TRUE(KCutter::ins()->stopFlag());
         },
         true},
    };
    // After the emergency stop: released, and the drives enabled again.
    const auto afterEmergency = [] {
        setInput(emergencyInput, false);
        EXPECT_TRUE(waitFor([] { return !KCutter::ins()->stopFlag(); }));
        KMotionManager::ins()->getResponse(QStringLiteral("a"));
    };

    const auto walk = [&](const Busy &b, const std::function<bool(int)> &laserOff) {
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(b.what) + ", " + way.what);
            b.enter();
            ASSERT_TRUE(waitFor([&b] { return KCutter::ins()->machineBusy() == QString::fromUtf8(b.busy); }))
                << qPrintable(cutter->machineBusy());
            const quint64 stops = cutter->stopCount();
            const int from = mark();
            way.stop(b.pendantKey);
            EXPECT_GT(cutter->stopCount(), stops);
            EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
            EXPECT_TRUE(laserOff(from)) << qPrintable(laserCommands(from).join('|'));
            if (way.emergency)
                afterEmergency();
            const int letGo = mark();
            if (b.letGo)
                b.letGo();
            EXPECT_EQ(machineCommands(letGo), QStringList {}) << "what is let go after the stop sends nothing";
            ASSERT_TRUE(waitFor(machineFree));
        }
    };

    store(0, 0, QString(), "600000");
    for (const Busy &b : pwm)
        walk(b, [&](int) { return pwmOff(); });

    store(2, 0);
    walk({"the MOPA source", shot("openLaser1"), "手动激光中"}, [&](int from) {
        return pwmOff() && laserCommands(from).contains(QStringLiteral("FLC PA,0"));
    });

    store(3, 1, m_laser.slavePath());
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
    int port = 0;
    walk({"the HCHD source in internal control",
          [&] {
              port = m_laser.received().size();
              click(control(m_dialog, "openLaser1"));
          },
          "手动激光中"},
         [&](int) { return m_laser.received().mid(port).contains(hchdOff()); });
    clickItem(cracks);
}

// Fault: the start's homing question kept the machine's other entries
// running, and after "否" the start went on: a stop given meanwhile was
// lost and the job started.
TEST_F(WayOut, AStopWhileTheStartAsksCancelsTheStart)
{
    KCutter *cutter = KCutter::ins();
    drawLine();
    const std::vector<std::pair<const char *, std::function<void()>>> stops = {
        {"the touch panel's stop", [this] { panelKey("5aa506830000010003", "停止"); }},
        {"the stop input", [] { pressInput(stopInput); }},
    };
    for (const auto &[what, stop] : stops) {
        SCOPED_TRACE(what);
        cutter->askHomingAgain();
        m_notice.boxes.clear();
        m_notice.whileAsked = stop;
        JobStarts starts;
        const int from = mark();
        click(panel("startButton"));
        ASSERT_EQ(m_notice.boxes.size(), 1);
        EXPECT_TRUE(m_notice.boxes.first().contains(QStringLiteral("未回零，是否回零")));
        EXPECT_TRUE(m_log.contains(QStringLiteral("开始期间已停止，加工未开始")));
        EXPECT_EQ(starts.count, 0);
        EXPECT_FALSE(cutter->jobThreadRunning());
        EXPECT_FALSE(cardtesting::commandsSince(1, from).contains(QStringLiteral("open buffer")));
        ASSERT_TRUE(waitFor(machineFree));
    }
}

// Fault: a pendant jog begun while the start's question was open did not
// refuse the start: the job started with the jog held, and the key's release
// stopped an axis of the job.
TEST_F(WayOut, AJogBegunWhileTheStartAsksRefusesTheStart)
{
    KCutter *cutter = KCutter::ins();
    drawLine();
    cutter->askHomingAgain();
    m_notice.whileAsked = [] { pendantKeys(19); };
    JobStarts starts;
    click(panel("startButton"));
    EXPECT_TRUE(m_log.contains(QStringLiteral("手持盒点动中，开始被拒绝")));
    EXPECT_EQ(starts.count, 0);
    const int from = mark();
    ASSERT_TRUE(pendantKeys(0));
    EXPECT_EQ(machineCommands(from), QStringList {QStringLiteral("#1JS")}) << "the release stops only the jog";
    EXPECT_TRUE(waitFor(machineFree));
}

// Fault: a second start while the first start's question was open got "No"
// unasked, or asked nothing, and started the job at once.
TEST_F(WayOut, ASecondStartWhileTheFirstAsksIsRefused)
{
    KCutter *cutter = KCutter::ins();
    drawLine();
    cutter->askHomingAgain();
    const QString refusal = QStringLiteral("另一次开始正在等待确认，开始被拒绝");
    m_notice.whileAsked = [this, &refusal] {
        mccsim_set_input_bit(1, MCCSIM_WORD_GP, startInput, 1);
        EXPECT_TRUE(waitFor([&] { return m_log.count(refusal) == 1; })) << "the start input";
        setInput(startInput, false);
        EXPECT_TRUE(pendantPress(11));
        EXPECT_TRUE(waitFor([&] { return m_log.count(refusal) == 2; })) << "the pendant's start";
        EXPECT_FALSE(KCutter::ins()->isRunning());
    };
    JobStarts starts;
    click(panel("startButton"));
    EXPECT_EQ(m_notice.boxes.size(), 1) << qPrintable(m_notice.boxes.join('|'));
    ASSERT_TRUE(waitFor([&] { return starts.count == 1 && !cutter->isRunning() && !cutter->jobThreadRunning(); }));
    runEventsFor(200);
    EXPECT_EQ(starts.count, 1) << "one job";
}

// Fault: "选中平台2" acted during a plain job: it changed the table the job
// reads for its Y motor, its focus height, its zero and its air and vacuum
// outputs, so later groups cut with the other table's axis.
TEST_F(WayOut, TheTableSwitchWaitsForTheJob)
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    KMachineSetting::ins()->set_useDoublePlat(true);
    QObject *platform2 = panel("platform2");
    ASSERT_TRUE(waitFor([platform2] { return shown(platform2) && enabled(platform2); }));
    ASSERT_FALSE(table->isPlatform2());
    drawLines(200, 20);
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1); // each line keeps the card a moment
    const int from = mark();
    const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
    click(panel("startButton"));
    ASSERT_TRUE(waitFor([lines] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines; })) << "the job cuts";

    EXPECT_FALSE(enabled(platform2));
    unsigned int outputs = 0, outputsAfter = 0;
    mccsim_get_output(1, MCCSIM_WORD_GP, &outputs);
    EXPECT_FALSE(table->choosePlatform2(true)); // as the switch's toggle calls it
    mccsim_get_output(1, MCCSIM_WORD_GP, &outputsAfter);
    EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，选中平台2被拒绝")));
    EXPECT_FALSE(table->isPlatform2());
    EXPECT_EQ(outputsAfter, outputs) << "the table's air and vacuum outputs stay";
    EXPECT_TRUE(cutter->jobThreadRunning()) << "refused while the job still cut";

    click(panel("stopButton"));
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
    ASSERT_TRUE(waitFor(machineFree));
    EXPECT_EQ(cardtesting::commandsSince(1, from).filter(QRegularExpression(QStringLiteral("^#4(j|->)"))), QStringList {})
        << "the job drove table 1's Y motor throughout";
    EXPECT_TRUE(waitFor([platform2] { return enabled(platform2); }));
    EXPECT_TRUE(table->choosePlatform2(true)) << "the job over, the table may be chosen";
    EXPECT_TRUE(table->isPlatform2());
    table->choosePlatform2(false);
    KMachineSetting::ins()->set_useDoublePlat(false);
}

namespace {

// A question before a start, and a stop given while it is open.
struct AskedStart
{
    const char *what;
    int answer; // the operator's, after the stop
    bool homingAsks; // the start's homing question is the one open
    std::function<void()> start;
    std::function<void()> stop;
    const char *logged; // why nothing started
};

} // namespace

// Fault: the pendant read no key while its own start asked, so key 13 was
// lost and "否" started the job; a stop during the homing question or the
// error measurement's confirm did not cancel what "是" started (the homing,
// the dry run).
TEST_F(WayOut, AStopWhileAQuestionIsOpenCancelsWhatItsAnswerStarts)
{
    KCutter *cutter = KCutter::ins();
    drawLine();
    QQuickWindow *measure = openDialog("ErrorMeasureDialog.qml");
    ASSERT_NE(measure, nullptr);
    const std::vector<AskedStart> cases = {
        {"key 13 while the pendant's start asks, then 否", QMessageBox::No, true,
         [] { EXPECT_TRUE(pendantPress(11)); }, [] { EXPECT_TRUE(pendantPress(13)); },
         "提问期间已停止，回答“否”未执行"},
        {"停止 while the start's homing question asks, then 是", QMessageBox::Yes, true,
         [this] { click(panel("startButton")); }, [this] { click(panel("stopButton")); },
         "提问期间已停止，回答“是”未执行"},
        {"停止 while the error measurement's confirm asks, then 是", QMessageBox::Yes, false,
         [measure] { click(control(measure, "startMeasure")); }, [this] { click(panel("stopButton")); },
         "开始期间已停止，加工未开始"},
    };
    for (const AskedStart &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        if (c.homingAsks)
            cutter->askHomingAgain();
        m_notice.boxes.clear();
        m_notice.answer = c.answer;
        m_notice.whileAsked = c.stop;
        JobStarts starts;
        const quint64 stops = cutter->stopCount();
        const int from = mark();
        c.start();
        ASSERT_TRUE(waitFor([&] { return m_log.contains(QString::fromUtf8(c.logged)); }))
            << qPrintable(m_notice.boxes.join('|'));
        EXPECT_GT(cutter->stopCount(), stops);
        EXPECT_EQ(m_notice.boxes.size(), 1) << qPrintable(m_notice.boxes.join('|'));
        if (c.homingAsks) {
            EXPECT_TRUE(m_notice.boxes.value(0).contains(QStringLiteral("未回零，是否回零")));
        }
        runEventsFor(100);
        EXPECT_EQ(starts.count, 0);
        EXPECT_FALSE(cutter->jobThreadRunning());
        EXPECT_FALSE(KMotionManager::ins()->homing());
        const QStringList sent = cardtesting::commandsSince(1, from);
        EXPECT_FALSE(sent.contains(QStringLiteral("open buffer"))) << qPrintable(sent.join('|'));
        EXPECT_EQ(sent.filter(QRegularExpression(QStringLiteral("^#\\d+hm"))), QStringList {}) << "no homing";
    }
    cutter->set_errorMeasure(false);
}

// Fault: a start whose question could not be shown, because the login's
// homing question was open, was answered "否" unasked and the job started on
// axes not homed (before, the login's "是" then homed nothing under the job).
TEST_F(WayOut, AStartWhoseQuestionCannotBeShownIsCancelled)
{
    KCutter *cutter = KCutter::ins();
    QQuickWindow *login = dialog("UserSelectDialog.qml");
    ASSERT_NE(login, nullptr);
    drawLine();
    const QString cancelled = QStringLiteral("回零提问未得到回答，回零和加工都未开始");
    const std::vector<std::pair<const char *, std::function<void()>>> starts = {
        {"the touch panel's start", [this] { panelKey("5aa506830000010002", "开始"); }},
        {"the start input", [] { mccsim_set_input_bit(1, MCCSIM_WORD_GP, startInput, 1); }},
    };
    for (const auto &[what, start] : starts) {
        SCOPED_TRACE(what);
        emit cutter->notifyUserPermission();
        ASSERT_TRUE(waitFor([login] { return login->isVisible(); }));
        cutter->askHomingAgain();
        m_notice.boxes.clear();
        m_notice.answer = QMessageBox::No;
        JobStarts jobs;
        const int from = mark();
        const int before = m_log.count(cancelled);
        m_notice.whileAsked = [&] {
            // The start asks the homing question again: the login's is still open.
            KCutter::ins()->askHomingAgain();
            start();
            EXPECT_TRUE(waitFor([&] { return m_log.count(cancelled) > before; }));
        };
        login->setVisible(false);
        setInput(startInput, false);
        ASSERT_EQ(m_notice.boxes.size(), 1) << qPrintable(m_notice.boxes.join('|'));
        runEventsFor(100);
        EXPECT_EQ(jobs.count, 0);
        EXPECT_FALSE(cutter->jobThreadRunning());
        EXPECT_FALSE(KMotionManager::ins()->homing()) << "the login's 否 homes nothing";
        EXPECT_FALSE(cardtesting::commandsSince(1, from).contains(QStringLiteral("open buffer")));
    }
}

// Fault: MOPA's switch-on sent "FLC PA,1" after a stop given in its settle,
// and HCHD's recorded the source as on only after its on-frame and its
// pause, so a stop meanwhile sent no off-frame: either source came on with
// the machine free.
TEST_F(WayOut, AStopDuringALasersSwitchOnLeavesItOff)
{
    KCutter *cutter = KCutter::ins();
    store(2, 0);
    {
        const int from = mark();
        PauseHook hook(KLaserAllTyep::mopaEnableSettleMs, [this] { click(panel("stopButton")); });
        click(control(m_dialog, "openLaser1"));
        ASSERT_TRUE(hook.ran());
        const QStringList sent = laserCommands(from);
        EXPECT_FALSE(sent.contains(QStringLiteral("FLC PA,1"))) << qPrintable(sent.join('|'));
        EXPECT_TRUE(sent.contains(QStringLiteral("FLC PA,0"))) << qPrintable(sent.join('|'));
        EXPECT_TRUE(m_log.contains(QStringLiteral("已停止，停止前的命令未发送")));
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        EXPECT_FALSE(KLaserAllTyep::ins()->moPaOpenStatu());
    }

    store(3, 1, m_laser.slavePath());
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
    const QByteArray on = hchdFrame("010503EBFF00");
    const int port = m_laser.received().size();
    {
        PauseHook hook(KLaserAllTyep::framePauseMs, [this] { click(panel("stopButton")); });
        click(control(m_dialog, "openLaser1"));
        ASSERT_TRUE(hook.ran());
    }
    EXPECT_TRUE(waitFor([&] { return m_laser.received().mid(port).contains(on + hchdOff()); }))
        << m_laser.received().mid(port).toHex(' ').constData();
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
}

// Fault: the stop wrote the HCHD source's off-frame and waited out its pause
// on the window's thread, where the inputs are read: an emergency stop set
// meanwhile waited for it.
TEST_F(WayOut, TheEmergencyStopIsReadWhileTheHchdOffFrameIsPending)
{
    KCutter *cutter = KCutter::ins();
    store(3, 1, m_laser.slavePath());
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
    click(control(m_dialog, "openLaser1"));
    ASSERT_TRUE(waitFor([cutter] { return cutter->machineBusy() == QStringLiteral("手动激光中"); }));
    std::atomic<bool> seen {false};
    const int port = m_laser.received().size();
    {
        PauseHook hook(KLaserAllTyep::framePauseMs, [&seen] {
            // The off-frame's pause, off the window's thread: the machine is still held.
            EXPECT_EQ(KCutter::ins()->heldAction(), KLaserAllTyep::handLaserHold);
            mccsim_set_input_bit(1, MCCSIM_WORD_GP, emergencyInput, 1);
            QElapsedTimer waited;
            waited.start();
            while (!KCutter::ins()->stopFlag() && waited.elapsed() < 20000)
                QThread::msleep(5);
            seen = KCutter::ins()->stopFlag();
        });
        click(panel("stopButton"));
        ASSERT_TRUE(waitFor([&hook] { return hook.ran(); }));
    }
    EXPECT_TRUE(seen) << "the emergency stop was acted on before the frame's pause ended";
    EXPECT_TRUE(waitFor([&] { return m_laser.received().mid(port).contains(hchdOff()); }));
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
    setInput(emergencyInput, false);
    EXPECT_TRUE(waitFor([] { return !KCutter::ins()->stopFlag(); }));
    KMotionManager::ins()->getResponse(QStringLiteral("a"));
}

// Fault: a stop whose HCHD off-frame never left freed the machine with the
// source possibly still on.
TEST_F(WayOut, AStopsFailedHchdOffFrameKeepsTheHold)
{
    KCutter *cutter = KCutter::ins();
    store(3, 1, m_laser.slavePath());
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
    click(control(m_dialog, "openLaser1"));
    ASSERT_TRUE(waitFor([cutter] { return cutter->machineBusy() == QStringLiteral("手动激光中"); }));

    // The link goes: the port closes and no port is there to open again.
    serialports::setEnumerator([] { return QStringList(); });
    KLaserAllTyep::ins()->portDisconnect();
    click(panel("stopButton"));
    ASSERT_TRUE(
        waitFor([this] { return m_log.contains(QStringLiteral("激光器未收到关闭命令，激光可能仍开着")); }));
    EXPECT_EQ(cutter->heldAction(), KLaserAllTyep::handLaserHold) << "the machine stays held";

    // The link is back: the next stop switches the source off and frees the machine.
    ASSERT_TRUE(offerPorts({m_laser.slavePath(), m_panel.slavePath()}));
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->isConnectSuc(); }));
    const int port = m_laser.received().size();
    ASSERT_TRUE(waitFor([cutter] { return !cutter->isCutStoping(); }));
    click(panel("stopButton"));
    EXPECT_TRUE(waitFor([&] { return m_laser.received().mid(port).contains(hchdOff()); }));
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
}
