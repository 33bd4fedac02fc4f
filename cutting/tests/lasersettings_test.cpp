// The laser values of a layer before its entities are cut, and the card's
// speed curve selection, on the simulated card and a laser on a pseudo-terminal.
#include "cuttertesting.h"

#include "devices/klaseralltyep.h"
#include "devices/kserialports.h"
#include "document/klineentity.h"
#include "motion/kmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "ptypeer.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "settings/kprocessparameter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>

namespace {

// The tests work on this one layer; its number shows up in the expected "G21T5", and -1 or layer -
// 1 (4) stands for a different layer cut before.
constexpr int layer = 5;

class LaserSettings : public CutterTest
{
protected:
    // Defaults come back before the card is opened, so a test starts from known settings. The
    // record is cleared last, which keeps the commands sent while opening the card out of the
    // first commands() call.
    void SetUp() override
    {
        CutterTest::SetUp();
        restore();
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        mccsim_reset();
        ASSERT_TRUE(KMotionManager::ins()->openCard(QStringLiteral("192.6.6.6"), 5000));
        entity = KEntityPtr(new KEntityLine(0, 0, 1, 0));
        entity->setLayer(layer);
        // The FPS pulse command shows the frequency and duty the laser set-up took.
        KMachineSetting::ins()->set_currentMachineType(1);
        KLayerParameter *layers = KLayerParameter::ins();
        SET_LAYER_ENTRY(layers, useFPS, layer, true);
        mccsim_record_clear();
    }
    void TearDown() override
    {
        KMotionManager::ins()->closeCard();
        restore();
    }
    // The settings objects are singletons that outlive a test, so this runs both before and after
    // each one; values set for layer 5 would otherwise reach the next test.
    static void restore()
    {
        KLayerParameter::ins()->restoreDefaults();
        KProcessParameter::ins()->restoreDefaults();
        KMachineSetting::ins()->restoreDefaults();
        KLaserAllTyep::ins()->set_laserTypeInde(KLaserAllTyep::General);
        KLaserAllTyep::ins()->set_laserContryM(0);
    }
    static KCuttingProcess &process() { return KCutter::ins()->cuttingProcess(); }

    // Reading also empties the card's record, so each call returns just what was sent since the
    // previous call or clear. Keep the result in a variable when it is checked more than once.
    static QStringList commands()
    {
        QStringList texts;
        for (int i = 0; i < mccsim_record_count(1, MCCSIM_REC_CMD); ++i) {
            mccsim_record r {};
            mccsim_record_get(1, MCCSIM_REC_CMD, i, &r);
            texts << QString::fromUtf8(r.text);
        }
        mccsim_record_clear();
        return texts;
    }

    template<typename Condition> static bool waitFor(Condition condition)
    {
        // The leading :: picks the global helper; unqualified, the name would find this member and
        // call itself without end.
        return ::waitFor(condition);
    }

    KEntityPtr entity;
};

} // namespace

TEST_F(LaserSettings, MotorAndGalvoLayersTakeTheirOwnValuesOncePerLayerChange)
{
    KProcessParameter *process = KProcessParameter::ins();
    KLayerParameter *layers = KLayerParameter::ins();
    // The two sources hold different numbers, so the text of a command shows which one was used.
    SET_LAYER_ENTRY(process, laserFreq, layer, 20000.0);
    SET_LAYER_ENTRY(process, laserDuty, layer, 40.0);
    SET_LAYER_ENTRY(process, laserPower, layer, 50.0);
    SET_LAYER_ENTRY(layers, mM_laserFreq, layer, 7000.0);
    SET_LAYER_ENTRY(layers, mM_laserDuty, layer, 30.0);
    SET_LAYER_ENTRY(layers, mM_laserPower, layer, 25.0);

    this->process().sendLayerLaserSettings(entity, layer);
    EXPECT_TRUE(commands().isEmpty()) << "the card holds this layer's values already";

    // -1 matches no layer, so the change from it to layer 5 makes the values go out.
    this->process().sendLayerLaserSettings(entity, -1);
    QStringList sent = commands();
    EXPECT_TRUE(sent.contains("SPWM 20000.000000,40.000000")) << qPrintable(sent.join('|'));
    EXPECT_EQ(sent.last(), "#4D5.000000") << "50 % of 10 V";

    for (int galvoType : {2, 3, 4}) {
        SET_LAYER_ENTRY(layers, cutTypeIndex, layer, galvoType);
        // The previous layer is 4 here, so each pass counts as a layer change and sends again; 25
        // % of 10 V gives the 2.5 checked below.
        this->process().sendLayerLaserSettings(entity, layer - 1);
        sent = commands();
        EXPECT_TRUE(sent.contains("SPWM 7000.000000,30.000000")) << galvoType << qPrintable(sent.join('|'));
        EXPECT_EQ(sent.last(), "#4D2.500000") << galvoType;
    }
}

TEST_F(LaserSettings, SpeedCurvesAreSelectedByNumber)
{
    // The first call runs with the curve switch at its default and gives "G21T5"; the second, with
    // it on, adds ",5". Both are read together, so their order is checked too.
    process().sendCurveSelect(layer);
    KProcessParameter *p = KProcessParameter::ins();
    SET_LAYER_ENTRY(p, isEnableFreqCurse, layer, true);
    process().sendCurveSelect(layer);
    EXPECT_EQ(commands(), (QStringList {"G21T5", "G21T5,5"}));
}

TEST_F(LaserSettings, NonFiniteValuesEndTheJobUnsent)
{
    KProcessParameter *p = KProcessParameter::ins();
    SET_LAYER_ENTRY(p, laserPower, layer, std::numeric_limits<double>::infinity());
    // Cleared first, so a true afterwards can only come from the call below.
    process().stopRequest = false;
    process().sendLayerLaserSettings(entity, -1);
    EXPECT_TRUE(process().stopRequest);
    // The cutting process is shared through KCutter, so the flag is put back for later tests.
    process().stopRequest = false;
    EXPECT_TRUE(commands().isEmpty());
}

// The HCHD laser under its own control takes the power as a register write
// over its serial port, from the cutting thread, and the card's analog power
// output is left alone.
TEST_F(LaserSettings, HchdUnderInternalControlTakesThePowerAsARegisterWrite)
{
    PtyPeer peer;
    ASSERT_TRUE(peer.isOpen());
    const QString path = peer.slavePath();
    serialports::setEnumerator([path] { return QStringList {path}; });
    KLaserAllTyep *laser = KLaserAllTyep::ins();
    laser->set_noCheckState(true);
    laser->set_laserTypeInde(KLaserAllTyep::Hchd);
    laser->set_laserContryM(1);
    laser->set_currentPortName(path);
    laser->init();
    laser->updateAvailablePorts();
    ASSERT_TRUE(waitFor([&] { return laser->isConnectSuc(); }));
    KProcessParameter *p = KProcessParameter::ins();
    // The fraction is dropped, not rounded: 57.8 must arrive as 57 in the frame expected below.
    SET_LAYER_ENTRY(p, laserPower, layer, 57.8);
    // Bytes exchanged while connecting are discarded, so a matching frame must come from the job.
    peer.clear();
    mccsim_record_clear();

    std::atomic<bool> done {false};
    const quint64 ticket = KCutter::ins()->taskTicket();
    QThread *job = QThread::create([&] {
        // The ticket is taken on the test thread and carried into the job's thread, where the
        // settings are sent.
        flowticket::Carry flow(ticket, flowticket::Flow::Job);
        process().sendLayerLaserSettings(entity, -1);
        done = true;
    });
    job->start();
    const QByteArray frame = KLaserAllTyep::modBusFrame(0xC3, 16, 0, 0, 57);
    EXPECT_TRUE(waitFor([&] { return done && peer.received().contains(frame); }))
        << qPrintable(peer.received().toHex(' '));
    // The lambda uses done and ticket by reference, so the thread must end before they go out of
    // scope and before it is deleted.
    job->wait();
    delete job;
    for (const QString &c : commands())
        EXPECT_FALSE(c.startsWith("#4D")) << qPrintable(c);

    laser->deInit();
    serialports::setEnumerator({});
}
