// The general serial port on a pseudo-terminal: settings, scan, sends,
// receive batches and the loss of the port.
#include "logcapture.h"
#include "paneltestsupport.h"
#include "settings/jsonfile.h"

#include <QJsonObject>

namespace {

using SerialPort = PanelOnPty;

// Exercises a KSerialPort linked to a KTouchScreenProcess over a pseudo-terminal whose far end the
// test holds as peer. Stored settings are loaded on construction and checked by init();
// scanPorts() then picks a port and, with autoReConnect set, opens it after a pause. Once open,
// portWriteData() sends text or hex, and received bytes come back in batches through
// notifyReadInfo. The panel's connected state follows the port's, through opening, loss and
// disconnect. Port claims kept by path decide between this port and the laser, and the list in
// ports is what a scan finds.
TEST_F(SerialPort, StoredIndexesOutsideTheirListsResetToZeroAndTheLineFollows)
{
    // Written before the port object exists, because its constructor loads the file. Baud index 9
    // is past the last of 8 entries (7) and data bits index 4 past the last of 4 (3), while parity
    // index 2 is valid.
    jsonfile::writeObject(QStringLiteral("SerialPort.json"),
                          QJsonObject{{"currentBaudRa", 9}, {"currentdataBi", 4}, {"currentparitys", 2},
                                      {"sendUseASCII", false}, {"sendUseHex", true}});
    panel = std::make_unique<KTouchScreenProcess>();
    serial = std::make_unique<KSerialPort>();
    KTouchScreenProcess::link(serial.get(), panel.get());
    // The constructor takes the stored index as it is; only init() holds it against the list. The
    // spies are attached in between to catch the resets.
    EXPECT_EQ(serial->currentBaudRa(), 9);
    EXPECT_TRUE(serial->sendUseHex());
    TextSpy baud(serial.get(), &KSerialPort::currentBaudRaChanged);
    TextSpy bits(serial.get(), &KSerialPort::currentdataBiChanged);
    serial->init();
    EXPECT_EQ(serial->currentBaudRa(), 0);
    EXPECT_EQ(serial->currentdataBi(), 0);
    EXPECT_EQ(serial->currentparitys(), 2);
    EXPECT_EQ(baud.count(), 1);
    EXPECT_EQ(bits.count(), 1);
    EXPECT_EQ(serial->baudRaList(),
              QStringList({"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}));
    EXPECT_EQ(serial->dataBiList(), QStringList({"5", "6", "7", "8"}));
    // The entries follow QSerialPort's own values, in which 3 is one and a half stop bits, so they
    // are not in numeric order.
    EXPECT_EQ(serial->stopBiList(), QStringList({"1", "3", "2"}));
    EXPECT_EQ(serial->paritysList(),
              QStringList({"NoParity", "EvenParity", "OddParity", "SpaceParity", "MarkParity"}));
    EXPECT_EQ(serial->flowCList(), QStringList({"NoFlowControl", "HardwareControl", "SoftwareControl"}));

    serial->set_autoReConnect(true);
    serial->scanPorts();
    ASSERT_TRUE(waitFor([&] { return serial->connectSucc(); }));
    EXPECT_EQ(serial->currentPortName(), peer->slavePath());
    // A pseudo-terminal keeps only the speed; the port keeps what it was given.
    const termios t = lineSettings();
    EXPECT_EQ(cfgetospeed(&t), speed_t(B1200));
    EXPECT_EQ(serial->port().baudRate(), 1200);
    // Index 0 of the data bits list is "5", and index 2 of the parity list is OddParity.
    EXPECT_EQ(serial->port().dataBits(), QSerialPort::Data5);
    EXPECT_EQ(serial->port().parity(), QSerialPort::OddParity);

    ASSERT_TRUE(serial->saveSetup());
    const QJsonObject saved = jsonfile::readObject(QStringLiteral("SerialPort.json")).object;
    // The file began with five keys; saving writes the full set. The -1 below keeps a missing key
    // from passing as index 0.
    EXPECT_EQ(saved.size(), 11);
    EXPECT_EQ(saved.value("currentBaudRa").toInt(-1), 0);
    EXPECT_EQ(saved.value("currentPortName").toString(), peer->slavePath());
    EXPECT_EQ(saved.value("autoReConnect").toBool(), true);
}

TEST_F(SerialPort, WithoutATouchPanelNothingStarts)
{
    declarePanel(false);
    build();
    EXPECT_TRUE(serial->baudRaList().isEmpty());
    serial->set_autoReConnect(true);
    // Longer than one scan interval, so a scan on the timer would have had its chance to fill the
    // port list.
    waitFor([] { return false; }, KSerialPort::scanMs + 300);
    EXPECT_FALSE(serial->connectSucc());
    EXPECT_TRUE(serial->portNameList().isEmpty());
}

TEST_F(SerialPort, OpeningWaitsOnATimerAndOnlyWhileKeptOpen)
{
    build();
    serial->scanPorts();
    // The scan lists the ports even without autoReConnect; only the opening depends on it.
    EXPECT_EQ(serial->portNameList(), ports);
    waitFor([] { return false; }, KSerialPort::openPauseMs + 300);
    EXPECT_FALSE(serial->connectSucc()) << "opened without autoReConnect";

    serial->set_autoReConnect(true);
    QElapsedTimer clock;
    clock.start();
    serial->scanPorts();
    // The GUI thread is not held by the pause: the call returns before the open.
    EXPECT_FALSE(serial->connectSucc());
    ASSERT_TRUE(waitFor([&] { return serial->connectSucc(); }));
    // The clock started before the scan, so it covers the whole pause; 50 ms are allowed for a
    // timer that fires a little early.
    EXPECT_GE(clock.elapsed(), KSerialPort::openPauseMs - 50);
    EXPECT_TRUE(panel->connectSuc()) << "the panel's send loop starts with the port";
    EXPECT_EQ(serialports::holder(peer->slavePath()), KSerialPort::portOwner);
}

TEST_F(SerialPort, SendsTextWithACarriageReturnOrHexDigitsAsBytes)
{
    build();
    ASSERT_TRUE(open(false));
    serial->set_sendUseASCII(true);
    // The sends below are compared byte for byte, so the panel's own traffic must not mix with
    // them.
    silencePanel();
    const QString command = QStringLiteral("5a a5 05 82 00 11 00 00");
    peer->clear();
    serial->portWriteData(command);
    // 8 pairs of digits and 7 spaces make 23 characters, and the carriage return makes 24.
    ASSERT_TRUE(waitFor([&] { return peer->received().size() >= 24; }));
    EXPECT_EQ(peer->received(), QByteArray("5a a5 05 82 00 11 00 00\r"));

    serial->set_sendUseASCII(false);
    serial->set_sendUseHex(true);
    peer->clear();
    serial->portWriteData(command);
    // As hex the spaces drop out and the 16 digits become 8 bytes, with no carriage return added.
    ASSERT_TRUE(waitFor([&] { return peer->received().size() >= 8; }));
    EXPECT_EQ(peer->received(), QByteArray::fromHex("5aa5058200110000"));

    // With neither send mode on, the command is dropped and nothing reaches the line.
    serial->set_sendUseHex(false);
    peer->clear();
    serial->portWriteData(command);
    waitFor([] { return false; }, 100);
    EXPECT_TRUE(peer->received().isEmpty());
}

TEST_F(SerialPort, BurstsCloseTogetherArriveAsOneBatch)
{
    build();
    ASSERT_TRUE(open(true));
    silencePanel();
    TextSpy read(serial.get(), &KSerialPort::notifyReadInfo);
    TextSpy log(serial.get(), &KSerialPort::notifyPortMessageChange);
    peer->send(QByteArray::fromHex("5aa5"));
    ASSERT_TRUE(waitFor([&] { return read.count() == 1; }));
    EXPECT_EQ(read.texts.value(0), QStringLiteral("5aa5"));
    EXPECT_EQ(log.texts.value(0), QStringLiteral("接收:5aa5"));

    read.texts.clear();
    peer->send("\x01\x02");
    QThread::msleep(20);
    peer->send("\x03");
    ASSERT_TRUE(waitFor([&] { return read.count() >= 1; }));
    // Gives a second batch time to show up, so that the count of one proves the bytes were joined.
    waitFor([] { return false; }, 100);
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read.texts.value(0), QStringLiteral("010203"));
}

TEST_F(SerialPort, WithBothReceiveModesOffTheBytesWaitInThePort)
{
    build();
    ASSERT_TRUE(open(true));
    silencePanel();
    serial->set_reciveUseHex(false);
    TextSpy read(serial.get(), &KSerialPort::notifyReadInfo);
    peer->send("ab");
    waitFor([] { return false; }, 150);
    EXPECT_EQ(read.count(), 0);
    // Switching a mode on is followed by one more byte, whose arrival sets off the read; that read
    // also brings the "ab" left in the port.
    serial->set_reciveUseASCII(true);
    peer->send("c");
    ASSERT_TRUE(waitFor([&] { return read.count() == 1; }));
    EXPECT_EQ(read.texts.value(0), QStringLiteral("abc"));
}

TEST_F(SerialPort, APortThatVanishesIsReopenedWhenItComesBackAndAPanelJogStops)
{
    // The simulated card records the commands sent to it, which is how the jog and its stop are
    // seen below.
    openSimulatedCard();
    build();
    ASSERT_TRUE(open(true));
    KCutter::ins()->set_handleStepEneble(false);
    // X right pressed on the panel: a continuous jog.
    panel->functions("5aa506830009010001");
    ASSERT_TRUE(cardTexts(MCCSIM_REC_CMD).contains(QStringLiteral("#1j:1000000")));
    // Empties the record, so that the stop is the only command expected after the port is lost.
    mccsim_record_clear();

    LogCapture log;
    peer->unplug();
    ASSERT_TRUE(waitFor([&] { return !serial->connectSucc(); }));
    EXPECT_FALSE(panel->connectSuc());
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD), QStringList{QStringLiteral("#1JS")});
    EXPECT_TRUE(serialports::holder(peer->slavePath()).isEmpty());
    // Losing the port closes it and frees its claim but leaves this flag set, which is what lets a
    // later scan open it again.
    EXPECT_TRUE(serial->autoReConnect());

    peer = std::make_unique<PtyPeer>();
    // The new pseudo-terminal may have another path, so the scan's list has to be replaced with
    // it; currentPortName must then follow.
    ports = QStringList{peer->slavePath()};
    serial->scanPorts();
    EXPECT_EQ(serial->currentPortName(), peer->slavePath());
    ASSERT_TRUE(waitFor([&] { return serial->connectSucc(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("串口打开成功")));
    EXPECT_TRUE(waitFor([&] { return panel->loopRunning(); }));
}

TEST_F(SerialPort, TheScanLeavesAPortTheLaserHolds)
{
    PtyPeer other;
    ports = QStringList{peer->slavePath(), other.slavePath()};
    // Claimed before the scan, which must pass over the first port and choose the second while
    // still listing both.
    ASSERT_TRUE(serialports::claim(peer->slavePath(), KLaserAllTyep::portOwner));
    build();
    serial->scanPorts();
    EXPECT_EQ(serial->currentPortName(), other.slavePath());
    EXPECT_EQ(serial->portNameList(), ports);

    // A port chosen by hand that the laser holds is not opened.
    serial->set_currentPortName(peer->slavePath());
    serial->set_autoReConnect(true);
    serial->scanPorts();
    waitFor([] { return false; }, KSerialPort::openPauseMs + 300);
    EXPECT_FALSE(serial->connectSucc());
    // The claim was made through a free function and does not end with the fixture's objects, so
    // the test gives it back itself.
    serialports::release(peer->slavePath(), KLaserAllTyep::portOwner);
}

TEST_F(SerialPort, DisconnectClosesAndStopsKeepingThePortOpen)
{
    build();
    ASSERT_TRUE(open(true));
    ASSERT_TRUE(panel->connectSuc());
    LogCapture log;
    serial->portDisconnect();
    EXPECT_FALSE(serial->connectSucc());
    // Unlike a lost port, a disconnect on request also clears this flag, so the scan below finds
    // the port but leaves it closed.
    EXPECT_FALSE(serial->autoReConnect());
    EXPECT_FALSE(panel->connectSuc());
    EXPECT_TRUE(log.contains(QStringLiteral("断开连接")));
    // The panel's loop may end a little after its connected flag drops, so it is waited for.
    EXPECT_TRUE(waitFor([&] { return !panel->loopRunning(); }));
    serial->scanPorts();
    waitFor([] { return false; }, KSerialPort::openPauseMs + 300);
    EXPECT_FALSE(serial->connectSucc());
}

TEST(SerialPortErrors, EachCodeHasItsText)
{
    struct Case
    {
        QSerialPort::SerialPortError error;
        const char *text;
    } cases[] = {
        {QSerialPort::NoError, "no error"},
        {QSerialPort::DeviceNotFoundError, "device not found"},
        {QSerialPort::PermissionError, "permission error"},
        {QSerialPort::OpenError, "device is already opened"},
        {QSerialPort::ParityError, "parity error"},
        {QSerialPort::FramingError, "framing error"},
        {QSerialPort::BreakConditionError, "break condition error"},
        {QSerialPort::WriteError, "write error"},
        {QSerialPort::ReadError, "read error"},
        {QSerialPort::ResourceError, "unknown error"},
        {QSerialPort::UnsupportedOperationError, "unsupported operation error"},
        {QSerialPort::UnknownError, "unknown error"},
        {QSerialPort::TimeoutError, "unknown error"},
        {QSerialPort::NotOpenError, "unknown error"},
    };
    // Codes without a text of their own, such as ResourceError, TimeoutError and NotOpenError,
    // share "unknown error"; the number in the message tells which row failed.
    for (const Case &c : cases)
        EXPECT_EQ(KSerialPort::errorText(c.error), QString::fromLatin1(c.text)) << int(c.error);
}

} // namespace
