// The touch panel protocol: its keys against card 1 of the simulator, its
// frames on the wire, and the panel over a pseudo-terminal end to end.
#include "devices/kheightcontroller.h"
#include "facade/kaddnewfunction.h"
#include "logcapture.h"
#include "paneltestsupport.h"
#include "settings/kdeviceconfig.h"
#include "testsupport/waitfor.h"

#include <QRegularExpression>
#include <QTextCodec>

namespace {

// The moves and stops a key sent to card 1.
QStringList moves()
{
    // Positions and steps on the card are in micrometres: "j:" carries a distance and "j=" a
    // target, while "JS" stops the axis. Laser and other texts are filtered out, so a case can
    // compare the whole list exactly.
    static const QRegularExpression move(QStringLiteral("^#\\d+(j:|j=|JS|hm)"));
    return cardTexts(MCCSIM_REC_CMD).filter(move);
}

// Feeds hex text straight into the panel's functions(), with no port opened here, and reads back
// what the simulated card recorded. Each case starts with a closed-loop card, step mode on and a
// step of 0.5 mm, which is why a plain step reads 500.
class PanelKeys : public PanelOnPty
{
protected:
    void SetUp() override
    {
        PanelOnPty::SetUp();
        openSimulatedCard();
        KCutter *cutter = KCutter::ins();
        cutter->set_hasClosedLoop(true);
        cutter->set_handleStepValue(0.5);
        cutter->set_handleStepEneble(true);
        panel = std::make_unique<KTouchScreenProcess>();
        // Comes last, so that nothing sent while the card was opened and set up counts as a key's
        // doing.
        mccsim_record_clear();
    }
    void TearDown() override
    {
        // These services are shared by the whole process, so a reversed axis, a permission or a
        // homing flag left set would change how the next case's keys act.
        KCutter *cutter = KCutter::ins();
        cutter->set_xJogReverse(false);
        cutter->set_yJogReverse(false);
        cutter->set_zJogReverse(false);
        cutter->set_userPermission(0);
        KMotionManager::ins()->set_homing(false);
        KLaserAllTyep::ins()->set_laserIsOpen(false);
        PanelOnPty::TearDown();
    }
    // What the card was sent for one batch.
    QStringList sent(const char *hexText)
    {
        // Clearing first limits the result to this batch. The list is read as soon as functions()
        // returns, so it shows what the key sent within the call; anything sent later needs
        // waitFor.
        mccsim_record_clear();
        panel->functions(QByteArray(hexText));
        return moves();
    }
};

// A key frame is 5aa5, a length, then that many bytes. In 5aa50683000b010001 the 06 counts 83, the
// address 000b, the word count 01 and the value 0001.
TEST_F(PanelKeys, JogKeys)
{
    KCutter *cutter = KCutter::ins();
    // The rows run in order on one panel and build on each other. A continuous jog must come
    // before the release that stops it, and the split frame's first half stays buffered until the
    // next row brings the rest. Moving or removing a row can change what later ones expect.
    struct Case
    {
        const char *what;
        bool stepping;
        bool reverse;
        const char *batch;
        QStringList card;
    } cases[] = {
        {"X left", true, false, "5aa50683000b010001", {"#1j:-500"}},
        {"X left twice in one batch", true, false, "5aa50683000b0100015aa50683000b010001", {"#1j:-500", "#1j:-500"}},
        {"X right, reversed", true, true, "5aa506830009010001", {"#1j:-500"}},
        {"X released in step mode", true, false, "5aa50683000c010001", {}},
        {"X left, continuous", false, false, "5aa50683000b010001", {"#1j:-1000000"}},
        {"X released, continuous", false, false, "5aa50683000a010001", {"#1JS"}},
        {"Y up", true, false, "5aa50683000d010001", {"#2j:500"}},
        {"Y down, reversed", true, true, "5aa50683000f010001", {"#2j:500"}},
        {"Y released, continuous, after steps only: nothing of the panel's to stop", false, false,
         "5aa506830010010001", {}},
        {"Y down, continuous", false, false, "5aa50683000f010001", {"#2j:-1000000"}},
        {"Y released, continuous", false, false, "5aa506830010010001", {"#2JS"}},
        {"Z up", true, false, "5aa506830000010005", {"#3j:-500"}},
        {"Z down, continuous mode still steps", false, false, "5aa506830000010006", {"#3j:500"}},
        {"Z up, reversed", true, true, "5aa506830000010005", {"#3j:500"}},
        {"5A A5 inside the data", true, false, "5aa506830009015aa5", {"#1j:500"}},
        {"a frame split over two batches", true, false, "5aa5068300", {}},
        {"... and its rest", true, false, "0b010001", {"#1j:-500"}},
        {"an unknown key, then a known one", true, false, "5aa5068300000100995aa50683000d010001", {"#2j:500"}},
        {"a length too short to hold an address", true, false, "5aa5028300", {}},
    };
    // Only the modes are set anew for each row; the panel keeps its buffer and its memory of the
    // jogs it started.
    for (const Case &c : cases) {
        cutter->set_handleStepEneble(c.stepping);
        cutter->set_xJogReverse(c.reverse);
        cutter->set_yJogReverse(c.reverse);
        cutter->set_zJogReverse(c.reverse);
        EXPECT_EQ(sent(c.batch), c.card) << c.what;
    }
}

// During a job the jog keys are refused and leave nothing behind: no move,
// and no stop from their release or a bad frame, which would stop the job's axis.
TEST_F(PanelKeys, DuringAJobTheJogKeysSendNothing)
{
    KCutter *cutter = KCutter::ins();
    // Only the flag is set and no job really runs, so any axis command in the record must come
    // from a key.
    cutter->set_isRunning(true);
    const struct
    {
        const char *what;
        bool stepping;
        const char *batch;
    } cases[] = {
        {"X right, continuous", false, "5aa506830009010001"},
        {"its release", false, "5aa50683000a010001"},
        {"Y down, continuous", false, "5aa50683000f010001"},
        {"a bad frame", false, "ff00"},
        {"its release", false, "5aa506830010010001"},
        {"X left, a step", true, "5aa50683000b010001"},
        {"Z up", true, "5aa506830000010005"},
    };
    LogCapture log;
    for (const auto &c : cases) {
        cutter->set_handleStepEneble(c.stepping);
        EXPECT_EQ(sent(c.batch), QStringList {}) << c.what;
    }
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，触摸屏点动被拒绝")));
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，手动移动被拒绝")));
    // A refused jog must not keep the machine held, or later controls would be refused as well.
    EXPECT_TRUE(cutter->heldAction().isEmpty());
    cutter->set_isRunning(false);
    // Step mode goes off as well, so the key starts a continuous jog, 1000000, and its release has
    // something to stop.
    cutter->set_handleStepEneble(false);
    EXPECT_EQ(sent("5aa506830009010001"), QStringList {"#1j:1000000"}) << "idle again, the same key jogs";
    EXPECT_EQ(sent("5aa50683000a010001"), QStringList {"#1JS"});
}

TEST_F(PanelKeys, StepLengthAndModes)
{
    KCutter *cutter = KCutter::ins();
    LogCapture log;
    sent("5aa50883000802000001f4");
    EXPECT_DOUBLE_EQ(cutter->handleStepValue(), 0.5);
    // The frame above asks for the 0.5 already set, so it can't show that the value is taken.
    // Starting from 5, the same 000001f4, 500 micrometres, has to bring it back to 0.5.
    cutter->set_handleStepValue(5);
    sent("5aa50883000802000001f4");
    EXPECT_DOUBLE_EQ(cutter->handleStepValue(), 0.5);
    EXPECT_TRUE(log.contains(QStringLiteral("步长")));
    EXPECT_TRUE(log.contains(QStringLiteral("value==0.5")));

    // Refused, logged and the old value kept: not positive, or past the pad's largest step.
    for (const char *batch : {"5aa508830008020000000000", "5aa50883000802ffffffff", "5aa50883000802000186a1",
                              "5aa50683000802000001"}) {
        // Cleared for each batch, so that every refusal has to log its own message. 000186a1 is
        // 100001 micrometres, just one past the limit, and the last frame announces two words but
        // its length leaves room for one.
        log.clear();
        sent(batch);
        EXPECT_DOUBLE_EQ(cutter->handleStepValue(), 0.5) << batch;
        EXPECT_TRUE(log.contains(QStringLiteral("仍为 0.5 mm"))) << batch;
    }
    // 000186a0 is 100000 micrometres, exactly 100 mm: the largest step is itself allowed.
    sent("5aa50883000802000186a0");
    EXPECT_DOUBLE_EQ(cutter->handleStepValue(), 100);

    // The value at address 0011 is the inverse of the flag: 1 selects continuous jogging and 0
    // selects steps.
    sent("5aa506830011010001");
    EXPECT_FALSE(cutter->handleStepEneble());
    sent("5aa506830011010000");
    EXPECT_TRUE(cutter->handleStepEneble());
}

TEST_F(PanelKeys, StartOnlyWhenNothingRuns)
{
    KCutter *cutter = KCutter::ins();
    int requests = 0;
    // The panel is the context object, so the connection goes when the panel is destroyed.
    QObject::connect(cutter, &KCutter::begineCutRequested, panel.get(), [&] { ++requests; });
    cutter->set_isRunning(true);
    sent("5aa506830000010002");
    // The table's flag goes up before the cutter's goes down. The first press meets only a running
    // cutter and the second only a running table, so each is shown to block the start by itself.
    KDualPlatform::ins()->set_isRunning(true);
    cutter->set_isRunning(false);
    sent("5aa506830000010002");
    EXPECT_EQ(requests, 0);
    KDualPlatform::ins()->set_isRunning(false);
    sent("5aa506830000010002");
    EXPECT_EQ(requests, 1);
    // The accepted request may have set a cut going, so it is stopped and waited for; otherwise it
    // could run on into the next case.
    cutter->stop();
    cutter->cuttingProcess().wait(hangGuardMs);
    EXPECT_TRUE(waitFor([&] { return !cutter->isCutStoping(); }));
}

TEST_F(PanelKeys, HomeStartsHomingOrStopsIt)
{
    KMotionManager *motion = KMotionManager::ins();
    LogCapture log;
    // With no homing under way the key asks for one, and must not send an axis stop first.
    EXPECT_TRUE(sent("5aa506830000010001").filter("JS").isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("原点")));
    // Setting the flag by hand makes the second press find a homing in progress, however far the
    // first one got.
    motion->set_homing(true);
    sent("5aa506830000010001");
    // The homing stop itself (its axis stops) is the job controller's, tested with homing.
    EXPECT_FALSE(motion->homing());
    EXPECT_TRUE(log.contains(QStringLiteral("终止回零")));
    // The homing's task and the stop's restore end before the next case.
    EXPECT_TRUE(waitFor([] { return !KCutter::ins()->axisTaskRunning(); }));
}

TEST_F(PanelKeys, FixedPointAndStop)
{
    KDualPlatform::ins()->set_fixedPointX(10);
    KDualPlatform::ins()->set_fixedPointY(-20.5);
    // The fixed point is an absolute target, hence "j=": 10 mm becomes 10000 and -20.5 mm becomes
    // -20500, X before Y.
    EXPECT_EQ(sent("5aa506830000010004"), QStringList({"#1j=10000", "#2j=-20500"}));
    KDualPlatform::ins()->set_fixedPointX(0);
    KDualPlatform::ins()->set_fixedPointY(0);

    LogCapture log;
    sent("5aa506830000010003");
    EXPECT_TRUE(log.contains(QStringLiteral("停止")));
    // The laser's closing command is not an axis command, so moves() would drop it; the unfiltered
    // texts are searched and waited on.
    EXPECT_TRUE(waitFor([] { return cardTexts(MCCSIM_REC_CMD).contains(QStringLiteral("SPWM CLOSE")); }));
    EXPECT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
}

TEST_F(PanelKeys, LaserKeyPassesTheLaserPagesInterlocks)
{
    KCutter *cutter = KCutter::ins();
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    laser->set_holdTime(100);
    LogCapture log;
    sent("5aa506830000010000");
    EXPECT_TRUE(log.contains(QStringLiteral("无权限")));
    // The conditions are lifted one at a time, first the permission and then the job, so each
    // refusal is seen with its own message.
    cutter->set_userPermission(1);
    cutter->set_isRunning(true);
    sent("5aa506830000010000");
    EXPECT_TRUE(log.contains(QStringLiteral("加工运行中")));
    // The absence of a shot only means something after a pause, since a wrongly accepted one could
    // reach the card after the call has returned.
    QThread::msleep(100);
    EXPECT_FALSE(cardTexts(MCCSIM_REC_CMD).contains(QStringLiteral("SPWM OPEN")));

    cutter->set_isRunning(false);
    sent("5aa506830000010000");
    // The closing command is the last of the shot, so once it is there the list below can be
    // compared as a whole.
    ASSERT_TRUE(waitFor([] { return cardTexts(MCCSIM_REC_CMD).contains(QStringLiteral("SPWM CLOSE")); }));
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD).filter(QStringLiteral("SPWM")),
              QStringList({"SPWM MODE", QString::asprintf("SPWM%.2f,%.2f", laser->plusFreq(), laser->plusDuty()),
                           "SPWM OPEN", "SPWM CLOSE"}));
    // The shot is over once its hold has ended too: until then it holds the laser.
    EXPECT_TRUE(waitFor([&] { return !laser->laserIsOpen() && cutter->heldAction().isEmpty(); }));

    // Switching off goes while the shot holds the machine; no job can run
    // meanwhile, so a laser open during a job is never the panel's.
    laser->set_holdTime(2000);
    // The longer hold leaves time for the second press to arrive while the laser is still open,
    // where the same key means off.
    sent("5aa506830000010000");
    ASSERT_TRUE(waitFor([&] { return laser->laserIsOpen(); }));
    mccsim_record_clear();
    sent("5aa506830000010000");
    EXPECT_TRUE(waitFor([] { return cardTexts(MCCSIM_REC_CMD).contains(QStringLiteral("SPWM CLOSE")); }));
    EXPECT_TRUE(waitFor([&] { return !laser->laserIsOpen(); }));
    EXPECT_TRUE(waitFor([cutter] { return cutter->heldAction().isEmpty(); }));
    laser->set_holdTime(500);
}

TEST_F(PanelKeys, ZStepsThroughTheHeightController)
{
    KCutter *cutter = KCutter::ins();
    // While this object lives, the Z keys go to the height controller on card 2 instead of motor 3
    // on card 1. Its destructor releases the card, so later cases get the motor again.
    ProgramHeightController program;
    // Z steps in continuous mode too: 0.5 mm still gives 500, with the key deciding the sign.
    cutter->set_handleStepEneble(false);
    mccsim_record_clear();
    panel->functions("5aa506830000010005");
    panel->functions("5aa506830000010006");
    const QStringList texts = cardTexts(MCCSIM_REC_HC, 2);
    EXPECT_TRUE(texts.contains(QStringLiteral("^PRT_11;-500;"))) << qPrintable(texts.join(' '));
    EXPECT_TRUE(texts.contains(QStringLiteral("^PRT_11;500;"))) << qPrintable(texts.join(' '));
    // Proves the step was not also sent to card 1, which would move Z twice.
    EXPECT_TRUE(moves().isEmpty());

    // During a job the steps wait, said in the log.
    cutter->set_isRunning(true);
    mccsim_record_clear();
    LogCapture log;
    panel->functions("5aa506830000010005");
    EXPECT_TRUE(cardTexts(MCCSIM_REC_HC, 2).filter(QStringLiteral("^PRT_11;")).isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("加工中，调高器移动被拒绝")));
    cutter->set_isRunning(false);
}

TEST_F(PanelKeys, BadFramesStopAPanelJog)
{
    KCutter::ins()->set_handleStepEneble(false);
    LogCapture log;
    // A continuous jog is one long move of 1000000 that lasts until a stop, so a lost release
    // would leave the axis running. That is why damaged input has to end it.
    EXPECT_EQ(sent("5aa506830009010001"), QStringList{"#1j:1000000"});
    // Bytes that start no frame, before a good one: the jog stops, the frame is still taken.
    EXPECT_EQ(sent("ff005aa50683000d010001"), QStringList({"#1JS", "#2j:1000000"}));
    EXPECT_TRUE(log.contains(QStringLiteral("格式错误")));
    // A frame whose rest never comes is dropped after the bound, and the jog stops.
    mccsim_record_clear();
    // The stop comes later, not within this call, so it is waited for. It names motor 2 because
    // the good frame above started Y after X was stopped.
    panel->functions("5aa5068300");
    EXPECT_TRUE(waitFor([] { return moves() == QStringList{"#2JS"}; }));
    EXPECT_TRUE(log.contains(QStringLiteral("不完整")));
    EXPECT_EQ(sent("0d010001"), QStringList{}) << "the rest of a dropped frame starts nothing";
}

TEST_F(PanelKeys, NothingWithoutATouchPanel)
{
    declarePanel(false);
    // With a panel declared, both frames would move axes: a step left and a move to the fixed
    // point.
    EXPECT_EQ(sent("5aa50683000b0100015aa506830000010004"), QStringList{});
}

TEST(PanelFrames, ValuesAndNames)
{
    // Lengths travel as signed 32-bit micrometres in two's complement: -1.5 mm is -1500, fffffa24.
    // Fractions are cut toward zero, not rounded, so 1.0009 mm gives 1000, 000003e8, and -0.0009
    // gives 0. The last value is the largest that fits.
    struct Value
    {
        double mm;
        const char *words;
    } values[] = {{0.5, "000001f4"}, {-1.5, "fffffa24"}, {0, "00000000"}, {1.0009, "000003e8"},
                  {-0.0009, "00000000"}, {2147483.647, "7fffffff"}};
    for (const Value &v : values)
        EXPECT_EQ(KTouchScreenProcess::micrometreWords(v.mm), QString::fromLatin1(v.words)) << v.mm;

    // Only the part after the last slash is sent. The length counts 82, the two address bytes and
    // the name: 3 + 6 = 9 for "ab.dxf".
    EXPECT_EQ(KTouchScreenProcess::nameFrame("D:/cut/ab.dxf"), QStringLiteral("5aa50982001561622e647866"));
    // An empty name is sent as 40 zero bytes, so the length is 3 + 40 = 43, hex 2B. A path ending
    // in a slash has no file name and gives the same frame.
    EXPECT_EQ(KTouchScreenProcess::nameFrame(""), QStringLiteral("5aa52B820015") + QString(80, '0'));
    EXPECT_EQ(KTouchScreenProcess::nameFrame("D:/cut/"), KTouchScreenProcess::nameFrame(""));
    const QByteArray gbk = QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral("图形"));
    EXPECT_EQ(KTouchScreenProcess::nameFrame(QStringLiteral("图形")),
              QStringLiteral("5aa507820015") + QString::fromLatin1(gbk.toHex()));

    // Names past 252 bytes are cut before the character that would pass them.
    const QString wide = QString(200, QChar(0x56FE)); // 图: two bytes each
    // 126 characters of two bytes fill the 252 exactly, and 252 + 3 = 255 is the most a one-byte
    // length can state. The text size adds 12 hex digits for the six bytes before the name.
    EXPECT_EQ(KTouchScreenProcess::nameFrame(wide).mid(4, 2), QStringLiteral("ff"));
    EXPECT_EQ(KTouchScreenProcess::nameFrame(wide).size(), 12 + 2 * 252);
    const QString mixed = QString(251, QLatin1Char('a')) + QChar(0x56FE);
    const QString frame = KTouchScreenProcess::nameFrame(mixed);
    // The last character would make 253 bytes, so it is left out whole rather than split: 251 + 3
    // = 254, hex fe.
    EXPECT_EQ(frame.mid(4, 2), QStringLiteral("fe"));
    EXPECT_EQ(frame.size(), 12 + 2 * 251);
}

// Runs the panel with its link open on the pseudo-terminal, so frames pass through the serial port
// and the sending loop instead of direct calls.
class PanelOnItsPort : public PanelOnPty
{
protected:
    void SetUp() override
    {
        PanelOnPty::SetUp();
        openSimulatedCard();
        // The positions the frames show, read from the reset card rather than
        // left from an earlier case's last poll.
        KMotionManager::ins()->getState_axisPos();
        KCutter::ins()->set_hasClosedLoop(true);
        KCutter::ins()->set_handleStepEneble(true);
        KCutter::ins()->set_handleStepValue(0.5);
        build();
        ASSERT_TRUE(open(true));
        mccsim_record_clear();
    }
};

TEST_F(PanelOnItsPort, TheEightFramesOnTheWire)
{
    // The loop has to be over before the single send below, or its periodic frames would mix with
    // the eight compared here.
    panel->endLink();
    ASSERT_TRUE(waitFor([&] { return !panel->loopRunning(); }));
    KCutter::ins()->set_fileUrl(QStringLiteral("D:/cut/ab.dxf"));
    KDualPlatform::ins()->set_fixedPointX(1.5);
    KDualPlatform::ins()->set_fixedPointY(-1.5);
    // The condition is never met, so this only lets 100 ms pass for bytes already on their way to
    // arrive and be cleared.
    waitFor([] { return false; }, 100);
    peer->clear();
    panel->sendRealTimeData();
    // In order: step mode on as 0, the 0.5 mm step, the fixed point's 1.5 and -1.5 mm as 1500 and
    // -1500, three zero positions and the file name. Reordering the sends breaks this comparison.
    const QByteArray expected = QByteArray::fromHex("5aa5058200110000"
                                                    "5aa507820008000001f4"
                                                    "5aa507820059000005dc"
                                                    "5aa50782005bfffffa24"
                                                    "5aa50782000200000000"
                                                    "5aa50782000400000000"
                                                    "5aa50782000600000000"
                                                    "5aa50982001561622e647866");
    ASSERT_TRUE(waitFor([&] { return peer->received().size() >= expected.size(); }));
    EXPECT_EQ(peer->received().toHex().toStdString(), expected.toHex().toStdString());
    KCutter::ins()->set_fileUrl(QString());
    KDualPlatform::ins()->set_fixedPointX(0);
    KDualPlatform::ins()->set_fixedPointY(0);
}

TEST_F(PanelOnItsPort, TheLoopSendsEvery50msUntilTheLinkEnds)
{
    peer->clear();
    // Each round sends the 0011 frame once, so six of them mean at least six rounds.
    ASSERT_TRUE(waitFor([&] { return peer->received().count(QByteArray::fromHex("5aa505820011")) >= 6; }));
    serial->portDisconnect();
    EXPECT_TRUE(waitFor([&] { return !panel->loopRunning(); }));
}

TEST_F(PanelOnItsPort, FramesFromThePanelPeer)
{
    // Ends the sending loop; the port stays open and frames from the peer are still taken.
    panel->endLink();
    // Two frames in one write, a frame split over writes 60 ms apart, and
    // bursts 20 ms apart that the port delivers as one batch.
    peer->send(QByteArray::fromHex("5aa50683000b0100015aa50683000b010001"));
    ASSERT_TRUE(waitFor([] { return moves().size() == 2; }));
    mccsim_record_clear();
    peer->send(QByteArray::fromHex("5aa5068300"));
    // The gap makes the halves arrive as separate batches, so the first has to be kept until the
    // second comes.
    QThread::msleep(60);
    peer->send(QByteArray::fromHex("0d010001"));
    ASSERT_TRUE(waitFor([] { return moves() == QStringList{"#2j:500"}; }));
    mccsim_record_clear();
    for (const char *burst : {"5aa50683000901", "0001", "5aa50883000802000003e8"}) {
        peer->send(QByteArray::fromHex(burst));
        QThread::msleep(20);
    }
    // The jog comes before the new step length in the bursts, so it must still use 0.5 mm. A
    // result of 1000 would mean the frames were handled out of order.
    ASSERT_TRUE(waitFor([] { return moves() == QStringList{"#1j:500"}; }));
    EXPECT_TRUE(waitFor([] { return KCutter::ins()->handleStepValue() == 1.0; }));
}

} // namespace
