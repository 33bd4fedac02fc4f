// The laser set-up before a layer: laser commands by type and the pulse line
// of card 1, on the simulated card's records.
#include "devices/kfocushightdebugpro.h"
#include "lasertestsupport.h"
#include "logcapture.h"
#include "settings/jobcontrol.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"

#include <QThread>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using Setup = LaserSetupResult;

// setEntry writes this index of the per-layer lists and the laserSendCmd calls pass the same
// number, so the values a case prepares and the set-up it triggers meet in one entry.
constexpr int layer = 3;

// Works on a copy of the whole list: one entry is replaced and the list is handed back through its
// setter. Without that last step the stored settings would stay as they were.
template<typename T, typename Get, typename Set> void setEntry(Get get, Set set, T value)
{
    auto list = get();
    // The entry is assigned, not appended, so the list must already hold at least four entries.
    list[layer] = value;
    set(list);
}

// These settings objects are singletons that outlive a test case. The fixtures call this before
// and after a case, so that one case's values cannot decide another's expected line.
void restoreSettings()
{
    KLayerParameter::ins()->restoreDefaults();
    KProcessParameter::ins()->restoreDefaults();
    KMachineSetting::ins()->restoreDefaults();
    KDeviceConfig::ins()->restoreDefaults();
    KFocusHightDebugPro::ins()->restoreDefaults();
}

// The layer switches and values a case starts from.
struct Layer
{
    // Left at these defaults, a layer takes the fixed-frequency path and yields a G12 line.
    int machineType = 0;
    bool usePSO = false, softPSO = false, seasmaPSO = false, useFPS = false, secondDotPitch = false;
    bool channel1 = true;
    int cutType = 0, modleCutPSO = 0;
    // The two limits differ so that W shows which one was used. With a 10 µs pulse, 10000 Hz gives
    // 1000000/10000 - 10 = 90 and 5000 Hz gives 200 - 10 = 190.
    double lowest = 10000, cLowest = 5000;
};

// Writes every field of the Layer as well as the fixed numbers below, so a table row inherits none
// of these values from the row before it.
void applyLayer(const Layer &l)
{
    KLayerParameter *lp = KLayerParameter::ins();
    KProcessParameter *pp = KProcessParameter::ins();
    KMachineSetting::ins()->set_currentMachineType(l.machineType);
    setEntry([pp] { return pp->usePSO(); }, [pp](auto v) { pp->set_usePSO(v); }, l.usePSO);
    setEntry([lp] { return lp->useSoftPSO(); }, [lp](auto v) { lp->set_useSoftPSO(v); }, l.softPSO);
    setEntry([lp] { return lp->seasmaPSO(); }, [lp](auto v) { lp->set_seasmaPSO(v); }, l.seasmaPSO);
    setEntry([lp] { return lp->useFPS(); }, [lp](auto v) { lp->set_useFPS(v); }, l.useFPS);
    setEntry([lp] { return lp->useSecondDotPicth(); }, [lp](auto v) { lp->set_useSecondDotPicth(v); },
             l.secondDotPitch);
    setEntry([lp] { return lp->cutTypeIndex(); }, [lp](auto v) { lp->set_cutTypeIndex(v); }, l.cutType);
    setEntry([lp] { return lp->modleCutPSO(); }, [lp](auto v) { lp->set_modleCutPSO(v); }, l.modleCutPSO);
    setEntry([lp] { return lp->lowestFrequency(); }, [lp](auto v) { lp->set_lowestFrequency(v); }, l.lowest);
    setEntry([lp] { return lp->c_lowestFrequency(); }, [lp](auto v) { lp->set_c_lowestFrequency(v); }, l.cLowest);
    // Coefficients are stored in percent and sent as fractions: 80 and 50 appear as
    // A0.800000B0.500000.
    setEntry([lp] { return lp->powerCoefficient(); }, [lp](auto v) { lp->set_powerCoefficient(v); }, 80.0);
    setEntry([lp] { return lp->speedCoefficient(); }, [lp](auto v) { lp->set_speedCoefficient(v); }, 50.0);
    // The splitting pair differs from the pair above, so A0.600000B0.400000 proves that the
    // splitting coefficients were taken.
    setEntry([lp] { return lp->s_powerCoefficient(); }, [lp](auto v) { lp->set_s_powerCoefficient(v); }, 60.0);
    setEntry([lp] { return lp->s_speedCoefficient(); }, [lp](auto v) { lp->set_s_speedCoefficient(v); }, 40.0);
    // These two values become the sweep command "SPWM FPS 1.500000,0.250000" when useFPS is on;
    // with it off the expected command carries 0,0.
    setEntry([lp] { return lp->initialPulseW(); }, [lp](auto v) { lp->set_initialPulseW(v); }, 1.5);
    setEntry([lp] { return lp->stepPlusW(); }, [lp](auto v) { lp->set_stepPlusW(v); }, 0.25);
    // Replaces the computed W when the second spacing applies to a long line, hence W3 in the
    // ceramics row.
    setEntry([lp] { return lp->secondDotpitcValue(); }, [lp](auto v) { lp->set_secondDotpitcValue(v); }, 3.0);
    setEntry([lp] { return lp->l_moPaPlusWidth(); }, [lp](auto v) { lp->set_l_moPaPlusWidth(v); }, 100.0);
    setEntry([lp] { return lp->l_moPapower(); }, [lp](auto v) { lp->set_l_moPapower(v); }, 40.0);
    setEntry([pp] { return pp->lineSpeed(); }, [pp](auto v) { pp->set_lineSpeed(v); }, 100.0);
    // Unlike lineSpeed's 100, so C70.000000 in the glass splitting row can only stem from this
    // setting.
    setEntry([pp] { return pp->lineSpeed1(); }, [pp](auto v) { pp->set_lineSpeed1(v); }, 70.0);
    lp->set_laserUseChannel1(l.channel1);
}

// Gives a case default settings and an open simulated card, so that what applyLayer writes is the
// difference under test.
class LaserSetup : public testing::Test
{
protected:
    void SetUp() override
    {
        resetSharedState();
        restoreSettings();
        openSimulatedCard();
    }
    void TearDown() override { restoreSettings(); }
};

const QStringList noFps {"SPWM FPS OPEN", "SPWM FPS 0,0", "SPWM FPS CLOSE"};
// The synchronised line at 50 % duty: V is 2/100*1000*50/100 = 10 µs, and W is the 100 µs period
// of the lowest frequency less those 10, so 90.
const QString longG26 = "G26X0Y0Z0U2V10.000000W90A0.800000B0.500000C100.000000";

// Each row sets up a layer, sends once and compares laser commands and card lines separately. The
// order between the two kinds is therefore not checked here; the pty test further down does that.
// For the G12 rows, 20000 Hz is a 50 µs period, which 40 % duty splits into X20 and Y30.
TEST_F(LaserSetup, DecisionTable)
{
    // Frequency 20000 Hz, duty 40 % unless a case says otherwise; speed 100 mm/s,
    // dot pitch 2 mm (U 2 counts, V 2/100*1000*40/100 = 8 µs ... see each line).
    struct Case
    {
        const char *what;
        int laserType;
        int psoType;
        // Designated initialisers name just the switches a row turns; the other fields keep the
        // struct's defaults.
        Layer layer;
        double duty;
        // An empty list is an expectation too: nothing of that kind may have been recorded.
        QStringList commands;
        QStringList lines;
    } cases[] = {
        {"fixed frequency", 0, 0, {}, 40, {}, {"G12X20.000000Y30.000000"}},
        {"soft switch on film: no sweep, then the long line", 0, 0,
         {.machineType = 1, .softPSO = true}, 50, noFps, {longG26}},
        {"sweep on", 0, 0, {.machineType = 1, .softPSO = true, .useFPS = true}, 50,
         {"SPWM FPS OPEN", "SPWM FPS 1.500000,0.250000", "SPWM 20000.000000,50.000000"}, {longG26}},
        {"hardware switch: no sweep", 0, 0, {.machineType = 1, .usePSO = true}, 50, {}, {longG26}},
        {"cut type 2 keeps the fixed frequency", 0, 0, {.usePSO = true, .cutType = 2}, 40, {},
         {"G12X20.000000Y30.000000"}},
        {"splitting on channel 2", 0, 2, {.channel1 = false}, 40, {}, {"G13X20.000000Y30.000000"}},
        {"splitting on channel 1", 0, 2, {.channel1 = true}, 40, {}, {"G12X20.000000Y30.000000"}},
        {"glass splitting: split coefficients and speed", 0, 2, {.seasmaPSO = true}, 50, {},
         {"G26X0Y0Z0U2V10.000000W190A0.600000B0.400000C70.000000"}},
        {"ceramics short line, W 500000 over the second spacing", 0, 0,
         {.machineType = 2, .usePSO = true, .secondDotPitch = true, .modleCutPSO = 2}, 50, {},
         {"G26X0Y0Z0U2V10.000000W500000"}},
        {"ceramics long line with the second spacing", 0, 0,
         {.machineType = 2, .usePSO = true, .secondDotPitch = true, .modleCutPSO = 1}, 50, {},
         {"G26X0Y0Z0U2V10.000000W3A0.800000B0.500000C100.000000"}},
        {"splitting never takes the second spacing", 0, 2,
         {.machineType = 1, .seasmaPSO = true, .secondDotPitch = true}, 50, {},
         {"G26X0Y0Z0U2V10.000000W190"}},
        {"MOPA: its commands and no card line", 2, 0, {.usePSO = true}, 40,
         {"FLC PW,0", "FLC PA,0", "FLC QW,100.00000", "SPWM 20000.000000,40.000000", "FLC PW,102.000000"}, {}},
        {"Cobrite: only the card line", 4, 0, {}, 40, {}, {"G12X20.000000Y30.000000"}},
        {"unknown type: only the card line", 6, 0, {.usePSO = true}, 50, {}, {longG26}},
    };
    for (const Case &c : cases) {
        applyLayer(c.layer);
        KLaserAllTyep laser;
        laser.set_laserTypeInde(c.laserType);
        // Records accumulate on the card, so without clearing them a row would also be compared
        // with the output of earlier rows.
        mccsim_record_clear();
        // Speed 100 and dot pitch 2 are the same for all rows. A failed check does not end the
        // loop, and the streamed name tells which row it was.
        EXPECT_EQ(laser.laserSendCmd(layer, 20000, c.duty, 100, 2, 50, 0, c.psoType, 1), Setup::Sent)
            << c.what;
        EXPECT_EQ(cardTexts(MCCSIM_REC_CMD), c.commands) << c.what;
        EXPECT_EQ(cardTexts(MCCSIM_REC_LINE), c.lines) << c.what;
    }
}

// A bad value has to be found before the first command leaves, since a laser set up without its
// matching card line would be half configured. The refusal is checked three ways: the result, the
// named value in the log, and pulseLineProblem, which reports the same value without sending.
TEST_F(LaserSetup, RefusalsSendNothing)
{
    // NaN compares false with everything, so a check written as "frequency <= 0" would let it
    // through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Infinity is greater than zero and needs a finiteness check of its own.
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char *what;
        Layer layer;
        double frequency, speed;
        // Must occur in the log and also begin the text from pulseLineProblem.
        const char *named;
    } cases[] = {
        {"zero frequency", {}, 0, 100, "frequency"},
        {"negative frequency", {}, -20000, 100, "frequency"},
        {"NaN frequency", {}, nan, 100, "frequency"},
        {"infinite frequency", {}, inf, 100, "frequency"},
        {"zero speed on the synchronised path", {.usePSO = true}, 20000, 0, "lineSpeeds"},
        {"zero lowest frequency", {.usePSO = true, .lowest = 0}, 20000, 100, "lowestFrequency"},
    };
    for (const Case &c : cases) {
        applyLayer(c.layer);
        // Has to follow applyLayer, which has just written the row's own machine type.
        KMachineSetting::ins()->set_currentMachineType(1); // the sweep commands would go first
        KLaserAllTyep laser;
        // Created anew per row: several rows expect the same word, and an older message must not
        // satisfy a later one.
        LogCapture log;
        mccsim_record_clear();
        EXPECT_EQ(laser.laserSendCmd(layer, c.frequency, 40, c.speed, 2, 50, 0, 0, 1), Setup::Refused)
            << c.what;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.named))) << c.what;
        EXPECT_TRUE(
            laser.pulseLineProblem(layer, c.frequency, c.speed, 0).startsWith(QString::fromLatin1(c.named)))
            << c.what;
        // The mask joins both record kinds, so one count covers laser commands and card lines.
        EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_CMD | MCCSIM_REC_LINE), 0) << c.what;
    }
    // A zero speed on the fixed path is not divided by.
    applyLayer({});
    // The default layer leads to G12, whose two times follow from frequency and duty alone.
    KLaserAllTyep laser;
    EXPECT_EQ(laser.laserSendCmd(layer, 20000, 40, 0, 2, 50, 0, 0, 1), Setup::Sent);
    EXPECT_TRUE(laser.pulseLineProblem(layer, 20000, 0, 0).isEmpty());
}

// A serial laser whose port is closed gets no command; the card's line still
// goes out, and the caller learns that the laser was not reached.
TEST_F(LaserSetup, AClosedPortLeavesOnlyTheCardLine)
{
    applyLayer({});
    for (int type : {1, 3, 5}) {
        KLaserAllTyep serial;
        serial.set_laserTypeInde(type);
        // The port is only named, not opened, which is the state under test.
        serial.set_currentPortName(QStringLiteral("COM7"));
        LogCapture log;
        mccsim_record_clear();
        EXPECT_EQ(serial.laserSendCmd(layer, 20000, 40, 100, 2, 50, 0, 0, 1), Setup::CardOnly) << type;
        // The single-shot call follows the same rule, so the card holds two identical lines
        // afterwards.
        EXPECT_EQ(serial.laserOneSendCmd(0, 20000, 40, 50, 0, 1, 1), Setup::CardOnly) << type;
        EXPECT_TRUE(log.contains(QStringLiteral("激光器串口 COM7 未连接"))) << type;
        EXPECT_EQ(cardTexts(MCCSIM_REC_LINE),
                  (QStringList {"G12X20.000000Y30.000000", "G12X20.000000Y30.000000"}))
            << type;
        EXPECT_TRUE(serial.serialPortClosed()) << type;
    }
    KLaserAllTyep cobrite;
    // This type has no commands to send over a port, so a closed one is not reported as a problem.
    cobrite.set_laserTypeInde(KLaserAllTyep::Cobrite);
    EXPECT_FALSE(cobrite.serialPortClosed()) << "no set-up goes over its port";
}

// The single shot takes its spacing and speed from KFocusHightDebugPro instead of the layer lists.
// The last argument selects the line: 1 gives G12, 2 the synchronised G26, whose V is
// 5/50*1000*40/100 = 40 µs.
TEST_F(LaserSetup, OneShot)
{
    KFocusHightDebugPro *focus = KFocusHightDebugPro::ins();
    focus->set_usePso(true);
    focus->set_pointSpacing(5);
    focus->set_processSpeed(50);
    KLaserAllTyep laser;
    EXPECT_EQ(laser.laserOneSendCmd(0, 20000, 40, 50, 0, 1, 1), Setup::Sent);
    EXPECT_EQ(laser.laserOneSendCmd(0, 20000, 40, 50, 0, 1, 2), Setup::Sent);
    EXPECT_EQ(cardTexts(MCCSIM_REC_LINE),
              (QStringList{"G12X20.000000Y30.000000", "G26X0Y0Z0U5V40.000000W5"}));
    // The synchronised line divides by this speed, so zero must be refused, even though the call
    // itself still passes 50.
    focus->set_processSpeed(0);
    mccsim_record_clear();
    EXPECT_EQ(laser.laserOneSendCmd(0, 20000, 40, 50, 0, 1, 2), Setup::Refused);
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 0);
    // Restored before the laser type changes; otherwise the zero speed could still influence the
    // next result.
    focus->set_processSpeed(50);
    laser.set_laserTypeInde(2);
    // Type 2 gets its commands but no card line, although the last argument asks for the
    // synchronised one.
    EXPECT_EQ(laser.laserOneSendCmd(120, 20000, 40, 50, 30, 1, 2), Setup::Sent);
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), 0);
    // The refused call left no record, so index 2 is this call's third command. value() returns an
    // empty string when there are fewer, which fails the comparison without reading out of range.
    EXPECT_EQ(cardTexts(MCCSIM_REC_CMD).value(2), QStringLiteral("FLC QW,120.00000"));
}

class LaserSetupOnPty : public LaserOnPty
{
protected:
    void SetUp() override
    {
        // Runs first because the peer is used further down.
        LaserOnPty::SetUp();
        restoreSettings();
        openSimulatedCard();
        peer->setStatusReply(QByteArray("STA:0\r"));
    }
    void TearDown() override
    {
        LaserOnPty::TearDown();
        restoreSettings();
    }
    // Runs the set-up on a worker thread, as the cutting thread does, while
    // this thread owns the port.
    bool runOnWorker(std::function<bool()> setup)
    {
        // -1 means still running, 0 and 1 are the outcomes. It is atomic because the worker writes
        // it while this thread polls it.
        std::atomic<int> result {-1};
        // Taken here and carried over by the worker, so the set-up runs under the current job
        // ticket.
        const quint64 ticket = JobControl::ins().taskTicket();
        QThread *worker = QThread::create([&] {
            // A job's thread, carrying its ticket.
            flowticket::Carry job(ticket, flowticket::Flow::Job);
            result = setup() ? 1 : 0;
        });
        worker->start();
        // Must come before wait(), which blocks this thread and with it the port the worker
        // depends on.
        waitFor([&] { return result >= 0; });
        // The lambda refers to locals of this function, and a QThread may not be deleted while it
        // runs, so the thread has to end first.
        worker->wait();
        delete worker;
        return result == 1;
    }
};

TEST_F(LaserSetupOnPty, LaserCommandsBeforeTheCardLine)
{
    applyLayer({.usePSO = true});
    start(3);
    laser->set_noCheckState(true);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    // Drops what connecting has already sent, leaving just the set-up's own frames to compare.
    peer->clear();
    ASSERT_TRUE(runOnWorker(
        [&] { return laser->laserSendCmd(layer, 20000, 50, 100, 2, 50, 0, 0, 4) == Setup::Sent; }));
    QByteArray frames;
    // The frames are joined into one byte string, so a swapped, absent or additional frame fails
    // the comparison.
    for (const QByteArray &f : {KLaserAllTyep::modBusFrame(190, 6, 20, 0, 0), KLaserAllTyep::modBusFrame(101, 6, 20, 0, 0),
                                KLaserAllTyep::modBusFrame(102, 6, 4, 0, 0), KLaserAllTyep::modBusFrame(198, 16, 20, 10000, 0),
                                KLaserAllTyep::modBusFrame(201, 6, 50, 0, 0)})
        frames += f;
    // Written before the call returned, so before the card line.
    EXPECT_EQ(peer->received().toHex(' '), frames.toHex(' '));
    EXPECT_EQ(cardTexts(MCCSIM_REC_LINE), QStringList{longG26});

    // The first laser is destroyed before the next one starts, and the peer is cleared after that,
    // so no bytes of type 3 mix with those of type 5.
    laser.reset();
    peer->clear();
    start(5);
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    mccsim_record_clear();
    // 30000 is 0x7530 in the first frame, and 12.5 travels as 1250, 0x04e2, in the second. The
    // byte before "ef f0" is the XOR of those before it: 0xd0, then 0x75.
    ASSERT_TRUE(runOnWorker(
        [&] { return laser->laserSendCmd(layer, 30000, 50, 100, 2, 12.5, 0, 0, 1) == Setup::Sent; }));
    // The frames have 11 and 9 bytes. The result is not tested here, because the comparison that
    // follows fails on a short answer.
    waitFor([&] { return peer->received().size() >= 20; });
    EXPECT_EQ(peer->received().toHex(' '), QByteArray("1a 06 aa 23 00 00 75 30 d0 ef f0 1a 06 aa 25 04 e2 ") +
                                               QByteArray::number(0x1a ^ 0x06 ^ 0xaa ^ 0x25 ^ 0x04 ^ 0xe2, 16).rightJustified(2, '0') +
                                               " ef f0");
    // The frequency rose to 30000, yet the line is the same: V comes from spacing, speed and duty,
    // W from the lowest frequency.
    EXPECT_EQ(cardTexts(MCCSIM_REC_LINE), QStringList{longG26});
}

} // namespace
