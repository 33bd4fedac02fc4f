// The laser device service and its QCW150 driver on a pseudo-terminal.
#include "devices/klaserdevice.h"
#include "devices/laser_qcw150.h"
#include "lasertestsupport.h"
#include "logcapture.h"
#include "settings/kusersetting.h"

#include <QDataStream>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Frames go over the line as hex text with a closing return. After FEFEFE68FFFF comes the command
// byte, 61 to open and 62 to close; then 00, a data length of 0, the check sum and 55.
const QByteArray openGate = "FEFEFE68FFFF61000000FC1F55\r";
const QByteArray closeGate = "FEFEFE68FFFF62000000B81F55\r";

// A reply frame of the laser with command field cmd, in the same text form.
QByteArray reply(const char *cmd)
{
    // E1 in the command field means that the request was accepted, E2 that it was refused, for
    // opening and closing alike.
    return QByteArray("FEFEFE68FFFF") + cmd + "0000000000055\r";
}

// Frequency, duty and power of the last parameter request the peer got.
QList<float> lastParameters(const QByteArray &received)
{
    const int at = received.lastIndexOf("FEFEFE68FFFF60");
    // 20 characters skip the prefix with the command (14), one more byte (2) and the length field
    // (4); the next 24 are 12 bytes, or three floats.
    const QByteArray data = QByteArray::fromHex(received.mid(at + 20, 24));
    QDataStream in(data);
    in.setByteOrder(QDataStream::BigEndian);
    // Without this the stream would read 8 bytes for each float, and the 12 bytes would not yield
    // three values.
    in.setFloatingPointPrecision(QDataStream::SinglePrecision);
    float f = 0, d = 0, p = 0;
    in >> f >> d >> p;
    return {f, d, p};
}

TEST(Qcw150Frame, GateAndParameterFrames)
{
    EXPECT_EQ(Laser_QCW150::frameText(Laser_QCW150::OpenGate), openGate);
    EXPECT_EQ(Laser_QCW150::frameText(Laser_QCW150::CloseGate), closeGate);
    const QByteArray frame = Laser_QCW150::frame(Laser_QCW150::SetParameters, Laser_QCW150::parameterData(1, 2, -3));
    ASSERT_EQ(frame.size(), 13 + 12);
    EXPECT_EQ(frame.mid(8, 2).toHex(), QByteArray("000c"));
    EXPECT_EQ(frame.mid(10, 12).toHex(), QByteArray("3f80000040000000c0400000"));
    // The check sum leaves out the first four bytes. It covers 18 bytes from offset 4 to the end
    // of the data: 6 of header and 12 of data.
    const quint16 crc = KLaserAllTyep::modBusCrc(frame.mid(4, 18));
    EXPECT_EQ(quint8(frame.at(22)), crc >> 8) << "high byte first";
    EXPECT_EQ(quint8(frame.at(23)), crc & 0xFF);
    EXPECT_EQ(frame.back(), '\x55');
}

class Qcw150OnPty : public testing::Test
{
protected:
    void SetUp() override
    {
        peer = std::make_unique<PtyPeer>();
        ASSERT_TRUE(peer->isOpen());
    }
    std::unique_ptr<PtyPeer> peer;
};

TEST_F(Qcw150OnPty, GateRepliesAndParameters)
{
    LogCapture log;
    Laser_QCW150 laser;
    // Refused before connect, and the refused value is not stored: freq stays 0.
    EXPECT_FALSE(laser.setFreq(100)) << "not open";
    EXPECT_EQ(laser.freq(), 0);
    EXPECT_FALSE(laser.setGate(true));
    ASSERT_TRUE(laser.connect(peer->slavePath()));
    EXPECT_TRUE(log.contains(QStringLiteral("QCW150 连接成功 ")));
    EXPECT_TRUE(laser.isOpen());
    EXPECT_EQ(serialports::holder(peer->slavePath()), QStringLiteral("QCW150"));

    peer->setReply(openGate, reply("E1"));
    peer->setReply(closeGate, reply("E2"));
    EXPECT_TRUE(laser.setGate(true));
    // False here means that the laser refused to close, not that the gate is closed.
    EXPECT_FALSE(laser.setGate(false));
    EXPECT_TRUE(peer->received().contains(openGate));
    EXPECT_TRUE(peer->received().contains(closeGate));
    // A laser that answers nothing: false once the read bound ran out.
    peer->setReply(openGate, QByteArray());
    EXPECT_FALSE(laser.setGate(true));
    // A reply split over two writes is read whole.
    peer->setReply(openGate, QList<PtyPeer::Chunk>{{"FEFEFE68FF", 0}, {"FFE1000000000055\r", 50}});
    EXPECT_TRUE(laser.setGate(true));

    // Each setter sends all three values in one request, hence two requests here. The -1 stands
    // for the power and keeps the 30 set before, so the second request carries 100, 50 and 30.
    ASSERT_TRUE(laser.setPower(30));
    ASSERT_TRUE(laser.setFpd(100, -1, 50));
    ASSERT_TRUE(waitFor([&] { return peer->received().count("FEFEFE68FFFF60") == 2; }));
    EXPECT_EQ(laser.power(), 30);
    EXPECT_EQ(laser.freq(), 100);
    EXPECT_EQ(lastParameters(peer->received()), QList<float>({100, 50, 30}));
}

TEST_F(Qcw150OnPty, AMissingPortFails)
{
    LogCapture log;
    Laser_QCW150 laser;
    EXPECT_FALSE(laser.connect(QStringLiteral("/dev/pranix-no-such-port")));
    EXPECT_TRUE(log.contains(QStringLiteral("QCW150 连接失败 ")));
    EXPECT_FALSE(laser.isOpen());
}

class LaserDevice : public Qcw150OnPty
{
protected:
    void SetUp() override
    {
        Qcw150OnPty::SetUp();
        resetSharedState();
        device = std::make_unique<KLaserDevice>();
    }
    // The device goes first, while the peer still exists. The user settings are shared and outlive
    // the test, so the values changed here are put back for the next one.
    void TearDown() override
    {
        device.reset();
        KUserSetting::ins()->set_laserDeviceType(0);
        KUserSetting::ins()->set_connectType(0);
        KUserSetting::ins()->set_laserDeviceConnectInfo(QStringLiteral("COM0"));
    }
    std::unique_ptr<KLaserDevice> device;
};

TEST_F(LaserDevice, RegistryAndSettings)
{
    EXPECT_EQ(device->modelList(), QStringList{"QCW150"});
    EXPECT_FALSE(device->driver());
    // With no driver the task has nothing to work on, yet it must end and leave isProcessing
    // false.
    device->set_freq(5);
    device->setFreq();
    device->waitForTasks();
    EXPECT_FALSE(device->isProcessing());
    EXPECT_FALSE(device->isConnect());

    const KLaserDevice::Driver made = device->createDriver(QStringLiteral("QCW150"));
    ASSERT_TRUE(made);
    EXPECT_FALSE(device->createDriver(QStringLiteral("QCW300")));
    EXPECT_EQ(device->driver(), made) << "an unknown model keeps the current driver";

    device->set_power(7);
    // A missing key keeps its value, so power stays 7; text where a number belongs leaves duty at
    // 0.
    device->loadSetup(QJsonObject{{"freq", 20000}, {"duty", "half"}});
    EXPECT_DOUBLE_EQ(device->freq(), 20000);
    EXPECT_DOUBLE_EQ(device->duty(), 0);
    EXPECT_DOUBLE_EQ(device->power(), 7);
    QJsonObject saved;
    device->saveSetup(saved);
    EXPECT_EQ(saved, QJsonObject({{"freq", 20000}, {"duty", 0}, {"power", 7}}));
}

TEST_F(LaserDevice, TasksOnTheDriver)
{
    LogCapture log;
    device->createDriver(QStringLiteral("QCW150"));
    // The work is done in a task, so its results are read only after waitForTasks.
    device->connect(QStringLiteral("/dev/pranix-no-such-port"));
    device->waitForTasks();
    EXPECT_FALSE(device->isConnect());
    EXPECT_TRUE(log.contains(QStringLiteral("QCW150 连接失败 ")));

    device->connect(peer->slavePath());
    device->waitForTasks();
    ASSERT_TRUE(device->isConnect());
    peer->setReply(openGate, reply("E2"));
    device->set_laserGate(true);
    // laserGate first holds the wish and, once the task has run, what the laser made of it: E2
    // turns it back to false.
    device->setGate();
    device->waitForTasks();
    EXPECT_FALSE(device->laserGate()) << "a gate the laser refused";
    peer->setReply(openGate, reply("E1"));
    device->set_laserGate(true);
    device->setGate();
    device->waitForTasks();
    EXPECT_TRUE(device->laserGate());
    peer->setReply(closeGate, reply("E1"));
    device->closeGate();
    // Checked before waitForTasks: closeGate drops the flag at once and does not wait for the
    // laser.
    EXPECT_FALSE(device->laserGate());
    device->waitForTasks();
    EXPECT_FALSE(device->laserGate());
    EXPECT_TRUE(peer->received().endsWith(closeGate));
    // A closing the laser refused: the gate is taken as still open.
    peer->setReply(closeGate, reply("E2"));
    device->closeGate();
    device->waitForTasks();
    EXPECT_TRUE(device->laserGate());
    EXPECT_TRUE(log.contains(QStringLiteral("关闭光闸失败")));

    device->set_freq(1000);
    device->set_duty(40);
    device->set_power(60);
    device->setFpd();
    device->waitForTasks();
    ASSERT_TRUE(waitFor([&] { return peer->received().contains("FEFEFE68FFFF60"); }));
    EXPECT_EQ(lastParameters(peer->received()), QList<float>({1000, 40, 60}));
    EXPECT_FALSE(device->isProcessing());
}

// A driver replaced while a task still uses it lives until that task ends.
TEST_F(LaserDevice, ReplacingTheDriverUnderARunningTask)
{
    device->createDriver(QStringLiteral("QCW150"));
    device->connect(peer->slavePath());
    device->waitForTasks();
    ASSERT_TRUE(device->isConnect());
    // The 150 ms delay keeps the task waiting for its answer while the driver is replaced below.
    peer->setReply(openGate, QList<PtyPeer::Chunk>{{reply("E1"), 150}});
    device->set_laserGate(true);
    device->setGate();
    // Seeing the request at the peer proves that the task has already taken the old driver;
    // replaced any earlier, the task could pick up the new one.
    ASSERT_TRUE(waitFor([&] { return peer->received().contains(openGate); }));
    const KLaserDevice::Driver fresh = device->createDriver(QStringLiteral("QCW150"));
    EXPECT_FALSE(fresh->isOpen());
    device->waitForTasks();
    EXPECT_TRUE(device->laserGate()) << "the task finished on the driver it took";
    EXPECT_TRUE(serialports::holder(peer->slavePath()).isEmpty()) << "the old driver closed after its task";
}

TEST_F(LaserDevice, OpenDeviceTakesTheModelOfTheUserSettings)
{
    LogCapture log;
    // The setting is an index into the models. The list has one entry, so 3 lies outside it and no
    // driver is made.
    KUserSetting::ins()->set_laserDeviceType(3);
    device->openDevice();
    device->waitForTasks();
    EXPECT_FALSE(device->driver());
    EXPECT_TRUE(log.contains(QStringLiteral("不在型号表内")));

    KUserSetting::ins()->set_laserDeviceType(0);
    // The number becomes the port name, 7 giving COM7, and the name is stored in the user
    // settings. The driver is kept although that port cannot be opened.
    KUserSetting::ins()->set_connectType(7);
    device->openDevice();
    device->waitForTasks();
    ASSERT_TRUE(device->driver());
    EXPECT_EQ(KUserSetting::ins()->laserDeviceConnectInfo(), QStringLiteral("COM7"));
    EXPECT_FALSE(device->isConnect());
    EXPECT_TRUE(log.contains(QStringLiteral("QCW150 连接失败 ")));
}

TEST_F(LaserDevice, LaserOnAndOffThroughCardOne)
{
    openSimulatedCard();
    device->set_power(50);
    device->set_freq(20000);
    device->set_duty(50);
    device->laserOn();
    EXPECT_TRUE(device->isLaserOn());
    device->laserOff();
    EXPECT_FALSE(device->isLaserOn());
    // The filter drops other card commands. Switching on sets the #3d value before the pulses
    // open; switching off sets it to 0 before they close.
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD).filter(QRegularExpression("^(#3d|SPWM)")),
              QStringList({"#3d50.000000", "SPWM MODE", "SPWM20000.00,50.00", "SPWM OPEN", "#3d0", "SPWM CLOSE"}));
}

} // namespace
