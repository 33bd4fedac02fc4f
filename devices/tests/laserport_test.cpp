// The laser's port is never waited on inside its own thread: a reply that
// arrives while a frame is written stays a reply, and a switch-off the port
// could not take goes out first once it can.
#include "lasertestsupport.h"
#include "logcapture.h"
#include "settings/threadcall.h"

#include <QThread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The bytes waiting to be read on the terminal at path, looked at through a
// descriptor of its own, so that nothing of them is taken.
int waiting(const QString &path)
{
    const int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    int bytes = 0;
    if (fd >= 0) {
        ::ioctl(fd, FIONREAD, &bytes);
        ::close(fd);
    }
    return bytes;
}

// Waits without running an event of this thread: the port's notifiers stay unserved.
bool holdUntil(const std::function<bool()> &condition)
{
    return waitWithoutEvents(condition);
}

class LaserPort : public LaserOnPty
{
protected:
    static QByteArray offFrame() { return KLaserAllTyep::modBusFrame(1003, 5, 0, 0, 0); }

    // The HCHD source in internal control switched on by hand, held.
    void switchOnByHand()
    {
        start(KLaserAllTyep::Hchd);
        laser->set_laserContryM(1);
        ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
        laser->qmlOn_OfLaser(true);
        ASSERT_EQ(KCutter::ins()->heldAction(), KLaserAllTyep::handLaserHold);
        ASSERT_TRUE(waitFor([&] { return peer->received().contains(KLaserAllTyep::modBusFrame(1003, 5, 0xFF00, 0, 0)); }));
    }
};

// Fault: the status query and frames from other threads waited for their
// bytes on the port's thread; the wait read a reply that had arrived, the
// read notifier then found nothing to read, and the port closed on a read error.
TEST_F(LaserPort, AReplyWaitingWhileFramesAreWrittenLeavesThePortOpen)
{
    peer->setStatusReply(QByteArray("STA:4\r"));
    start(KLaserAllTyep::Hchd);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc() && laser->statusKnown(); }));
    LogCapture log;
    const QByteArray frame = KLaserAllTyep::modBusFrame(195, 16, 0, 0, 100);
    struct Case
    {
        const char *what;
        std::function<void()> queue; // a write queued to the port's thread
        QByteArray written;
    } cases[] = {
        {"a frame from another thread",
         [&] { QMetaObject::invokeMethod(laser.get(), "writePort", Qt::QueuedConnection, Q_ARG(QByteArray, frame),
                                         Q_ARG(int, KLaserAllTyep::frameLimitMs)); },
         frame},
        {"the status poll's query",
         [&] { settingsstore::postToThreadOf(laser.get(), [&] { emit laser->send_portCmdSign(QStringLiteral("STA\r"), QStringLiteral("ascii")); }); },
         QByteArray("STA\r")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (int round = 0; round < 3; ++round) {
            const int before = peer->count(c.written);
            // A reply is waiting on the port when the queued write runs.
            peer->send("STA:4\r");
            ASSERT_TRUE(holdUntil([&] { return waiting(peer->slavePath()) >= 6; }));
            c.queue();
            ASSERT_TRUE(waitFor([&] { return peer->count(c.written) > before || !laser->isConnectSuc(); }));
            ASSERT_TRUE(laser->isConnectSuc()) << "round " << round;
            ASSERT_TRUE(waitFor([&] { return waiting(peer->slavePath()) == 0; }));
            runEventsFor(3 * KLaserAllTyep::receiveQuietMs);
            ASSERT_TRUE(laser->isConnectSuc()) << "round " << round;
        }
    }
    EXPECT_FALSE(log.contains(QStringLiteral("串口错误")));
    EXPECT_TRUE(laser->statusKnown());
    EXPECT_TRUE(laser->laserOpen()) << "the replies were read as status words";
}

// Fault: an off-frame the closed port could not take was given up: nothing
// wrote it when the port was back, and the program's end closed the port
// without the one a stop had just posted.
TEST_F(LaserPort, AnOffFrameThePortCouldNotTakeIsItsFirstFrameOnceItCan)
{
    ASSERT_NO_FATAL_FAILURE(switchOnByHand());
    LogCapture log;
    const QString path = peer->slavePath();
    serialports::setEnumerator([] { return QStringList(); });
    laser->portDisconnect();
    // A stop's way: the frame goes to the port's thread.
    EXPECT_TRUE(laser->endHandLaser(false));
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("激光器未收到关闭命令，激光可能仍开着")); }));
    EXPECT_EQ(KCutter::ins()->heldAction(), KLaserAllTyep::handLaserHold) << "the source may still be on";
    EXPECT_TRUE(laser->handLaserOffPending());

    peer->clear();
    serialports::setEnumerator([path] { return QStringList{path}; });
    laser->updateAvailablePorts();
    ASSERT_TRUE(waitFor([&] { return peer->received().size() >= offFrame().size(); }));
    EXPECT_TRUE(peer->received().startsWith(offFrame())) << peer->received().toHex(' ').constData();
    EXPECT_TRUE(waitFor([] { return KCutter::ins()->heldAction().isEmpty(); }));
    EXPECT_FALSE(laser->handLaserOffPending());

    // The program's end: a stop posts the frame, the window's thread serves no
    // event any more, and the port closes.
    laser->qmlOn_OfLaser(true);
    ASSERT_EQ(KCutter::ins()->heldAction(), KLaserAllTyep::handLaserHold);
    peer->clear();
    EXPECT_TRUE(laser->endHandLaser(false));
    laser->deInit();
    EXPECT_TRUE(waitFor([&] { return peer->received().contains(offFrame()); }));
    EXPECT_TRUE(KCutter::ins()->heldAction().isEmpty());
}

// The same for the IPG emission's off ("关闭激光使能") given while the port was closed.
TEST_F(LaserPort, TheEmissionsOffThePortCouldNotTakeIsItsFirstCommandOnceItCan)
{
    start(KLaserAllTyep::Ipg);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    const QString path = peer->slavePath();
    serialports::setEnumerator([] { return QStringList(); });
    laser->portDisconnect();
    laser->useLaserOpen(false);
    peer->clear();
    serialports::setEnumerator([path] { return QStringList{path}; });
    laser->updateAvailablePorts();
    ASSERT_TRUE(waitFor([&] { return peer->received().size() >= 6; }));
    EXPECT_TRUE(peer->received().startsWith("EMOFF\r")) << peer->received().constData();
    EXPECT_EQ(peer->count("EMOFF\r"), 1);
}

} // namespace
