// The laser service's file, port and status watch against a laser on a
// pseudo-terminal.
#include "lasertestsupport.h"
#include "logcapture.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>

#include <chrono>
#include <climits>

namespace {

// Replaces the whole content of Laser.json in the working directory. The file is closed when f
// goes out of scope, so a laser built after the call reads all of it. A failed ASSERT returns from
// this helper only, not from the calling test.
void writeLaserFile(const QByteArray &bytes)
{
    QFile f(QStringLiteral("Laser.json"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(LaserFile, MissingPartialAndDamaged)
{
    {
        KLaserAllTyep laser;
        EXPECT_EQ(laser.laserTypeInde(), 0);
        EXPECT_EQ(laser.laserTypeList().value(0), QStringLiteral("通用型"));
        EXPECT_EQ(laser.currentPortName(), QString());
        EXPECT_EQ(laser.baudRateInde(), 0);
        EXPECT_EQ(laser.plusFreq(), 30000);
        EXPECT_EQ(laser.plusDuty(), 50);
        EXPECT_EQ(laser.holdTime(), 500);
        EXPECT_EQ(laser.focusPosZ(), 42.5);
        EXPECT_EQ(laser.j_electric(), 10);
        EXPECT_EQ(laser.burstNumb(), 1);
        EXPECT_TRUE(laser.onlySendModel());
        EXPECT_FALSE(QFile::exists(QStringLiteral("Laser.json")));
    }
    writeLaserFile(R"({"laserTypeInde": 3})");
    {
        KLaserAllTyep laser;
        EXPECT_EQ(laser.laserTypeInde(), 3);
        EXPECT_EQ(laser.plusFreq(), 30000);
        EXPECT_TRUE(laser.onlySendModel());
    }
    // Cut off after the comma, the text is not valid JSON, so nothing of it counts: the type falls
    // back to 0 although the 3 is readable.
    writeLaserFile("{\"laserTypeInde\": 3, ");
    // Must exist before the laser, because the message about the damaged file comes from the
    // constructor.
    LogCapture log;
    KLaserAllTyep laser;
    EXPECT_EQ(laser.laserTypeInde(), 0);
    EXPECT_TRUE(log.contains(QStringLiteral("Laser.json")));
    // The damaged file is kept aside, never overwritten by the next save.
    laser.set_plusFreq(20000);
    ASSERT_TRUE(laser.saveSetup());
    EXPECT_EQ(QDir().entryList({QStringLiteral("Laser.json.bad-*")}).size(), 1);
    KLaserAllTyep reread;
    EXPECT_EQ(reread.plusFreq(), 20000);
}

TEST(LaserFile, SaveWritesTheTwentyOneKeys)
{
    KLaserAllTyep laser;
    laser.set_currentPortName(QStringLiteral("ttyS3"));
    laser.set_laserContryM(4);
    laser.set_shutterState(true);
    laser.set_cmdOut(true); // status, never stored
    ASSERT_TRUE(laser.saveSetup());
    QFile f(QStringLiteral("Laser.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
    // An exact count makes a key that is added or lost fail here, even one that has no check of
    // its own below.
    EXPECT_EQ(o.size(), 21);
    EXPECT_EQ(o.value("currentPortName").toString(), QStringLiteral("ttyS3"));
    EXPECT_EQ(o.value("laserContryM").toInt(), 4);
    EXPECT_TRUE(o.value("shutterState").toBool());
    EXPECT_FALSE(o.contains("cmdOut"));
}

// The decoder wants STA: in capitals at the very start, then a number that fits an int. A space
// before the digits and letters after them are tolerated, and of two words the first wins. A
// missing return is accepted here, since waiting for it belongs to the port side, tested in
// SplitRepliesAndGarbage.
TEST_F(LaserStatus, WordDecoding)
{
    struct Case
    {
        QByteArray reply;
        bool decoded;
        int word;
    } cases[] = {
        {"STA:4\r", true, 4},
        {"STA:-2147483648", true, INT_MIN},
        {"STA:2\rSTA:1\r", true, 2},
        {"STA: 17abc\r", true, 17},
        {"STA:2147483648\r", false, 0}, // beyond a status word
        {"STA:x\r", false, 0},
        {"STA\r", false, 0},
        {"xSTA:4\r", false, 0},
        {"sta:4\r", false, 0},
    };
    for (const Case &c : cases) {
        int word = 0;
        EXPECT_EQ(KLaserAllTyep::parseStatusWord(c.reply, &word), c.decoded) << c.reply.constData();
        if (c.decoded) {
            EXPECT_EQ(word, c.word) << c.reply.constData();
        }
    }
    KLaserAllTyep laser;
    // A new word replaces the flags of the last one. 4 has bit 2 set, which is laserOpen; INT_MIN
    // has bit 31 alone, which is meanPower, so laserOpen drops again.
    laser.getLaserBackCmd("STA:4\r");
    EXPECT_TRUE(laser.laserOpen());
    EXPECT_EQ(laser.laserAllState(), 4);
    laser.getLaserBackCmd("STA:-2147483648");
    EXPECT_TRUE(laser.meanPower());
    EXPECT_FALSE(laser.laserOpen());
    EXPECT_FALSE(laser.cmdOut());
    laser.getLaserBackCmd("garbage");
    EXPECT_EQ(laser.laserAllState(), INT_MIN);
}

// laserIsWarning returns true when there is no alarm and false when there is one, the reverse of
// what its name suggests. A false answer also shows the text once and sets showLaserWarning, which
// stays set until a call finds the flags cleared.
TEST_F(LaserStatus, AlarmTextAndShowFlag)
{
    LogCapture log;
    KLaserAllTyep laser; // type 0: no status watch
    QObject scope; // ends the connections below with the test
    QStringList shown;
    // KWarning is shared and outlives the test, so the lambda, which captures a local list, is
    // bound to scope and cut off with it.
    QObject::connect(KWarning::ins(), &KWarning::notifyWarnInfo, &scope, [&](const QString &t) { shown << t; });
    EXPECT_TRUE(laser.laserIsWarning());
    laser.set_cmdOut(true);
    laser.set_dutyHeight(true);
    EXPECT_FALSE(laser.laserIsWarning());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.at(0), QStringLiteral("命令溢出;占空比过高;"));
    EXPECT_TRUE(laser.showLaserWarning());
    // The second report does not replace the warning already shown.
    EXPECT_FALSE(laser.laserIsWarning());
    EXPECT_EQ(shown.size(), 1);
    laser.set_cmdOut(false);
    laser.set_dutyHeight(false);
    EXPECT_TRUE(laser.laserIsWarning());
    EXPECT_FALSE(KWarning::ins()->isShowWarning());
    EXPECT_FALSE(laser.showLaserWarning());
    laser.useInternalControl(true);
    laser.checkContryM();
    EXPECT_EQ(laser.laserAllState(), 0);
}

// For types 1 and 3 a missing status counts as unknown, and unknown is answered like an alarm.
// Type 5 answers true in the same state, so a missing status does not block it.
TEST_F(LaserStatus, UnwatchedSerialLaserIsUnknown)
{
    for (int type : {1, 3}) {
        KLaserAllTyep laser;
        laser.set_laserTypeInde(type);
        EXPECT_FALSE(laser.laserIsWarning()) << "a closed port is no proof of a healthy laser, type " << type;
    }
    KLaserAllTyep blazer;
    blazer.set_laserTypeInde(5);
    EXPECT_TRUE(blazer.laserIsWarning());
}

TEST_F(LaserOnPty, PollsEveryHalfSecondForWatchedTypesOnly)
{
    for (int type : {1, 3, 4, 5}) {
        peer->clear();
        peer->setStatusReply(QByteArray("STA:0\r"));
        start(type);
        ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); })) << type;
        if (KLaserAllTyep::watched(type)) {
            // One poll at a time, however often it is asked for.
            for (int i = 0; i < 5; ++i)
                laser->stateQuery();
        }
        waitFor([] { return false; }, 1800);
        const QList<PtyPeer::Frame> frames = peer->frames();
        int queries = 0;
        std::chrono::steady_clock::time_point last {};
        for (const PtyPeer::Frame &f : frames) {
            if (f.bytes != "STA\r")
                continue;
            // The first query has no predecessor: last is still the clock's zero point, so gaps
            // are measured from the second query on.
            if (queries++ > 0) {
                const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(f.at - last).count();
                EXPECT_GT(gap, 300) << type;
                EXPECT_LT(gap, 1200) << type;
            }
            last = f.at;
        }
        if (KLaserAllTyep::watched(type)) {
            EXPECT_GE(queries, 2) << type;
            // At one query per half second, 1800 ms gives three or four. Had the five stateQuery
            // calls each started a poll of their own, the count would be far beyond 4.
            EXPECT_LE(queries, 4) << type;
            EXPECT_TRUE(laser->statusKnown()) << type;
        } else {
            EXPECT_EQ(peer->received().size(), 0) << type;
        }
        laser.reset();
    }
}

TEST_F(LaserOnPty, SplitRepliesAndGarbage)
{
    start(1);
    QList<int> words;
    QObject scope;
    // Records each word at the moment it changes, in the emitting thread, so a short-lived wrong
    // value between two waitFor checks is not missed.
    QObject::connect(laser.get(), &KLaserAllTyepBase::laserAllStateChanged, &scope,
                     [&] { words.append(laser->laserAllState()); }, Qt::DirectConnection);
    // A gap under the quiet time is one reply; over it, the word waits for its return.
    peer->setStatusReply(QList<PtyPeer::Chunk>{{"STA:", 0}, {"4\r", 40}});
    ASSERT_TRUE(waitFor([&] { return laser->laserAllState() == 4; }));
    // Read too early, this reply would decode as 1. The word has to stay pending through the 150
    // ms until the return completes it as 128.
    peer->setStatusReply(QList<PtyPeer::Chunk>{{"STA:1", 0}, {"28\r", 150}});
    ASSERT_TRUE(waitFor([&] { return laser->laserAllState() == 128; }));
    EXPECT_FALSE(words.contains(1));
    peer->setStatusReply(QByteArray("STA:2\rSTA:1\r"));
    ASSERT_TRUE(waitFor([&] { return laser->laserAllState() == 2; }));
    waitFor([] { return false; }, 700);
    EXPECT_EQ(laser->laserAllState(), 2);
    // Noise, a word without its return and a long run of bytes change nothing.
    peer->setStatusReply(QList<PtyPeer::Chunk>{});
    // Polls now go unanswered, so a change could come from the junk alone. The length 5 is given
    // because the first sample holds a zero byte that would otherwise end the literal early.
    for (const QByteArray &junk : {QByteArray("\x01\x03\x00\xff\r", 5), QByteArray("STA:9"),
                                   QByteArray(2000, 'S')}) {
        peer->send(junk);
        waitFor([] { return false; }, 250);
        EXPECT_EQ(laser->laserAllState(), 2);
    }
    // The unfinished STA:9 and the 2000 letters must not spoil the next complete reply.
    peer->setStatusReply(QByteArray("STA:16\r"));
    ASSERT_TRUE(waitFor([&] { return laser->laserAllState() == 16; }));
}

TEST_F(LaserOnPty, ClosingThePortEndsThePollAndClearsTheFlags)
{
    peer->setStatusReply(QByteArray("STA:4\r"));
    start(3);
    ASSERT_TRUE(waitFor([&] { return laser->laserOpen(); }));
    EXPECT_TRUE(laser->statusPollRunning());
    laser->portDisconnect();
    // The poll may still be running when portDisconnect returns, hence the wait; the flags are
    // read only once it has stopped.
    ASSERT_TRUE(waitFor([&] { return !laser->statusPollRunning(); })) << "the close ends the poll";
    EXPECT_FALSE(laser->laserOpen());
    EXPECT_EQ(laser->laserAllState(), 0);
    EXPECT_FALSE(laser->isConnectSuc());
    EXPECT_FALSE(laser->laserIsWarning()); // unknown again
    EXPECT_EQ(serialports::holder(peer->slavePath()), QString());
}

TEST_F(LaserOnPty, AlarmDuringAJobStopsIt)
{
    peer->setStatusReply(QByteArray("STA:0\r"));
    start(1);
    ASSERT_TRUE(waitFor([&] { return laser->statusKnown(); }));
    KCutter::ins()->set_isRunning(true);
    KDualPlatform::ins()->set_isRunning(true);
    QObject stopScope;
    int stops = 0;
    QObject::connect(KCutter::ins(), &KCutter::stopped, &stopScope, [&] { ++stops; });
    // More than one poll period with a word of 0: a healthy laser must leave the job running.
    waitFor([] { return false; }, 700);
    EXPECT_TRUE(KCutter::ins()->isRunning());
    peer->setStatusReply(QByteArray("STA:1\r"));
    ASSERT_TRUE(waitFor([&] { return stops > 0; }));
    EXPECT_FALSE(KCutter::ins()->isRunning());
    EXPECT_FALSE(KDualPlatform::ins()->isRunning());
    EXPECT_TRUE(laser->cmdOut());
}

TEST_F(LaserOnPty, UnpluggedLaserRefusesAStart)
{
    peer->setStatusReply(QByteArray("STA:0\r"));
    start(1);
    ASSERT_TRUE(waitFor([&] { return laser->statusKnown(); }));
    // A healthy state comes first, so the false after unplugging stems from the lost port and not
    // from a status that never arrived.
    EXPECT_TRUE(laser->laserIsWarning());
    peer->unplug();
    ASSERT_TRUE(waitFor([&] { return !laser->isConnectSuc(); }));
    ASSERT_TRUE(waitFor([&] { return !laser->statusPollRunning(); }));
    EXPECT_FALSE(laser->laserIsWarning());
    EXPECT_EQ(laser->laserSendCmd(0, 20000, 40, 100, 0.05, 50, 0, 0, 1), LaserSetupResult::CardOnly);
}

TEST_F(LaserOnPty, AbsentPortReplacedByTheFirstFreeOne)
{
    const QString held = QStringLiteral("/dev/held-by-the-serial-service");
    const QString path = peer->slavePath();
    // The held port is listed first, so taking simply the first entry would be wrong. COM9 is not
    // in the list, and its replacement must be the first port without a holder, here the second
    // entry.
    serialports::setEnumerator([held, path] { return QStringList{held, path}; });
    ASSERT_TRUE(serialports::claim(held, QStringLiteral("串口")));
    laser = std::make_unique<KLaserAllTyep>();
    laser->set_laserTypeInde(4);
    laser->set_currentPortName(QStringLiteral("COM9"));
    laser->init();
    laser->updateAvailablePorts();
    EXPECT_EQ(laser->currentPortName(), path);
    EXPECT_EQ(laser->comList(), (QStringList{held, path}));
    EXPECT_TRUE(laser->isConnectSuc());
    EXPECT_EQ(serialports::holder(path), KLaserAllTyep::portOwner);
    // A stored port that another service holds is not opened, and the clash is logged.
    laser->portDisconnect();
    LogCapture log;
    laser->set_currentPortName(held);
    laser->updateAvailablePorts();
    EXPECT_FALSE(laser->isConnectSuc());
    EXPECT_TRUE(log.contains(QStringLiteral("占用")));
    serialports::release(held, QStringLiteral("串口"));
}

TEST_F(LaserOnPty, GeneralAndMopaNeverOpenThePort)
{
    for (int type : {0, 2}) {
        start(type);
        EXPECT_FALSE(laser->isConnectSuc());
        laser.reset();
    }
    // Without any port present the list keeps its content.
    serialports::setEnumerator([] { return QStringList(); });
    start(1);
    // An empty enumeration must not wipe comList; this entry shows whether the list was touched.
    laser->set_comList({QStringLiteral("old")});
    laser->updateAvailablePorts();
    EXPECT_EQ(laser->comList(), QStringList{QStringLiteral("old")});
    EXPECT_FALSE(laser->isConnectSuc());
}

} // namespace
