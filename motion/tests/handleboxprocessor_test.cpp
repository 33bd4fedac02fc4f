// The pendant's keys against the simulated card and its height controller.
#include "cardtesting.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "devices/kheightcontroller.h"
#include "devices/klaseralltyep.h"
#include "logcapture.h"
#include "motion/handleboxprocessor.h"
#include "motion/kmotionmanager.h"
#include "motion/phb02adaptor.h"
#include "platform/phbx/phbxsim.h"
#include "settings/kdeviceconfig.h"
#include "settings/klayerparameter.h"
#include "settings/kusersetting.h"

#include <gtest/gtest.h>

#include <functional>

namespace handleboxprocessor_test {
namespace {

using namespace cardtesting;

// The jog and stop commands among what card 1 received.
QStringList motionCommands(int from)
{
    // The filter takes the spellings seen in these tests: "j:" for a move by a signed count, as in
    // #1j:5000, "JS" and "JS:" for the two forms of stop, and "j-", which homing sends. A jog
    // command spelled differently would slip past it, and the cases that expect an empty list
    // would still pass.
    QStringList out;
    for (const QString &c : commandsSince(1, from))
        if (c.contains(QStringLiteral("j:")) || c.endsWith(QStringLiteral("JS")) || c.endsWith(QStringLiteral("JS:")) ||
            c.endsWith(QStringLiteral("j-")))
            out << c;
    return out;
}

// The texts recorded for the height controller, which sits at index 2 of the simulator. They reach
// back to the last mccsim_record_clear(), so a test clears the records just before the press it
// wants to look at.
QStringList heightTexts()
{
    QStringList out;
    for (int i = 0; i < mccsim_record_count(2, MCCSIM_REC_HC); ++i) {
        mccsim_record r {};
        mccsim_record_get(2, MCCSIM_REC_HC, i, &r);
        out << QString::fromUtf8(r.text);
    }
    return out;
}

// Apart from the test that runs the pendant's own polling, the tests call the key methods directly
// and then read what the card received and what was shown. The machine state lives in singletons
// that outlast a test, so SetUp() puts back the values that the expected commands depend on.
class PendantKeys : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_FAST, 1);
        mccsim_reset();
        KCutter *cutter = KCutter::ins();
        cutter->set_stopFlag(false);
        cutter->set_isRunning(false);
        cutter->set_isPaused(false);
        cutter->set_handleStepEneble(false);
        cutter->set_handleStepValue(5.0);
        cutter->set_xJogReverse(false);
        cutter->set_yJogReverse(false);
        cutter->set_wJogReverse(false);
        // With 1000 counts per mm on the axes, the expected texts can be worked out by hand: the
        // 5.0 mm step set above becomes 5000 in a jog command.
        KDeviceConfig::ins()->set_countPerUnit(settingsstore::filled(13, 1000.0));
        KDualPlatform::ins()->set_isPlatform2(false);
        KMotionManager::ins()->set_homing(false);
        // With the height controller off, a Z key would show up as a jog of axis 3 on card 1,
        // where motionCommands() sees it.
        KUserSetting::ins()->set_useHeightController(false);
        ASSERT_TRUE(KMotionManager::ins()->openCard(QString::fromLatin1(KMotionManager::Address), 5000));
        // Taken after the card is open, so the commands sent while opening do not count as the
        // keys' work.
        from = commandCount(1);
    }
    // The table test also calls this between its cases, so it must leave the card closed and the
    // job and homing flags clear for the next SetUp().
    void TearDown() override
    {
        KMotionManager::ins()->closeCard();
        KMotionManager::ins()->set_homing(false);
        KCutter::ins()->set_isRunning(false);
        KCutter::ins()->set_isPaused(false);
    }

public:
    QStringList messages;
    // Public because the cases' lambdas reach it through a PendantKeys reference, which protected
    // access from the derived test class would not allow.
    bool modifierDown = false;
    // The second function tells the handler whether a key is down, and here only key 25 can be.
    // Both functions use members through this, so messages and modifierDown are declared above:
    // they exist before the handler and outlive it.
    HandleBoxProcessor keys {[this](const QString &text) { messages << text; },
                             [this](int code) { return modifierDown && code == 25; }};
    int from = 0;
};

TEST_F(PendantKeys, JogsStepsAndJobKeysByState)
{
    struct Case
    {
        const char *what;
        // May be empty for a case that needs nothing beyond SetUp(); the loop checks before
        // calling it.
        std::function<void(PendantKeys &)> setUp;
        std::function<void(HandleBoxProcessor &)> press;
        // Compared as a whole list, so an extra, missing or reordered command fails the case too.
        QStringList moves; // jog and stop commands of card 1
        QStringList shown;
        bool paused; // the job's pause state afterwards
    };
    const std::vector<Case> cases = {
        {"key 25 with key 19: one step per new press, none while held",
         [](PendantKeys &t) { t.modifierDown = true; },
         [](HandleBoxProcessor &k) {
             // Two presses give two steps of 5.0 mm, 5000 counts each. The two held calls between
             // them add nothing, and neither release sends a stop, because a step ends by itself.
             k.key19Pressed();
             k.key19Held();
             k.key19Held();
             k.key19Released();
             k.key19Pressed();
             k.key19Released();
         },
         {"#1j:5000", "#1j:5000"},
         {"手持盒命令：步进 + →   步进长度:5.00 ", "手持盒命令：步进 + →   步进长度:5.00 "},
         false},
        {"key 19 alone: 1000 mm, its release stops axis 1 once",
         {},
         [](HandleBoxProcessor &k) {
             // A continuous jog is a move of 1000 mm, so 1000 * 1000 = 1000000 counts, cut short
             // by the release. The second release finds no jog to end and must not send another
             // #1JS.
             k.key19Pressed();
             k.key19Released();
             k.key19Released();
         },
         {"#1j:1000000", "#1JS"},
         {"手持盒命令：→ "},
         false},
        {"step mode, key 21 shows the negated step",
         [](PendantKeys &) { KCutter::ins()->set_handleStepEneble(true); },
         [](HandleBoxProcessor &k) {
             // The sign belongs to the step itself: 5.0 becomes -5.00 in the text and -5000 on
             // axis 2.
             k.key21Pressed();
             k.key21Released();
         },
         {"#2j:-5000"},
         {"手持盒命令：步进 + ↓   步进长度:-5.00 "},
         false},
        {"second platform: key 15 jogs and stops axis 4",
         [](PendantKeys &) { KDualPlatform::ins()->set_isPlatform2(true); },
         [](HandleBoxProcessor &k) {
             // On the first platform the same key drives axis 2; the release must stop the axis
             // that the press moved, here 4.
             k.key15Pressed();
             k.key15Released();
         },
         {"#4j:1000000", "#4JS"},
         {"手持盒命令：↑ "},
         false},
        {"reversed X: key 17 moves positive",
         [](PendantKeys &) { KCutter::ins()->set_xJogReverse(true); },
         [](HandleBoxProcessor &k) {
             // The reversal changes only the sign sent to the card. The text still shows the arrow
             // of the key.
             k.key17Pressed();
             k.key17Released();
         },
         {"#1j:1000000", "#1JS"},
         {"手持盒命令：← "},
         false},
        {"during a job a continuous press is refused, silently, and its release stops nothing",
         [](PendantKeys &) { KCutter::ins()->set_isRunning(true); },
         [](HandleBoxProcessor &k) {
             // A refused press must leave no trace that its release could act on, since a stop
             // sent now would hit an axis the job is moving.
             k.key19Pressed();
             k.key19Released();
             k.key15Pressed();
             k.key15Released();
         },
         {},
         {},
         false},
        {"during a job steps and Z steps are refused, silently",
         [](PendantKeys &t) {
             KCutter::ins()->set_isRunning(true);
             t.modifierDown = true;
         },
         [](HandleBoxProcessor &k) {
             // Keys 17 and 22 would move X and Z by a step; with a job running neither reaches the
             // card, though the modifier is down.
             k.key17Pressed();
             k.key17Released();
             k.key16Pressed();
             k.key22Pressed();
         },
         {},
         {},
         false},
        {"while homing only keys 7 and 10 act: jogs, job keys, Z silent",
         [](PendantKeys &) { KMotionManager::ins()->set_homing(true); },
         [](HandleBoxProcessor &k) {
             // The presses come without releases, as only the start of an action is in question.
             // Any jog or any shown text fails the case.
             k.key3Pressed();
             k.key4Pressed();
             k.key9Pressed();
             k.key11Pressed();
             k.key12Pressed();
             k.key13Pressed();
             k.key15Pressed();
             k.key16Pressed();
             k.key17Pressed();
             k.key19Pressed();
             k.key21Pressed();
             k.key22Pressed();
             k.key24Pressed();
         },
         {},
         {},
         false},
        {"key 18 while homing aborts it",
         [](PendantKeys &) {
             // Only the homing flag is set and no real homing runs, so the two stops in the
             // expected list come from the abort alone. They carry a colon, unlike the stop of a
             // released jog key.
             KCutter::ins()->initAxis();
             KMotionManager::ins()->set_homing(true);
         },
         [](HandleBoxProcessor &k) { k.key18Pressed(); }, {"#1JS:", "#2JS:"}, {"手持盒命令：停止回零 "}, false},
        {"key 18 while a job runs does nothing",
         [](PendantKeys &) {
             // Both flags are set on purpose: the running job takes precedence, and key 18 may not
             // stop the axes under it.
             KCutter::ins()->set_isRunning(true);
             KMotionManager::ins()->set_homing(true);
         },
         [](HandleBoxProcessor &k) { k.key18Pressed(); },
         {},
         {},
         false},
        {"key 12 pauses a running job", [](PendantKeys &) { KCutter::ins()->set_isRunning(true); },
         [](HandleBoxProcessor &k) { k.key12Pressed(); }, {}, {"手持盒命令：暂停 "}, true},
        {"key 12 during a paused job does nothing; key 11 during a running one neither",
         [](PendantKeys &) {
             KCutter::ins()->set_isRunning(true);
         },
         [](HandleBoxProcessor &k) {
             // Key 11 has nothing to resume yet, the first key 12 pauses and the second finds the
             // job already paused. One text in the list therefore stands for three presses.
             k.key11Pressed();
             k.key12Pressed();
             k.key12Pressed();
         },
         {},
         {"手持盒命令：暂停 "},
         true},
        {"key 11 resumes a paused job",
         [](PendantKeys &) {
             KCutter::ins()->set_isRunning(true);
             KCutter::ins()->set_isPaused(true);
         },
         [](HandleBoxProcessor &k) { k.key11Pressed(); }, {}, {"手持盒命令：继续 "}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The framework calls SetUp() once for the whole test, so each case closes and reopens the
        // card by hand to start from the same state. The call also renews from.
        TearDown();
        SetUp();
        // SetUp() does not touch the shown texts or the modifier, so they would carry over from
        // the case before.
        messages.clear();
        modifierDown = false;
        if (c.setUp)
            c.setUp(*this);
        c.press(keys);
        // Read straight after the press without waiting: the handler has to send its jogs and
        // stops before the key method returns.
        EXPECT_EQ(motionCommands(from), c.moves);
        EXPECT_EQ(messages, c.shown);
        EXPECT_EQ(KCutter::ins()->isPaused(), c.paused);
    }
}

TEST_F(PendantKeys, ZStepsThroughTheHeightControllerWhenChosen)
{
    KDeviceConfig::ins()->set_enableHeightController(true);
    KHeightController::ins()->init();
    KHeightController::ins()->reconnect(); // the simulated card was reset since an earlier init
    KUserSetting::ins()->set_useHeightController(true);
    KCutter::ins()->set_handleStepValue(0.5);
    mccsim_record_clear();
    keys.key16Pressed();
    // Up is negative for the controller: 0.5 mm at 1000 per mm is sent as -500, while the shown
    // text keeps the positive 0.50.
    EXPECT_TRUE(heightTexts().contains(QStringLiteral("^PRT_11;-500;"))) << heightTexts().join(' ').toStdString();
    EXPECT_EQ(messages, QStringList {QStringLiteral("手持盒命令：步进 + Z↑   步进长度:0.50")});
    EXPECT_TRUE(motionCommands(from).isEmpty());

    // During a job the controller's Z steps and follow toggle wait, said in the log.
    KCutter::ins()->set_isRunning(true);
    messages.clear();
    mccsim_record_clear();
    {
        LogCapture log;
        // Both refusals go to the log only. The controller gets no text and the operator's display
        // stays empty.
        keys.key22Pressed();
        keys.key9Pressed();
        EXPECT_TRUE(heightTexts().isEmpty()) << heightTexts().join(' ').toStdString();
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("加工中，调高器移动被拒绝")));
        EXPECT_TRUE(log.contains(QStringLiteral("加工中，调高器跟随被拒绝")));
    }
    KCutter::ins()->set_isRunning(false);
    keys.key9Pressed();
    keys.key9Pressed();
    // Keeps the follow commands 2 and 3 and drops others such as PRT_11. The first press after the
    // job must switch on; had the refused press flipped the state, the order would be 3, then 2.
    const QStringList follow = heightTexts().filter(QRegularExpression(QStringLiteral("^\\^PRT_[23];")));
    EXPECT_EQ(follow, (QStringList {"^PRT_2;", "^PRT_3;"})) << "the refused toggle left the follow off";
    EXPECT_EQ(messages, (QStringList {QStringLiteral("手持盒命令：开启跟随 "), QStringLiteral("手持盒命令：关闭跟随 ")}));

    // Without it, Z steps on axis 3 of the card.
    KUserSetting::ins()->set_useHeightController(false);
    keys.key22Pressed();
    // The list starts at SetUp(), so it also proves that the earlier Z keys sent nothing to the
    // card's axis. Here 0.5 mm gives 500 counts.
    EXPECT_EQ(motionCommands(from), QStringList {QStringLiteral("#3j:500")});
    // The controller and the device settings are singletons, so the changes made above would reach
    // the tests that follow.
    KHeightController::ins()->deInit();
    KDeviceConfig::ins()->restoreDefaults();
}

TEST_F(PendantKeys, LaserShotPassesTheShotInterlocks)
{
    // One full press and release of key 4, reduced to the laser commands that card 1 received
    // meanwhile.
    const auto shot = [this] {
        const int start = commandCount(1);
        keys.key4Pressed();
        keys.key4Released();
        QStringList out;
        for (const QString &c : commandsSince(1, start))
            if (c.startsWith(QStringLiteral("SPWM")))
                out << c;
        return out;
    };
    // Built from the current frequency and duty, so the test does not depend on their values, only
    // on the two decimals of each.
    const QString pulse = QString::asprintf("SPWM%.2lf,%.2lf", KLaserAllTyep::ins()->plusFreq(),
                                            KLaserAllTyep::ins()->plusDuty());
    // The order matters: mode and pulse are set before the output opens, and the release closes
    // it.
    EXPECT_EQ(shot(), (QStringList {"SPWM MODE", pulse, "SPWM OPEN", "SPWM CLOSE"}));
    KCutter::ins()->set_isRunning(true);
    {
        LogCapture log;
        EXPECT_EQ(shot(), QStringList {}) << "no shot while a job runs, and its release leaves the job's laser alone";
        EXPECT_TRUE(log.contains(QStringLiteral("加工中，手持盒点射被拒绝")));
    }
    KCutter::ins()->set_isRunning(false);
    KCutter::ins()->set_stopFlag(true);
    // Only the opening is ruled out here; other laser commands are left open by this check.
    EXPECT_FALSE(shot().contains(QStringLiteral("SPWM OPEN"))) << "the emergency stop refuses the laser";
    KCutter::ins()->set_stopFlag(false);
}

// The shot holds the machine from press to release: a job or another
// control's action started meanwhile is refused, so the release's close never
// reaches a job.
TEST_F(PendantKeys, AHeldShotRefusesAJobUntilItsRelease)
{
    KCutter *cutter = KCutter::ins();
    keys.key4Pressed();
    EXPECT_EQ(cutter->heldAction(), HandleBoxProcessor::shotHold);
    LogCapture log;
    keys.key11Pressed(); // their starts run on the window's thread
    keys.key24Pressed();
    cutter->laserShort();
    // The refusal is logged on another thread, so the test waits for it before it looks at
    // isRunning(). Checked earlier, the flag would be false simply because the start had not been
    // handled.
    EXPECT_TRUE(waitFor([&log] { return log.contains(QStringLiteral("手持盒点射中，开始被拒绝")); }));
    EXPECT_FALSE(cutter->isRunning());
    EXPECT_TRUE(waitFor([&log] { return log.contains(QStringLiteral("手持盒点射中，走边框被拒绝")); }));
    EXPECT_TRUE(log.contains(QStringLiteral("手持盒点射中，点射被拒绝")));
    const int before = commandCount(1);
    keys.key4Released();
    // The refused requests must not have taken over the hold: the release still closes the laser,
    // with exactly one command, and frees the machine.
    EXPECT_EQ(commandsSince(1, before), QStringList {QStringLiteral("SPWM CLOSE")});
    EXPECT_TRUE(cutter->heldAction().isEmpty());
}

// A continuous jog holds the machine from its press to the release of the
// last key that jogs: no job starts meanwhile, whose axis the release would stop.
TEST_F(PendantKeys, AContinuousJogHoldsTheMachineUntilTheLastRelease)
{
    KCutter *cutter = KCutter::ins();
    LogCapture log;
    keys.key19Pressed();
    keys.key15Pressed();
    EXPECT_EQ(cutter->heldAction(), HandleBoxProcessor::jogHold);
    keys.key11Pressed();
    EXPECT_TRUE(waitFor([&log] { return log.contains(QStringLiteral("手持盒点动中，开始被拒绝")); }));
    EXPECT_FALSE(cutter->isRunning());
    // This release stops axis 1 only. The hold ends with the last jogging key, otherwise a job
    // could start while key 15 still moves axis 2.
    keys.key19Released();
    EXPECT_EQ(cutter->heldAction(), HandleBoxProcessor::jogHold) << "key 15 still jogs";
    keys.key15Released();
    EXPECT_TRUE(cutter->heldAction().isEmpty());
    EXPECT_EQ(motionCommands(from), (QStringList {"#1j:1000000", "#2j:1000000", "#1JS", "#2JS"}));
}

// Pins the continuous jog that ran on after the program stopped the pendant
// with key 19 still down.
TEST_F(PendantKeys, StopWithKey19DownStopsItsJogOnTheCard)
{
    PHB02Adaptor *pendant = PHB02Adaptor::ins();
    pendant->stop();
    phbxsim_reset();
    // Key 19 is down before the pendant opens, so the jog comes from its polling and not from a
    // direct call.
    phbxsim_set_keys(19, 0);
    pendant->setHandler(&keys);
    ASSERT_TRUE(pendant->open());
    ASSERT_TRUE(waitFor([&] { return motionCommands(from).contains(QStringLiteral("#1j:1000000")); }));
    // Reads now take 150 ms, and the wait below makes sure that stop() arrives in the middle of
    // one, when the key state last seen is still "down".
    phbxsim_read_latency_us(150000);
    ASSERT_TRUE(waitFor([] { return phbxsim_in_flight() > 0; }));
    pendant->stop();
    // Checked without waiting: the axis must have been stopped by the time stop() returns.
    EXPECT_EQ(motionCommands(from), (QStringList {"#1j:1000000", "#1JS"}));
    const int reads = phbxsim_calls(PHBXSIM_XGETINPUT);
    // Longer than one slow read of 150 ms, so a polling thread that had survived would show up as
    // another call or another jog.
    QThread::msleep(200);
    EXPECT_EQ(phbxsim_calls(PHBXSIM_XGETINPUT), reads);
    EXPECT_EQ(motionCommands(from).size(), 2);
    EXPECT_EQ(phbxsim_in_flight(), 0);
    EXPECT_EQ(phbxsim_anomaly_count(), 0);
}

TEST_F(PendantKeys, Key18HomesOnTheCardAndKey10SwitchesTheAir)
{
    KCutter *cutter = KCutter::ins();
    for (int motor : {1, 2}) {
        mccsim_motor_cfg cfg {};
        // At 1000 counts per mm this puts the positive switch at 500 mm, and the offset below is
        // 20 mm.
        cfg.pos_switch = 500000;
        cfg.neg_switch = -5000; // counts: 5 mm below 0
        cfg.home_lo = 1; // no home window: the home move ends at 0
        cfg.power_on_offset = 20000;
        mccsim_set_motor(1, motor, &cfg);
    }
    cutter->initAxis();
    cutter->set_hasClosedLoop(false); // the card was reset: homing closes the loops again
    keys.key18Pressed();
    EXPECT_EQ(messages, QStringList {QStringLiteral("手持盒命令：初始回零 ")});
    // Both conditions are needed: the task may still be running after the homing flag has dropped,
    // and the command list is read right afterwards.
    ASSERT_TRUE(waitFor([cutter] { return !KMotionManager::ins()->homing() && !cutter->axisTaskRunning(); }));
    const QStringList homing = commandsSince(1, from);
    // Once for each axis: a repeated search or home move counts as a failure, as does a missing
    // one.
    for (const char *text : {"#1j-", "#1hm", "#2j-", "#2hm"})
        EXPECT_EQ(countOf(homing, QString::fromLatin1(text)), 1) << text;

    KLayerParameter *layers = KLayerParameter::ins();
    layers->set_useAir(true);
    layers->set_defualtAir(2.5);
    const int air = KDualPlatform::ins()->airNoticeIo();
    from = commandCount(1);
    keys.key10Pressed();
    EXPECT_TRUE(commandsSince(1, from).contains(QStringLiteral("#3D2.500000")));
    // No poll runs in this test, so the output word is fetched from the card before the pin is
    // read. Key 10 decides between on and off by that state, so the second press depends on this
    // refresh.
    const auto airOutput = [air] {
        // The poll's part: the output word as the card has it.
        KMotionManager::ins()->set_outputState(KMotionManager::ins()->getOutputState());
        return KMotionManager::ins()->getOutputPinState(air);
    };
    EXPECT_TRUE(airOutput());
    from = commandCount(1);
    keys.key10Pressed(); // the air is on: this press closes it
    EXPECT_TRUE(commandsSince(1, from).contains(QStringLiteral("#3D0.000000")));
    EXPECT_FALSE(airOutput());
    layers->set_useAir(false);
}

} // namespace
} // namespace handleboxprocessor_test
