// The range finder's check of the sheet before a job, against a scripted
// Modbus TCP peer on loopback and the simulated card.
#include "motorjob.h"

#include "devices/klaseralltyep.h"
#include "devices/kmodbusserialport.h"
#include "settings/flowticket.h"
#include "testsupport/logcapture.h"
#include "testsupport/modbuspeer.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace precutcheck_test {

using namespace motorjob;

namespace {

constexpr int distanceRegister = 19;

// A distance as the range finder sends it: signed 0.1 µm counts, low word first.
QVector<quint16> distance(double mm)
{
    // Rounding comes before the cast because a product such as 0.2 * 10000 need not be exact in
    // binary, and truncation could drop a count. Going through qint32 keeps the sign as two's
    // complement: -0.1 mm is -1000 counts, 0xFFFFFC18, sent as 0xFC18 and then 0xFFFF.
    const auto counts = quint32(qint32(std::lround(mm * 10000)));
    return {quint16(counts & 0xFFFF), quint16(counts >> 16)};
}

// The range finder, the cutter and the parameter objects are shared by the whole process, so
// whatever a test changes in them outlives it unless arrange() or TearDown() puts it back.
class PreCutCheck : public MotorCutting
{
protected:
    void SetUp() override
    {
        MotorCutting::SetUp();
        peer = std::make_unique<ModbusPeer>();
        ASSERT_TRUE(peer->isListening());
        KModBusSerialPort *finder = KModBusSerialPort::ins();
        finder->init();
        // Address and port must be in place before arrange() connects. The port is read from the
        // peer, as each test makes a new one.
        finder->set_modBusSlavIp(QStringLiteral("127.0.0.1"));
        finder->set_modBusSlavPort(QString::number(peer->port()));
        QList<double> counts = KDeviceConfig::ins()->countPerUnit();
        // Axis 3 gets 1000 counts per unit, the factor by which the test of the visited points
        // divides the recorded targets.
        counts[3] = 1000;
        KDeviceConfig::ins()->set_countPerUnit(counts);
        arrange();
    }
    // The range finder linked, two measuring points inside the range (and
    // three unused), Z fitted, the layer focused as the laser page.
    void arrange()
    {
        // The table test calls this again before each row, so anything a row may alter has to be
        // set here: the stop flag, the peer's error answers, the link, the points, the Z switch
        // and the layer's focus.
        KModBusSerialPort *finder = KModBusSerialPort::ins();
        cutter()->set_mainThreadStop(false);
        peer->setExceptions(false);
        peer->scriptReads(distanceRegister, {});
        finder->connectSeverce();
        // The link comes up some time after the request, so the flag is awaited; a check started
        // earlier could be refused for the missing link.
        ASSERT_TRUE(waitFor([finder] { return finder->mudBusTcpConSu(); }));
        finder->set_allowDistance(0.5);
        finder->set_setZeroPosintion(-5);
        // The two lists pair up by index, giving (10, 20) at index 0 and (40, 30) at index 2. The
        // entries at (0, 0) count as unused.
        finder->set_movePointList_x({10, 0, 40, 0, 0});
        finder->set_movePointList_y({20, 0, 30, 0, 0});
        KLayerParameter::ins()->set_useAxisZ(true);
        KProcessParameter *p = KProcessParameter::ins();
        SET_LAYER_ENTRY(p, focusHeight, cutLayer, KLaserAllTyep::ins()->focusPosZ());
    }
    void TearDown() override
    {
        KModBusSerialPort *finder = KModBusSerialPort::ins();
        cutter()->set_mainThreadStop(false);
        // The link is closed while the peer still exists; the peer is destroyed only after the
        // finder has let go of it.
        finder->disConnectSeverce();
        finder->set_useLaserRang(false);
        finder->set_cutDistance(0);
        finder->set_movePointList_x({0, 0, 0, 0, 0});
        finder->set_movePointList_y({0, 0, 0, 0, 0});
        peer.reset();
        MotorCutting::TearDown();
    }

    // The check on a thread of its own (it waits for replies that the GUI
    // thread receives), for entities inside range.
    bool check(const KEntityList &entities, const QRectF &range = QRectF(0, 0, 100, 100))
    {
        bool result = false; // read after the join
        std::atomic<bool> done {false}; // polled while the check runs
        // The ticket is taken on the calling thread and handed to the worker, which carries it for
        // as long as the check runs.
        const quint64 ticket = cutter()->taskTicket();
        std::thread worker([&] {
            // The job's thread, which carries the job's ticket.
            flowticket::Carry job(ticket, flowticket::Flow::Job);
            result = cutter()->cuttingProcess().checkHeightBeforeCut(range, entities);
            done = true;
        });
        // Joining at once would block the very thread that has to receive the replies, and the
        // check would wait for them in vain. The outcome of the wait is not used: join() blocks
        // until the worker has ended in either case.
        waitFor([&] { return done.load(); });
        worker.join();
        return result;
    }

    std::unique_ptr<ModbusPeer> peer;
};

} // namespace

// The logged texts number points in two ways. A point outside the range is named by its index in
// the five-entry list, so (400, 30) is point 2. A deviation too large is named by its place among
// the readings, so the 0.6 measured at that same list entry is point 1. Both count from zero.
TEST_F(PreCutCheck, MeasuresTheSheetAtItsPointsAndKeepsTheMeanOrRefuses)
{
    KModBusSerialPort *finder = KModBusSerialPort::ins();
    const KEntityList sheet {rectangle(10, 10, 50, 50)};
    const struct
    {
        const char *what;
        std::function<void()> arrange;
        bool passes;
        // The value the finder must hold afterwards: the mean of the readings after a pass, (0.2 -
        // 0.1) / 2 = 0.05 in the first row, and 0 after a refusal or without points.
        double cutDistance;
        QString logged;
        // A point outside the range costs no reading although the first point is valid, so the
        // positions are all checked before measuring starts. With 0.2 and 0.6 both readings are
        // taken before the refusal.
        int readings; // requests the peer saw; -1: not counted
    } cases[] = {
        {"points at (0, 0) skipped, the mean kept",
         [this] { peer->scriptReads(distanceRegister, {distance(0.2), distance(-0.1)}); }, true, 0.05,
         QStringLiteral("检测结果列表:(0.2,-0.1) sum==0.1 平均偏差==0.05"), 2},
        {"a point outside the range",
         [finder] { finder->set_movePointList_x({10, 0, 400, 0, 0}); }, false, 0,
         QStringLiteral("位移检测的点2位不在加工范围内"), 0},
        {"a deviation above the allowed one",
         [this] { peer->scriptReads(distanceRegister, {distance(0.2), distance(0.6)}); }, false, 0,
         QStringLiteral("第1个点测量值大于允许最大偏差==0.6"), 2},
        {"a mean exactly at the allowed deviation",
         [this] { peer->scriptReads(distanceRegister, {distance(0.5), distance(0.5)}); }, true, 0.5,
         QStringLiteral("平均偏差==0.5"), 2},
        {"no points",
         [finder] {
             finder->set_movePointList_x({0, 0, 0, 0, 0});
             finder->set_movePointList_y({0, 0, 0, 0, 0});
         },
         true, 0, QString(), 0},
        {"a layer focused apart from the laser page",
         [] {
             KProcessParameter *p = KProcessParameter::ins();
             SET_LAYER_ENTRY(p, focusHeight, cutLayer, KLaserAllTyep::ins()->focusPosZ() + 1);
         },
         false, 0, QStringLiteral("图层1的焦点和激光界面的焦点不一致，基准焦点不同，加工前不可使用激光测距"), 0},
        {"no Z axis", [] { KLayerParameter::ins()->set_useAxisZ(false); }, false, 0,
         QStringLiteral("没有启用Z轴"), 0},
        {"no Modbus link", [finder] { finder->disConnectSeverce(); }, false, 0, QStringLiteral("modbus 未连接"),
         0},
        {"the program ending", [] { KCutter::ins()->set_mainThreadStop(true); }, false, 0, QString(), 0},
        {"a range finder that answers with an error", [this] { peer->setExceptions(true); }, false, 0,
         QStringLiteral("数据个数大小不一致，检查"), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The common state comes first and the row's own change on top of it; the other way round
        // the row's change would be overwritten.
        arrange();
        // No row expects 1.0, so a check that leaves the old value standing fails in every row.
        finder->set_cutDistance(1.0); // the last job's result never carries over
        c.arrange();
        // The peer goes on counting from row to row, so only the difference belongs to this check.
        const int before = peer->requestsAt(distanceRegister);
        LogCapture log;
        EXPECT_EQ(check(sheet), c.passes) << qPrintable(log.messages().join('\n'));
        EXPECT_DOUBLE_EQ(finder->cutDistance(), c.cutDistance);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.contains(c.logged)) << qPrintable(log.messages().join('\n'));
        }
        if (c.readings >= 0) {
            EXPECT_EQ(peer->requestsAt(distanceRegister) - before, c.readings);
        }
    }
}

TEST_F(PreCutCheck, TheZeroHeightAndEveryPointAreVisited)
{
    peer->scriptReads(distanceRegister, {distance(0.1), distance(0.1)});
    // Moves recorded before the check would otherwise stand in front of the expected list.
    mccsim_record_clear();
    ASSERT_TRUE(check({rectangle(10, 10, 50, 50)}));
    QStringList moves;
    for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_MOTOR); ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_MOTOR, i, &r);
        // Only the motor records with the text "move" count. Each becomes axis:target, so a target
        // of -5000 counts on axis 3 reads "3:-5".
        if (QString::fromUtf8(r.text) == QLatin1String("move"))
            moves << QStringLiteral("%1:%2").arg(r.code).arg(r.v[0] / 1000);
    }
    // The order matters: the height is reached before X or Y moves, then each point is approached
    // X first. The unused (0, 0) entries cause no move.
    EXPECT_EQ(moves, (QStringList {"3:-5", "1:10", "2:20", "1:40", "2:30"}));
}

TEST_F(PreCutCheck, AFailedCheckEndsTheJobBeforeAnyLineAndAPassLowersTheFocus)
{
    KModBusSerialPort *finder = KModBusSerialPort::ins();
    // The other tests call the check directly. Here a whole job has to reach it, which takes this
    // switch; TearDown() clears it again.
    finder->set_useLaserRang(true);
    peer->scriptReads(distanceRegister, {distance(0.7), distance(0.7)});
    LogCapture log;
    // This is true for the refused job as well, so the refusal has to be read from the log and
    // from the absence of lines and track pieces.
    ASSERT_TRUE(cutDocument({rectangle(10, 10, 50, 50)}));
    EXPECT_TRUE(log.contains(QStringLiteral("第0个点测量值大于允许最大偏差==0.7"))) << qPrintable(log.messages().join('\n'));
    for (const jobtranscript::Entry &e : jobtranscript::entries())
        EXPECT_NE(e.kind, MCCSIM_REC_LINE) << "line of a refused job: " << qPrintable(e.text);
    EXPECT_TRUE(cuttrack::trackPieces().empty());

    // The second job is to hold one rectangle again, as the single track piece expected at the end
    // shows.
    KDocument::ins()->clear();
    peer->scriptReads(distanceRegister, {distance(0.25), distance(0.25)});
    const double focus = KProcessParameter::ins()->focusHeight().value(cutLayer);
    ASSERT_TRUE(cutDocument({rectangle(10, 10, 50, 50)}));
    EXPECT_DOUBLE_EQ(finder->cutDistance(), 0.25);
    const QStringList lines = jobtranscript::texts(jobtranscript::entries());
    // The mean of 0.25 is subtracted from the layer's focus. The texts are compared whole, so the
    // height must be printed with the six decimals of %f.
    EXPECT_TRUE(lines.contains(QString::asprintf("G01Z%f", focus - 0.25))) << qPrintable(lines.join(' '));
    EXPECT_EQ(cuttrack::trackPieces().size(), 1u);
}

} // namespace precutcheck_test
