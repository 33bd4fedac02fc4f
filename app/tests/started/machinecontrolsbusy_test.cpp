// The machine controls of the device dialogs while a job cuts, in the started
// program: each is disabled but for its own end, and its entry refuses what
// the operator could still reach, saying why.
#include "startedwindow.h"

#include "devices/kfocushightdebugpro.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "devices/kserialports.h"
#include "document/kdocument.h"
#include "document/klineentity.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/kdeviceconfig.h"
#include "ptypeer.h"

#include <QRegularExpression>

#include <algorithm>

using namespace started;

namespace {

bool jobThreadEnded()
{
    return !KCutter::ins()->cuttingProcess().isRunning() && !KCutter::ins()->isCutStoping();
}

// A job cutting many short lines, started as "开始" starts it; each program
// line is held back by the card, so that the job is still cutting while the
// test presses. Stopped, and its end waited for, with the scope.
class CuttingJob
{
public:
    static constexpr long long lineLatencyUs = 20000;

    CuttingJob()
    {
        KDocument::ins()->clear();
        for (int i = 0; i < 400; ++i) {
            auto line = KEntityPtr(new KEntityLine(10, 10 + i * 0.2, 30, 10 + i * 0.2));
            line->setMaskedFlags(KEntity::LayerMask, 1);
            KDocument::ins()->addEntity(line);
        }
        mccsim_fault_latency(1, MCCSIM_CLASS_P, lineLatencyUs, 0, 1);
        const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
        KCutter::ins()->cut();
        cutting = waitFor([lines] {
            return KCutter::ins()->cuttingProcess().isRunning() && mccsim_record_count(1, MCCSIM_REC_LINE) > lines;
        });
    }
    ~CuttingJob()
    {
        KCutter::ins()->stop();
        EXPECT_TRUE(waitFor(jobThreadEnded));
        mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
        KDocument::ins()->clear();
    }
    CuttingJob(const CuttingJob &) = delete;
    CuttingJob &operator=(const CuttingJob &) = delete;

    bool cutting = false;
};

class MachineControlsBusy : public StartedWindow
{
protected:
    void SetUp() override
    {
        StartedWindow::SetUp();
        ASSERT_TRUE(waitFor(jobThreadEnded));
        ASSERT_TRUE(KCutter::ins()->machineBusy().isEmpty()) << qPrintable(KCutter::ins()->machineBusy());
    }
};

} // namespace

// During a job every machine button of the height controller, ranging and
// auxiliary-axis dialogs is disabled, the height controller's "停止" too: it
// would stop the head's following under the cut. The controller's entries
// refuse and send nothing. The controller's own jog holds nothing, and
// its "停止" ends it. Idle again, they go.
TEST_F(MachineControlsBusy, DialogMovesAndTheControllersStopWaitForTheJob)
{
    KHeightController *hc = KHeightController::ins();
    KDeviceConfig::ins()->set_enableHeightController(true);
    KCutter::ins()->set_existHeightControl(true);
    hc->set_enable(true);
    hc->init();
    hc->reconnect();
    ASSERT_TRUE(hc->isConnect());

    QQuickWindow *height = openFromRibbon("调高器", "HeightControllerDialog.qml");
    QQuickWindow *ranging = openFromRibbon("激光测距", "LaserRangingDialog.qml");
    QQuickWindow *auxiliary = openFromRibbon("通用轴调试", "OtherAxsiContryDialog.qml");
    QQuickWindow *positions = openFromRibbon("平台参数设置", "CutRangeDialog.qml");
    ASSERT_TRUE(height && ranging && auxiliary && positions);
    const std::vector<QObject *> moves = {
        control(height, "hcHome"),          control(height, "hcCalibrate"),    control(height, "hcFollowOn"),
        control(height, "hcFollowOff"),     control(ranging, "movePoint1"),    control(ranging, "moveToZeroPosition"),
        control(auxiliary, "otherJogPlus"), control(auxiliary, "otherHome"),    control(positions, "fixedPointXT:move"),
    };
    QObject *hcStop = control(height, "hcStop");
    for (QObject *c : moves)
        EXPECT_TRUE(enabled(c)) << "idle: " << qPrintable(c->objectName());

    EXPECT_TRUE(enabled(hcStop)) << "idle";
    // The controller moves the head by itself: its jog holds nothing, and
    // its own "停止" ends it.
    ASSERT_TRUE(hc->jogMove(true, 0));
    EXPECT_TRUE(KCutter::ins()->machineBusy().isEmpty()) << qPrintable(KCutter::ins()->machineBusy());
    EXPECT_TRUE(hc->operatorMoveOn());
    ASSERT_TRUE(enabled(hcStop)) << "while the head jogs";
    int from = mccsim_record_count(2, MCCSIM_REC_HC);
    click(hcStop);
    EXPECT_TRUE(cardtesting::recordsSince(2, MCCSIM_REC_HC, from).contains(QStringLiteral("^PRT_4;")));
    EXPECT_FALSE(hc->operatorMoveOn());
    for (QObject *c : moves)
        EXPECT_TRUE(enabled(c)) << "after the jog: " << qPrintable(c->objectName());

    {
        CuttingJob job;
        ASSERT_TRUE(job.cutting);
        for (QObject *c : moves)
            EXPECT_FALSE(enabled(c)) << "during the job: " << qPrintable(c->objectName());
        EXPECT_FALSE(enabled(hcStop)) << "during the job";

        // What a control could still reach, as the panel's Z buttons and the pendant reach it.
        from = mccsim_record_count(2, MCCSIM_REC_HC);
        EXPECT_FALSE(hc->home());
        EXPECT_FALSE(hc->moveStep(1, 10));
        const QStringList heard = cardtesting::recordsSince(2, MCCSIM_REC_HC, from);
        EXPECT_TRUE(heard.filter(QRegularExpression(QStringLiteral("\\^PRT_(0|11);"))).isEmpty())
            << qPrintable(heard.join(' '));
        EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，调高器回原点被拒绝")));
        EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，调高器移动被拒绝")));
        EXPECT_TRUE(KCutter::ins()->cuttingProcess().isRunning()) << "the job went on";
    }

    // The buttons follow the job controller's published state, which follows the thread's end.
    EXPECT_TRUE(waitFor([&moves] {
        return std::all_of(moves.begin(), moves.end(), [](QObject *c) { return enabled(c); });
    })) << "after the job";
    from = mccsim_record_count(2, MCCSIM_REC_HC);
    click(control(height, "hcHome"));
    EXPECT_TRUE(cardtesting::recordsSince(2, MCCSIM_REC_HC, from).contains(QStringLiteral("^PRT_0;")));
    from = mccsim_record_count(1, MCCSIM_REC_CMD);
    click(control(ranging, "moveToZeroPosition"));
    // The first move holds the machine until its axis rests.
    QObject *fixedPoint = control(positions, "fixedPointXT:move");
    EXPECT_TRUE(waitFor([fixedPoint] { return enabled(fixedPoint); }));
    click(fixedPoint);
    const QStringList sent = cardtesting::commandsSince(1, from);
    EXPECT_FALSE(sent.filter(QStringLiteral("#3j=")).isEmpty()) << qPrintable(sent.join(' '));
    EXPECT_FALSE(sent.filter(QStringLiteral("#1j=")).isEmpty()) << qPrintable(sent.join(' '));

    hc->deInit();
    hc->set_enable(false);
    KCutter::ins()->set_existHeightControl(false);
    KDeviceConfig::ins()->set_enableHeightController(false);
}

// The focus test's "停止" ends its own test and nothing else: during a job it
// is disabled, and its entry closes neither the job's laser nor its buffer.
TEST_F(MachineControlsBusy, FocusStopBelongsToTheFocusTest)
{
    KFocusHightDebugPro *focus = KFocusHightDebugPro::ins();
    QQuickWindow *w = openFromRibbon("焦点调试", "FocusAndHeighDebugDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *start = control(w, "focusStart");
    QObject *stop = control(w, "focusStop");
    QObject *jog = control(w, "focusJog:X+");
    EXPECT_TRUE(enabled(start));
    EXPECT_TRUE(enabled(jog));
    EXPECT_FALSE(enabled(stop)) << "no test runs";

    {
        CuttingJob job;
        ASSERT_TRUE(job.cutting);
        EXPECT_FALSE(enabled(start));
        EXPECT_FALSE(enabled(jog));
        EXPECT_FALSE(enabled(stop));
        const int from = mccsim_record_count(1, MCCSIM_REC_CMD);
        QMetaObject::invokeMethod(focus, "stop");
        const QStringList sent = cardtesting::recordsSince(1, MCCSIM_REC_CMD, from);
        EXPECT_FALSE(sent.contains(QStringLiteral("SPWM CLOSE"))) << qPrintable(sent.join(' '));
        EXPECT_FALSE(sent.contains(QStringLiteral("close buffer"))) << qPrintable(sent.join(' '));
        EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，焦点测试停止被拒绝")));
        EXPECT_TRUE(KCutter::ins()->cuttingProcess().isRunning()) << "the job went on";
    }

    // Its own test: "停止" is enabled while it runs, and ends it.
    ASSERT_TRUE(waitFor([start] { return enabled(start); }));
    const int lines = focus->lineCount();
    focus->set_lineCount(200);
    mccsim_fault_latency(1, MCCSIM_CLASS_P, CuttingJob::lineLatencyUs, 0, 1);
    click(start);
    EXPECT_TRUE(waitFor([stop] { return enabled(stop); }));
    EXPECT_FALSE(enabled(start));
    EXPECT_FALSE(enabled(jog));
    const int from = mccsim_record_count(1, MCCSIM_REC_CMD);
    click(stop);
    EXPECT_TRUE(waitFor([focus] { return !focus->testRunning(); }));
    EXPECT_TRUE(cardtesting::recordsSince(1, MCCSIM_REC_CMD, from).contains(QStringLiteral("SPWM CLOSE")));
    EXPECT_TRUE(waitFor([start] { return enabled(start); }));
    EXPECT_FALSE(enabled(stop));
    mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
    focus->set_lineCount(lines);
}

// The IPG laser's emission, mode and alarm switches wait for the job, which
// cuts with the laser as it is; the red light and the emission's off do not.
TEST_F(MachineControlsBusy, IpgSwitchesWaitForTheJobButTheRedLightDoesNot)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    peer.setStatusReply(QByteArray("STA:0\r"));
    const QString path = peer.slavePath();
    serialports::setEnumerator([path] { return QStringList {path}; });
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    const int type = laser->laserTypeInde();
    laser->set_laserTypeInde(KLaserAllTyep::Ipg);
    laser->updateAvailablePorts();
    ASSERT_TRUE(waitFor([laser] { return laser->isConnectSuc() && laser->statusKnown(); }));
    QQuickWindow *w = openDialog("LaserStateDialog.qml");
    ASSERT_NE(w, nullptr);
    const std::vector<QObject *> switches = {
        control(w, "compatibilityButton"), control(w, "modulationButton"), control(w, "gateButton"),
        control(w, "pulseButton"),         control(w, "outControlButton"), control(w, "analogButton"),
        control(w, "enableButton"),        control(w, "redLightControlButton"), control(w, "resetAlarmButton"),
    };
    QObject *redLight = control(w, "redLightButton");
    for (QObject *c : switches)
        EXPECT_TRUE(enabled(c)) << "idle: " << qPrintable(c->objectName());

    {
        CuttingJob job;
        ASSERT_TRUE(job.cutting);
        for (QObject *c : switches)
            EXPECT_FALSE(enabled(c)) << "during the job: " << qPrintable(c->objectName());
        ASSERT_TRUE(enabled(redLight));
        const int from = peer.received().size();
        // What a control could still reach.
        laser->useGateModle(true);
        laser->useLaserOpen(true);
        laser->useReposition();
        click(redLight);
        laser->useLaserOpen(false);
        ASSERT_TRUE(waitFor([&] { return peer.received().mid(from).contains("EMOFF\r"); }));
        const QByteArray heard = peer.received().mid(from);
        EXPECT_TRUE(heard.contains("ABN\r")) << heard.constData();
        for (const char *refused : {"EGM\r", "EMON\r", "RERR\r"})
            EXPECT_FALSE(heard.contains(refused)) << refused;
        EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，Gate模式被拒绝")));
        EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，激光使能被拒绝")));
        EXPECT_TRUE(m_log.contains(QStringLiteral("加工中，复位报警被拒绝")));
        EXPECT_TRUE(KCutter::ins()->cuttingProcess().isRunning()) << "the job went on";
    }

    EXPECT_TRUE(waitFor([&switches] {
        return std::all_of(switches.begin(), switches.end(), [](QObject *c) { return enabled(c); });
    })) << "after the job";
    laser->set_laserTypeInde(type);
    laser->portDisconnect();
    serialports::setEnumerator({});
}
