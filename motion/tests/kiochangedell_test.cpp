// The machine inputs against the simulated card: one poll at a time over the
// input word that the main motion manager shows.
#include "cardtesting.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "logcapture.h"
#include "motion/kiochangedell.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/klayerparameter.h"
#include "settings/kmachinesetting.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <functional>

namespace kiochangedell_test {
namespace {

using namespace cardtesting;

// What the job controller was asked to do.
struct Requests
{
    // Atomic because the signals may be emitted on a job or pool thread while the test reads the
    // counts.
    std::atomic<int> stops {0}, pauses {0}, dellStops {0}, begins {0};
    QList<QMetaObject::Connection> connections;
    Requests()
    {
        KCutter *c = KCutter::ins();
        // Connected without a receiver object, so the lambda runs directly on the emitting thread
        // and needs no event loop.
        connections << QObject::connect(c, &KCutter::stopped, [this]() { ++stops; })
                    << QObject::connect(c, &KCutter::pauseRequested, [this]() { ++pauses; })
                    << QObject::connect(c, &KCutter::dellStopRequested, [this]() { ++dellStops; })
                    << QObject::connect(c, &KCutter::begineCutRequested, [this]() { ++begins; });
    }
    ~Requests()
    {
        // The lambdas hold this, so a signal emitted after the counters are gone would write into
        // dead memory.
        for (auto &c : connections)
            QObject::disconnect(c);
    }
};

// The tests set the input word themselves and call the handler once per poll, so the number of
// polls a level lasts is exact. The table test also calls SetUp() and TearDown() by hand around
// each case.
class Inputs : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        // A lost link stays latched in the manager after the card is reset, so it is cleared
        // before opening.
        card()->setLinkLost(false);
        ASSERT_TRUE(card()->openCard(QString::fromLatin1(KMotionManager::Address), 5000));
        KCutter *cutter = KCutter::ins();
        // The job and the stop sequence of the case before end first: a stop
        // in progress ignores another, and a job's end clears isRunning.
        KCutter::ins()->cuttingProcess().wait(hangGuardMs);
        QThreadPool::globalInstance()->waitForDone();
        // Cleared only after the job and the pool have finished, since their last steps could
        // otherwise overwrite these values.
        cutter->set_isCutStoping(false);
        cutter->set_customerName(QString());
        cutter->set_isRunning(false);
        cutter->set_isPaused(false);
        cutter->set_stopFlag(false);
        cutter->set_alarm(false);
        KDualPlatform::ins()->set_isRunning(false);
        KMachineSetting::ins()->set_currentMachineType(0);
        KLayerParameter *layer = KLayerParameter::ins();
        layer->set_saftyGate(true);
        layer->set_rasterCheck(true);
        layer->set_useVacuumCheckWarn(false);
        // The limit that TheVacuumTimeCheck counts up to, in the same unit as vacuumTime().
        layer->set_vacuumCheckTime(1000);
        // Puts back the handler's remembered levels and flags, which would otherwise carry over
        // from the previous case.
        io()->restoreDefaults();
        poll(0, 3); // every handler settled on low
        endWarnings();
    }
    void TearDown() override
    {
        endWarnings();
        // A stop the case gave runs its task on the pool: it ends on the open
        // card, not on the closed one, whose silence would latch its link.
        EXPECT_TRUE(waitFor([] { return !KCutter::ins()->isCutStoping(); }));
        QThreadPool::globalInstance()->waitForDone(hangGuardMs);
        // Input and link state are members of the singleton manager, and the stop flag belongs to
        // the cutter; left set, they would meet the next test.
        card()->set_inputState(0);
        card()->closeCard();
        card()->setLinkLost(false);
        KCutter::ins()->set_stopFlag(false);
    }
    static void endWarnings()
    {
        KWarning::ins()->set_isShowWarning(false);
        // The alarm is cleared after the warning tasks have ended, so none of them can change it
        // afterwards.
        ASSERT_TRUE(waitFor([]() { return KWarning::ins()->runningTasks() == 0; }));
        KCutter::ins()->set_alarm(false);
        KCutter::ins()->set_alarmInformation(QString());
    }
    static KMotionManager *card() { return KMotionManager::ins(); }
    static KIoChangeDell *io() { return KIoChangeDell::ins(); }
    // Bit n of the word is input n, and the word replaces the previous one: poll(1 << 4) also
    // releases input 3. Each round is one call of the handler.
    static void poll(int word, int times = 1)
    {
        card()->set_inputState(word);
        for (int i = 0; i < times; ++i)
            io()->dellIoFunction();
    }
    static QString alarmText() { return KCutter::ins()->alarmInformation(); }
};

TEST_F(Inputs, ALevelOfOnePollDoesNothing)
{
    Requests asked;
    // Input 2 is high for a single poll and then low for five, too short for the handler to take
    // it as a press. Input 7, the emergency stop, gets the same test below.
    poll(1 << 2);
    poll(0, 5);
    EXPECT_EQ(asked.stops.load(), 0);
    poll(1 << 7);
    poll(0, 5);
    EXPECT_FALSE(KCutter::ins()->stopFlag());
}

TEST_F(Inputs, StopHeldTenSecondsStopsOnce)
{
    Requests asked;
    // The stop belongs to the change of level, not to the level: 500 polls with the input high
    // must give one request.
    poll(1 << 2, 500);
    EXPECT_EQ(asked.stops.load(), 1);
}

// One table over customer, machine type and input: the reaction of a level held
// for a few polls, and whether the handler's last level followed the input.
TEST_F(Inputs, ReactionsByCustomerMachineAndInput)
{
    struct Case
    {
        const char *name;
        const char *customer;
        int machineType;
        bool running;
        int input;
        std::function<void()> prepare;
        int stops, pauses, begins;
        const char *alarm; // "" for none
        const char *flag; // pause flag set, or ""
        // False means the handler left the input alone for this customer or machine, so its stored
        // level stayed low. An input can be followed and still cause no reaction, as with the
        // safety door when its check is off.
        bool lastFollows;
    };
    // The loop calls prepare without a check, and an empty std::function would throw.
    const auto none = [] {};
    const Case cases[] = {
        // The job the start begins finds nothing to cut.
        {"start", "", 0, false, 1, none, 0, 0, 1, "没有加工图形", "", true},
        {"start ignored by bex_ra", "bex_ra", 0, false, 1, none, 0, 0, 0, "", "", false},
        {"start ignored by the marking edition", "bex_ra_punch", 0, false, 1, none, 0, 0, 0, "", "", false},
        {"safety door", "", 0, true, 6, none, 0, 1, 0, "安全门报警", "safetyDoorIsPause", true},
        {"safety door check off", "", 0, true, 6, [] { KLayerParameter::ins()->set_saftyGate(false); }, 0, 0,
         0, "", "", true},
        {"safety door ignored by bex_ra", "bex_ra", 0, true, 6, none, 0, 0, 0, "", "", false},
        {"safety door ignored by dolvemar", "dolvemar", 0, true, 6, none, 0, 0, 0, "", "", false},
        {"vacuum", "", 0, true, 8, none, 0, 1, 0, "真空报警", "vacuumIsPause", true},
        {"vacuum, nothing runs", "", 0, false, 8, none, 0, 0, 0, "真空报警", "vacuumIsPause", true},
        {"light curtain", "", 0, true, 9, none, 0, 1, 0, "光栅检测报警", "gratingIsPause", true},
        {"light curtain check off", "", 0, true, 9, [] { KLayerParameter::ins()->set_rasterCheck(false); }, 0,
         0, 0, "", "", true},
        {"chiller", "", 0, true, 10, none, 0, 1, 0, "冷水机检测报警", "coldWMIsPause", true},
        {"chiller on a film machine", "", 1, true, 10, none, 0, 0, 0, "", "", false},
        {"chiller with a customer", "velmarosk", 0, true, 10, none, 0, 0, 0, "", "", false},
        {"laser check", "", 2, true, 11, none, 0, 1, 0, "激光器检测报警", "laserCheckIsPause", true},
        {"marking card", "bex_ra_punch", 0, true, 12, none, 0, 0, 0, "打标卡异常报警", "", true},
        {"laser alarm", "dolvemar", 0, true, 12, none, 1, 0, 0, "激光器报警", "", true},
        {"PLC alarm", "bex_ra_glassCutting", 0, true, 12, none, 1, 0, 0, "PLC报警", "", true},
        {"leak switch", "bex_ra_punch", 0, true, 13, none, 0, 0, 0, "激光器漏水检测开关报警", "", true},
        {"chiller alarm", "bex_ra_punch", 0, true, 14, none, 0, 0, 0, "冷水机报警", "", true},
        {"dust extractor", "bex_ra_punch", 0, true, 15, none, 0, 0, 0, "抽尘机启动检测报警", "", true},
        {"leak 2", "dolvemar", 0, true, 15, none, 1, 0, 0, "漏水报警2", "", true},
        {"leak 2, nothing runs", "dolvemar", 0, false, 15, none, 0, 0, 0, "", "", true},
        {"input 13, standard", "", 0, true, 13, none, 0, 0, 0, "", "", true},
        {"input 12 on a film machine", "bex_ra_punch", 1, true, 12, none, 0, 0, 0, "", "", false},
        {"input 13 on a film machine", "bex_ra_punch", 1, true, 13, none, 0, 0, 0, "", "", false},
        {"input 14 on a film machine", "bex_ra_punch", 1, true, 14, none, 0, 0, 0, "", "", false},
        {"input 15 on a film machine", "dolvemar", 1, true, 15, none, 0, 0, 0, "", "", false},
    };
    for (const Case &c : cases) {
        // Every row starts from the standard settings. Customer, machine type and the row's own
        // preparation come after it, as SetUp() would overwrite them.
        SetUp();
        KCutter::ins()->set_customerName(QString::fromLatin1(c.customer));
        KMachineSetting::ins()->set_currentMachineType(c.machineType);
        KCutter::ins()->set_isRunning(c.running);
        c.prepare();
        // Connected after the preparation, so only what the polls cause is counted.
        Requests asked;
        // Six polls are more than a level needs to be accepted, so a reaction that repeated itself
        // would show as a count of 2.
        poll(1 << c.input, 6);
        // A job the input began has answered on its own thread.
        ASSERT_TRUE(KCutter::ins()->cuttingProcess().wait(hangGuardMs)) << c.name;
        EXPECT_EQ(asked.stops.load(), c.stops) << c.name;
        EXPECT_EQ(asked.pauses.load(), c.pauses) << c.name;
        EXPECT_EQ(asked.begins.load(), c.begins) << c.name;
        EXPECT_EQ(alarmText(), QString::fromUtf8(c.alarm)) << c.name;
        if (*c.flag) {
            EXPECT_TRUE(io()->property(c.flag).toBool()) << c.name;
        }
        // The property name is put together from the input number: input 6 gives "io6Old".
        const QByteArray last = QByteArray("io") + QByteArray::number(c.input) + "Old";
        EXPECT_EQ(io()->property(last.constData()).toBool(), c.lastFollows) << c.name;
        // Released: the flag and the warning go.
        poll(0, 3);
        if (*c.flag) {
            EXPECT_FALSE(io()->property(c.flag).toBool()) << c.name;
        }
        // For inputs 12 and 15 nothing is claimed about the alarm after the release; for the
        // others the warning ends on its own thread, hence the wait.
        if (*c.alarm && c.input != 12 && c.input != 15) {
            EXPECT_TRUE(waitFor([]() { return !KCutter::ins()->alarm(); })) << c.name;
        }
        TearDown();
    }
}

// The emergency stop: kills, the job's stop and the latch; released, the
// latch clears only after two further polls.
TEST_F(Inputs, EmergencyStopTranscriptAndLatch)
{
    Requests asked;
    // poll() sets only the word the manager shows. The simulator needs its own input high to judge
    // whether a command broke the interlock.
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 7, 1); // for the card's interlock oracle
    const int before = commandCount(1);
    // Two polls are not enough; the third one latches the stop. The ten further polls below must
    // add neither kills nor a second stop request.
    poll(1 << 7, 2);
    EXPECT_FALSE(KCutter::ins()->stopFlag());
    poll(1 << 7);
    EXPECT_TRUE(KCutter::ins()->stopFlag());
    poll(1 << 7, 10);
    QStringList kills;
    for (const QString &c : commandsSince(1, before)) {
        if (c.endsWith('K'))
            kills << c;
    }
    QStringList expected;
    // One kill for each number from 0 to 12 in rising order, 13 commands in all.
    for (int m = 0; m <= 12; ++m)
        expected << QString::asprintf("#%dK", m);
    EXPECT_EQ(kills, expected);
    EXPECT_EQ(asked.stops.load(), 1);
    EXPECT_EQ(alarmText(), "急停报警");
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_INTERLOCK), 0);

    poll(0, 2);
    EXPECT_TRUE(KCutter::ins()->stopFlag()) << "two polls low are not enough";
    poll(0);
    EXPECT_FALSE(KCutter::ins()->stopFlag());
    EXPECT_TRUE(waitFor([]() { return !KCutter::ins()->alarm(); }));
}

// Regression: the latch was cleared from an unknown state when card 1 fell silent.
TEST_F(Inputs, ASilentCardKeepsTheEmergencyStop)
{
    // The third poll sets the latch, so it holds before the link drops.
    poll(1 << 7, 4);
    ASSERT_TRUE(KCutter::ins()->stopFlag());
    mccsim_fault_link_drop(1, 0, MCCSIM_LINK_DROP_FOREVER);
    // The drop alone goes unnoticed: a request that gets no answer is what makes the manager mark
    // the link as lost.
    card()->getResponse(QStringLiteral("PR"));
    ASSERT_TRUE(card()->linkLost());
    // Ten low polls, far more than the three that normally clear the latch. With the link lost the
    // word says nothing about the real button, so the stop, the warning and the stored level all
    // stay.
    poll(0, 10);
    EXPECT_TRUE(KCutter::ins()->stopFlag());
    EXPECT_TRUE(KWarning::ins()->isShowWarning());
    EXPECT_TRUE(io()->io7Old());
}

TEST_F(Inputs, TheVacuumTimeCheck)
{
    KLayerParameter::ins()->set_useVacuumCheckWarn(true);
    KCutter::ins()->set_isRunning(true);
    Requests asked;
    // Input 12 first has to be seen high, so that the polls that follow count as vacuum lost.
    poll(1 << 12, 3);
    poll(0, 3); // the threshold: the counter starts at 0
    EXPECT_EQ(io()->vacuumTime(), 0);
    // Each poll adds 50, so 20 polls reach 1000. That equals the limit and is still allowed; the
    // next poll makes 1050 and asks for the stop.
    poll(0, 20);
    EXPECT_EQ(io()->vacuumTime(), 1000);
    EXPECT_EQ(asked.dellStops.load(), 0);
    poll(0);
    EXPECT_EQ(io()->vacuumTime(), 1050);
    EXPECT_EQ(alarmText(), "真空检测");
    EXPECT_EQ(asked.dellStops.load(), 1);

    // Vacuum back: the warning clears and the counter restarts.
    poll(1 << 12, 3);
    EXPECT_EQ(io()->vacuumTime(), 0);
    EXPECT_TRUE(waitFor([]() { return !KCutter::ins()->alarm(); }));

    // Off (or on a film machine): the input is ignored altogether.
    KLayerParameter::ins()->set_useVacuumCheckWarn(false);
    // Forty polls would give far more than the limit if they were counted. The stored level stays
    // high as well, which shows that the input was not read at all.
    poll(0, 40);
    EXPECT_EQ(io()->vacuumTime(), 0);
    EXPECT_TRUE(io()->io12Old());
}

TEST_F(Inputs, LongPressesOfInputsThreeAndFour)
{
    // Twenty polls are one short of a long press; the 21st sets the flag.
    poll(1 << 3, 20);
    EXPECT_FALSE(io()->pin3_longEnter());
    poll(1 << 3);
    EXPECT_TRUE(io()->pin3_longEnter());
    // The new word has input 3 low, so its flag goes while input 4 completes its own 21 polls.
    poll(1 << 4, 21);
    EXPECT_FALSE(io()->pin3_longEnter()) << "released: cleared at the next poll";
    EXPECT_TRUE(io()->pin4_longEnter());
}

TEST_F(Inputs, LampsFollowAlarmRunAndIdle)
{
    // Output bits 2, 3 and 4 as a string in that order, so "010" means that only bit 3 is on.
    auto lamps = []() {
        unsigned word = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &word);
        return QString("%1%2%3").arg((word >> 2) & 1).arg((word >> 3) & 1).arg((word >> 4) & 1);
    };
    poll(0);
    EXPECT_EQ(lamps(), "010") << "idle";
    KCutter::ins()->set_isRunning(true);
    poll(0);
    EXPECT_EQ(lamps(), "001") << "running";
    // The job is still marked as running, so "100" shows that the alarm lamp takes precedence over
    // the running one.
    KCutter::ins()->set_alarm(true);
    poll(0);
    EXPECT_EQ(lamps(), "100") << "alarm";
    // Settled lamps send no writes.
    const int before = commandCount(1);
    // Nothing has changed since the last poll. A command with "=" sets a value on the card, and
    // none may be sent when the lamps already match.
    poll(0);
    for (const QString &c : commandsSince(1, before))
        EXPECT_FALSE(c.contains('=')) << qPrintable(c);
}

TEST_F(Inputs, TheTickRunsOnTheGuiThread)
{
    Requests asked;
    // The word is set without poll(), so only the handler's own tick can carry the held level
    // through to a stop request.
    card()->set_inputState(1 << 2);
    io()->startTick();
    EXPECT_TRUE(waitFor([&]() { return asked.stops == 1; }));
    // Left running, the tick would add polls of its own to the exact counts of later tests.
    io()->stopTick();
}

} // namespace
} // namespace kiochangedell_test
