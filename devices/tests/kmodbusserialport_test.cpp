// The range finder against a scripted QModbusTcpServer on loopback.
#include "devices/kmodbusserialport.h"
#include "logcapture.h"
#include "modbuspeer.h"
#include "ptypeer.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <cmath>
#include <memory>
#include <thread>

namespace {

// Exercises the range finder class on three levels: reply texts handed straight to its parsers,
// its settings file, and a live link to a scripted server. On the link, readData and writeDatas
// share a single request slot that a reply, an error or a timeout frees again, and results show up
// in the object's properties. Finder and server both live on the test's thread, so nothing moves
// unless waitFor runs its event loop. ModBusTcp.json in the current directory is shared state and
// must be written before a finder is created.
constexpr auto Input = QModbusDataUnit::InputRegisters;
// Modbus keeps input and holding registers in separate tables. The calls below choose them by Qt's
// numbers, 3 for input and 4 for holding.
constexpr auto Holding = QModbusDataUnit::HoldingRegisters;

// Takes raw bytes, not JSON, so that a damaged file can be written as well.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void writeSettings(const QJsonObject &object)
{
    writeFile(QStringLiteral("ModBusTcp.json"), QJsonDocument(object).toJson());
}

// The port is stored as text. With the automatic connection on, init() contacts the server without
// a further call.
QJsonObject loopbackSettings(int port)
{
    return {{"modBusSlavIp", "127.0.0.1"}, {"modBusSlavPort", QString::number(port)}, {"autoConnectModbusTcp", true}};
}

// Pure reply handling, without a server.
TEST(RangeFinderReplies, DistanceHalvesAreRoundedApart)
{
    // A text is "address:low word:high word" in steps of 0.0001, and the high word carries the
    // sign. For "19:25:1" the high half is 65536 steps, 6.5536, rounded to 6.554; the low half is
    // 0.0025, rounded to 0.003.
    KModBusSerialPort finder;
    struct Case
    {
        const char *text;
        double expected;
    };
    const Case cases[] = {
        {"19:0:65535", -6.554},
        {"19:65535:65535", -0.001},
        {"19:25:1", 6.557}, // 6.554 + 0.003; rounding the whole would give 6.556
        {"19:0:0", 0.0},
        {"19:10000:0", 1.0},
        {"19:0:32767", 214741.811},
    };
    for (const Case &c : cases) {
        finder.checkValueFunction(QString::fromLatin1(c.text));
        EXPECT_NEAR(finder.measureValue(), c.expected, 1e-9) << c.text;
    }
    // The address picks the target: 19 is the measured value, 100 the upper and 102 the lower
    // limit.
    finder.checkValueFunction(QStringLiteral("100:25:1"));
    finder.checkValueFunction(QStringLiteral("102:0:65535"));
    EXPECT_NEAR(finder.highValue(), 6.557, 1e-9);
    EXPECT_NEAR(finder.lowValue(), -6.554, 1e-9);
    // Unreadable texts change nothing.
    for (const char *text : {"", "19:25", "19:2a:1", "19:-5:1", "19:25:1 "}) {
        // The bad texts are an empty one, one with too few fields, a letter among the digits, a
        // minus sign and a trailing space.
        finder.checkValueFunction(QString::fromLatin1(text));
        EXPECT_NEAR(finder.highValue(), 6.557, 1e-9) << text;
        // Still the value of the table's last row, so the limits set in between did not touch it
        // either.
        EXPECT_NEAR(finder.measureValue(), 214741.811, 1e-6) << text;
    }
}

// The device sends codes, not values. Codes past the end of the scale keep its last step: 5 and
// 70000 both give cycle 3, and 7 gives 1024 averages like 6.
TEST(RangeFinderReplies, CycleAndAveragingCodes)
{
    KModBusSerialPort finder;
    const int cycles[][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 3}, {5, 3}, {70000, 3}};
    // A start value that no code yields, so the first row proves that 0 was really written.
    finder.set_measureCheckCycle(7);
    for (const auto &c : cycles) {
        finder.measureCycleFunction(QStringLiteral("112:%1").arg(c[0]));
        EXPECT_EQ(finder.measureCheckCycle(), c[1]) << "code " << c[0];
    }
    const int counts[][2] = {{0, 1}, {1, 4}, {2, 16}, {3, 64}, {4, 256}, {5, 512}, {6, 1024}, {7, 1024}};
    for (const auto &c : counts) {
        finder.averageCountFunction(QStringLiteral("113:%1").arg(c[0]));
        EXPECT_EQ(finder.CheckCycleCount(), c[1]) << "code " << c[0];
    }
    // A missing or unreadable code leaves the previous count in place.
    finder.averageCountFunction(QStringLiteral("113"));
    finder.averageCountFunction(QStringLiteral("113:x"));
    EXPECT_EQ(finder.CheckCycleCount(), 1024);
    // An empty list passes, as it holds nothing that fails. The second list fails on an
    // Arabic-Indic digit, so just 0 to 9 are accepted.
    EXPECT_TRUE(finder.valueIsNumber({}));
    EXPECT_FALSE(finder.valueIsNumber({QStringLiteral("1"), QStringLiteral("١")}));
}

TEST(RangeFinderSettings, LoadingFillsPointsAndPortsAsStored)
{
    {
        // Without a file the port stays at 49152; a file with an empty port yields 502 instead,
        // the standard Modbus TCP port.
        KModBusSerialPort finder; // no file
        EXPECT_FALSE(finder.loadSetup());
        EXPECT_EQ(finder.modBusSlavIp(), QStringLiteral("192.168.1.6"));
        EXPECT_EQ(finder.modBusSlavPort(), QStringLiteral("49152"));
    }
    writeSettings({{"modBusSlavIp", ""}, {"modBusSlavPort", ""}, {"useLaserRang", true},
                   {"movePointList_x", QJsonArray{1, 2, 3, 4, 5, 6, 7}}, {"movePointList_y", QJsonArray{8, 9}},
                   {"allowDistance", 0.25}, {"maxAllowDistance", 2.5}, {"setZeroPosintion", -12.5}});
    KModBusSerialPort finder;
    // Recognisable values that show which points the short stored list leaves alone.
    finder.set_movePointList_y({1, 1, 1, 1, 1});
    int portChanged = 0;
    QObject::connect(&finder, &KModBusSerialPort::modBusSlavPortChanged, [&] { ++portChanged; });
    ASSERT_TRUE(finder.loadSetup());
    EXPECT_EQ(finder.modBusSlavIp(), QStringLiteral("192.168.1.6"));
    EXPECT_EQ(finder.modBusSlavPort(), QStringLiteral("502"));
    // A single signal: loading does not pass through an intermediate port that listeners would
    // react to.
    EXPECT_EQ(portChanged, 1);
    // The file holds seven points, but the list keeps its length of five.
    EXPECT_EQ(finder.movePointList_x(), (QList<double>{1, 2, 3, 4, 5}));
    // Two stored points replace the first two entries; the other three remain.
    EXPECT_EQ(finder.movePointList_y(), (QList<double>{8, 9, 1, 1, 1}));
    EXPECT_TRUE(finder.useLaserRang());
    EXPECT_DOUBLE_EQ(finder.allowDistance(), 0.25);
    EXPECT_DOUBLE_EQ(finder.maxAllowDistance(), 2.5);
    EXPECT_DOUBLE_EQ(finder.setZeroPosintion(), -12.5);

    // What is saved reads back.
    finder.set_modBusSlavPort(QStringLiteral("1502"));
    ASSERT_TRUE(finder.saveSetup());
    KModBusSerialPort again;
    ASSERT_TRUE(again.loadSetup());
    EXPECT_EQ(again.modBusSlavPort(), QStringLiteral("1502"));
    EXPECT_EQ(again.movePointList_y(), (QList<double>{8, 9, 1, 1, 1}));
}

TEST(RangeFinderSettings, DamagedFileIsKeptAsideNotOverwritten)
{
    // The JSON breaks off after a comma, so it cannot be parsed.
    writeFile(QStringLiteral("ModBusTcp.json"), "{\"modBusSlavIp\": \"10.0.0.1\",");
    KModBusSerialPort finder;
    EXPECT_FALSE(finder.loadSetup());
    EXPECT_EQ(finder.modBusSlavIp(), QStringLiteral("192.168.1.6"));
    // Saving is the moment the old contents would be lost. The damaged file is moved to a ".bad-"
    // name first, so its text can still be recovered.
    ASSERT_TRUE(finder.saveSetup());
    const QStringList aside = QDir().entryList({QStringLiteral("ModBusTcp.json.bad-*")});
    ASSERT_EQ(aside.size(), 1);
    QFile kept(aside.first());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("{\"modBusSlavIp\": \"10.0.0.1\","));
}

// Gives a case a finder that is already connected to a scripted server.
class RangeFinder : public testing::Test
{
protected:
    void SetUp() override
    {
        peer = std::make_unique<ModbusPeer>();
        ASSERT_TRUE(peer->isListening());
        // The server picks its port at run time, so it has to exist before the settings can be
        // written, and the settings before the finder.
        writeSettings(loopbackSettings(peer->port()));
        finder = std::make_unique<KModBusSerialPort>();
        finder->init();
        // init() only starts connecting; requests made before the link is up would be refused.
        ASSERT_TRUE(waitFor([this] { return finder->mudBusTcpConSu(); }));
    }
    void TearDown() override
    {
        // The client closes before its server disappears, so a test does not end with a lost link.
        finder.reset();
        peer.reset();
    }

    // Reads and waits until the request slot is free again.
    void read(int type, int address, int count)
    {
        finder->readData(type, address, count, QStringLiteral("NULL"));
        ASSERT_TRUE(waitFor([this] { return !finder->isReading(); }));
    }
    // The condition is never true, so this runs the event loop for the full 150 ms. It gives an
    // unwanted request time to arrive before a test claims there was none.
    void settle() { waitFor([] { return false; }, 150); }

    LogCapture log;
    std::unique_ptr<ModbusPeer> peer;
    std::unique_ptr<KModBusSerialPort> finder;
};

TEST_F(RangeFinder, ReadsDistanceAndStatusFromTheServer)
{
    // The low word comes first: 25 and 1 are the 6.557 worked out above.
    peer->setRegisters(Input, 19, {25, 1});
    peer->setRegisters(Input, 10, {0x0200, 1, 2, 3});
    peer->setRegisters(Holding, 100, {0, 0xFFFF});
    // Same clock as the stamps in Reading, which allows the order before, requested, arrived to be
    // checked.
    const qint64 before = KModBusSerialPort::clockNs();
    read(3, 19, 2);
    EXPECT_NEAR(finder->measureValue(), 6.557, 1e-9);
    EXPECT_GE(finder->lastReading().requestedAtNs, before);
    EXPECT_GE(finder->lastReading().arrivedAtNs, finder->lastReading().requestedAtNs);
    read(3, 10, 4);
    EXPECT_EQ(finder->warnFlage(), (QList<int>{0x0200, 1, 2, 3}));
    read(4, 100, 2);
    EXPECT_NEAR(finder->highValue(), -6.554, 1e-9);
}

TEST_F(RangeFinder, OneRequestAtATime)
{
    // The delay keeps the slot occupied while the next two calls are made.
    peer->setReplyDelay(300);
    finder->readData(3, 19, 2, QStringLiteral("NULL"));
    EXPECT_TRUE(finder->isReading());
    finder->readData(3, 10, 4, QStringLiteral("NULL"));
    EXPECT_TRUE(log.contains(QStringLiteral("正在读取数据")));
    // Writes use the same slot as reads, so a pending read refuses them too.
    EXPECT_FALSE(finder->writeDatas(1, 4, 51, 1));
    ASSERT_TRUE(waitFor([this] { return !finder->isReading(); }));
    // Checked after the slot is free again: the second read was dropped, not queued for later.
    EXPECT_EQ(peer->requestsAt(10), 0);
    // The arguments are value, register type, address and count, so this puts 7 into holding
    // register 60.
    EXPECT_TRUE(finder->writeDatas(7, 4, 60, 1));
    ASSERT_TRUE(waitFor([this] { return !finder->isReading(); }));
    EXPECT_EQ(peer->registerValue(Holding, 60), 7);
}

// zeroAdjustment and saveRegisterValue first read the status at input register 10 and write only
// if it allows that. Status 0x0200 stops the zeroing and 0x0001 stops the saving. Releasing the
// zero point goes through even under 0x0200.
TEST_F(RangeFinder, ZeroAdjustmentChecksTheStatusFirst)
{
    peer->setRegisters(Input, 10, {0x0200, 0, 0, 0});
    peer->setRegisters(Holding, 51, {1});
    finder->zeroAdjustment();
    ASSERT_TRUE(waitFor([this] { return log.contains(QStringLiteral("调零失败:测距仪已经处于调零状态或者报警状态")); }));
    // The refusal is already logged; the pause shows that no write follows it.
    settle();
    EXPECT_TRUE(peer->writes().isEmpty());

    finder->relieveZeroAdjustment();
    // Waiting for the write alone is not enough: the slot must be free as well, or the next call
    // would be turned away.
    ASSERT_TRUE(waitFor([this] { return !peer->writes().isEmpty() && !finder->isReading(); }));
    EXPECT_EQ(peer->writes(), (QList<QPair<int, quint16>>{{51, 0}}));

    peer->setRegisters(Input, 10, {0x0001, 0, 0, 0});
    finder->saveRegisterValue();
    ASSERT_TRUE(waitFor([this] { return log.contains(QStringLiteral("保存失败:测距仪处于报警状态")); }));
    peer->setRegisters(Input, 10, {0, 0, 0, 0});
    finder->zeroAdjustment();
    ASSERT_TRUE(waitFor([this] { return peer->writes().size() == 2 && !finder->isReading(); }));
    finder->saveRegisterValue();
    ASSERT_TRUE(waitFor([this] { return peer->writes().size() == 3 && !finder->isReading(); }));
    // Releasing writes 0 to register 51, zeroing writes 1 to it, and saving writes 0 to register
    // 53. The list also fixes their order.
    EXPECT_EQ(peer->writes(), (QList<QPair<int, quint16>>{{51, 0}, {51, 1}, {53, 0}}));
}

TEST_F(RangeFinder, ConnectingWhileConnectedTouchesNothing)
{
    // Connecting in the fixture has logged this text already, so it must go before the check.
    log.clear();
    EXPECT_TRUE(finder->connectSeverce());
    EXPECT_FALSE(log.contains(QStringLiteral("ip_cmd==")));
}

TEST_F(RangeFinder, SamplingWithPeriodZeroEndsWithItsMessage)
{
    // Code 1 translates to cycle 0, with which sampling cannot run.
    peer->setRegisters(Input, 112, {1});
    peer->setRegisters(Input, 19, {25, 1});
    finder->updateData();
    // Set at once, before a reply has come, so callers can see a start that is still being
    // prepared.
    EXPECT_EQ(finder->isUpdate(), 1);
    ASSERT_TRUE(waitFor([this] { return finder->isUpdate() == 0; }));
    EXPECT_TRUE(log.contains(QStringLiteral("采样周期设置错误，采样失败,请检查程序")));
    // The averaging read came while the cycle read was still out.
    EXPECT_TRUE(log.contains(QStringLiteral("正在读取数据")));
    EXPECT_EQ(finder->CheckCycleCount(), 4);
    EXPECT_EQ(finder->measureCheckCycle(), 0);
    // Sampling ended before it asked for a distance even once.
    EXPECT_EQ(peer->requestsAt(19), 0);
}

TEST_F(RangeFinder, SamplingReadsUntilStoppedOrTheLinkDrops)
{
    // Code 3 translates to cycle 1, the shortest that samples.
    peer->setRegisters(Input, 112, {3});
    peer->setRegisters(Input, 19, {25, 1});
    finder->updateData();
    ASSERT_TRUE(waitFor([this] { return peer->requestsAt(19) >= 3; }));
    EXPECT_NEAR(finder->measureValue(), 6.557, 1e-9);
    finder->set_isUpdate(0);
    // Clearing the flag is only a request to stop, so the test waits for the sampling to end
    // before it starts the next run.
    ASSERT_TRUE(finder->waitForSampling(5000));

    // A lost range finder: no distance left standing, no slot held, sampling over.
    finder->updateData();
    ASSERT_TRUE(waitFor([this] { return peer->requestsAt(19) >= 5; }));
    peer->drop();
    ASSERT_TRUE(waitFor([this] { return !finder->mudBusTcpConSu() && finder->isUpdate() == 0; }));
    ASSERT_TRUE(waitFor([this] { return finder->measureValue() == 0 && !finder->isReading(); }));
    // A negative stamp marks that there is no reading, which a distance of 0 alone could not tell.
    EXPECT_LT(finder->lastReading().requestedAtNs, 0);
    double mm = 1;
    // Without a link the answer is a refusal, not the last distance.
    EXPECT_FALSE(finder->measureDistance(100, &mm));
    finder->readData(3, 19, 2, QStringLiteral("NULL"));
    EXPECT_TRUE(log.contains(QStringLiteral("modbus tcp未连接")));
}

TEST_F(RangeFinder, ExceptionRepliesFreeTheSlotAndChangeNothing)
{
    peer->setRegisters(Input, 19, {25, 1});
    read(3, 19, 2);
    peer->setExceptions(true);
    // Changed after the good reading, so a value of 0 would betray an exception reply that was
    // taken for data.
    peer->setRegisters(Input, 19, {0, 0});
    const KModBusSerialPort::Reading before = finder->lastReading();
    read(3, 19, 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Read Error: ")));
    EXPECT_NEAR(finder->measureValue(), 6.557, 1e-9);
    // The stamp must stay as well; a new one would make the old distance look fresh.
    EXPECT_EQ(finder->lastReading().requestedAtNs, before.requestedAtNs);
    EXPECT_TRUE(finder->writeDatas(1, 4, 51, 1));
    ASSERT_TRUE(waitFor([this] { return !finder->isReading(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Write Error: ")));
    // Requests the library cannot frame are refused before they leave.
    finder->readData(0, 19, 2, QStringLiteral("NULL"));
    finder->readData(3, -1, 2, QStringLiteral("NULL"));
    EXPECT_FALSE(finder->writeDatas(1, 4, 51, -3));
    // One comes from the exception reply and one from each of the two refused reads; writes log
    // under their own text.
    EXPECT_EQ(log.count(QStringLiteral("Read Error: ")), 3);
    EXPECT_FALSE(finder->isReading());
}

TEST_F(RangeFinder, SilentServerTimesOutAndFreesTheSlot)
{
    peer->setRegisters(Input, 19, {25, 1});
    // Far beyond the four tries of one second, so the finder gives up before a reply can come.
    peer->setReplyDelay(60000);
    finder->readData(3, 19, 2, QStringLiteral("NULL"));
    // One second per try, four tries.
    ASSERT_TRUE(waitFor([this] { return !finder->isReading(); }));
    EXPECT_TRUE(log.contains(QStringLiteral("Read Error: ")));
    // Nothing has been read in this case, so the value is still 0 and the stamp below still
    // negative.
    EXPECT_EQ(finder->measureValue(), 0);
    EXPECT_LT(finder->lastReading().requestedAtNs, 0);
}

// The pre-cut check asks from its own thread while the GUI thread runs.
TEST_F(RangeFinder, AReadingOlderThanItsRequestIsRefused)
{
    peer->setRegisters(Input, 19, {25, 1});
    std::atomic<int> outcome {-1};
    double mm = 0;
    // measureDistance waits for a reply that this thread's event loop has to deliver, so it runs
    // on a thread of its own while waitFor keeps the loop going.
    auto measure = [&](int waitMs) {
        outcome = -1;
        std::thread worker([&] { outcome = finder->measureDistance(waitMs, &mm) ? 1 : 0; });
        EXPECT_TRUE(waitFor([&] { return outcome >= 0; }));
        // Also makes reading mm correct, as the worker writes it without a lock.
        worker.join();
        return outcome == 1;
    };
    EXPECT_TRUE(measure(3000));
    EXPECT_NEAR(mm, 6.557, 1e-9);

    // A slow reply asked for before the check arrives inside its wait: not fresh.
    peer->setReplyDelay(700);
    // Now 6.554 instead of 6.557, so the two readings can be told apart.
    peer->setRegisters(Input, 19, {0, 1});
    finder->readData(3, 19, 2, QStringLiteral("NULL"));
    // Were the check's own request let through after that reply, its answer
    // would come 700 ms later still: past this wait either way.
    EXPECT_FALSE(measure(1000));
    // The late reply was still stored as the current value; it was only refused as an answer to
    // the check.
    EXPECT_NEAR(finder->measureValue(), 6.554, 1e-9);
    // Its own reply, later than the wait allows, is not taken either.
    ASSERT_TRUE(waitFor([this] { return !finder->isReading(); }));
    // The wait of 300 ms ends before the 700 ms reply.
    EXPECT_FALSE(measure(300));
    // That reply still holds the slot, which must be free before the last check can ask.
    EXPECT_TRUE(waitFor([this] { return !finder->isReading(); }));
    EXPECT_TRUE(measure(3000));
}

TEST(RangeFinderLink, ServerDownIsReportedAndRequestsRefused)
{
    LogCapture log;
    int freePort = 0;
    {
        ModbusPeer gone;
        // The port of a server that is destroyed at the end of this block, so nothing listens
        // there when the finder connects.
        freePort = gone.port();
    }
    writeSettings(loopbackSettings(freePort));
    KModBusSerialPort finder;
    finder.init();
    ASSERT_TRUE(waitFor([&] { return log.contains(QStringLiteral("modbus tcp连接失败")); }));
    EXPECT_FALSE(finder.mudBusTcpConSu());
    EXPECT_TRUE(log.contains(QStringLiteral("ModbusClient Error Info:")));
    finder.readData(3, 19, 2, QStringLiteral("NULL"));
    EXPECT_TRUE(log.contains(QStringLiteral("modbus tcp未连接")));
    EXPECT_FALSE(finder.writeDatas(1, 4, 51, 1));
    EXPECT_FALSE(finder.isReading());
}

TEST(RangeFinderLink, WithoutAutoConnectNothingIsContacted)
{
    LogCapture log;
    // No settings file was written here, so the automatic connection stays off.
    KModBusSerialPort finder;
    finder.init();
    waitFor([] { return false; }, 100);
    EXPECT_FALSE(log.contains(QStringLiteral("ip_cmd==")));
    EXPECT_FALSE(finder.mudBusTcpConSu());
}

// An independent client (Debian's python3-pymodbus) reads what the scripted
// server holds and sees the write this class made.
TEST_F(RangeFinder, IndependentClientAgrees)
{
    // Prints the two distance words and the zeroing register on one line, in that order.
    const char *probe = "import sys\n"
                        "from pymodbus.client import ModbusTcpClient\n"
                        "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
                        "assert c.connect()\n"
                        "a = c.read_input_registers(19, 2, slave=1).registers\n"
                        "b = c.read_holding_registers(51, 1, slave=1).registers\n"
                        "print(a[0], a[1], b[0])\n"
                        "c.close()\n";
    QProcess check;
    check.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import pymodbus.client")});
    // A Python that cannot be started ends here too, so the test is skipped where the tool is
    // absent.
    if (!check.waitForFinished(hangGuardMs) || check.exitCode() != 0)
        GTEST_SKIP() << "python3-pymodbus is not installed (scripts/setup.sh)";

    peer->setRegisters(Input, 19, {25, 1});
    // A clear status, as zeroAdjustment would otherwise refuse and write nothing.
    peer->setRegisters(Input, 10, {0, 0, 0, 0});
    read(3, 19, 2);
    finder->zeroAdjustment();
    ASSERT_TRUE(waitFor([this] { return !peer->writes().isEmpty() && !finder->isReading(); }));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(probe),
                                                      QString::number(peer->port())});
    ASSERT_TRUE(python.waitForFinished(hangGuardMs));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    // simplified() removes the final line break, which would otherwise stick to the third word.
    const QStringList words = QString::fromLatin1(python.readAllStandardOutput()).simplified().split(' ');
    ASSERT_EQ(words.size(), 3);
    // Puts the client's words into the reply form, so that the same parser computes both
    // distances.
    const QString seen = QStringLiteral("19:%1:%2").arg(words[0], words[1]);
    KModBusSerialPort other;
    other.checkValueFunction(seen);
    EXPECT_DOUBLE_EQ(other.measureValue(), finder->measureValue());
    // The 1 that zeroAdjustment wrote, seen from outside.
    EXPECT_EQ(words[2], QStringLiteral("1"));
}

} // namespace
