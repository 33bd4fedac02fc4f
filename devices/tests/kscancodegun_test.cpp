// The barcode scanner against a scanner peer on loopback.
#include "devices/kscancodegun.h"
#include "logcapture.h"
#include "ptypeer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>

namespace {

// Runs a KScanCodeGun against a QTcpServer on loopback that plays the scanner, so connecting,
// receiving and closing go over a real socket. SetUp listens first and hands the chosen port to
// the gun; connectGun() then opens the link and returns the server's end, through which the tests
// write codes or hang up. Outcomes are read from the gun's properties, its change signal and the
// captured log. Sockets need the event loop, so the tests wait with waitFor before they judge
// received data.
class ScanCodeGun : public testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port; serverPort() gives the real number only once
        // this has succeeded.
        ASSERT_TRUE(scanner.listen(QHostAddress::LocalHost, 0));
        gun = std::make_unique<KScanCodeGun>();
        gun->set_scanCodeGun_destIp(QStringLiteral("127.0.0.1"));
        gun->set_scanCodeGun_destPort(QString::number(scanner.serverPort()));
    }

    // Connects; the scanner's side of the link.
    QTcpSocket *connectGun()
    {
        // The "connecting" text is checked before any wait, so the call has to return while the
        // attempt is still open.
        gun->connectSeverce();
        EXPECT_EQ(gun->scanCodeGun_connectState(), QStringLiteral("扫码枪正在链接"));
        // Both ends are awaited: the gun can be connected before the server has queued its side,
        // and nextPendingConnection() would then return null. A failed EXPECT does not leave this
        // helper, hence the null check in the callers.
        EXPECT_TRUE(waitFor([this] { return gun->scanCodeGunConnSecusse() && scanner.hasPendingConnections(); }));
        return scanner.nextPendingConnection();
    }
    void send(QTcpSocket *side, const QByteArray &bytes)
    {
        side->write(bytes);
        side->flush();
    }
    void settle(int ms) { waitFor([] { return false; }, ms); }

    LogCapture log;
    QTcpServer scanner;
    std::unique_ptr<KScanCodeGun> gun;
};

TEST_F(ScanCodeGun, SegmentsCloseTogetherMakeOneCode)
{
    QTcpSocket *side = connectGun();
    ASSERT_NE(side, nullptr);
    EXPECT_EQ(gun->scanCodeGun_connectState(), QStringLiteral("扫码枪连接成功"));
    int updates = 0;
    QObject::connect(gun.get(), &KScanCodeGun::scanCodeGun_receveBufChanged, [&] { ++updates; });
    send(side, "AB12");
    // The gun must bridge this gap of 150 ms; if it closed a code sooner, "AB12" would come out
    // alone.
    settle(150);
    send(side, "34\r\n");
    ASSERT_TRUE(waitFor([&] { return updates > 0; }));
    // Keeps events running after the first update, so that a late second one would still be
    // counted.
    settle(700);
    EXPECT_EQ(updates, 1);
    // The terminator stays part of the code; the log line escapes it.
    EXPECT_EQ(gun->scanCodeGun_receveBuf(), QStringLiteral("AB1234\r\n"));
    EXPECT_TRUE(log.contains(QStringLiteral("接收扫码枪数据:AB1234\\r\\n")));
}

TEST_F(ScanCodeGun, SameCodeTwiceNotifiesOnceAndIsLoggedTwice)
{
    QTcpSocket *side = connectGun();
    ASSERT_NE(side, nullptr);
    int updates = 0;
    QObject::connect(gun.get(), &KScanCodeGun::scanCodeGun_receveBufChanged, [&] { ++updates; });
    send(side, "条码-7");
    // Waiting for the first code to be logged keeps the two sends from merging into one. The
    // second wait also goes by the log, because an unchanged code emits no signal.
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("接收扫码枪数据:条码-7")) == 1; }));
    send(side, "条码-7");
    ASSERT_TRUE(waitFor([&] { return log.count(QStringLiteral("接收扫码枪数据:条码-7")) == 2; }));
    EXPECT_EQ(updates, 1);
}

TEST_F(ScanCodeGun, OverlongCodesAreCappedAndControlsEscapedInTheLog)
{
    QTcpSocket *side = connectGun();
    ASSERT_NE(side, nullptr);
    // The escape sequence takes 4 bytes, so this is 4 bytes over the cap: the code keeps the
    // sequence and maxCodeBytes - 4 of the x's.
    send(side, QByteArray("\x1b[2J") + QByteArray(KScanCodeGun::maxCodeBytes, 'x'));
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("多余部分已丢弃")); }));
    const QString code = gun->scanCodeGun_receveBuf();
    EXPECT_EQ(code.size(), KScanCodeGun::maxCodeBytes);
    EXPECT_TRUE(code.startsWith(QStringLiteral("\x1b[2J")));
    EXPECT_TRUE(log.contains(QStringLiteral("接收扫码枪数据:\\x1b[2Jxxx")));
    EXPECT_EQ(KScanCodeGun::escapedForLog(QStringLiteral("a\tb\x7f\u2028")), QStringLiteral("a\\tb\\x7f\\u2028"));
}

TEST_F(ScanCodeGun, ScannerClosingKeepsTheStateText)
{
    QTcpSocket *side = connectGun();
    ASSERT_NE(side, nullptr);
    side->disconnectFromHost();
    // The flag tells that the link is gone; the state text cannot, as it still reads "connected"
    // afterwards.
    ASSERT_TRUE(waitFor([this] { return !gun->scanCodeGunConnSecusse(); }));
    EXPECT_EQ(gun->scanCodeGun_connectState(), QStringLiteral("扫码枪连接成功"));
    EXPECT_TRUE(log.contains(QStringLiteral("扫码枪断开链接")));
}

TEST_F(ScanCodeGun, BadAddressOrPortFailsAtOnce)
{
    // In turn: a host name instead of an address, a port with a letter, an empty port, and one
    // above 65535.
    const char *cases[][2] = {{"localhost", "2453"}, {"127.0.0.1", "24x"}, {"127.0.0.1", ""}, {"127.0.0.1", "70000"}};
    for (const auto &c : cases) {
        gun->set_scanCodeGun_destIp(QString::fromLatin1(c[0]));
        gun->set_scanCodeGun_destPort(QString::fromLatin1(c[1]));
        gun->connectSeverce();
        EXPECT_EQ(gun->scanCodeGun_connectState(), QStringLiteral("扫码枪未连接成功")) << c[0] << ":" << c[1];
        EXPECT_FALSE(gun->scanCodeGunConnSecusse());
    }
    EXPECT_FALSE(scanner.hasPendingConnections());
}

TEST_F(ScanCodeGun, RefusedConnectionFailsWithoutWaiting)
{
    // Read before close(), after which serverPort() returns 0.
    const int port = scanner.serverPort();
    scanner.close();
    gun->set_scanCodeGun_destPort(QString::number(port));
    gun->connectSeverce();
    ASSERT_TRUE(waitFor([this] { return gun->scanCodeGun_connectState() == QStringLiteral("扫码枪未连接成功"); }));
    // Ended by the refusal, not by the attempt's time running out.
    auto *socket = gun->findChild<QTcpSocket *>();
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->error(), QAbstractSocket::ConnectionRefusedError);
}

TEST(ScanCodeGunSettings, DefaultsFollowTheFile)
{
    {
        KScanCodeGun gun; // no file
        EXPECT_TRUE(gun.scanCodeGun_destIp().isEmpty());
        EXPECT_TRUE(gun.scanCodeGun_destPort().isEmpty());
        EXPECT_EQ(gun.scanCodeGun_connectState(), QStringLiteral("扫码枪等待连接"));
        // Saving with both fields empty creates the file; only with a file there does the next gun
        // come up with the default address and port.
        ASSERT_TRUE(gun.saveSetup());
    }
    {
        KScanCodeGun gun;
        EXPECT_EQ(gun.scanCodeGun_destIp(), QStringLiteral("192.168.0.9"));
        EXPECT_EQ(gun.scanCodeGun_destPort(), QStringLiteral("2453"));
        gun.set_scanCodeGun_destIp(QStringLiteral("10.0.0.7"));
        ASSERT_TRUE(gun.saveSetup());
    }
    QFile file(QStringLiteral("KScanCodeGun.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(stored.value("scanCodeGun_destIp").toString(), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(stored.value("scanCodeGun_destPort").toString(), QStringLiteral("2453"));
    // Just the address and port are stored, both as strings; the state text stays out of the file.
    EXPECT_EQ(stored.size(), 2);
}

} // namespace
