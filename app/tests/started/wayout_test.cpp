// The way out of a busy machine, in the started program: every way to stop
// ends every entry of what holds the machine (a job, the exchange table, a
// travel, homing, an identification, a laser on by hand, a held jog), a
// start that waits on its question gives way to a stop given meanwhile, and
// what waits a moment before it acts sends nothing after a stop in that moment.
#include "circlemarks.h"
#include "laserpage.h"
#include "machinestop.h"
#include "pendant.h"
#include "serialpeers.h"
#include "startedjob.h"
#include "wayout.h"

#include "devices/kdualplatform.h"
#include "devices/kfocushightdebugpro.h"
#include "devices/kheightcontroller.h"
#include "jobstarts.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "document/kpolylineentity.h"
#include "motion/tests/cardtesting.h"
#include "pausehook.h"
#include "ptypeer.h"
#include "facade/kaddnewfunction.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kusersetting.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace started;

namespace {

// The entries that end by themselves, with the reason.
const std::map<QString, const char *> selfEnding = {
    {QStringLiteral("停止"), "the stop sequence is what every way to stop starts"},
};

} // namespace

// Fault: a stop ended a hand-picked set of what holds the machine: homing
// and the exchange table's button travel on table 2 moved on, an alarm
// ended only a job, and a laser on by hand or a held jog outlived an alarm.
// Every entry of the job controller's list, entered as the operator enters
// it, ends with every way to stop: the machine is free, no motor it moved
// still moves, no laser is on, and a key let go afterwards sends nothing.
TEST_F(WayOut, EveryStopEndsEveryEntryOfWhatHoldsTheMachine)
{
    KCutter *cutter = KCutter::ins();
    QObject *cracks = control(openDialog("UserSettingDialog.qml"), "existCracks");
    ASSERT_FALSE(shown(control(m_dialog, "openLaser2")));
    clickItem(cracks); // a machine that splits: the dialog's second output
    const auto pwmOff = [] { return mccsim_laser_on(1, 1) == 0 && mccsim_laser_on(1, 2) == 0; };
    const auto shot = [this](const char *button) {
        return [this, button] { click(control(m_dialog, button)); };
    };
    const auto bit = &JobControl::motorBit;
    KDualPlatform *table = KDualPlatform::ins();
    KMotionManager *mm = KMotionManager::ins();
    // The load station far away: the travel is still under way when stopped.
    const auto farLoad = [table] {
        table->set_double_loadPosX1(5000);
        table->set_double_loadPosY1(5000);
        table->set_double_loadPosX2(5000);
        table->set_double_loadPosY2(5000);
    };

    const std::vector<Busy> plain = {
        {"加工", "a job cutting",
         [this] {
             drawLines(200, 20);
             mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1); // each line keeps the card a moment
             const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
             click(panel("startButton"));
             ASSERT_TRUE(waitFor([lines] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines; }));
         },
         "加工中", 0,
         [] {
             mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
             KDocument::ins()->clear();
         },
         bit(1) | bit(2)},
        {"交换台运行", "the exchange table's automation",
         [table] {
             table->start();
             ASSERT_TRUE(waitFor([table] { return table->isRunning(); }));
         },
         "交换台运行中", 0, [table] { EXPECT_TRUE(waitFor([table] { return !table->QThread::isRunning(); })); },
         bit(1) | bit(2)},
        {"上下料移动", "the load travel on table 1",
         [this, farLoad] {
             farLoad();
             click(panel("cmd:移到上料"));
         },
         "上下料移动中", 0, {}, bit(1) | bit(2) | bit(3)},
        {"上下料移动", "the load travel on table 2",
         [this, farLoad, table] {
             farLoad();
             KMachineSetting::ins()->set_useDoublePlat(true);
             ASSERT_TRUE(table->choosePlatform2(true));
             click(panel("cmd:移到上料"));
         },
         "上下料移动中", 0,
         [table] {
             EXPECT_TRUE(table->choosePlatform2(false));
             KMachineSetting::ins()->set_useDoublePlat(false);
         },
         bit(1) | bit(2) | bit(3) | bit(4)},
        {"回零", "homing, a motor in alarm",
         [this] {
             // A motor in alarm never reaches its limit: the homing goes on until stopped.
             mccsim_motor_alarm(1, 1, 1);
             click(panel("homeButton"));
         },
         "回零中", 0,
         [] {
             EXPECT_FALSE(KMotionManager::ins()->homing());
             mccsim_motor_alarm(1, 1, 0);
         },
         bit(1) | bit(2) | bit(3), true},
        {"回零", "the auxiliary axis's homing, its drive in alarm",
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
        {"自动识别", "an identification waiting for the hand",
         [this] { identifyByHand(); },
         "自动识别中", 0,
         [this] {
             EXPECT_FALSE(KVisionView::ins()->isAutoMarkLoc());
             m_notice.handAnswer = false;
             KDocument::ins()->clear();
             useScene(R"js({"marks": [], "cameras": {"hikvision": []}})js");
         },
         bit(1) | bit(2)},
        {"手动出光", "the dialog's shot on output 1", shot("openLaser1"), "手动出光中"},
        {"手动出光", "the dialog's shot on output 2", shot("openLaser2"), "手动出光中"},
        {"点射", "the timed shot of the touch panel's key", [this] { panelKey("5aa506830000010000", "激光"); },
         "点射中"},
        {"手持盒点射", "the pendant's shot", [] { pendantKeys(4); }, "手持盒点射中", 4, [] { pendantKeys(0); }},
        {"激光", "the panel's 激光 held",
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
        {"点动", "a continuous jog of the jog pad", [this] { QMetaObject::invokeMethod(panel("jog:X+"), "pressed"); },
         "点动中", 0, [this] { QMetaObject::invokeMethod(panel("jog:X+"), "released"); }, bit(1)},
        {"手持盒点动", "a continuous jog of the pendant", [] { pendantKeys(19); }, "手持盒点动中", 19,
         [] { pendantKeys(0); }, bit(1)},
        {"触摸屏点动", "a continuous jog of the touch panel",
         [this] { panelKey("5aa506830009010001", "X1右按下"); }, "触摸屏点动中", 0,
         [this] { panelKey("5aa50683000a010001", "X1右松开"); }, bit(1)},
        {"拉料", "the roll's pull held",
         [this] {
             QObject *pull = control(openDialog("RollDialog.qml"), "pullButton");
             ASSERT_TRUE(enabled(pull));
             QMetaObject::invokeMethod(pull, "pressed");
         },
         "拉料中", 0,
         [this] { QMetaObject::invokeMethod(control(dialog("RollDialog.qml"), "pullButton"), "released"); },
         bit(KDualPlatform::ins()->rollAxsi())},
        {"焦点测试", "the focus-height test",
         [this] {
             KFocusHightDebugPro *focus = KFocusHightDebugPro::ins();
             m_focusLines = focus->lineCount();
             focus->set_lineCount(200);
             mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
             click(control(openFromRibbon("焦点调试", "FocusAndHeighDebugDialog.qml"), "focusStart"));
             // Its lines run as a job's do, and the panel shows them so.
             ASSERT_TRUE(waitFor([focus] { return focus->testRunning() && KCutter::ins()->isRunning(); }));
         },
         "加工中", 0,
         [this] {
             mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
             KFocusHightDebugPro::ins()->set_lineCount(m_focusLines);
         },
         bit(1) | bit(2) | bit(3)},
        {"行程", "a step whose motor never reports rest",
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
    };
    const std::vector<Way> ways = stopWays();
    const auto stillMoving = [](unsigned motors) {
        QStringList out;
        for (int motor = 1; motor < 32; ++motor) {
            mccsim_motor_state st {};
            if ((motors & JobControl::motorBit(motor)) && mccsim_get_motor(1, motor, &st) == 0 && st.moving)
                out << QString::number(motor);
        }
        return out;
    };

    std::set<QString> walked;
    const auto walk = [&](const Busy &b, const std::function<bool(int)> &laserOff) {
        walked.insert(QString::fromUtf8(b.entry));
        for (const Way &way : ways) {
            SCOPED_TRACE(std::string(b.entry) + ": " + b.what + ", " + way.what);
            b.enter();
            ASSERT_TRUE(waitFor([&b] { return KCutter::ins()->machineBusy() == QString::fromUtf8(b.busy); }))
                << qPrintable(cutter->machineBusy());
            const quint64 stops = cutter->stopCount();
            const int from = mark();
            way.stop(b);
            if (!(b.homing && way.countsNoStop)) {
                EXPECT_GT(cutter->stopCount(), stops);
            }
            EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
            EXPECT_TRUE(waitFor([&] { return stillMoving(b.motors).isEmpty(); }))
                << "still moving: motor " << qPrintable(stillMoving(b.motors).join(", "));
            EXPECT_TRUE(laserOff(from)) << qPrintable(laserCommands(from).join('|'));
            if (way.emergency)
                releaseEmergency();
            const int letGo = mark();
            if (b.letGo)
                b.letGo();
            EXPECT_EQ(machineCommands(letGo), QStringList {}) << "what is let go after the stop sends nothing";
            ASSERT_TRUE(waitFor(machineFree));
            ASSERT_TRUE(waitFor([mm] { return !mm->homing(); }));
        }
    };

    connectHeightController();
    // The card's time runs as the wall clock's: a travel or a job is still
    // under way when it is stopped, and its motors are seen to come to rest.
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
    store(0, 0, QString(), "600000");
    for (const Busy &b : plain)
        walk(b, [&](int) { return pwmOff(); });

    store(2, 0);
    walk({"手动激光", "the MOPA source", shot("openLaser1"), "手动激光中"}, [&](int from) {
        return pwmOff() && laserCommands(from).contains(QStringLiteral("FLC PA,0"));
    });

    store(3, 1, m_laser.slavePath());
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
    int port = 0;
    walk({"手动激光", "the HCHD source in internal control",
          [&] {
              port = m_laser.received().size();
              click(control(m_dialog, "openLaser1"));
          },
          "手动激光中"},
         [&](int) { return m_laser.received().mid(port).contains(hchdOff()); });
    clickItem(cracks);

    for (const KCutter::HoldEntry &entry : KCutter::holdList())
        EXPECT_TRUE(walked.count(entry.name) || selfEnding.count(entry.name))
            << "no row for the entry " << qPrintable(entry.name);
}

// Fault: "停止" reached the height controller only for a jog no control
// could start: its Z step, "回原点" and "电容标定" went on after every stop.
// They hold nothing, yet every way to stop sends the controller its stop
// while one is on, and none while it is idle.
TEST_F(WayOut, EveryStopEndsTheHeightControllersOwnMove)
{
    connectHeightController();
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
    KCutter *cutter = KCutter::ins();
    KHeightController *hc = KHeightController::ins();
    cutter->set_existHeightControl(true);
    // A slow head, and the sheet out of its reach: each move is still under
    // way when stopped, and none meets the sheet.
    const double surface = [] {
        mccsim_hc_state st {};
        mccsim_hc_get_state(&st);
        return st.surface_mm;
    }();
    mccsim_hc_set_surface(1000, 0, 0);
    const double jumpSpeed = hc->jumpSpeed();
    hc->set_jumpSpeed(1);
    hc->putSetting();
    QQuickWindow *dialog = openFromRibbon("调高器", "HeightControllerDialog.qml");
    const auto hcState = [] {
        mccsim_hc_state st {};
        mccsim_hc_get_state(&st);
        return st;
    };
    const auto heard = [](int from) { return cardtesting::recordsSince(2, MCCSIM_REC_HC, from); };
    const auto zStep = [this, cutter] {
        cutter->set_handleStepEneble(true);
        cutter->set_handleStepValue(5);
        click(panel("jog:Z-")); // down
    };
    const std::vector<std::pair<const char *, std::function<bool()>>> moves = {
        {"a Z step", [&] {
             zStep();
             return hcState().moving != 0;
         }},
        {"回原点", [&] {
             if (hcState().height_mm < 1) {
                 // Down a little first, quickly.
                 hc->set_jumpSpeed(100);
                 hc->putSetting();
                 zStep();
                 EXPECT_TRUE(waitFor([&] { return hcState().moving == 0; }));
                 hc->set_jumpSpeed(1);
                 hc->putSetting();
             }
             click(control(dialog, "hcHome"));
             return hcState().moving != 0;
         }},
        {"电容标定", [&] {
             click(control(dialog, "hcCalibrate"));
             return hcState().fields[28] == 0x10;
         }},
    };
    for (const auto &[what, start] : moves) {
        for (const Way &way : stopWays()) {
            SCOPED_TRACE(std::string(what) + ", " + way.what);
            ASSERT_TRUE(start());
            EXPECT_TRUE(hc->operatorMoveOn());
            EXPECT_EQ(cutter->machineBusy(), QString()) << "the controller's move holds nothing";
            const int from = mccsim_record_count(2, MCCSIM_REC_HC);
            way.stop(Busy {});
            EXPECT_TRUE(waitFor([&] { return heard(from).contains(QStringLiteral("^PRT_4;")); }))
                << qPrintable(heard(from).join(' '));
            EXPECT_FALSE(hc->operatorMoveOn());
            EXPECT_EQ(hcState().moving, 0);
            if (way.emergency)
                releaseEmergency();
            ASSERT_TRUE(waitFor(machineFree));
        }
    }
    // The calibration stopped never finishes.
    settle(1500);
    EXPECT_EQ(hcState().fields[18], 0);

    const int idle = mccsim_record_count(2, MCCSIM_REC_HC);
    click(panel("stopButton"));
    ASSERT_TRUE(waitFor(machineFree));
    EXPECT_FALSE(heard(idle).contains(QStringLiteral("^PRT_4;"))) << "an idle controller gets no stop";

    hc->set_jumpSpeed(jumpSpeed);
    hc->putSetting();
    mccsim_hc_set_surface(surface, 0, 0);
    cutter->set_handleStepEneble(false);
    cutter->set_existHeightControl(false);
}

// Fault: the load travel looked at its flag, then sent X and Y: a stop in
// between came too late, and the table moved off after it.
TEST_F(WayOut, AStopInTheLoadTravelsWaitSendsNoMoveAfterIt)
{
    KLayerParameter::ins()->set_useAxisZ(true); // the head goes up first, and the travel waits for it
    KDualPlatform *table = KDualPlatform::ins();
    table->set_double_loadPosX1(500);
    table->set_double_loadPosY1(500);
    std::atomic<int> from {-1};
    {
        // The stop input, pressed while the travel waits for the head.
        PauseHook hook(20, [&from] {
            pressInput(stopInput);
            from = mark();
        });
        click(panel("cmd:移到上料"));
        ASSERT_TRUE(waitFor([&hook] { return hook.ran(); }));
    }
    ASSERT_TRUE(waitFor([] { return !KAddNewFunction::ins()->travelRunning(); }));
    ASSERT_TRUE(waitFor(machineFree));
    EXPECT_EQ(cardtesting::commandsSince(1, from).filter(QRegularExpression(QStringLiteral("^#[124]j="))),
              QStringList {})
        << "nothing of the travel after the stop";
    KLayerParameter::ins()->set_useAxisZ(false);
}

// Fault: "选中平台2" acted during an identification and a travel: it changed
// the Y motor and the zero they measure and move with. During the exchange
// table's automation it was enabled and its toggle did nothing.
TEST_F(WayOut, TheTableSwitchWaitsForAnIdentificationATravelAndTheAutomation)
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
    KMachineSetting::ins()->set_useDoublePlat(true);
    QObject *platform2 = panel("platform2");
    ASSERT_TRUE(waitFor([platform2] { return shown(platform2) && enabled(platform2); }));
    ASSERT_FALSE(table->isPlatform2());
    table->set_double_loadPosX1(5000);
    table->set_double_loadPosY1(5000);
    const std::vector<std::tuple<const char *, std::function<void()>, const char *>> states = {
        {"the load travel", [this] { click(panel("cmd:移到上料")); }, "上下料移动中"},
        {"a move to the work zero", [this] { click(panel("cmd:移到零点")); }, "移动中"},
        {"an identification waiting for the hand",
         [this] { identifyByHand(); },
         "自动识别中"},
        {"the exchange table's automation", [table] { table->start(); }, "交换台运行中"},
    };
    for (const auto &[what, enter, busy] : states) {
        SCOPED_TRACE(what);
        const QString waitsFor = QString::fromUtf8(busy);
        KUserSetting::ins()->set_currentRelativeZero(QPointF(1000, 1000));
        enter();
        ASSERT_TRUE(waitFor([&] { return cutter->tableSwitchBusy() == waitsFor; })) << qPrintable(cutter->tableSwitchBusy());
        EXPECT_TRUE(waitFor([platform2] { return !enabled(platform2); }));
        const QPointF zero = KUserSetting::ins()->currentRelativeZero();
        EXPECT_FALSE(table->choosePlatform2(true)); // as the switch's toggle calls it
        EXPECT_TRUE(m_log.contains(waitsFor + QStringLiteral("，选中平台2被拒绝")));
        EXPECT_FALSE(table->isPlatform2());
        EXPECT_EQ(KUserSetting::ins()->currentRelativeZero(), zero) << "the zero it moves with stays";
        click(panel("stopButton"));
        ASSERT_TRUE(waitFor(machineFree));
        m_notice.handAnswer = false;
        EXPECT_TRUE(waitFor([platform2] { return enabled(platform2); }));
    }
    KDocument::ins()->clear();
    useScene(R"js({"marks": [], "cameras": {"hikvision": []}})js");
    EXPECT_TRUE(table->choosePlatform2(true)) << "free again, the table may be chosen";
    EXPECT_TRUE(table->isPlatform2());
    table->choosePlatform2(false);
    KMachineSetting::ins()->set_useDoublePlat(false);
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
// stopped an axis of the job. The start looked at the interlock, then
// accepted the job in a step of its own: a jog taken in between ran on too.
TEST_F(WayOut, AJogBegunDuringTheStartRefusesTheStart)
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    drawLine();
    const double loadX = table->double_loadPosX1();
    const std::vector<std::pair<const char *, std::function<void()>>> moments = {
        {"while the start's homing question is open",
         [this, cutter] {
             cutter->askHomingAgain();
             m_notice.whileAsked = [] { pendantKeys(19); };
         }},
        // The start sets the table's working values on its way to acceptance.
        {"as the start is accepted",
         [table] {
             table->set_double_loadPosX1(table->loadX() + 1);
             auto jog = std::make_shared<QMetaObject::Connection>();
             *jog = QObject::connect(
                 table, &KDualPlatformBase::loadXChanged, table,
                 [jog] {
                     QObject::disconnect(*jog);
                     EXPECT_TRUE(pendantKeyUnserved(19));
                 },
                 Qt::DirectConnection);
         }},
    };
    for (const auto &[when, jogThen] : moments) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        const int refused = m_log.count(QStringLiteral("手持盒点动中，开始被拒绝"));
        jogThen();
        JobStarts starts;
        click(panel("startButton"));
        EXPECT_EQ(m_log.count(QStringLiteral("手持盒点动中，开始被拒绝")), refused + 1);
        EXPECT_EQ(starts.count, 0);
        const int from = mark();
        ASSERT_TRUE(pendantKeys(0));
        EXPECT_EQ(machineCommands(from), QStringList {QStringLiteral("#1JS")}) << "the release stops only the jog";
        EXPECT_TRUE(waitFor(machineFree));
    }
    table->set_double_loadPosX1(loadX);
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

namespace {

// The box asked as box: a stop is given while it is open, and once the stop
// has ended the operator answers answer. Other questions as QuestionNotice.
class StopWhileOpen : public QuestionNotice
{
public:
    QString box;
    int answer = 0;
    std::function<void()> stop;
    int asked = 0;
    int afterStop = -1; // card 1's record count once the stop had ended

    int customQuestionBox(const QString &title, const QString &text, const QStringList &buttons) override
    {
        if (text != box)
            return QuestionNotice::customQuestionBox(title, text, buttons);
        if (asked++ == 0) {
            stop();
            EXPECT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
            afterStop = mccsim_record_count(1, MCCSIM_REC_CMD);
        }
        return answer;
    }
};

} // namespace

// Fault: a stop while "识别失败,确定重新识别吗？" or "计算失败，是否重新识别" was
// open did not end the identification: "跳过" and "next" went on to the next
// group's mark, "确定" and "yes" moved to measure again, in the vision dialog
// and in a mark job, whose positioning looked only at the program's end.
TEST_F(WayOut, AnAnswerGivenAfterAStopMovesNothing)
{
    KCutter *cutter = KCutter::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    findCircleMarksOf3mm();
    // "确定" lowers the head to the camera's height again, below the safe height the stop lifts it to.
    layers->set_useAxisZ(true);
    const double cameraHeight = KVisionView::ins()->cameraHeight();
    KVisionView::ins()->set_cameraHeight(layers->layerSecureHeight() - 5);
    layers->set_calculationNotPrompting(false);
    layers->set_useOrientationGroup(true);
    KUserSetting::ins()->set_useMicroStep(false);
    const QString missed = QStringLiteral("识别失败,确定重新识别吗？");
    const QString unfitted = QStringLiteral("计算失败，是否重新识别");
    struct Answer
    {
        const QString &box;
        int button;
        const char *what;
    };
    // A missed mark lies off where the drawing puts it; a found one alone
    // cannot be fitted.
    const std::vector<Answer> answers = {
        {missed, KWarning::okButton, "确定"},   {missed, KWarning::cancelButton, "跳过"},
        {missed, KWarning::helpButton, "手动"}, {unfitted, KWarning::okButton, "yes"},
        {unfitted, KWarning::cancelButton, "no"}, {unfitted, KWarning::helpButton, "next"},
    };
    struct Flow
    {
        const char *what;
        std::function<void()> start;
        std::function<bool()> ended; // its thread has let go of the box too
    };
    const std::vector<Flow> flows = {
        {"the vision dialog",
         [this] {
             KUserSetting::ins()->set_autoLocate(false);
             click(control(openDialog("VisionDialog.qml"), "visionAutoIdentify"));
         },
         [] { return KVisionView::ins()->isAutoMarkLocFail() && !KVisionView::ins()->isAutoMarkLoc(); }},
        {"a mark job",
         [this] {
             KUserSetting::ins()->set_autoLocate(true);
             // The window shows the last row's end on its own thread, after the machine is free.
             ASSERT_TRUE(waitFor([this] { return enabled(panel("startButton")); }))
                 << "isAutoMarkLoc " << KVisionView::ins()->isAutoMarkLoc() << ", isRunning "
                 << KCutter::ins()->isRunning();
             click(panel("startButton"));
         },
         [cutter] { return !cutter->jobThreadRunning() && !cutter->isRunning(); }},
    };
    for (const Flow &flow : flows) {
        for (const Answer &a : answers) {
            SCOPED_TRACE(std::string(flow.what) + ", " + qPrintable(a.box) + " " + a.what);
            ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
            KDocument::ins()->clear();
            KAddNewFunction::ins()->resetMarkDisplay(); // nothing measured before
            placeMarkGroups({{QPointF(0, 0)}, {QPointF(100, 0)}}, a.box == missed ? markSheetShift : QPointF());
            for (int group : {1, 2}) {
                const double x = 100.0 * (group - 1) + 5;
                KEntityPtr part(new KEntityPolyline({{x, 5, 0}, {x + 10, 5, 0}, {x + 10, 10, 0}, {x, 5, 0}}));
                part->setLayer(1);
                part->setGroupId(group);
                KDocument::ins()->addEntity(part);
            }
            StopWhileOpen notice;
            notice.box = a.box;
            notice.answer = a.button;
            notice.stop = [this] { click(panel("stopButton")); };
            KOperatorNotice::install(&notice);
            const auto dropped = [this] { return m_log.count(QStringLiteral("已停止，停止前的命令未发送")); };
            const int droppedBefore = dropped();
            flow.start();
            ASSERT_TRUE(waitFor([&notice] { return notice.afterStop >= 0; }));
            EXPECT_TRUE(waitFor([&flow] { return flow.ended() && machineFree(); })) << qPrintable(cutter->machineBusy());
            KOperatorNotice::install(&m_notice);
            const QStringList sent = cardtesting::commandsSince(1, notice.afterStop);
            EXPECT_EQ(sent.filter(QRegularExpression(QStringLiteral("^#\\d+j"))), QStringList {})
                << "nothing moves after the stop";
            // The doors would keep a move back anyway: the answer is not even tried.
            EXPECT_EQ(dropped(), droppedBefore) << "the answer was acted on";
            EXPECT_FALSE(sent.contains(QStringLiteral("open buffer")));
            EXPECT_EQ(notice.asked, 1);
        }
    }
    KUserSetting::ins()->set_autoLocate(false);
    KVisionView::ins()->set_cameraHeight(cameraHeight);
    layers->set_useAxisZ(false);
    layers->set_useOrientationGroup(false);
    KDocument::ins()->clear();
    KAddNewFunction::ins()->resetMarkDisplay();
    useScene(R"js({"marks": [], "cameras": {"hikvision": []}})js");
}

// Fault: keys 11 and 3 queued their start to the window's thread, which took
// its ticket only when it ran, and key 24 started on the pendant's own: with
// the window's thread busy, the key then key 13 started the job once the
// window was free (key 24's at once).
TEST_F(WayOut, APendantStartReadBeforeAStopNeverStarts)
{
    KCutter *cutter = KCutter::ins();
    drawLine();
    for (const signed char key : {11, 3, 24}) {
        SCOPED_TRACE(int(key));
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        JobStarts starts;
        const quint64 stops = cutter->stopCount();
        const int cancelled = m_log.count(QStringLiteral("开始期间已停止，加工未开始"));
        const int from = mark();
        // The window's thread busy from the key to the stop's end.
        ASSERT_TRUE(pendantKeyUnserved(key) && pendantKeyUnserved(0));
        ASSERT_TRUE(pendantKeyUnserved(13) && pendantKeyUnserved(0));
        ASSERT_TRUE(whileWindowBusy([&] { return cutter->stopCount() > stops && !cutter->isCutStoping(); }));
        // The start has run once the window is free: cancelled, or a job.
        const auto cancels = [this] { return m_log.count(QStringLiteral("开始期间已停止，加工未开始")); };
        EXPECT_TRUE(waitFor([&] { return cancels() > cancelled || starts.count > 0; }));
        EXPECT_EQ(starts.count, 0);
        EXPECT_EQ(cancels(), cancelled + 1);
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        EXPECT_FALSE(cardtesting::commandsSince(1, from).contains(QStringLiteral("open buffer")));
    }
}

// Fault: homing accepted just before a stop went on: the stop found no homing
// to end, every homing command was dropped, and the machine read "回零中" for
// 600 s with its soft limits off.
TEST_F(WayOut, AStopRightAfterHomingsAcceptanceEndsIt)
{
    KCutter *cutter = KCutter::ins();
    const quint64 stops = cutter->stopCount();
    QMetaObject::Connection accepted;
    accepted = QObject::connect(
        cutter, &KCutterBase::machineBusyChanged, cutter,
        [&accepted, cutter, stops] {
            if (cutter->property("machineBusy").toString() != QStringLiteral("回零中"))
                return;
            QObject::disconnect(accepted);
            // Key 13, as the homing has just been accepted.
            EXPECT_TRUE(pendantKeyUnserved(13) && pendantKeyUnserved(0));
            EXPECT_TRUE(whileWindowBusy([cutter, stops] { return cutter->stopCount() > stops; }));
        },
        Qt::DirectConnection);
    const int from = mark();
    click(panel("homeButton"));
    QObject::disconnect(accepted);
    ASSERT_GT(cutter->stopCount(), stops);
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
    EXPECT_FALSE(KMotionManager::ins()->homing());
    EXPECT_TRUE(m_log.contains(QStringLiteral("终止回零")));
    const QStringList sent = cardtesting::commandsSince(1, from);
    EXPECT_EQ(sent.filter(QRegularExpression(QStringLiteral("^#\\d+(hm|j-)"))), QStringList {}) << "no homing step";
}

// Fault: during the settle of "停止回零" (the veil's button, key 18, the touch
// panel's Home key) the machine read free with its soft limits still off: a
// jog or a start ran then.
TEST_F(WayOut, TheMachineIsHomingUntilStopHomingsSettleHasEnded)
{
    KCutter *cutter = KCutter::ins();
    QObject *jogPad = panel("jog:X+");
    const std::vector<std::pair<const char *, std::function<void()>>> ways = {
        {"the veil's 停止回零", [this] { click(control(m_window, "stopHomingButton")); }},
        {"key 18", [] { phbxsim_set_keys(18, 0); }},
        {"the touch panel's Home key", [this] { m_panel.send(QByteArray::fromHex("5aa506830000010001")); }},
    };
    mccsim_motor_alarm(1, 1, 1); // a motor in alarm never reaches its limit: the homing goes on until stopped
    cutter->set_handleStepEneble(true);
    for (const auto &[what, stopHoming] : ways) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        click(panel("homeButton"));
        ASSERT_TRUE(waitFor([] { return KMotionManager::ins()->homing(); }));
        QString busy;
        int from = -1;
        std::atomic<bool> settling {false};
        std::atomic<bool> tried {false};
        // The jog pad's step, pressed while the settle lasts.
        const auto tryJog = [&] {
            busy = cutter->machineBusy();
            from = mark();
            QMetaObject::invokeMethod(jogPad, "pressed");
            QMetaObject::invokeMethod(jogPad, "released");
            tried = true;
        };
        {
            PauseHook hook(1000, [&] {
                if (QThread::currentThread() == qApp->thread()) {
                    tryJog();
                    return;
                }
                settling = true;
                whileWindowBusy([&tried] { return tried.load(); });
            });
            stopHoming();
            ASSERT_TRUE(waitFor([&] { return settling || tried; }));
            if (!tried)
                tryJog();
            ASSERT_TRUE(waitFor([&hook] { return hook.ran(); }));
        }
        phbxsim_set_keys(0, 0);
        EXPECT_EQ(busy, QStringLiteral("回零中"));
        EXPECT_EQ(machineCommands(from), QStringList {}) << "no jog during the settle";
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
    }
    cutter->set_handleStepEneble(false);
    mccsim_motor_alarm(1, 1, 0);
}

// Fault: the roll's pull held, a stop from another thread ended its hold; a
// touch-panel key then took one, the pull's button greyed under the take's
// locks and its end took them again on the window's thread: the window's
// thread hung, and every later stop with it.
TEST_F(WayOut, ThePullsEndAfterAStopLeavesTheWindowsThreadGoing)
{
    KCutter *cutter = KCutter::ins();
    QObject *pull = control(openDialog("RollDialog.qml"), "pullButton");
    ASSERT_TRUE(waitFor([pull] { return enabled(pull); }));
    QMetaObject::invokeMethod(pull, "pressed");
    ASSERT_TRUE(waitFor([cutter] { return cutter->machineBusy() == QStringLiteral("拉料中"); }));
    // Key 13, the window's thread busy until the stop has ended: the button
    // never showed the stop, and stays enabled.
    const quint64 pullStops = cutter->stopCount();
    ASSERT_TRUE(pendantKeyUnserved(13) && pendantKeyUnserved(0));
    ASSERT_TRUE(whileWindowBusy([cutter, pullStops] { return cutter->stopCount() > pullStops && !cutter->isCutStoping(); }));
    ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
    ASSERT_TRUE(enabled(pull));

    panelKey("5aa506830009010001", "X1右按下");
    EXPECT_TRUE(waitFor([pull] { return !enabled(pull); }));
    EXPECT_EQ(cutter->heldAction(), QStringLiteral("触摸屏点动")) << "the pull's end leaves another's hold alone";
    const quint64 stops = cutter->stopCount();
    click(panel("stopButton"));
    EXPECT_GT(cutter->stopCount(), stops);
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
    const int letGo = mark();
    panelKey("5aa50683000a010001", "X1右松开");
    QMetaObject::invokeMethod(pull, "released");
    EXPECT_EQ(machineCommands(letGo), QStringList {}) << "what is let go after the stop sends nothing";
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

// "开激光" of the HCHD source with a stop given as its on-frame's door
// decides, or as it judges the frame with the port in hand (both on the
// port's thread, the window's): whatever the door does, the source's last
// word is off, and the machine is let go only once that off-frame was written.
TEST_F(WayOut, AStopAtTheHchdSwitchOnsDoorLeavesTheSourceOffAndHeldUntilItsOff)
{
    KCutter *cutter = KCutter::ins();
    store(3, 1, m_laser.slavePath());
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
    const QString onDoor = QStringLiteral("coil 1003 on");
    // The last frame for the laser's coil among bytes switches it off.
    const auto lastWordOff = [](const QByteArray &bytes) {
        const int last = bytes.lastIndexOf(hchdOff().left(4));
        return last >= 0 && bytes.mid(last, hchdOff().size()) == hchdOff();
    };
    using Hook = std::function<void(const QString &)> KCutter::DoorWatch::*;
    const struct
    {
        const char *what;
        Hook at;
        bool pendant; // key 13, read on the pendant's thread; else KCutter::stop on a thread of its own
    } cases[] = {
        {"the pendant's key 13 at the door's decision", &KCutter::DoorWatch::before, true},
        {"a stop of its own thread at the on-frame's judgement", &KCutter::DoorWatch::judging, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        const int port = m_laser.received().size();
        // What the source had got when its hold ended, on the thread that ended it.
        struct Freed
        {
            std::mutex mutex;
            bool held = false;
            bool freed = false;
            QByteArray got;
        };
        const auto freed = std::make_shared<Freed>();
        const QMetaObject::Connection letGo = QObject::connect(
            cutter, &KCutter::heldActionChanged, cutter,
            [this, cutter, freed] {
                const bool held = cutter->heldAction() == KLaserAllTyep::handLaserHold;
                std::lock_guard<std::mutex> lock(freed->mutex);
                if (held) {
                    freed->held = true;
                } else if (freed->held && !freed->freed) {
                    freed->freed = true;
                    freed->got = m_laser.received();
                }
            },
            Qt::DirectConnection);
        std::atomic<bool> given {false};
        std::thread stopper;
        KCutter::DoorWatch watch;
        watch.*c.at = [&, pendant = c.pendant](const QString &command) {
            if (command != onDoor || given.exchange(true))
                return;
            const quint64 stops = cutter->stopCount();
            if (pendant)
                phbxsim_set_keys(13, 0);
            else
                stopper = std::thread([cutter] { cutter->stop(); });
            // The stop's first steps, this thread kept busy: its count, then
            // the source's off-frame posted to this thread.
            EXPECT_TRUE(whileWindowBusy([cutter, stops] {
                return cutter->stopCount() > stops && KLaserAllTyep::ins()->handLaserOffPending();
            }));
        };
        KCutter::setDoorWatch(watch);
        click(control(m_dialog, "openLaser1"));
        KCutter::setDoorWatch({});
        if (stopper.joinable())
            stopper.join();
        EXPECT_TRUE(pendantKeys(0));
        EXPECT_TRUE(given) << "the switch-on passed no door";
        EXPECT_TRUE(waitFor([freed] {
            std::lock_guard<std::mutex> lock(freed->mutex);
            return freed->freed;
        })) << qPrintable(cutter->heldAction());
        QObject::disconnect(letGo);
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
        const QByteArray got = m_laser.received().mid(port);
        EXPECT_TRUE(lastWordOff(got)) << got.toHex(' ').constData();
        std::lock_guard<std::mutex> lock(freed->mutex);
        EXPECT_TRUE(lastWordOff(freed->got.mid(port)))
            << "let go before the off-frame: " << freed->got.mid(port).toHex(' ').constData();
    }
}

// Fault: the stop wrote the HCHD source's off-frame and waited out its pause
// on the window's thread, where the inputs are read: an emergency stop set
// meanwhile waited for it.
TEST_F(WayOut, TheEmergencyStopIsReadWhileTheHchdOffFrameIsPending)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_NO_FATAL_FAILURE(switchOnHchdByHand());
    std::atomic<bool> seen {false};
    const int port = m_laser.received().size();
    {
        PauseHook hook(KLaserAllTyep::framePauseMs, [&seen] {
            // The off-frame's pause, off the window's thread: the machine is still held.
            EXPECT_EQ(KCutter::ins()->heldAction(), KLaserAllTyep::handLaserHold);
            mccsim_set_input_bit(1, MCCSIM_WORD_GP, emergencyInput, 1);
            seen = waitFor([] { return KCutter::ins()->stopFlag(); });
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

// Fault: the laser dialog's "应用所有" writes its frames with their pauses on
// the window's thread; a pendant stop's off-frame waited behind all of them,
// the source still firing. It is the next frame on the port.
TEST_F(WayOut, AStopsHchdOffFrameGoesBeforeTheFramesOfApplyAll)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_NO_FATAL_FAILURE(switchOnHchdByHand());
    const QByteArray mode = hchdFrame("010600690201"); // the first of "应用所有"
    const QByteArray burst = QByteArray::fromHex("01060066"); // its last
    const int port = m_laser.received().size();
    const quint64 stops = cutter->stopCount();
    {
        // The pause after the first frame, on the window's thread: the pendant's stop lands in it.
        PauseHook hook(KLaserAllTyep::framePauseMs, [cutter, stops] {
            phbxsim_set_keys(13, 0);
            EXPECT_TRUE(whileWindowBusy([cutter, stops] {
                return cutter->stopCount() > stops && KLaserAllTyep::ins()->handLaserOffPending();
            }));
        });
        click(control(m_dialog, "applyAll"));
        ASSERT_TRUE(hook.ran());
    }
    EXPECT_TRUE(pendantKeys(0));
    ASSERT_TRUE(waitFor([&] { return m_laser.received().mid(port).contains(burst); }))
        << m_laser.received().mid(port).toHex(' ').constData();
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
    const QByteArray got = m_laser.received().mid(port);
    const int first = got.indexOf(mode);
    ASSERT_GE(first, 0) << got.toHex(' ').constData();
    EXPECT_TRUE(got.mid(first + mode.size()).startsWith(hchdOff())) << got.toHex(' ').constData();
    EXPECT_EQ(got.count(hchdOff()), 1) << "written once";
}

// Fault: the panel's "吹气" settled on the window's thread, then switched the
// air on carrying no ticket: a pendant stop in the settle left the air on.
TEST_F(WayOut, APendantStopInTheAirsSettleLeavesTheAirOff)
{
    constexpr int airSettleMs = 500;
    KCutter *cutter = KCutter::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    const bool useAir = layers->useAir();
    layers->set_useAir(true);
    KAddNewFunction::ins()->setProperty("useAirT", true);
    const int pin = KDualPlatform::ins()->airNoticeIo();
    const auto airOn = [pin] {
        unsigned word = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &word);
        return ((word >> pin) & 1u) != 0;
    };
    QObject *air = panel("airButton");
    ASSERT_TRUE(shown(air));
    for (const bool stop : {true, false}) {
        SCOPED_TRACE(stop ? "a stop in the settle" : "no stop");
        ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
        ASSERT_FALSE(airOn());
        const quint64 stops = cutter->stopCount();
        {
            // The settle, on the window's thread: the pendant's stop runs to its end in it.
            PauseHook hook(airSettleMs, [cutter, stops, stop] {
                if (!stop)
                    return;
                phbxsim_set_keys(13, 0);
                EXPECT_TRUE(whileWindowBusy(
                    [cutter, stops] { return cutter->stopCount() > stops && !cutter->isCutStoping(); }));
            });
            click(air);
            ASSERT_TRUE(hook.ran());
        }
        EXPECT_TRUE(pendantKeys(0));
        EXPECT_EQ(airOn(), !stop);
        EXPECT_EQ(m_log.contains(QStringLiteral("已停止，停止前的命令未发送")), stop);
        m_log.clear();
    }
    click(air); // "关气"
    EXPECT_FALSE(airOn());
    layers->set_useAir(useAir);
    KAddNewFunction::ins()->setProperty("useAirT", useAir);
}

// Fault: the identification cleared the machine's stop request after taking
// its ticket: a stop in between was erased, and the identification waited
// for its raise or its marks with no end while its moves were dropped. A stop
// given just before either clearing (the press's, and the location's after
// the raise) is kept, and the identification ends.
TEST_F(WayOut, AStopJustBeforeTheIdentificationClearsTheStopRequestIsKept)
{
    KCutter *cutter = KCutter::ins();
    findCircleMarksOf3mm();
    KDocument::ins()->clear();
    placeMarks({QPointF(0, 0)});
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"the panel's 停止", [this] { click(panel("stopButton")); }},
        {"the pendant's key 13",
         [cutter] {
             const quint64 stops = cutter->stopCount();
             phbxsim_set_keys(13, 0);
             EXPECT_TRUE(whileWindowBusy(
                 [cutter, stops] { return cutter->stopCount() > stops && !cutter->isCutStoping(); }));
         }},
    };
    for (const int clearing : {0, 1}) {
        for (const auto &[what, stop] : ways) {
            SCOPED_TRACE(std::string(what) + (clearing ? ", the location's clearing" : ", the press's clearing"));
            ASSERT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
            m_log.clear();
            const quint64 stops = cutter->stopCount();
            std::atomic<int> clearings {0};
            KCutter::DoorWatch watch;
            watch.before = [&, clearing, stop = stop](const QString &command) {
                if (command == QLatin1String("clearStopRequest") && clearings++ == clearing)
                    stop();
            };
            KCutter::setDoorWatch(watch);
            click(control(openDialog("VisionDialog.qml"), "visionAutoIdentify"));
            EXPECT_TRUE(waitFor([&] { return clearings > clearing; }));
            EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
            KCutter::setDoorWatch({});
            EXPECT_TRUE(pendantKeys(0));
            EXPECT_EQ(clearings, clearing + 1) << "nothing cleared after the stop";
            EXPECT_GT(cutter->stopCount(), stops);
            EXPECT_TRUE(cutter->stopRequested()) << "the stop was erased";
            EXPECT_FALSE(KVisionView::ins()->isAutoMarkLoc());
            EXPECT_TRUE(m_log.contains(QStringLiteral("已停止，停止前的命令未发送")));
        }
    }
}

// Fault: a stop whose HCHD off-frame never left freed the machine with the
// source possibly still on; and once its port was back nothing wrote it.
TEST_F(WayOut, AStopsUnwrittenHchdOffFrameHoldsUntilTheReopenedPortTakesItFirst)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_NO_FATAL_FAILURE(switchOnHchdByHand());

    // The link goes: the port closes and no port is there to open again.
    serialports::setEnumerator([] { return QStringList(); });
    KLaserAllTyep::ins()->portDisconnect();
    click(panel("stopButton"));
    ASSERT_TRUE(
        waitFor([this] { return m_log.contains(QStringLiteral("激光器未收到关闭命令，激光可能仍开着")); }));
    EXPECT_EQ(cutter->heldAction(), KLaserAllTyep::handLaserHold) << "the machine stays held";
    EXPECT_TRUE(KLaserAllTyep::ins()->handLaserOffPending());

    // The link is back: the off-frame is the first frame on it, and the machine is free.
    const int port = m_laser.received().size();
    ASSERT_TRUE(offerPorts({m_laser.slavePath(), m_panel.slavePath()}));
    EXPECT_TRUE(waitFor([&] { return m_laser.received().size() >= port + hchdOff().size(); }));
    EXPECT_TRUE(m_laser.received().mid(port).startsWith(hchdOff())) << m_laser.received().mid(port).toHex(' ').constData();
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy() + " / " + cutter->heldAction());
    EXPECT_FALSE(KLaserAllTyep::ins()->handLaserOffPending());
}

// Fault: input 7 was read on the window's 20 ms tick alone: while the
// window's thread was busy the motors ran on.
TEST_F(WayOut, TheEmergencyStopKillsTheMotorsWhileTheWindowsThreadIsBusy)
{
    KCutter *cutter = KCutter::ins();
    const int from = cardtesting::commandCount(1);
    const quint64 stops = cutter->stopCount();
    QStringList kills;
    for (int motor = 0; motor <= KMotionManager::Motors; ++motor)
        kills << QString::asprintf("#%dK", motor);
    const auto killed = [&] {
        const QStringList sent = cardtesting::commandsSince(1, from);
        return std::all_of(kills.begin(), kills.end(), [&](const QString &k) { return sent.contains(k); });
    };
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, emergencyInput, 1);
    // The window's thread is held here: none of its events runs until the kills are on the card.
    QElapsedTimer held;
    held.start();
    while (!killed() && held.elapsed() < hangGuardMs)
        QThread::msleep(2);
    EXPECT_TRUE(killed()) << qPrintable(cardtesting::commandsSince(1, from).join('|'));
    EXPECT_TRUE(cutter->stopFlag());

    // The tick's reaction follows once the window is free, without the kills again.
    EXPECT_TRUE(waitFor([cutter, stops] { return cutter->stopCount() > stops && !cutter->isCutStoping(); }));
    EXPECT_TRUE(waitFor([this] { return m_log.contains(QStringLiteral("急停报警")); }));
    const QStringList sent = cardtesting::commandsSince(1, from);
    for (const QString &kill : kills)
        EXPECT_EQ(sent.count(kill), 1) << qPrintable(kill);
    releaseEmergency();
}

// Fault: the load travel's lift held the stop-count lock for the height
// controller's whole reply limit, so a silent controller kept every stop
// waiting; the window's thread then waited on card 2 for its status too.
TEST_F(WayOut, AStopRunsWhileASilentHeightControllerKeepsTheLiftWaiting)
{
    ASSERT_NO_FATAL_FAILURE(connectHeightController());
    KCutter *cutter = KCutter::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    const bool axisZ = layers->useAxisZ(), heightControl = layers->useHeightContry();
    cutter->set_existHeightControl(true);
    layers->set_useAxisZ(false);
    layers->set_useHeightContry(true);
    const std::pair<const char *, std::function<void()>> ways[] = {
        {"the panel's 停止", [this] { click(panel("stopButton")); }},
        {"the pendant's key 13", [] { EXPECT_TRUE(pendantPress(13)); }},
    };
    for (const auto &[what, stop] : ways) {
        SCOPED_TRACE(what);
        const int from = mccsim_record_count(KHeightController::Card, MCCSIM_REC_HC);
        mccsim_hold_replies(KHeightController::Card, "^PRT_11;*");
        const quint64 stops = cutter->stopCount();
        click(panel("cmd:移到上料"));
        ASSERT_TRUE(waitFor([] { return mccsim_held_calls(KHeightController::Card) == 1; }));
        stop();
        // The stop has run; it stays claimed until the controller has heard it.
        EXPECT_TRUE(waitFor([&] { return cutter->stopCount() > stops && cutter->isCutStoping(); }));
        EXPECT_EQ(mccsim_held_calls(KHeightController::Card), 1)
            << "the stop ran while the controller still kept the lift waiting";
        mccsim_hold_replies(KHeightController::Card, nullptr);
        EXPECT_TRUE(waitFor([&] { return !cutter->isCutStoping(); }));
        // The controller's own stop follows the lift that went out before it.
        EXPECT_TRUE(waitFor([from] {
            const QStringList heard = cardtesting::recordsSince(KHeightController::Card, MCCSIM_REC_HC, from);
            const int lift = heard.indexOf(QRegularExpression(QStringLiteral("^\\^PRT_11;.*")));
            return lift >= 0 && heard.indexOf(QStringLiteral("^PRT_4;"), lift) > lift;
        }));
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(cutter->machineBusy());
    }
    mccsim_hold_replies(KHeightController::Card, nullptr);
    layers->set_useAxisZ(axisZ);
    layers->set_useHeightContry(heightControl);
    cutter->set_existHeightControl(false);
}
