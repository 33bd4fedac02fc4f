// The marking edition's flow with both tables on the simulated card, with a
// marking controller peer on loopback.
#include "controllerpeer.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/ktcpclient.h"
#include "exchangetesting.h"
#include "facade/kaddnewfunction.h"
#include "motion/kiochangedell.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "motion/tests/cardtesting.h"
#include "platform/mccdll/mccsim.h"
#include "settings/kmachinesetting.h"
#include "testsupport/logcapture.h"
#include "vision/kmodifyfunction.h"
#include "vision/kvisionview.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cmath>

using cardtesting::waitFor;
using exchangetesting::position;

namespace {

KDualPlatform *table()
{
    return KDualPlatform::ins();
}

KTcpClient *link()
{
    return KTcpClient::ins();
}

constexpr double loadY1 = 10, loadY2 = 20, cameraOffsetY = 30; // mm
constexpr double markX1 = 5, markY1 = 50, markX2 = 15, markY2 = 60; // mm

class MarkingFlow : public testing::Test
{
protected:
    void SetUp() override
    {
        m_replyWait = table()->receveCMDWaitT(); // a case sets its own
        // The link reads its address from the file when it is first made.
        QFile file(QString::fromLatin1(KTcpClient::fileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral(R"({"tcp_destIp": "127.0.0.1", "tcp_destPort": "%1"})").arg(peer.port()).toUtf8());
        file.close();
        link()->set_tcp_destIp(QStringLiteral("127.0.0.1"));
        link()->set_tcp_destPort(QString::number(peer.port()));
        link()->connectSeverce();
        ASSERT_TRUE(waitFor([] { return link()->severConnSecusse(); }));

        KCutter *cutter = KCutter::ins();
        cutter->set_isRunning(false);
        cutter->set_stopFlag(false);
        cutter->set_mainThreadStop(false);
        cutter->set_customerName(QStringLiteral("bex_ra_punch"));
        cutter->set_cuttingMode(QStringLiteral("idle"));
        cutter->cuttingProcess().stopRequest = false;
        exchangetesting::motionSettings();
        KMachineSetting::ins()->set_currentMachineType(0);
        KIoChangeDell *inputs = KIoChangeDell::ins();
        inputs->set_gratingIsPause(false);
        inputs->set_pin3_longEnter(false);
        inputs->set_pin4_longEnter(false);
        KDualPlatform *t = table();
        t->set_isRunning(false);
        t->set_currentPlat(2);
        t->set_currentFlowPattern(0);
        t->set_useAutomation(false);
        t->set_receveCMDWaitT(1000);
        t->set_double_loadPosY1(loadY1);
        t->set_double_loadPosY2(loadY2);
        t->set_plat1_punchP_x(markX1);
        t->set_plat1_punchP_y(markY1);
        t->set_plat2_punchP_x(markX2);
        t->set_plat2_punchP_y(markY2);
        t->setViewHooks({});
        KVisionView::ins()->set_offsetY(cameraOffsetY);
        // The camera measures at the image centre: each mark where the camera
        // is sent, its position in actualNew.
        KVisionView::ins()->set_typeIndex(3);
        // Marks 10 mm apart along x, measured turned by 90° and moved by (1, 2).
        KAddNewFunction::ins()->set_groupN({0});
        KAddNewFunction::ins()->set_markGroupN({2});
        KAddNewFunction::ins()->set_theoryNew({{0, 0}, {10, 0}});
        KAddNewFunction::ins()->set_actualNew({{1, 2}, {1, 12}});
        exchangetesting::startPolledCard(20);
        // The controller lowers its done signal when the marking request ends.
        mccsim_io_rule(1, MCCSIM_WORD_GP, 13, 0, MCCSIM_WORD_GP, 5, 0, 0);
    }

    void TearDown() override
    {
        table()->set_isRunning(false);
        EXPECT_TRUE(ended());
        table()->set_receveCMDWaitT(m_replyWait);
        exchangetesting::stopPolledCard();
        KWarning::ins()->set_isShowWarning(false);
        KCutter::ins()->set_customerName(QString());
        KIoChangeDell::ins()->set_gratingIsPause(false);
        KVisionView::ins()->set_typeIndex(0);
        KAddNewFunction::ins()->set_groupN({});
        KAddNewFunction::ins()->set_markGroupN({});
    }

    static bool ended()
    {
        return waitFor([] { return !table()->QThread::isRunning(); });
    }
    static void input(int pin, bool on) { mccsim_set_input_bit(1, MCCSIM_WORD_GP, pin, on ? 1 : 0); }
    static bool outputOn(int pin)
    {
        unsigned int word = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &word);
        return (word >> pin) & 1u;
    }
    // Table n loads, is started and holds its workpiece.
    static void startTable(int n, bool on)
    {
        input(n == 1 ? 3 : 4, on);
        input(n == 1 ? 8 : 10, on);
    }

    // The moves of motors 3 and 4, the output changes but the lamps' and the
    // buzzer's, and the commands the controller received, in the order they
    // happened.
    QStringList transcript() const
    {
        const int mask = MCCSIM_REC_MOTOR | MCCSIM_REC_IO;
        const int total = mccsim_record_count(1, mask);
        const QStringList commands = peer.received();
        const std::vector<int> at = peer.cardIndexAtReceipt();
        QStringList out;
        int command = 0;
        for (int i = 0; i <= total; ++i) {
            while (command < commands.size() && at[command] <= i)
                out << QStringLiteral("tcp ") + commands[command++];
            if (i == total)
                break;
            mccsim_record r {};
            mccsim_record_get(1, mask, i, &r);
            if (r.kind == MCCSIM_REC_MOTOR && (r.code == 3 || r.code == 4) && QLatin1String(r.text) == "move") {
                out << QStringLiteral("motor %1 to %2").arg(r.code).arg(r.v[0] / 1000.0, 0, 'f', 1);
            } else if (r.kind == MCCSIM_REC_IO && r.code == MCCSIM_WORD_GP && QByteArray(r.text).startsWith("output")) {
                const unsigned int changed = unsigned(r.v[0]) ^ unsigned(r.v[1]);
                for (int bit = 0; bit < 32; ++bit) {
                    if ((changed >> bit & 1u) && bit != 2 && bit != 3 && bit != 4 && bit != 7)
                        out << QStringLiteral("output %1 %2").arg(bit).arg((unsigned(r.v[1]) >> bit & 1u) ? "on" : "off");
                }
            }
        }
        return out;
    }

    LogCapture log;
    ControllerPeer peer;
    int m_replyWait = 0;
};

// Table 2 goes round once while table 1 waits for its start signal.
TEST_F(MarkingFlow, OneTableRoundIsTheGoldenTranscript)
{
    startTable(2, true);
    table()->start();
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y2接收到开始信号")); }));
    startTable(2, false);
    input(10, true);
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y2打标完成")); }));
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("Y2到达上料位")) == 2; }));
    table()->set_isRunning(false);
    ASSERT_TRUE(ended());
    input(10, false);
    QStringList events = transcript();
    EXPECT_EQ(events,
              (QStringList {"motor 4 to 20.0", "output 1 on", "output 6 on", "motor 4 to 30.0",
                            // The camera over each mark: its y less the camera's offset.
                            "motor 4 to -28.0", "motor 4 to -18.0", "tcp G_ANGLE[90.0000]", "tcp G_OFFSET_X[1.0000]", "tcp G_OFFSET_Y[2.0000]",
                            "motor 4 to 60.0", "motor 3 to 15.0", "output 13 on", "tcp E[]", "output 13 off",
                            "motor 4 to 20.0", "output 1 off", "output 6 off"}))
        << qPrintable(events.join('\n'));
    EXPECT_FALSE(outputOn(14));
    QStringList steps;
    for (const QString &m : log.messages()) {
        if (m.startsWith(QStringLiteral("Y2")) || m.startsWith(QStringLiteral("X2")))
            steps << m;
    }
    EXPECT_EQ(steps.mid(0, 14),
              (QStringList {"Y2开始移到上料位", "Y2到达上料位", "Y2接收到开始信号", "Y2检测到吸附信号",
                            "Y2到达定位位置", "Y2开始定位", "Y2定位成功", "Y2发送旋转角度", "Y2发送X偏移",
                            "Y2发送Y偏移", "Y2开始移到钻孔位", "X22已经移到钻孔位", "X2平台2开始移到钻孔位",
                            "X2平台2已经移到钻孔位"}))
        << qPrintable(steps.join('\n'));
}

// The controller's answers to the X offset: an error reply is reported only
// once the reply time-out ran out, and the table is loaded again while the
// automation goes on; an echo inside the time-out is taken, also after an
// error reply.
TEST_F(MarkingFlow, XOffsetRepliesWithinAndAfterTheTimeOut)
{
    using Answer = ControllerPeer::Answer;
    struct Case
    {
        const char *name;
        ControllerPeer::Script script;
        bool refused;
    };
    const Case cases[] = {
        {"error reply", {Answer::Text, "NG[024]", 0}, true},
        {"late echo", {Answer::Late, {}, 400}, false},
        {"error, then the echo", {Answer::Late, "NG[024]", 400}, false},
        {"split echo", {Answer::Split, {}, 0}, false},
    };
    const int waitMs = table()->receveCMDWaitT();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        peer.clearScripts();
        peer.script(QStringLiteral("G_OFFSET_X"), c.script, 1);
        KCutter::ins()->set_alarmInformation(QString());
        startTable(2, true);
        table()->start();
        ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("发送数据==G_OFFSET_X[1.0000]")); }));
        QElapsedTimer sent;
        sent.start();
        startTable(2, false);
        if (c.refused) {
            ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("Y2开始移到上料位")) == 2; }));
            EXPECT_GE(sent.elapsed(), waitMs) << "the error waits out the time-out";
            EXPECT_EQ(KCutter::ins()->alarmInformation(), QStringLiteral("参数错误或值超出设定范围"));
            EXPECT_FALSE(log.contains(QStringLiteral("Y2发送Y偏移")));
            EXPECT_TRUE(table()->isRunning()) << "the automation goes on";
        } else {
            ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y2开始移到钻孔位")); }));
            EXPECT_TRUE(KCutter::ins()->alarmInformation().isEmpty());
        }
        table()->set_isRunning(false);
        ASSERT_TRUE(ended());
        EXPECT_FALSE(outputOn(14));
    }
}

// A lost or silent controller ends the automation in the safe state: output
// 13 off, output 14 on, the job controller stopped. A link that closes while
// a reply is awaited ends it at once, not after the reply time-out.
TEST_F(MarkingFlow, LostControllerEndsTheAutomationSafely)
{
    using Answer = ControllerPeer::Answer;
    struct Case
    {
        const char *name;
        Answer answerToStart; // of "E[]"
        bool listening;
        int waitMs; // receveCMDWaitT
    };
    // Beyond any wait of the test: a flow that ends with it ended on the
    // closed link, not on the reply time-out.
    constexpr int unreached = 2 * hangGuardMs;
    const Case cases[] = {
        {"no reply to E[]", Answer::Silence, true, 1000},
        {"closed during the wait", Answer::Close, true, unreached},
        {"no controller at all", Answer::Echo, false, unreached},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        peer.clearScripts();
        peer.script(QStringLiteral("E[]"), {c.answerToStart, {}, 0});
        table()->set_receveCMDWaitT(c.waitMs);
        if (!link()->severConnSecusse()) {
            link()->connectSeverce();
            ASSERT_TRUE(waitFor([] { return link()->severConnSecusse(); }));
        }
        if (!c.listening) {
            peer.stopListening();
            peer.closeLink();
            ASSERT_TRUE(waitFor([] { return !link()->severConnSecusse(); }));
        }
        KMotionManager::ins()->setOutputPinState(14, false);
        startTable(2, true);
        table()->start();
        ASSERT_TRUE(ended());
        startTable(2, false);
        EXPECT_TRUE(log.contains(QStringLiteral("Y2未通信成功，停止打标，停止自动化")));
        EXPECT_TRUE(outputOn(14));
        EXPECT_FALSE(outputOn(13));
        EXPECT_FALSE(table()->isRunning());
        EXPECT_TRUE(log.contains(QStringLiteral("stop停止")));
        EXPECT_EQ(log.contains(QStringLiteral("Y2发送开始雕刻")), c.listening);
    }
}

// Table 2 is being marked while table 1 is located: table 1's offsets wait
// for the link until table 2's reply came, and table 1 waits at its marking
// position until table 2's marking ended.
TEST_F(MarkingFlow, BothTablesShareTheCameraTheLinkAndTheController)
{
    table()->set_receveCMDWaitT(20000);
    peer.raisesMarkingDone = false;
    peer.script(QStringLiteral("E[]"), {ControllerPeer::Answer::Held, {}, 0}, 1);
    startTable(2, true);
    table()->start();
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y2发送开始雕刻")); }));
    startTable(1, true);
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y1定位成功")); }));
    // Table 1 would send now; table 2 awaits its reply.
    ASSERT_TRUE(cardtesting::waitPolls(1, 10));
    EXPECT_EQ(peer.received().count(), 4) << qPrintable(peer.received().join(' '));
    peer.release();
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("X21已经移到钻孔位")); }));
    // Table 1 waits in state 3 while table 2 is marked.
    ASSERT_TRUE(cardtesting::waitPolls(1, 10));
    EXPECT_EQ(table()->plat2_punchWork(), 1);
    EXPECT_EQ(table()->plat1_punchWork(), 0);
    EXPECT_NEAR(position(3), markX2, 0.1);
    EXPECT_NEAR(position(2), markY1, 0.1);
    EXPECT_EQ(peer.received().count(QStringLiteral("E[]")), 1);
    input(5, true); // table 2 marked
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y2打标完成")); }));
    ASSERT_TRUE(waitFor([&] { return peer.received().count(QStringLiteral("E[]")) == 2; }));
    EXPECT_NEAR(position(3), markX1, 0.1);
    EXPECT_EQ(table()->plat1_punchWork(), 1);
    startTable(1, false);
    startTable(2, false);
    table()->set_isRunning(false);
    ASSERT_TRUE(ended());
    input(5, false);
    // Each reply went to its own command: no command followed another before its echo.
    EXPECT_EQ(peer.events().mid(0, 10),
              (QStringList {"<G_ANGLE[90.0000]", ">G_ANGLE[90.0000]", "<G_OFFSET_X[1.0000]", ">G_OFFSET_X[1.0000]",
                            "<G_OFFSET_Y[2.0000]", ">G_OFFSET_Y[2.0000]", "<E[]", ">E[]", "<G_ANGLE[90.0000]",
                            ">G_ANGLE[90.0000]"}));
    EXPECT_FALSE(outputOn(14));
}

// The light curtain while table 1 moves under the camera: motor 2 stops, the
// alarm sounds, and the move is commanded again once the curtain clears.
TEST_F(MarkingFlow, LightCurtainPausesTheMoveUnderTheCamera)
{
    exchangetesting::stopPolledCard();
    exchangetesting::startPolledCard(2);
    KVisionView::ins()->set_offsetY(150);
    startTable(1, true);
    table()->start();
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y1检测到吸附信号")); }));
    ASSERT_TRUE(waitFor([] { return position(2) > loadY1 + 10; }));
    KIoChangeDell::ins()->set_gratingIsPause(true);
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y1移到定位位置过程中暂停")); }));
    // The flow logs the pause before it raises the alarm.
    EXPECT_TRUE(waitFor([] { return KCutter::ins()->alarmInformation() == QStringLiteral("光栅检测报警"); }))
        << qPrintable(KCutter::ins()->alarmInformation());
    EXPECT_TRUE(waitFor([] { return outputOn(7); })) << "the buzzer";
    ASSERT_TRUE(cardtesting::waitPolls(1, 3));
    const double stoppedAt = position(2);
    ASSERT_TRUE(cardtesting::waitPolls(1, 5));
    EXPECT_NEAR(position(2), stoppedAt, 0.5) << "motor 2 stopped";
    EXPECT_LT(position(2), 149);
    EXPECT_TRUE(table()->plat1_gratingIsPause());
    KIoChangeDell::ins()->set_gratingIsPause(false);
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("Y1到达定位位置")); }));
    EXPECT_NEAR(position(2), 150, 0.1);
    EXPECT_FALSE(KWarning::ins()->isShowWarning());
    EXPECT_FALSE(log.contains(QStringLiteral("Y2到达定位位置")));
    startTable(1, false);
}

// Without marks nothing starts; a failed location waits for the operator,
// who holds the start input to load the table again.
TEST_F(MarkingFlow, NoMarksOrAFailedLocation)
{
    KAddNewFunction::ins()->set_theoryNew({});
    const int moves = mccsim_record_count(1, MCCSIM_REC_MOTOR);
    table()->start();
    ASSERT_TRUE(ended());
    EXPECT_EQ(KCutter::ins()->alarmInformation(), QStringLiteral("没有mark点"));
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_MOTOR), moves);
    EXPECT_FALSE(log.contains(QStringLiteral("开始移到上料位")));

    KAddNewFunction::ins()->set_theoryNew({{0, 0}, {10, 0}});
    KAddNewFunction::ins()->set_actualNew({{1, 2}}); // one measured mark for two
    startTable(2, true);
    table()->start();
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("Y2定位失败")) > 3; }));
    startTable(2, false);
    EXPECT_TRUE(peer.received().isEmpty());
    KIoChangeDell::ins()->set_pin4_longEnter(true);
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("Y2开始移到上料位")) == 2; }));
    KIoChangeDell::ins()->set_pin4_longEnter(false);
    EXPECT_TRUE(table()->isRunning());
}

} // namespace
