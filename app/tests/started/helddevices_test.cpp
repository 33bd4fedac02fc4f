// Stops while a device keeps its caller waiting: card 2's motion replies or
// the height controller held. Every way to stop still returns at once, card
// 1's axis stops and switch-offs reach the card within moments of the card's
// clock, and the held device gets its own stop behind what it was sent.
#include "wayout.h"

#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "motion/kmotionmanager.h"
#include "motion/tests/cardtesting.h"
#include "settings/klayerparameter.h"

#include <QMetaObject>
#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <map>
#include <vector>

using namespace started;

namespace {

constexpr long long stopReachUs = 200000; // the card's clock, from the stop's start

// When the stop began on the card's clock: its count, or before it the
// emergency stop's flag, which the card's poll sets ahead of its kills.
class StopStart
{
public:
    StopStart()
    {
        KCutter::DoorWatch watch;
        watch.stopCounted = [this] { note(); };
        KCutter::setDoorWatch(watch);
        m_flag = QObject::connect(
            KCutter::ins(), &KCutterBase::stopFlagChanged, KCutter::ins(),
            [this] {
                if (KCutter::ins()->stopFlag())
                    note();
            },
            Qt::DirectConnection);
    }
    ~StopStart()
    {
        KCutter::setDoorWatch({});
        QObject::disconnect(m_flag);
    }
    StopStart(const StopStart &) = delete;
    StopStart &operator=(const StopStart &) = delete;

    bool began() const { return m_us.load() >= 0; }
    long long us() const { return m_us.load(); }

private:
    void note()
    {
        long long none = -1;
        m_us.compare_exchange_strong(none, mccsim_now_us());
    }
    std::atomic<long long> m_us {-1};
    QMetaObject::Connection m_flag;
};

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
             [] {
                 const quint64 before = KCutter::ins()->stopCount();
                 setInput(emergencyInput, true);
                 EXPECT_TRUE(waitFor([before] { return KCutter::ins()->stopCount() > before; }));
             }},
        };
    }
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
                EXPECT_TRUE(waitFor([&] { return cutter->stopCount() > before && !cutter->isCutStoping(); }));
                EXPECT_EQ(mccsim_held_calls(device.card), 1) << "the stop ran while the device kept the flow waiting";
                ASSERT_TRUE(began.began());
                const QStringList late = lateOrMissing(cardOne, device.cardOne(emergency), began.us());
                EXPECT_TRUE(late.isEmpty()) << qPrintable(late.join(", "));
            }
            mccsim_hold_replies(device.card, nullptr);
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
