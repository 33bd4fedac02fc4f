// The laser dialog's switches by the stored laser type: what reaches motion
// card 1 or the HCHD source on its serial port, and what closing the dialog
// switches off.
#include "laserpage.h"
#include "serialpeers.h"
#include "startedjob.h"

#include "devices/klaseralltyep.h"
#include "facade/kaddnewfunction.h"
#include "devices/kserialports.h"
#include "ptypeer.h"

#include <QRegularExpression>

using namespace started;

namespace {

class LaserDialog : public LaserPage
{
protected:
    void TearDown() override
    {
        store(0, 0);
        serialports::setEnumerator({});
        LaserPage::TearDown();
    }

    // The divided frequency, which the page offers in HCHD mode 2 only.
    void storeDividedFrequency(const char *hz, const QString &port)
    {
        choose(3, 2);
        QObject *field = control(m_dialog, "plusMinFreqT");
        ASSERT_TRUE(shown(field) && enabled(field));
        type(field, QString::fromLatin1(hz));
        store(3, 2, port);
    }

    // The shot opened and closed on output from the records from on; the
    // closing came no earlier than holdMs after the opening.
    static void expectShot(int from, const QString &output, int holdMs)
    {
        ASSERT_TRUE(cardGot(from, qPrintable(output + " CLOSE")));
        ASSERT_TRUE(waitFor([] { return KCutter::ins()->heldAction().isEmpty(); }));
        const QVector<Sent> records = laserRecords(from);
        QStringList texts;
        for (const Sent &r : records)
            texts << r.text;
        ASSERT_EQ(texts.size(), 6) << qPrintable(texts.join('|'));
        EXPECT_TRUE(texts[0].startsWith(QLatin1String("#4D")));
        EXPECT_EQ(texts.mid(1, 4), (QStringList {output + " MODE", output + " 30000,50", output + " OPEN",
                                                 output + " CLOSE"}));
        EXPECT_EQ(texts[5], QStringLiteral("#4D0.000000"));
        EXPECT_GE(records[4].wallUs - records[3].wallUs, holdMs * 1000LL) << "closed before its hold time";
    }
};

} // namespace

TEST_F(LaserDialog, LampAndSerialGroupFollowTheType)
{
    const struct
    {
        int type;
        bool serial;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, true}, {5, true}};
    for (const auto &c : cases) {
        QMetaObject::invokeMethod(control(m_dialog, "laserTypeIndeT"), "activated", Q_ARG(int, c.type));
        EXPECT_EQ(enabled(control(m_dialog, "serialGroup")), c.serial) << c.type;
    }
    QObject *lamp = control(m_dialog, "serialLamp");
    EXPECT_EQ(lamp->property("lampState").toBool(), KLaserAllTyep::ins()->isConnectSuc());
    EXPECT_EQ(lamp->property("text").toString(), QStringLiteral("串口连接状态"));
}

TEST_F(LaserDialog, GeneralLaserShotsThroughTheCardForItsHoldTime)
{
    store(0, 0, QString(), "300");
    const int from = mark();
    click(control(m_dialog, "openLaser1"));
    expectShot(from, QStringLiteral("SPWM"), 300);

    // With splitting fitted the second output shoots the same way.
    QObject *cracks = control(openDialog("UserSettingDialog.qml"), "existCracks");
    EXPECT_FALSE(shown(control(m_dialog, "openLaser2")));
    clickItem(cracks);
    ASSERT_TRUE(shown(control(m_dialog, "openLaser2")));
    const int from2 = mark();
    click(control(m_dialog, "openLaser2"));
    expectShot(from2, QStringLiteral("SPWM2"), 300);
    clickItem(cracks);

    // Types and modes without a switch leave the buttons disabled.
    for (int type : {1, 4, 5}) {
        store(type, 0);
        EXPECT_FALSE(enabled(control(m_dialog, "openLaser1"))) << type;
    }
    store(3, 6);
    EXPECT_FALSE(enabled(control(m_dialog, "openLaser1")));
}

// Fault: the shot's hold timer lived in the dialog and sent its closing
// commands into a job started meanwhile, which cut at zero power.
TEST_F(LaserDialog, ShotHoldsTheMachineAndItsEndNeverReachesAJob)
{
    store(0, 0, QString(), "600000");
    QObject *start = control(loaded(QStringLiteral("rightPanel")), "startButton");
    QObject *closeLaser = control(m_dialog, "closeLaser");
    int from = mark();
    click(control(m_dialog, "openLaser1"));
    ASSERT_TRUE(cardGot(from, "SPWM OPEN"));
    EXPECT_EQ(KCutter::ins()->heldAction(), QStringLiteral("手动出光"));
    EXPECT_TRUE(enabled(closeLaser)) << "the shot's own end";

    EXPECT_FALSE(enabled(start));
    KCutter::ins()->begineCut(); // as the start input and the touch panel start
    EXPECT_TRUE(m_log.contains(QStringLiteral("手动出光中，开始被拒绝")));
    EXPECT_FALSE(KCutter::ins()->isRunning());
    // "关闭激光" ends the shot at once, long before its hold time.
    click(closeLaser);
    ASSERT_TRUE(cardGot(from, "SPWM CLOSE"));
    EXPECT_TRUE(KCutter::ins()->heldAction().isEmpty());
    EXPECT_EQ(laserCommands(from).last(), QStringLiteral("#4D0.000000"));

    // A job started after the shot cuts its layer at the layer's power: the
    // only zero power of the job is its own last command.
    drawLine();
    from = mark();
    click(start);
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->isRunning(); }));
    ASSERT_TRUE(waitFor([] { return !KCutter::ins()->isRunning(); }));
    const QStringList powers = laserCommands(from).filter(QRegularExpression(QStringLiteral("^#4D")));
    ASSERT_GE(powers.size(), 2) << qPrintable(powers.join('|'));
    EXPECT_NE(powers.first(), QStringLiteral("#4D0.000000")) << "the layer's power";
    EXPECT_EQ(powers.indexOf(QStringLiteral("#4D0.000000")), powers.size() - 1) << qPrintable(powers.join('|'));
    KDocument::ins()->clear();
}

TEST_F(LaserDialog, MopaOpensAndClosesAndClosingTheDialogEndsIt)
{
    store(2, 0);
    int from = mark();
    click(control(m_dialog, "openLaser1"));
    EXPECT_TRUE(KLaserAllTyep::ins()->moPaOpenStatu());
    ASSERT_TRUE(cardGot(from, "FLC PA,1")) << qPrintable(laserCommands(from).join('|'));
    QStringList sent = laserCommands(from);
    ASSERT_GE(sent.size(), 7) << qPrintable(sent.join('|'));
    EXPECT_EQ(sent.mid(0, 3), (QStringList {"FLC ES,1", "FLC MO,1", "FLC PW,0"}));
    EXPECT_TRUE(sent[3].startsWith(QLatin1String("FLC QW,")));
    EXPECT_TRUE(sent[5].startsWith(QLatin1String("SPWM ")));
    EXPECT_EQ(sent[6], QStringLiteral("FLC PA,1"));

    from = mark();
    click(control(m_dialog, "closeLaser"));
    EXPECT_FALSE(KLaserAllTyep::ins()->moPaOpenStatu());
    EXPECT_EQ(laserCommands(from), QStringList {"FLC PA,0"});

    // Regression: a right click closed the dialog and left the source on.
    from = mark();
    click(control(m_dialog, "openLaser1"));
    ASSERT_TRUE(cardGot(from, "FLC PA,1"));
    from = mark();
    const QPointF corner(4, m_dialog->height() - 4);
    mouse(m_dialog, QEvent::MouseButtonPress, corner, Qt::RightButton, Qt::RightButton);
    mouse(m_dialog, QEvent::MouseButtonRelease, corner, Qt::RightButton, Qt::NoButton);
    settle(20);
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(laserCommands(from), QStringList {"FLC PA,0"});
    EXPECT_FALSE(KLaserAllTyep::ins()->moPaOpenStatu());
    QMetaObject::invokeMethod(m_dialog, "openWindow");
    settle(20);
}

// Fault: the MOPA and HCHD sources switched on by hand held nothing: a job
// started while one was on, and closing the dialog sent its off into the job.
TEST_F(LaserDialog, HandLaserHoldsTheMachineAndClosingNeverReachesAJob)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    peer.setStatusReply(QByteArray("STA:0\r"));
    const QString path = peer.slavePath();
    ASSERT_TRUE(offerPorts({path}));
    const QByteArray off = hchdOff();
    KCutter *cutter = KCutter::ins();
    QObject *start = control(loaded(QStringLiteral("rightPanel")), "startButton");

    for (int type : {2, 3}) {
        SCOPED_TRACE(type);
        store(type, type == 3 ? 1 : 0, path);
        if (type == 3) {
            ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
        }
        // The offs sent since the marks: "FLC PA,0" on card 1, the off frame on the port.
        int card = 0;
        int port = 0;
        const auto markOffs = [&] {
            card = mark();
            port = peer.received().size();
        };
        const auto offs = [&] {
            return int(laserCommands(card).count(QStringLiteral("FLC PA,0"))) + peer.received().mid(port).count(off);
        };

        click(control(m_dialog, "openLaser1"));
        EXPECT_EQ(cutter->heldAction(), QStringLiteral("手动激光"));
        EXPECT_FALSE(enabled(start));
        cutter->begineCut(); // as the start input and the touch panel start
        EXPECT_TRUE(m_log.contains(QStringLiteral("手动激光中，开始被拒绝")));
        EXPECT_FALSE(cutter->isRunning());
        markOffs();
        click(control(m_dialog, "closeLaser"));
        EXPECT_EQ(offs(), 1);
        EXPECT_TRUE(cutter->heldAction().isEmpty());
        EXPECT_TRUE(enabled(start));

        // On again and the dialog closed: its own laser goes off.
        click(control(m_dialog, "openLaser1"));
        markOffs();
        QMetaObject::invokeMethod(m_dialog, "closeWindow");
        settle(20);
        EXPECT_EQ(offs(), 1);
        EXPECT_TRUE(cutter->heldAction().isEmpty());
        QMetaObject::invokeMethod(m_dialog, "openWindow");
        settle(20);

        // Closed while a job cuts, after the job set its laser up: nothing
        // reaches the job. The MOPA set-up of its one layer sends "FLC PA,0" itself.
        const int jobOwn = type == 2 ? 1 : 0;
        drawLines(200);
        mccsim_fault_latency(1, MCCSIM_CLASS_P, 20000, 0, 1);
        const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
        markOffs();
        click(start);
        ASSERT_TRUE(waitFor([&] { return mccsim_record_count(1, MCCSIM_REC_LINE) > lines && offs() >= jobOwn; }));
        QMetaObject::invokeMethod(m_dialog, "closeWindow");
        settle(20);
        EXPECT_TRUE(cutter->isRunning());
        EXPECT_EQ(offs(), jobOwn);
        cutter->stop();
        mccsim_fault_latency(1, MCCSIM_CLASS_P, 0, 0, 1);
        ASSERT_TRUE(waitFor([cutter] { return !cutter->jobThreadRunning() && cutter->machineBusy().isEmpty(); }));
        KDocument::ins()->clear();
        QMetaObject::invokeMethod(m_dialog, "openWindow");
        settle(20);
    }
}

// Fault: "关闭激光" was refused while the panel's "激光" held the laser on.
TEST_F(LaserDialog, CloseLaserSwitchesOffThePanelsLaser)
{
    store(0, 0);
    KCutter *cutter = KCutter::ins();
    const QString customer = cutter->customerName();
    cutter->set_customerName(QString()); // a machine with the panel's "激光"
    QObject *panelLaser = control(loaded(QStringLiteral("rightPanel")), "laserButton");
    ASSERT_TRUE(shown(panelLaser));
    QMetaObject::invokeMethod(panelLaser, "pressed");
    ASSERT_EQ(cutter->heldAction(), QStringLiteral("激光"));
    EXPECT_FALSE(enabled(control(m_dialog, "openLaser1")));

    int from = mark();
    click(control(m_dialog, "closeLaser"));
    EXPECT_EQ(laserCommands(from), QStringList {"SPWM CLOSE"});
    EXPECT_TRUE(cutter->heldAction().isEmpty());
    EXPECT_FALSE(KLaserAllTyep::ins()->laserIsOpen());
    // The button's release finds its laser off and sends nothing more.
    from = mark();
    QMetaObject::invokeMethod(panelLaser, "released");
    settle(20);
    EXPECT_TRUE(laserCommands(from).isEmpty()) << qPrintable(laserCommands(from).join('|'));
    cutter->set_customerName(customer);
}

TEST_F(LaserDialog, HchdFramesOnItsSerialPort)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    const QString path = peer.slavePath();
    ASSERT_TRUE(offerPorts({path}));

    // Mode 2: a divided frequency that does not divide the frequency is refused.
    storeDividedFrequency("7000", path);
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->isConnectSuc(); }));
    EXPECT_TRUE(control(m_dialog, "serialLamp")->property("lampState").toBool());
    const QByteArray before = peer.received();
    click(control(m_dialog, "applyDivider"));
    settle(100);
    EXPECT_EQ(peer.received(), before);
    // One that divides it reaches the laser's divided-frequency register.
    storeDividedFrequency("15000", path);
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->isConnectSuc(); }));
    const int divided = peer.received().size();
    click(control(m_dialog, "applyDivider"));
    EXPECT_TRUE(waitFor([&] { return peer.received().mid(divided).contains(hchdFrame("010600BE000F")); }))
        << peer.received().mid(divided).toHex().constData();

    // Mode 1: the source's own switch, the shutter, then every value.
    store(3, 1, path);
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->isConnectSuc(); }));
    const int start = peer.received().size();
    const bool shutter = KLaserAllTyep::ins()->shutterState();
    click(control(m_dialog, "openLaser1"));
    click(control(m_dialog, "shutter"));
    EXPECT_EQ(KLaserAllTyep::ins()->shutterState(), !shutter);
    EXPECT_EQ(control(m_dialog, "shutter")->property("text").toString(), shutter ? "开光闸" : "关光闸");
    click(control(m_dialog, "applyAll"));
    const QList<QByteArray> frames = {
        hchdFrame("010503EBFF00"),
        hchdFrame(shutter ? "010503E80000" : "010503E8FF00"),
        hchdFrame("010600690201"), // control mode 1 + 512
        hchdFrame("010600BE001E"), // 30 kHz
        hchdFrame("01060065001E"),
    };
    ASSERT_TRUE(waitFor([&] { return peer.received().mid(start).contains(frames.last()); }));
    const QByteArray got = peer.received().mid(start);
    int at = 0;
    for (const QByteArray &frame : frames) {
        const int found = got.indexOf(frame, at);
        EXPECT_GE(found, at) << frame.toHex().constData() << " in " << got.toHex().constData();
        at = qMax(at, found);
    }
    EXPECT_TRUE(waitFor([&] { return peer.received().mid(start).contains(QByteArray::fromHex("01060066")); }))
        << "the burst register last";

    // Closing the dialog switches the source off again.
    const int beforeClose = peer.received().size();
    QMetaObject::invokeMethod(m_dialog, "closeWindow");
    EXPECT_TRUE(waitFor([&] { return peer.received().mid(beforeClose).contains(hchdFrame("010503EB0000")); }));
    QMetaObject::invokeMethod(m_dialog, "openWindow");
    click(control(m_dialog, "shutter"));
    storeDividedFrequency("30000", path);
}

// The shutter's state is the laser's: a frame that never left the closed
// port leaves it, and the page's copy, as they were.
TEST_F(LaserDialog, ShutterStateStaysWhenTheFrameNeverReachedTheLaser)
{
    store(3, 1);
    KLaserAllTyep::ins()->portDisconnect();
    const bool before = KLaserAllTyep::ins()->shutterState();
    QObject *shutter = control(m_dialog, "shutter");
    const QString text = shutter->property("text").toString();
    click(shutter);
    EXPECT_EQ(KLaserAllTyep::ins()->shutterState(), before);
    EXPECT_EQ(KAddNewFunction::ins()->shutterStateT(), before);
    EXPECT_EQ(shutter->property("text").toString(), text);
}

// Fault: "关闭激光" freed the machine although the off frame never left for
// the HCHD source, which may still have been on; and at level 0 the button
// was greyed with the source on. The kept off-frame goes out once the port is back.
TEST_F(LaserDialog, CloseLaserHoldsOnUntilTheHchdSourceGotItsOff)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    peer.setStatusReply(QByteArray("STA:0\r"));
    const QString path = peer.slavePath();
    ASSERT_TRUE(offerPorts({path}));
    store(3, 1, path);
    ASSERT_TRUE(waitFor([] { return KLaserAllTyep::ins()->statusKnown(); }));
    KCutter *cutter = KCutter::ins();
    QObject *closeLaser = control(m_dialog, "closeLaser");
    click(control(m_dialog, "openLaser1"));
    ASSERT_TRUE(waitFor([&] { return peer.received().contains(hchdOn()); }));
    ASSERT_EQ(cutter->heldAction(), QStringLiteral("手动激光"));

    // The link goes: the port closes and no port is there to open again.
    serialports::setEnumerator([] { return QStringList(); });
    KLaserAllTyep::ins()->portDisconnect();
    click(closeLaser);
    EXPECT_TRUE(m_log.contains(QStringLiteral("激光器未收到关闭命令，激光可能仍开着")));
    EXPECT_EQ(cutter->heldAction(), QStringLiteral("手动激光")) << "the machine stays held";
    EXPECT_FALSE(peer.received().contains(hchdOff()));

    // At level 0 the dialog greys, but for its laser's off.
    ASSERT_TRUE(logIn(0, "1"));
    EXPECT_FALSE(enabled(control(m_dialog, "openLaser1")));
    EXPECT_FALSE(enabled(control(m_dialog, "saveButton")));
    EXPECT_TRUE(enabled(closeLaser));

    // The link is back: the kept off-frame goes out by itself and frees the machine.
    ASSERT_TRUE(offerPorts({path}));
    EXPECT_TRUE(waitFor([&] { return peer.received().contains(hchdOff()); }));
    EXPECT_TRUE(waitFor([cutter] { return cutter->heldAction().isEmpty(); }));
    cutter->set_userPermission(1);
}
