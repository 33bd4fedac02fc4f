// Stops while a device keeps its caller waiting: card 2's motion replies or
// the height controller held. Every way to stop still returns at once, card
// 1's axis stops and switch-offs reach the card long before the device's
// reply limit on the card's clock, and the held device gets its own stop
// behind what it was sent. Card 2's own homing axis, moving when stopped,
// gets its own stop where the controller's stands for the head's Z.
#include "startedjob.h"
#include "wayout.h"

#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "motion/kiochangedell.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/klayerparameter.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

using namespace started;

namespace {

// The card's clock, from the stop's start: well inside the 5 s reply limit
// (three tries on card 2) that a stop waiting on the device would sit out,
// and well above what a starved machine adds between two commands.
constexpr long long stopReachUs = 2000000;

// When the stop began on the card's clock: its count.
class StopStart
{
public:
    StopStart()
    {
        KCutter::DoorWatch watch;
        watch.stopCounted = [this] {
            long long none = -1;
            m_us.compare_exchange_strong(none, mccsim_now_us());
        };
        KCutter::setDoorWatch(watch);
    }
    ~StopStart() { KCutter::setDoorWatch({}); }
    StopStart(const StopStart &) = delete;
    StopStart &operator=(const StopStart &) = delete;

    bool began() const { return m_us.load() >= 0; }
    long long us() const { return m_us.load(); }

private:
    std::atomic<long long> m_us {-1};
};

// When the card's poll took input 7 for the emergency stop, on the card's
// clock: its input reads from record index from on (all after the input was
// set) that the level must hold for; -1 before then. The poll's own time
// stamp: a reaction on its thread that waits delays it, not this.
long long emergencyDetectedUs(int from)
{
    int reads = 0;
    const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        if (QLatin1String(r.text) == QLatin1String("*GPRIN1") && ++reads == KIoChangeDell::threshold + 1)
            return r.virt_us;
    }
    return -1;
}

// Each of commands on card 1 from record from on, and how long after start
// on the card's clock its first one came; missing ones are named so.
QStringList lateOrMissing(int from, const QStringList &commands, long long start)
{
    std::map<QString, long long> at;
    const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
        at.emplace(QString::fromUtf8(r.text), r.virt_us);
    }
    QStringList out;
    for (const QString &command : commands) {
        const auto found = at.find(command);
        if (found == at.end())
            out << command + QStringLiteral(" missing");
        else if (found->second - start > stopReachUs)
            out << command + QStringLiteral(" after %1 us").arg(found->second - start);
    }
    return out;
}

// The emergency stop's part on card 1: every motor killed.
QStringList kills()
{
    QStringList out;
    for (int motor = 0; motor <= KMotionManager::Motors; ++motor)
        out << QString::asprintf("#%dK", motor);
    return out;
}

// A stop's part on card 1: each axis stopped (killed by the emergency stop)
// and both PWM channels closed.
QStringList cardOneStop(bool emergency)
{
    QStringList out = emergency ? kills() : QStringList();
    for (int motor = 1; !emergency && motor <= KMotionManager::Motors; ++motor)
        out << QString::asprintf("#%dJS", motor);
    out << QStringLiteral("SPWM CLOSE") << QStringLiteral("SPWM2 CLOSE");
    return out;
}

// A job's stop on card 1: its laser's PWM closed (its axes, in the card's
// program, are the program's to stop), or the emergency stop's kills.
QStringList jobStop(bool emergency)
{
    QStringList out = emergency ? kills() : QStringList();
    out << QStringLiteral("SPWM CLOSE") << QStringLiteral("SPWM2 CLOSE");
    return out;
}

// The load travel's stop on card 1 (table 1): its own axes held where they
// are, or the emergency stop's kills.
QStringList travelStop(bool emergency)
{
    return emergency ? kills() : QStringList {QStringLiteral("#1J/"), QStringLiteral("#2J/")};
}

// Those of commands card 1 has not recorded from index from on.
QStringList missing(int from, const QStringList &commands)
{
    const QStringList sent = cardtesting::commandsSince(1, from);
    QStringList out;
    for (const QString &command : commands)
        if (!sent.contains(command))
            out << command;
    return out;
}

class HeldDevices : public WayOut
{
protected:
    void SetUp() override
    {
        WayOut::SetUp();
        // The card's clock follows the wall's: its records tell when the stop's commands came.
        mccsim_clock_mode(MCCSIM_CLOCK_REAL, 1);
    }
    void TearDown() override
    {
        mccsim_hold_replies(1, nullptr);
        mccsim_hold_replies(KHeightController::Card, nullptr);
        WayOut::TearDown();
    }

    // The height controller on card 2, following with the head on its own (no Z axis).
    struct HeightSettings
    {
        bool axisZ, heightControl;
    };
    HeightSettings useHeightController()
    {
        KLayerParameter *layers = KLayerParameter::ins();
        const HeightSettings was {layers->useAxisZ(), layers->useHeightContry()};
        connectHeightController();
        KCutter::ins()->set_existHeightControl(true);
        layers->set_useAxisZ(false);
        layers->set_useHeightContry(true);
        return was;
    }
    static void restore(const HeightSettings &was)
    {
        KLayerParameter::ins()->set_useAxisZ(was.axisZ);
        KLayerParameter::ins()->set_useHeightContry(was.heightControl);
        KCutter::ins()->set_existHeightControl(false);
    }

    // A way to stop; one that ends the homing alone counts no stop.
    struct StopWay
    {
        const char *what;
        std::function<void()> stop;
        bool counts = true;
    };
    // Every way to stop, from the window's thread to the emergency-stop
    // input; while the homing veil covers the panel, its "停止回零" and the
    // pendant's key 18 in place of the panel's "停止" and key 13.
    std::vector<StopWay> stops(bool homing)
    {
        if (homing) {
            std::vector<StopWay> ways = stops(false);
            ways[0] = {"the veil's 停止回零", [this] { click(control(startedprogram::window(), "stopHomingButton")); }, false};
            ways[1] = {"the pendant's key 18", [] { EXPECT_TRUE(pendantPress(18)); }, false};
            return ways;
        }
        return {
            {"the panel's 停止", [this] { click(panel("stopButton")); }},
            {"the pendant's key 13", [] { EXPECT_TRUE(pendantPress(13)); }},
            {"the stop input", [] { pressInput(stopInput); }},
            {"the emergency-stop input",
             [this] {
                 const quint64 before = KCutter::ins()->stopCount();
                 mccsim_set_input_bit(1, MCCSIM_WORD_GP, emergencyInput, 1);
                 m_emergencyReads = mark();
                 setInput(emergencyInput, true);
                 EXPECT_TRUE(waitFor([before] { return KCutter::ins()->stopCount() > before; }));
             }},
        };
    }
    int m_emergencyReads = 0; // card 1's records from the emergency-stop input's setting on
};

// What a held device hears, in its records (MCCSIM_REC_CMD or _HC on card):
// the calls of order in that order (the held one, the device's stop, what the
// stop itself sends it next), and nothing of the flow's (flow) after its stop.
struct Heard
{
    int card;
    int kind;
    QStringList order;
    QString flow;
};

// The records of heard from index from on, the status polls left out: empty
// when its order is there and nothing of its flow follows the device's stop;
// else what was heard.
QString misheard(const Heard &heard, int from)
{
    static const QRegularExpression polls(QStringLiteral("^(#\\d+MI|\\*GP.*|\\^PRT_5;)$"));
    QStringList records;
    const int total = mccsim_record_count(heard.card, heard.kind);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        if (mccsim_record_get(heard.card, heard.kind, i, &r) != 0)
            return QStringLiteral("dropped");
        const QString record = QString::fromUtf8(r.text);
        if (!polls.match(record).hasMatch())
            records << record;
    }
    const auto find = [&records](const QString &pattern, int from) {
        const QRegularExpression re(pattern);
        for (int i = from; i < records.size(); ++i)
            if (re.match(records[i]).hasMatch())
                return i;
        return -1;
    };
    int at = -1, stopAt = -1;
    for (int i = 0; i < heard.order.size(); ++i) {
        at = find(heard.order[i], at + 1);
        if (at < 0)
            return records.join('|');
        if (i == 1)
            stopAt = at;
    }
    const QRegularExpression flow(heard.flow);
    for (int i = stopAt + 1; i < records.size(); ++i)
        if (flow.match(records[i]).hasMatch())
            return QStringLiteral("after the stop: ") + records.mid(stopAt).join('|');
    return QString();
}

// A flow talking to a device that keeps it waiting: how the operator starts
// it, the card and the call held, and what its devices hear once released.
struct HeldDevice
{
    const char *what;
    int card;
    QString held; // the pattern of the calls held
    std::function<void()> start;
    std::function<QStringList(bool emergency)> cardOne; // a counted stop's commands on card 1
    std::function<std::vector<Heard>(bool emergency)> heard;
    bool homing = false; // its veil covers the panel
    std::function<bool()> ended = {}; // after release: where the stop left the device
    std::function<void()> prepare = {}; // before the device is held
};

// The records of heard from index from, waited on: what they last told
// (misheard) before the simulator's limit dropped them, empty once right.
struct Hearing
{
    const Heard &heard;
    int from;
    QString wrong = QStringLiteral("dropped");

    bool right()
    {
        const QString now = misheard(heard, from);
        if (now != QLatin1String("dropped"))
            wrong = now;
        return now.isEmpty();
    }
};

// Card 2's drives for the main homing on the two-card machine, as long as it
// lasts: the first group's motors 1, 2 and 4 bus drives, which home within
// the simulator's bus homing time, so that the second group begins; motor 3
// far from its limit on the card's wall clock, so that its search is still
// under way when stopped. Put back as they were when it ends.
class Card2HomingDrives
{
public:
    Card2HomingDrives()
    {
        mccsim_get_motor(2, 3, &m_motor3);
        drives(1);
    }
    ~Card2HomingDrives()
    {
        drives(0);
        mccsim_set_position(2, 3, m_motor3.act_counts);
    }
    Card2HomingDrives(const Card2HomingDrives &) = delete;
    Card2HomingDrives &operator=(const Card2HomingDrives &) = delete;

    // Before each homing: motor 3 far from its negative limit again.
    static void motor3FarFromItsLimit() { mccsim_set_position(2, 3, 5e8); }

private:
    static void drives(int bus)
    {
        for (int motor : {1, 2, 4}) {
            mccsim_motor_state st {};
            mccsim_get_motor(2, motor, &st);
            mccsim_motor_cfg cfg {}; // the simulator's own drive, but for bus
            cfg.pos_switch = 1e9;
            cfg.neg_switch = -1e9;
            cfg.home_lo = 1; // no home window
            cfg.home_hi = -1;
            cfg.bus = bus;
            cfg.power_on_offset = st.act_counts; // left where it is
            mccsim_set_motor(2, motor, &cfg);
        }
    }

    mccsim_motor_state m_motor3 {};
};

// The motors of both cards that move, one text each.
QStringList movingMotors()
{
    QStringList out;
    for (int card = 1; card <= 2; ++card)
        for (int motor = 1; motor <= KMotionManager::Motors; ++motor) {
            mccsim_motor_state st {};
            if (mccsim_get_motor(card, motor, &st) == 0 && st.moving)
                out << QString::asprintf("card %d motor %d", card, motor);
        }
    return out;
}

} // namespace

// Fault: a stop given while card 2 or the height controller kept a flow
// waiting waited on that device (under the stop-count lock, on the stopping
// thread for homing's card-2 axes, or on the card's poll for the emergency
// stop): the stop, card 1's axis stops and the laser's switch-off came only
// when the device answered or its reply limit ran out. Once it answered, the
// stop's own lift could be halted by the controller's stop sent after it.
TEST_F(HeldDevices, EveryStopRunsWhileADeviceKeepsAFlowWaiting)
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    KHeightController *hc = KHeightController::ins();
    ASSERT_EQ(cutter->boardCardNumb(), 2) << "the auxiliary axis and the main homing's X, Y are on card 2";
    const HeightSettings was = useHeightController();
    // The load station far away: the travel is still to come when stopped.
    const double loadX = table->double_loadPosX1(), loadY = table->double_loadPosY1();
    table->set_double_loadPosX1(5000);
    table->set_double_loadPosY1(5000);
    const auto headHeight = [] {
        mccsim_hc_state st {};
        mccsim_hc_get_state(&st);
        return st;
    };
    // The sheet out of the head's reach: a step down is never cut short.
    const double surface = headHeight().surface_mm;
    mccsim_hc_set_surface(1000, 0, 0);
    // A Z step of the operator's, down, on the controller.
    const auto zStepDown = [this, cutter] {
        cutter->set_handleStepEneble(true);
        cutter->set_handleStepValue(5);
        click(panel("jog:Z-"));
    };
    const int auxiliary = cutter->otherAxsiNumb();
    const auto onCard2 = [](const QString &held, const QString &stop, const QString &flow) {
        return Heard {2, MCCSIM_REC_CMD, {held, stop}, flow};
    };
    const auto onController = [](const QStringList &order, const QString &flow) {
        return Heard {KHeightController::Card, MCCSIM_REC_HC, order, flow};
    };
    const std::vector<HeldDevice> devices = {
        {"card 2, the auxiliary axis's homing move", 2, QString::asprintf("#%dj-", auxiliary),
         [this] { click(control(openFromRibbon("通用轴调试", "OtherAxsiContryDialog.qml"), "otherHome")); },
         cardOneStop,
         [&](bool) {
             return std::vector<Heard> {onCard2(QStringLiteral("^#%1j-$").arg(auxiliary),
                                                QStringLiteral("^#%1JS$").arg(auxiliary),
                                                QStringLiteral("^#%1(j|hm)").arg(auxiliary))};
         }},
        // The controller raises the head first; card 2's X then waits on its limit move.
        {"card 2, the main homing's move to the limit", 2, QStringLiteral("#1j-"),
         [this] { click(panel("homeButton")); },
         cardOneStop,
         [&](bool) {
             return std::vector<Heard> {
                 onCard2(QStringLiteral("^#1j-$"), QStringLiteral("^#1JS:$"), QStringLiteral("^#\\d+(j|hm|J/)")),
                 onController({QStringLiteral("^\\^PRT_3;"), QStringLiteral("^\\^PRT_4;$")}, QStringLiteral("^\\^PRT_3;"))};
         },
         true},
        // The travel's stop is its own (no lift): the controller's stop follows the lift it was sent.
        {"the height controller, the load travel's lift", KHeightController::Card, QStringLiteral("^PRT_11;*"),
         [this] { click(panel("cmd:移到上料")); },
         travelStop,
         [&](bool) {
             return std::vector<Heard> {onController({QStringLiteral("^\\^PRT_11;"), QStringLiteral("^\\^PRT_4;$")},
                                                     QStringLiteral("^\\^PRT_(11|3);"))};
         }},
        // The head low, a job's first move of the head held: the controller's
        // stop goes before the stop's own lift, which takes the head to its
        // height. The emergency stop lifts nothing.
        {"the height controller, a job's move and the stop's own lift", KHeightController::Card,
         QStringLiteral("^PRT_1*"),
         [this] {
             drawLine();
             click(panel("startButton"));
         },
         jobStop,
         [&](bool emergency) {
             QStringList order {QStringLiteral("^\\^PRT_1"), QStringLiteral("^\\^PRT_4;$")};
             if (!emergency)
                 order << QStringLiteral("^\\^PRT_11;-");
             return std::vector<Heard> {onController(order, QStringLiteral("^\\^PRT_(2|9|10|12|13|16|11;\\d)"))};
         },
         false,
         [&] { return headHeight().moving == 0 && std::abs(headHeight().height_mm - hc->dockHeight()) < 0.1; },
         [&] {
             if (std::abs(headHeight().height_mm - hc->dockHeight()) > 1)
                 return;
             zStepDown();
             EXPECT_TRUE(waitFor([&] {
                 return headHeight().moving == 0 && std::abs(headHeight().height_mm - hc->dockHeight()) > 1 &&
                     std::abs(hc->currentHeight() - headHeight().height_mm) < 0.01 && !hc->operatorMoveOn();
             }));
         }},
    };
    for (const HeldDevice &device : devices) {
        for (const StopWay &way : stops(device.homing)) {
            SCOPED_TRACE(std::string(device.what) + ", " + way.what);
            const bool emergency = std::string(way.what) == "the emergency-stop input";
            const std::vector<Heard> heard = device.heard(emergency);
            if (device.prepare)
                device.prepare();
            std::vector<int> from;
            for (const Heard &h : heard)
                from.push_back(mccsim_record_count(h.card, h.kind));
            mccsim_hold_replies(device.card, device.held.toLatin1().constData());
            device.start();
            ASSERT_TRUE(waitFor([&device] { return mccsim_held_calls(device.card) == 1; }));

            const int cardOne = mccsim_record_count(1, MCCSIM_REC_CMD);
            const quint64 before = cutter->stopCount();
            {
                StopStart began;
                way.stop();
                EXPECT_EQ(mccsim_held_calls(device.card), 1) << "the stop returned only once the device answered";
                if (way.counts) {
                    // The emergency stop's kills count from the poll that took input 7, the
                    // rest from the job controller's stop, which the window's tick gives.
                    const QStringList all = device.cardOne(emergency);
                    EXPECT_TRUE(waitFor([&] { return cutter->stopCount() > before && missing(cardOne, all).isEmpty(); }))
                        << qPrintable(missing(cardOne, all).join(", "));
                    EXPECT_EQ(mccsim_held_calls(device.card), 1) << "card 1's stop waited for the device";
                    EXPECT_TRUE(cutter->isCutStoping()) << "the stop's claim ended before the device heard its stop";
                    ASSERT_TRUE(began.began());
                    QStringList ownStop = all;
                    QStringList late;
                    if (emergency) {
                        const long long detected = emergencyDetectedUs(m_emergencyReads);
                        ASSERT_GE(detected, 0);
                        late = lateOrMissing(cardOne, kills(), detected);
                        for (const QString &kill : kills())
                            ownStop.removeAll(kill);
                    }
                    late += lateOrMissing(cardOne, ownStop, began.us());
                    EXPECT_TRUE(late.isEmpty()) << qPrintable(late.join(", "));
                }
            }
            mccsim_hold_replies(device.card, nullptr);
            EXPECT_TRUE(waitFor([&] { return !cutter->isCutStoping(); }));
            for (size_t i = 0; i < heard.size(); ++i) {
                // What the records last told, before the simulator's limit dropped them.
                QString wrong;
                EXPECT_TRUE(waitFor([&] {
                    const QString now = misheard(heard[i], from[i]);
                    if (now != QLatin1String("dropped"))
                        wrong = now;
                    return now.isEmpty();
                })) << i << ": " << qPrintable(wrong);
            }
            if (device.ended && !emergency) {
                EXPECT_TRUE(waitFor(device.ended)) << headHeight().height_mm << " against " << hc->dockHeight();
            }
            if (emergency)
                releaseEmergency();
            EXPECT_TRUE(waitFor(machineFree)) << qPrintable(stillHolding().join(", "));
        }
    }
    table->set_double_loadPosX1(loadX);
    table->set_double_loadPosY1(loadY);
    mccsim_hc_set_surface(surface, 0, 0);
    restore(was);
}

// Fault: the emergency stop's flag reached the height controller on the
// card's poll, which exchanged "4;" on card 2 there before its kills: with
// the controller silent, the head travelled on for seconds.
TEST_F(HeldDevices, TheEmergencyStopKillsTheMotorsWhileTheHeightControllerIsSilent)
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    const HeightSettings was = useHeightController();
    const double loadX = table->double_loadPosX1(), loadY = table->double_loadPosY1();
    table->set_double_loadPosX1(5000);
    table->set_double_loadPosY1(5000);
    const auto travelling = [] {
        mccsim_motor_state st {};
        return mccsim_get_motor(1, 1, &st) == 0 && st.moving;
    };
    click(panel("cmd:移到上料"));
    ASSERT_TRUE(waitFor(travelling));

    const int fromHc = mccsim_record_count(KHeightController::Card, MCCSIM_REC_HC);
    const int from = mark();
    const quint64 stops = cutter->stopCount();
    {
        // The window's thread held meanwhile: its status asks never reach the silent controller.
        mccsim_hold_replies(KHeightController::Card, "^PRT_*");
        mccsim_set_input_bit(1, MCCSIM_WORD_GP, emergencyInput, 1);
        const int reads = mark();
        const QStringList all = kills();
        const auto killed = [&] {
            const QStringList sent = cardtesting::commandsSince(1, from);
            return std::all_of(all.begin(), all.end(), [&](const QString &k) { return sent.contains(k); });
        };
        EXPECT_TRUE(whileWindowBusy(killed)) << qPrintable(cardtesting::commandsSince(1, from).join('|'));
        const long long detected = emergencyDetectedUs(reads);
        ASSERT_GE(detected, 0);
        const QStringList late = lateOrMissing(from, all, detected);
        EXPECT_TRUE(late.isEmpty()) << qPrintable(late.join(", "));
        // The controller's stop waits for its answer off the poll's thread.
        EXPECT_TRUE(whileWindowBusy([] { return mccsim_held_calls(KHeightController::Card) >= 1; }));
        mccsim_hold_replies(KHeightController::Card, nullptr);
    }
    EXPECT_TRUE(waitFor([fromHc] {
        return cardtesting::recordsSince(KHeightController::Card, MCCSIM_REC_HC, fromHc)
            .contains(QStringLiteral("^PRT_4;"));
    })) << qPrintable(cardtesting::recordsSince(KHeightController::Card, MCCSIM_REC_HC, fromHc).join('|'));
    EXPECT_TRUE(waitFor([&] { return cutter->stopCount() > stops && !cutter->isCutStoping(); }));
    releaseEmergency();
    EXPECT_TRUE(waitFor(machineFree)) << qPrintable(stillHolding().join(", "));
    table->set_double_loadPosX1(loadX);
    table->set_double_loadPosY1(loadY);
    restore(was);
}

// Fault: on the two-card machine with a height controller, homing's stop
// took card 2's motor 3 (压片X轴), homed in the second group, for the head's
// Z that the controller raised: "停止回零", the pendant's key 18 and the
// emergency stop sent it no stop of its own, and it went on searching its
// limit after the homing had ended.
TEST_F(HeldDevices, EveryStopOfTheHomingStopsCardTwosMotorThreeOnItsWay)
{
    KCutter *cutter = KCutter::ins();
    ASSERT_EQ(cutter->boardCardNumb(), 2) << "the second group's motor 3 is on card 2";
    const HeightSettings was = useHeightController();
    const Card2HomingDrives drives;
    const auto searching = [] {
        mccsim_motor_state st {};
        return mccsim_get_motor(2, 3, &st) == 0 && st.moving;
    };
    // Motor 3's search, and nothing of the homing's moves on card 2 after its stop.
    const Heard card2 {2, MCCSIM_REC_CMD, {QStringLiteral("^#3j-$"), QStringLiteral("^#3JS:$")},
                       QStringLiteral("^#\\d+(j|hm|J/)")};
    // The head's raise before, and never after, the controller's stop.
    const Heard controller {KHeightController::Card, MCCSIM_REC_HC,
                            {QStringLiteral("^\\^PRT_3;"), QStringLiteral("^\\^PRT_4;$")},
                            QStringLiteral("^\\^PRT_3;")};
    for (const StopWay &way : stops(true)) {
        SCOPED_TRACE(way.what);
        const bool emergency = std::string(way.what) == "the emergency-stop input";
        const int fromCard2 = mccsim_record_count(card2.card, card2.kind);
        const int fromController = mccsim_record_count(controller.card, controller.kind);
        Card2HomingDrives::motor3FarFromItsLimit();
        click(panel("homeButton"));
        const auto homingMoves = [fromCard2] {
            static const QRegularExpression move(QStringLiteral("^#\\d+(j|hm)"));
            return cardtesting::commandsSince(2, fromCard2).filter(move);
        };
        // The first group done: the head raised, card 2's motors 1, 2 and 4 homed.
        ASSERT_TRUE(waitFor([&] { return homingMoves().contains(QStringLiteral("#3j-")) && searching(); }))
            << qPrintable(homingMoves().join('|'));

        way.stop();
        // Every motor of both cards at rest, as the cards tell it, and what
        // card 2 and the controller heard.
        Hearing onCard2 {card2, fromCard2}, onController {controller, fromController};
        EXPECT_TRUE(waitFor([&] {
            const bool card2Right = onCard2.right(), controllerRight = onController.right();
            return card2Right && controllerRight && movingMotors().isEmpty();
        })) << "moving: " << qPrintable(movingMotors().join(", "))
            << "\ncard 2 heard: " << qPrintable(onCard2.wrong)
            << "\nthe controller heard: " << qPrintable(onController.wrong);
        EXPECT_TRUE(waitFor([&] { return !cutter->isCutStoping() && !KMotionManager::ins()->homing(); }));
        if (emergency)
            releaseEmergency();
        EXPECT_TRUE(waitFor(machineFree)) << qPrintable(stillHolding().join(", "));
    }
    restore(was);
}
