// The laser command sets, byte for byte, on the pseudo-terminal and on card 1.
#include "lasertestsupport.h"
#include "logcapture.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// Base for the command tests. The peer leaves status queries unanswered, so no status word changes
// the laser while frames are compared.
class LaserCommands : public LaserOnPty
{
protected:
    void SetUp() override
    {
        LaserOnPty::SetUp();
        peer->setStatusReply(QList<PtyPeer::Chunk>{});
    }
    // Runs one command on the port and returns what the laser received
    // before a marker sent the same way after it.
    template<typename F> QByteArray sent(F command)
    {
        static const QByteArray marker("MARK\r");
        peer->clear();
        command();
        // The marker takes the signal path to the port and so arrives behind the command. Cutting
        // at it gives the complete bytes of the command, and an empty result proves that nothing
        // was sent, with no need to wait for a timeout.
        emit laser->send_portCmdSign(QString::fromLatin1(marker), QStringLiteral("ascii"));
        EXPECT_TRUE(waitFor([&] { return peer->received().contains(marker); }));
        QByteArray got = peer->received();
        got.truncate(got.indexOf(marker));
        // The status watch may query between two commands.
        return got.replace("STA\r", "");
    }
};

TEST_F(LaserCommands, HchdFrames)
{
    start(3);
    laser->set_noCheckState(true);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    // Values in the frames are scaled: mode 2 is 0x0202, which is 512 + 2; power 37.5 is 0x0177,
    // or 375 tenths; a frequency of 10000 is 0x000A, or 10 thousands. The last two bytes of a
    // frame are its check sum.
    struct Case
    {
        const char *what;
        std::function<void()> command;
        QByteArray frame;
    } cases[] = {
        {"mode 2", [&] { laser->sendLaserModel(2); }, hex("01060069020" "2D977")},
        {"shutter on", [&] { laser->laserShutter(true); }, hex("010503E8FF000C4A")},
        {"shutter off", [&] { laser->laserShutter(false); }, hex("010503E800004DBA")},
        {"power 37.5", [&] { laser->sendLaserPow(37.5); }, hex("011000C3000204017700000E0C")},
        {"speed 100, spacing 0.05", [&] { laser->sendSpeed(100, 0.05); }, hex("011000C60003060000271000" "0008D2")},
        {"divided 10000", [&] { laser->sendLaserMinFre(10000); }, hex("010600BE000A69E9")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sent(c.command).toHex(' '), c.frame.toHex(' ')) << c.what;

    // The three refused values send nothing. With the default plusFreq of 30000, 7000 does not
    // divide it evenly and 40000 is above it, and each of these two logs its own reason.
    LogCapture log;
    EXPECT_TRUE(sent([&] { laser->sendLaserMinFre(7000); }).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("分频不是重频的整数比")));
    EXPECT_TRUE(sent([&] { laser->sendLaserMinFre(40000); }).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("分频高于重频")));
    EXPECT_TRUE(sent([&] { laser->sendLaserMinFre(0.5); }).isEmpty());
}

TEST_F(LaserCommands, HchdFramesFromAnotherThreadKeepOrderAndPauses)
{
    start(3);
    laser->set_noCheckState(true);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    laser->set_laserContryM(1);
    laser->set_plusFreq(20000);
    laser->set_contryLaserPower(12.3);
    laser->set_burstNumb(3);
    peer->clear();
    std::atomic<bool> done {false};
    QElapsedTimer t;
    t.start();
    // applied is called on a worker while the test thread waits, and the frames must still leave
    // in call order. done is atomic because the two threads share it.
    QThread *worker = QThread::create([&] {
        laser->applied();
        done = true;
    });
    worker->start();
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    worker->wait();
    delete worker;
    // Five frames, each with its own pause; sent back to back they could finish sooner.
    EXPECT_GE(t.elapsed(), 5 * KLaserAllTyep::framePauseMs);
    QByteArray expected;
    // Mode 1 gives 513, the 20000 gives 20 in registers 190 and 101, 12.3 gives 123, and the burst
    // number 3 goes as it is.
    for (const QByteArray &f : {KLaserAllTyep::modBusFrame(105, 6, 513, 0, 0), KLaserAllTyep::modBusFrame(190, 6, 20, 0, 0),
                                KLaserAllTyep::modBusFrame(101, 6, 20, 0, 0), KLaserAllTyep::modBusFrame(195, 16, 0, 0, 123),
                                KLaserAllTyep::modBusFrame(102, 6, 3, 0, 0)})
        expected += f;
    waitFor([&] { return peer->received().size() >= expected.size(); });
    EXPECT_EQ(peer->received().toHex(' '), expected.toHex(' '));
}

TEST_F(LaserCommands, IpgSwitchesAndConfiguration)
{
    start(1);
    laser->set_noCheckState(true);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    EXPECT_EQ(sent([&] { laser->useCompatibilityModle(true); }), QByteArray("EHC\r"));
    EXPECT_EQ(sent([&] { laser->useLaserOpen(false); }), QByteArray("EMOFF\r"));
    EXPECT_EQ(sent([&] { laser->useReposition(); }), QByteArray("RERR\r"));

    QElapsedTimer t;
    t.start();
    // onlySendModel is true by default, so the mode command goes alone and the other values are
    // not sent.
    EXPECT_EQ(sent([&] { EXPECT_EQ(laser->configurationLaser(20000, 40, 55, 1), QStringLiteral("true")); }),
              QByteArray("EPM\r"));
    EXPECT_GE(t.elapsed(), 2 * KLaserAllTyep::ipgPauseMs) << "a pause before and after the mode";
    laser->set_onlySendModel(false);
    // The last argument picks the mode: 1 sends EPM, 0 sends DPM, and 7 sends no mode command,
    // only the values.
    EXPECT_EQ(sent([&] { laser->configurationLaser(20000, 40, 55, 0); }),
              QByteArray("DPM\rSPW 0.020\rSPRR 20000.000\rSDC 55.000\r"));
    EXPECT_EQ(sent([&] { laser->configurationLaser(20000, 40, 55, 7); }),
              QByteArray("SPW 0.020\rSPRR 20000.000\rSDC 55.000\r"));
    EXPECT_FALSE(laser->noCheckState()) << "the watch queries again afterwards";
}

TEST_F(LaserCommands, BlazerFrames)
{
    KLaserAllTyep frames;
    // 30000 is 0x7530, written over 4 bytes. The check byte is the XOR of the bytes before it:
    // 1A^06^AA^23 is 95, then ^75^30 gives D0. For 144 further down, 95^90 gives 05.
    EXPECT_EQ(frames.getBLAZERCmd("1A06AA23", 30000, true, 4, "EFF0"), QStringLiteral("1A06AA2300007530D0EFF0"));
    EXPECT_EQ(QByteArray::fromHex(frames.getBLAZERCmd("1A06AA23", 30000, true, 4, "EFF0").toLatin1()).toHex(' '),
              QByteArray("1a 06 aa 23 00 00 75 30 d0 ef f0"));
    // A check byte below 0x10 keeps its leading zero.
    EXPECT_EQ(frames.getBLAZERCmd("1A06AA23", 144, true, 4, "EFF0"), QStringLiteral("1A06AA230000009005EFF0"));
    // Two bytes and no check byte; 1234.9 loses its fraction and becomes 1234, which is 0x04D2.
    EXPECT_EQ(frames.getBLAZERCmd("1A06AA25", 1234.9, false, 2, "EFF0"), QStringLiteral("1A06AA2504D2EFF0"));
    // On the port, the hex text goes out as bytes.
    start(5);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    EXPECT_EQ(sent([&] { laser->senCmd("1A06AA2300007530D0EFF0", "hex"); }).toHex(),
              QByteArray("1a06aa2300007530d0eff0"));
    EXPECT_TRUE(sent([&] { laser->senCmd("EPM\r", "binary"); }).isEmpty());
}

TEST(LaserMopa, CommandsThroughCardOne)
{
    resetSharedState();
    openSimulatedCard();
    KLaserAllTyep laser;
    laser.set_j_moPaPlusWidth(200);
    laser.set_plusMinFreq(20000);
    laser.set_j_moPapower(120);
    laser.moPaOpen();
    // Power is set to 0 before the width changes, and PA,1 comes last, so the source opens with
    // its values in place. 120 percent is limited to 100 and gives 255, while -5 below gives 0.
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD),
              (QStringList{"FLC ES,1", "FLC MO,1", "FLC PW,0", "FLC QW,200.00000", "FLC PW,255.000000",
                           "SPWM 20000.000000,50.000000", "FLC PA,1"}));
    mccsim_record_clear();
    laser.set_j_moPapower(-5);
    laser.moPaOpen();
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD).value(4), QStringLiteral("FLC PW,0.000000"));
    mccsim_record_clear();
    laser.set_j_moPapower(50.3);
    laser.moPaOpen(); // whole steps: 128.265 gives 128
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD).value(4), QStringLiteral("FLC PW,128.000000"));
    mccsim_record_clear();
    // Closes the source before changing its values. The power is 50.3 * 255 / 100 = 128.265, sent
    // here with its fraction.
    laser.setMoPa(150, 50.3, 25000, 30); // no rounding, and the laser stays closed
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD),
              (QStringList{"FLC PW,0", "FLC PA,0", "FLC QW,150.00000", "SPWM 25000.000000,30.000000",
                           "FLC PW,128.265000"}));
    mccsim_record_clear();
    laser.maPaInit();
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD),
              (QStringList{"FLC ES,1", "FLC MO,1", "FLC PW,0", "FLC PA,0", "FLC QW,0", "FLC RL,0"}));
    // The source opened by hand is held until it is switched off.
    mccsim_record_clear();
    // The hold set by moPaOpen outlasts setMoPa and maPaInit, though both sent PA,0.
    EXPECT_TRUE(laser.endHandLaser());
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD), QStringList {"FLC PA,0"});
    EXPECT_FALSE(laser.moPaOpenStatu());
}

} // namespace
