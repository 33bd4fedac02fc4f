// Stops while a device keeps its caller waiting: card 2's motion replies or
// the height controller held. Every way to stop still returns at once, card
// 1's axis stops and switch-offs reach the card long before the device's
// reply limit on the card's clock, and the held device gets its own stop
// behind what it was sent.
#include "wayout.h"

#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "motion/kiochangedell.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/klayerparameter.h"

#include <QRegularExpression>

#include <algorithm>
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

// The load travel's stop on card 1 (table 1): its own axes held where they
// are, or the emergency stop's kills.
QStringList travelStop(bool emergency)
{
    return emergency ? kills() : QStringList {QStringLiteral("#1J/"), QStringLiteral("#2J/")};
}

// True once the records of kind on card from index from hold a record
// matching first, and after it one matching then.
bool heardInOrder(int card, int kind, int from, const QRegularExpression &first, const QRegularExpression &then)
{
    const QStringList heard = cardtesting::recordsSince(card, kind, from);
    const int at = heard.indexOf(first);
    return at >= 0 && heard.indexOf(then, at + 1) > at;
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

    // Every way to stop, from the window's thread to the emergency-stop input.
    std::vector<std::pair<const char *, std::function<void()>>> stops()
    {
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

// A flow talking to a device that keeps it waiting: how the operator starts
// it, the card and the call held, and, once released, the device's own stop
// behind what it was sent.
struct HeldDevice
{
    const char *what;
    int card;
    QString held; // the pattern of the calls held
    std::function<void()> start;
    std::function<QStringList(bool emergency)> cardOne; // the stop's commands on card 1
    std::function<bool(int from)> stoppedBehind; // the device's records from index from
};

} // namespace

// Fault: a stop given while card 2 or the height controller kept a flow
// waiting waited on that device (under the stop-count lock, or on the card's
// poll for the emergency stop): the stop, card 1's axis stops and the laser's
// switch-off came only when the device answered or its reply limit ran out.
TEST_F(HeldDevices, EveryStopRunsWhileADeviceKeepsAFlowWaiting)
{
    KCutter *cutter = KCutter::ins();
    KDualPlatform *table = KDualPlatform::ins();
    ASSERT_EQ(cutter->boardCardNumb(), 2) << "the auxiliary axis is on card 2";
    const int auxiliary = cutter->otherAxsiNumb();
    const double loadX = table->double_loadPosX1(), loadY = table->double_loadPosY1();
    const std::vector<HeldDevice> devices = {
        {"card 2, the auxiliary axis's homing move", 2, QString::asprintf("#%dj-", auxiliary),
         [this] { click(control(openFromRibbon("通用轴调试", "OtherAxsiContryDialog.qml"), "otherHome")); },
         cardOneStop,
         [auxiliary](int from) {
             return heardInOrder(2, MCCSIM_REC_CMD, from,
                                 QRegularExpression(QStringLiteral("^#%1j-$").arg(auxiliary)),
                                 QRegularExpression(QStringLiteral("^#%1JS$").arg(auxiliary)));
         }},
        {"the height controller, the load travel's lift", KHeightController::Card, QStringLiteral("^PRT_11;*"),
         [this] { click(panel("cmd:移到上料")); },
         travelStop,
         [](int from) {
             // Its stop, unless the stop's own lift reached it later.
             const QRegularExpression lift(QStringLiteral("^\\^PRT_11;.*"));
             return heardInOrder(KHeightController::Card, MCCSIM_REC_HC, from, lift,
                                 QRegularExpression(QStringLiteral("^\\^PRT_4;$"))) ||
                 heardInOrder(KHeightController::Card, MCCSIM_REC_HC, from, lift,
                              QRegularExpression(QStringLiteral("^\\^PRT_(11|3);.*")));
         }},
    };
    const auto ways = stops();
    for (const HeldDevice &device : devices) {
        const bool heightController = device.card == KHeightController::Card && device.held.startsWith('^');
        HeightSettings was {};
        if (heightController) {
            was = useHeightController();
            // The load station far away: the travel is still to come when stopped.
            table->set_double_loadPosX1(5000);
            table->set_double_loadPosY1(5000);
        }
        for (const auto &[way, stop] : ways) {
            SCOPED_TRACE(std::string(device.what) + ", " + way);
            const bool emergency = std::string(way) == "the emergency-stop input";
            const int fromCmd = mccsim_record_count(device.card, MCCSIM_REC_CMD);
            const int fromHc = mccsim_record_count(KHeightController::Card, MCCSIM_REC_HC);
            mccsim_hold_replies(device.card, device.held.toLatin1().constData());
            device.start();
            ASSERT_TRUE(waitFor([&device] { return mccsim_held_calls(device.card) == 1; }));

            const int cardOne = mccsim_record_count(1, MCCSIM_REC_CMD);
            const quint64 before = cutter->stopCount();
            {
                StopStart began;
                stop();
                // The stop has returned; its claim lasts until the held device heard its stop.
                EXPECT_TRUE(waitFor([&] { return cutter->stopCount() > before && cutter->isCutStoping(); }))
                    << "the stop's claim ended before the device heard its stop";
                EXPECT_EQ(mccsim_held_calls(device.card), 1) << "the stop ran while the device kept the flow waiting";
                ASSERT_TRUE(began.began());
                // The emergency stop's kills count from the poll that took input 7, the
                // rest from the job controller's stop, which the window's tick gives.
                QStringList ownStop = device.cardOne(emergency);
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
            mccsim_hold_replies(device.card, nullptr);
            EXPECT_TRUE(waitFor([&] { return !cutter->isCutStoping(); }));
            EXPECT_TRUE(waitFor([&] { return device.stoppedBehind(heightController ? fromHc : fromCmd); }))
                << qPrintable(cardtesting::recordsSince(device.card, heightController ? MCCSIM_REC_HC : MCCSIM_REC_CMD,
                                                        heightController ? fromHc : fromCmd)
                                  .join('|'));
            if (emergency)
                releaseEmergency();
            EXPECT_TRUE(waitFor(machineFree)) << qPrintable(stillHolding().join(", "));
        }
        if (heightController) {
            table->set_double_loadPosX1(loadX);
            table->set_double_loadPosY1(loadY);
            restore(was);
        }
    }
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
