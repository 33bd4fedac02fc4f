// The main motion manager against the simulated card: its start-up and
// shutdown transcripts, the poll, moves and words, and the emergency-stop gate.
#include "cardtesting.h"
#include "cutting/kcutter.h"
#include "devices/kdualplatform.h"
#include "logcapture.h"
#include "motion/kestopgate.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "settings/kdeviceconfig.h"
#include "vision/kvisionview.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace kmotionmanager_test {
namespace {

using namespace cardtesting;

// Builds one value for each index from 0 to 12. Lists are indexed by axis number, so axis 12 needs
// thirteen entries and entry 0 belongs to no movable axis.
QList<double> scales(double value = 1000.0)
{
    return settingsstore::filled(13, value);
}

// Runs the shared main manager against a reset simulator. The manager, the cutter and the settings
// objects outlive a case, so SetUp puts the settings back and TearDown stops the poll and drops
// the link. A case picks linked() for an exact command record, or polling() when it needs the poll
// thread.
class MainCard : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        resetMachine();
    }
    // The settings the manager reads, at their defaults.
    static void resetMachine()
    {
        // Called by SetUp and again before each row of the moves table, so that a row's settings
        // do not leak into the next.
        KCutter *cutter = KCutter::ins();
        cutter->set_stopFlag(false);
        cutter->set_userPermission(0);
        cutter->set_isRunning(false);
        cutter->set_gantry_dual_driver(false);
        // The two speeds differ on purpose of the checks: 100 in a sent command points to
        // jogHandleSpeed and 50 to jogRunSpeed.
        cutter->set_jogRunSpeed(settingsstore::filled(13, 50.0));
        cutter->set_jogHandleSpeed(settingsstore::filled(13, 100.0));
        cutter->set_generalIoNegation(settingsstore::filled(16, false));
        KDeviceConfig::ins()->set_countPerUnit(scales());
        KDeviceConfig::ins()->set_jogReverse(settingsstore::filled(13, false));
        KVisionView::ins()->set_isAutoMarkLoc(false);
        KDualPlatform::ins()->set_isPlatform2(false);
    }
    void TearDown() override
    {
        // The loop is told to end first, then the thread gets up to five seconds, and the card is
        // closed after that, so the link is not taken away under a running poll.
        manager()->closeDevice();
        manager()->wait(5000);
        manager()->closeCard();
        // A case may end with the link latched as lost, and the manager would then stay silent in
        // the next one.
        manager()->setLinkLost(false);
        KCutter::ins()->set_stopFlag(false);
    }
    static KMotionManager *manager() { return KMotionManager::ins(); }
    // The card linked without the poll thread, and the record from here on.
    int linked()
    {
        // EXPECT is used because ASSERT needs a function that returns nothing, and this one
        // returns a count.
        EXPECT_TRUE(manager()->openCard(QString::fromLatin1(KMotionManager::Address), 5000));
        // The returned count serves as the starting point for commandsSince.
        return commandCount(1);
    }
    // Starts the poll and waits for its first cycles.
    void polling()
    {
        manager()->startThread();
        // A failed ASSERT leaves just this helper; the calling case still goes on with its own
        // checks.
        ASSERT_TRUE(waitPolls(1, 2));
    }
};

// Fills the number into the format for each value, both ends included: "#%dk" gives twelve texts
// from #1k to #12k. If from is above to, the list is empty.
QStringList range(const char *format, int from = 1, int to = 12)
{
    QStringList out;
    for (int i = from; i <= to; ++i)
        out << QString::asprintf(format, i);
    return out;
}

TEST_F(MainCard, StartsTheCardAndClosesItSafely)
{
    QList<double> scale = scales();
    // A scale with a fraction shows how it is written: 2500.7 goes out as 2500, cut and not
    // rounded to 2501.
    scale[1] = 2500.7;
    KDeviceConfig::ins()->set_countPerUnit(scale);
    polling();
    EXPECT_FALSE(KCutter::ins()->noLinkSuccess());
    QStringList expected;
    // The order is part of the check: scales are defined before "a" and the J/ commands, and the
    // buffer and both output words are cleared after them.
    expected << "#1->2500J" << range("#%d->1000J", 2) << "a" << range("#%dJ/") << "close buffer"
             << "*GPOUT1=0"
             << "*L32EXOUT1=0";
    // Counting from 0 covers the whole start-up, because SetUp has just emptied the record.
    const QStringList sent = commandsSince(1, 0);
    EXPECT_EQ(sent.mid(0, expected.size()), expected);
    // value() gives an empty string past the end, so a record that is too short fails the
    // comparison instead of breaking the index.
    EXPECT_EQ(sent.value(expected.size()), "#1MI") << "then the poll";
    // One cycle: twelve motors, then the six words in their order.
    QStringList cycle = range("#%dMI");
    cycle << "*GPRIN1"
          << "*GPOUT1"
          << "*L32EXOUT1"
          << "*L32EXRIN1"
          << "*H24EXOUT1"
          << "*H24EXRIN1";
    EXPECT_EQ(sent.mid(expected.size(), cycle.size()), cycle);

    const int before = commandCount(1);
    manager()->closeDevice();
    EXPECT_FALSE(manager()->polling()) << "returns only after the loop left";
    EXPECT_FALSE(manager()->linked());
    // Poll commands can still slip in between the count and the end of the loop. They are removed
    // below, and what stays is the closing sequence in its order.
    QStringList closing = commandsSince(1, before);
    closing.erase(
        std::remove_if(closing.begin(), closing.end(), [&](const QString &c) { return cycle.contains(c); }),
        closing.end());
    EXPECT_EQ(closing, (QStringList {"close buffer", "SPWM CLOSE", "SPWM2 CLOSE"} + range("#%dk")));
    mccsim_motor_state motor {};
    // Asks the simulated motor itself, so the kill commands are checked by their effect as well as
    // by their text.
    mccsim_get_motor(1, 5, &motor);
    EXPECT_FALSE(motor.status & MCCSIM_ST_ENABLED) << "motors killed";

    // Again, and with no loop at all: at once, sending nothing (a wait for
    // the loop would end in its warning).
    const int after = commandCount(1);
    LogCapture log;
    manager()->closeDevice();
    EXPECT_FALSE(log.contains(QStringLiteral("内未结束")));
    EXPECT_EQ(commandCount(1), after);
}

// No loop runs in this case, so closeDevice has nothing to wait for, even when called twice. The
// absence of the time-out warning is tested rather than a duration.
TEST_F(MainCard, ACloseWithoutAPollLoopReturnsAtOnce)
{
    LogCapture log;
    manager()->closeDevice();
    manager()->closeDevice();
    EXPECT_FALSE(log.contains(QStringLiteral("内未结束"))) << "no wait for a loop";
    EXPECT_FALSE(manager()->polling());
}

TEST_F(MainCard, PollReadsMotorStatusAndSkipsShortReplies)
{
    QList<double> scale = scales();
    scale[3] = 1000;
    KDeviceConfig::ins()->set_countPerUnit(scale);
    // At 1000 counts per unit, PACT 2000 becomes position 2.0. The two speeds are taken over as
    // they stand, 0.4 from VACT and 0.5 from VCMD.
    mccsim_fault_reply_text(1, "#3MI", "MSTS:1 PCMD:0 PACT:2000 VCMD:0.5 VACT:0.4", -1);
    polling();
    // The record shows when a command was sent, not when its reply was taken in, so the case waits
    // for the value itself.
    ASSERT_TRUE(waitFor([&]() { return manager()->axisPos().value(3) == 2.0; }));
    EXPECT_EQ(manager()->motorState().value(3), 1);
    EXPECT_EQ(manager()->axisRealSpeed().value(3), 0.4);
    EXPECT_EQ(manager()->axisThoerySpeed().value(3), 0.5);

    // Replies short of their numbers, or not a status at all, leave motor 3 alone.
    for (const char *reply : {"MSTS:1 PCMD:0", "x", "MSTS:7 PCMD:0 PACT:9000"}) {
        mccsim_fault_reply_text(1, "#3MI", reply, -1);
        // Several further polls make sure that the new reply has been read before the old values
        // are compared.
        ASSERT_TRUE(waitPolls(1, 3));
        // The third reply would show 7 and 9.0 if its first fields were used on their own. A
        // status is taken as a whole or not at all.
        EXPECT_EQ(manager()->motorState().value(3), 1) << reply;
        EXPECT_EQ(manager()->axisPos().value(3), 2.0) << reply;
    }
}

TEST_F(MainCard, AMachineAtRestSignalsNothing)
{
    polling();
    ASSERT_TRUE(waitPolls(1, 3)); // the first cycles publish the state after start-up
    // Atomic because a lambda connected without a receiver object runs in the thread that emits,
    // which may be the poll thread.
    std::atomic<int> signalsSeen {0};
    QList<QMetaObject::Connection> connections;
    auto count = [&]() { ++signalsSeen; };
    connections << QObject::connect(manager(), &KMotionManager::motorStateChanged, count)
                << QObject::connect(manager(), &KMotionManager::axisPosChanged, count)
                << QObject::connect(manager(), &KMotionManager::axisRealSpeedChanged, count)
                << QObject::connect(manager(), &KMotionManager::axisThoerySpeedChanged, count)
                << QObject::connect(manager(), &KMotionManager::inputStateChanged, count)
                << QObject::connect(manager(), &KMotionManager::outputStateChanged, count)
                << QObject::connect(manager(), &KMotionManager::exInputStateChanged, count)
                << QObject::connect(manager(), &KMotionManager::exOutputStateChanged, count)
                << QObject::connect(manager(), &KMotionManager::exInputStateHChanged, count)
                << QObject::connect(manager(), &KMotionManager::exOutputStateHChanged, count);
    // A hundred polls with unchanged replies: properties may signal on a change of value but not
    // on each reading.
    ASSERT_TRUE(waitPolls(1, 100));
    // The lambdas refer to the local counter, so no connection may remain when the case ends.
    for (auto &c : connections)
        QObject::disconnect(c);
    EXPECT_EQ(signalsSeen.load(), 0);
}

TEST_F(MainCard, BufferCountReadsTheFirstNumber)
{
    linked();
    struct Case
    {
        const char *reply;
        int count;
    };
    // The number must stand at the start of the reply: ",5" gives 0 and not 5, and text or an
    // empty reply also gives 0.
    for (const Case &c : {Case {"17,3", 17}, Case {",5", 0}, Case {"", 0}, Case {"x,1", 0}, Case {"4", 4}}) {
        // The replaced reply is used once, so each row gets its own text.
        mccsim_fault_reply_text(1, "PR", c.reply, 1);
        EXPECT_EQ(manager()->getBufferCount(), c.count) << c.reply;
    }
}

// Under the emergency stop (card 1's input 7 high) nothing the gate lets
// through may enable, move or fire: the card's interlock oracle stays empty.
TEST_F(MainCard, TheGateRefusesWhatMovesOrFires)
{
    // Each text stands with the expected decision; refused means it must not reach the card while
    // the stop flag is set.
    struct Case
    {
        const char *text;
        bool refused;
    };
    // Many rows come in close pairs with opposite results, such as "a" and "a1", "R" and "RE",
    // "#1hm" and "#1hmz", or "#4D0.2" and "#4D0". Comparing just the beginning of a text would get
    // them wrong. Letter case and outer blanks make no difference, as " #2j/ " shows.
    const Case cases[] = {
        {"a", true},
        {"a1", false},
        {"#1J/", true},
        {" #2j/ ", true},
        {"#1J-", true},
        {"#1j=100", true},
        {"#2j:5", true},
        {"#3j+", true},
        {"#3j-", true},
        {"#3F=50", true},
        {"#1J+", true},
        {"#1hm", true},
        {"R", true},
        {"plb start 1", true},
        {"SPWM OPEN", true},
        {"spwm2 open", true},
        {"FLC PA,1", true},
        {"#3d0.5", true},
        {"#4D0.2", true},
        {"M40=1", true},
        {"G01X10Y10F100", true},
        {"#1k", false},
        {"#12K", false},
        {"#1JS", false},
        {"close buffer", false},
        {"RE", false},
        {"SPWM CLOSE", false},
        {"FLC PA,0", false},
        {"M40=0", false},
        {"#4D0", false},
        {"*GPOUT1=5", false},
        {"*GPRIN1", false},
        {"I224=100.000000", false},
        {"#1->1000J", false},
        {"#1MI", false},
        {"PR", false},
        {"#1hmz", false},
        {"G04D10", false},
        {"M2", false},
        {"plb stop", false},
    };
    // No poll runs here to follow the input, so the flag is set by hand next to the card's input.
    KCutter::ins()->set_stopFlag(true);
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 7, 1);
    linked();
    for (const Case &c : cases) {
        // Tests the decision on its own first, then the way through getResponse, where a refused
        // text adds no command and a permitted one adds exactly one.
        EXPECT_EQ(estopRefuses(QString::fromLatin1(c.text)), c.refused) << c.text;
        const int before = commandCount(1);
        manager()->getResponse(QString::fromLatin1(c.text));
        EXPECT_EQ(commandCount(1) - before, c.refused ? 0 : 1) << c.text;
    }
    const int lines = mccsim_record_count(1, MCCSIM_REC_LINE);
    // M2 passes as a command in the table above but is held back as a program line, so sendLine is
    // stricter than the text check.
    manager()->sendLine(QStringLiteral("M2"));
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_LINE), lines) << "no program line under the stop";
    EXPECT_EQ(mccsim_anomaly_count(1, MCCSIM_AN_INTERLOCK), 0);

    // Released, the same texts go out.
    KCutter::ins()->set_stopFlag(false);
    // The stop flag alone has been cleared, and that is enough for "#1J/" to go out again.
    const int before = commandCount(1);
    manager()->getResponse(QStringLiteral("#1J/"));
    EXPECT_EQ(commandCount(1), before + 1);
}

// The first three rows each break one condition: no permission, a running job, a running exchange
// table. The fourth meets them all and is the one that is sent.
TEST_F(MainCard, TheConsoleNeedsPermissionAndAnIdleMachine)
{
    // With the flag set, getResponse would refuse "a". The last row still expects it to be sent,
    // so getMccResponse decides by permission and idleness and not by that check.
    KCutter::ins()->set_stopFlag(true);
    linked();
    LogCapture log;
    struct Case
    {
        int permission;
        bool running;
        bool tableRunning; // the exchange-table automation
        bool sent;
    };
    for (const Case &c : {Case {0, false, false, false}, Case {1, true, false, false},
                          Case {1, false, true, false}, Case {1, false, false, true}}) {
        KCutter::ins()->set_userPermission(c.permission);
        KCutter::ins()->set_isRunning(c.running);
        // resetMachine does not touch this flag, so the last row has to leave it false for the
        // cases that follow.
        KDualPlatform::ins()->set_isRunning(c.tableRunning);
        const int before = commandCount(1);
        manager()->getMccResponse(QStringLiteral("a"));
        EXPECT_EQ(commandCount(1) - before, c.sent ? 1 : 0) << c.permission << c.running << c.tableRunning;
    }
    // Each refusal leaves one line, so the three refused rows give three.
    EXPECT_EQ(log.count("Mcc命令被拒绝"), 3);
    EXPECT_TRUE(log.contains("Mcc命令 -> a"));
    EXPECT_TRUE(log.contains("Mcc回应 <= "));
}

TEST_F(MainCard, MovesSendTheirSpeedAndCounts)
{
    struct Case
    {
        const char *name;
        // Runs after resetMachine and before the command count is taken, so a row changes just the
        // settings it is about.
        std::function<void()> prepare;
        std::function<void()> act;
        // The exact commands in order. An empty list stands for a refused move, which must also
        // leave a warning.
        QStringList sent;
    };
    KCutter *cutter = KCutter::ins();
    KMotionManager *m = manager();
    // Targets are multiplied by 1000 counts: 10.5 becomes 10500, and the step -0.0015 gives -1.5,
    // cut towards zero to -1. The speed goes out before the move. With the gantry on, Y sets the
    // speed of motors 2 and 4 but jogs motor 2; on table 2, Y is motor 4. A reversed axis swaps
    // the sign of a speed jog and the direction of a limit jog.
    const Case cases[] = {
        {"gantry Y",
         [&] { cutter->set_gantry_dual_driver(true); },
         [&] { m->moveTo(2, 10.5); },
         {"I224=100.000000", "I424=100.000000", "#2j=10500"}},
        {"gantry X",
         [&] { cutter->set_gantry_dual_driver(true); },
         [&] { m->moveTo(1, 5); },
         {"I124=100.000000", "#1j=5000"}},
        {"step cut towards zero", [] {}, [&] { m->moveStep(1, -0.0015); }, {"I124=100.000000", "#1j:-1"}},
        {"mark location runs",
         [] { KVisionView::ins()->set_isAutoMarkLoc(true); },
         [&] { m->moveTo(1, 5); },
         {"I124=50.000000", "#1j=5000"}},
        {"table 2",
         [] { KDualPlatform::ins()->set_isPlatform2(true); },
         [&] { m->moveToXY(QPointF(1, 2)); },
         {"I124=100.000000", "#1j=1000", "I424=100.000000", "#4j=2000"}},
        {"reversed speed jog",
         [] { KDeviceConfig::ins()->set_jogReverse(settingsstore::filled(13, true)); },
         [&] { m->moveToPositivelimit(3, 50); },
         {"#3F=-50"}},
        {"negative speed jog", [] {}, [&] { m->moveToNegativelimit(3, 50); }, {"#3F=-50"}},
        {"reversed limit jog",
         [] { KDeviceConfig::ins()->set_jogReverse(settingsstore::filled(13, true)); },
         [&] { m->moveToNegativelimit(3); },
         {"#3j+"}},
        {"limit jog", [] {}, [&] { m->moveToPositivelimit(3); }, {"#3j+"}},
        {"stop keeps JS", [] {}, [&] { m->stopMoving(6); }, {"#6JS"}},
        {"activation", [] {}, [&] { m->activation(); }, QStringList {"a"} + range("#%dJ/")},
        {"axis 0",
         [] {},
         [&] {
             // Axis numbers run from 1 to 12. Entry 0 exists in the lists, so this number has to
             // be refused by a check and not by the list's size.
             m->moveTo(0, 1);
             m->stopMoving(0);
         },
         {}},
        {"axis 13",
         [] {},
         [&] {
             // The first number past the end, tried with a step and with a speed jog.
             m->moveStep(13, 1);
             m->moveToPositivelimit(13, 5);
         },
         {}},
        {"no number", [] {}, [&] { m->moveTo(1, qQNaN()); }, {}},
        {"the operator's move", [] {}, [&] { EXPECT_TRUE(m->operatorMoveTo(1, 5)); }, {"I124=100.000000", "#1j=5000"}},
        {"the operator's move during a job",
         [&] { cutter->set_isRunning(true); },
         [&] { EXPECT_FALSE(m->operatorMoveTo(1, 5)); },
         {}},
    };
    linked();
    for (const Case &c : cases) {
        resetMachine();
        c.prepare();
        // A new capture for each row, so a warning from an earlier row cannot satisfy this one.
        LogCapture log;
        const int before = commandCount(1);
        c.act();
        EXPECT_EQ(commandsSince(1, before), c.sent) << c.name;
        // An operator must be able to see why nothing moved, so silence on the card without a
        // warning counts as a failure.
        if (c.sent.isEmpty()) {
            EXPECT_FALSE(log.messages(QtWarningMsg).isEmpty()) << c.name << ": refused with a log line";
        }
    }
}

TEST_F(MainCard, WordsAndPins)
{
    linked();
    // 33 is bits 0 and 5. Switching pin 7 on adds 128 and gives 161; switching pin 0 off then
    // gives 160. Both change one bit and keep the others.
    manager()->setOutputState(33);
    int before = commandCount(1);
    manager()->setOutputPinState(7, true);
    // The word is read from the card before it is written, so the new value rests on the card's
    // state.
    EXPECT_EQ(commandsSince(1, before), (QStringList {"*GPOUT1", "*GPOUT1=161"}));
    before = commandCount(1);
    manager()->setOutputPinState(0, false);
    EXPECT_EQ(commandsSince(1, before), (QStringList {"*GPOUT1", "*GPOUT1=160"}));
    manager()->setExOutputPinState(3, true);
    manager()->setExOutputPinStateH(1, true);
    // Pin 3 of one extension word is 8 and pin 1 of the other is 2; the two words do not mix.
    EXPECT_EQ(manager()->getExOutputState(), 8);
    EXPECT_EQ(manager()->getExOutputStateH(), 2);

    // A read without a number writes nothing, with a log line.
    LogCapture log;
    mccsim_fault_reply_text(1, "*GPOUT1", "x", 1);
    before = commandCount(1);
    manager()->setOutputPinState(2, true);
    // Without a readable old value, writing would switch the other outputs to guessed states, so
    // the sequence ends after the read.
    EXPECT_EQ(commandsSince(1, before), QStringList {"*GPOUT1"});
    EXPECT_TRUE(log.contains("输出位 2 未写入"));
    EXPECT_EQ(manager()->getOutputState(), 160);

    QList<bool> negation = settingsstore::filled(16, false);
    // Entries 0 and 2 give the mask 1 + 4 = 5. ioReversBit flips those bits, so 0 becomes 5 and 5
    // becomes 0.
    negation[0] = negation[2] = true;
    KCutter::ins()->set_generalIoNegation(negation);
    EXPECT_EQ(manager()->ioReversBit(0), 5);
    EXPECT_EQ(manager()->ioReversBit(5), 0);

    // X is missing here, and the Y that is present is not used either: the result is the zero
    // point.
    mccsim_fault_reply_text(1, "CSP1", "[CS1]Y:5 Z:0", 1);
    EXPECT_EQ(manager()->realCurrentXY(), QPointF(0, 0));
    // Counts are divided by the scale of 1000, which turns 1500 and -2500 into 1.5 and -2.5.
    mccsim_fault_reply_text(1, "CSP1", "[CS1]X:1500 Y:-2500 Z:7", 1);
    EXPECT_EQ(manager()->realCurrentXY(), QPointF(1.5, -2.5));
}

// Two threads switching different outputs of one word never undo each other.
TEST_F(MainCard, PinWritesOfTwoThreadsKeepBothBits)
{
    linked();
    manager()->setExOutputState(0);
    // Holds both threads until they exist, so that their loops run side by side.
    std::atomic<bool> go {false};
    // Taken once on this thread and handed to both, so they carry the same run's ticket.
    const quint64 ticket = JobControl::ins().taskTicket();
    auto toggle = [&](int pin) {
        // Two of the exchange table's flows, each with the run's ticket.
        flowticket::Carry flow(ticket, flowticket::Flow::ExchangeFlow);
        while (!go) { }
        for (int i = 0; i < 200; ++i)
            manager()->setExOutputPinState(pin, i % 2 == 0);
        // The loop ends with the pin off, since 199 is odd. This last write turns it on, and both
        // pins must then be on.
        manager()->setExOutputPinState(pin, true);
    };
    std::thread a(toggle, 4), b(toggle, 9);
    go = true;
    a.join();
    b.join();
    // Bits 4 and 9 make 16 + 512 = 528. If the read and the write of a pin could be split by the
    // other thread, an old copy of the word could wipe out its bit.
    EXPECT_EQ(manager()->getExOutputState(), (1 << 4) | (1 << 9));
}

TEST_F(MainCard, ASilentCardKeepsTheInputsItLastShowed)
{
    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 7, 1);
    polling();
    // 0x80 is bit 7, the stop input. It has to be seen as high first, or keeping it would prove
    // nothing.
    ASSERT_TRUE(waitFor([&]() { return manager()->inputState() & 0x80; }));
    mccsim_fault_reply_text(1, "*GPRIN1", "", -1);
    ASSERT_TRUE(waitPolls(1, 3));
    EXPECT_EQ(manager()->inputState() & 0x80, 0x80) << "an empty reply is no news";
    mccsim_fault_link_drop(1, 0, MCCSIM_LINK_DROP_FOREVER);
    ASSERT_TRUE(waitFor([&]() { return KCutter::ins()->noLinkSuccess(); }));
    // Leaves time after the latch for a late change, which would show the input as released.
    QThread::msleep(200);
    EXPECT_EQ(manager()->inputState() & 0x80, 0x80) << "a silent card is not a released stop";
    EXPECT_TRUE(manager()->linkLost());
}

TEST_F(MainCard, ASilentSecondCardLeavesTheFirstOneAnswering)
{
    linked();
    // A binding of its own for card 2, so the second manager and its thread are not needed.
    KMccLibrary card2;
    ASSERT_TRUE(card2.open(2, "192.6.7.6", 5000));
    mccsim_fault_link_drop(2, 0, MCCSIM_LINK_DROP_FOREVER);
    EXPECT_EQ(card2.getResponse(2, "PR"), "");
    EXPECT_TRUE(card2.linkLost());
    EXPECT_TRUE(KCutter::ins()->noLinkSuccess()) << "shows either card's loss";
    const int before = commandCount(1);
    // A motor kill and a laser-off, the commands that matter most when the other card is gone.
    manager()->getResponse(QStringLiteral("#1k"));
    manager()->getResponse(QStringLiteral("SPWM CLOSE"));
    EXPECT_EQ(commandsSince(1, before), (QStringList {"#1k", "SPWM CLOSE"}));
    EXPECT_FALSE(manager()->linkLost());
}

TEST_F(MainCard, ThePositionFollowsTheCurrentTable)
{
    QList<QPointF> marks;
    const auto connection =
        QObject::connect(manager(), &KMotionManager::notifyCutterPosition, [&](QPointF p) { marks << p; });
    QList<double> pos = manager()->axisPos();
    // Axes 2 and 4 get different values, so 20 or 40 tells which table's Y was used. X comes from
    // axis 1 for both tables.
    pos[1] = 10;
    pos[2] = 20;
    pos[3] = 3;
    pos[4] = 40;
    manager()->set_axisPos(pos);
    EXPECT_EQ(manager()->currentX(), 10);
    EXPECT_EQ(manager()->currentY(), 20);
    EXPECT_EQ(manager()->currentZ(), 3);
    // Emitted by hand because no poll runs. The position is the same as the one just set, so it
    // may not add a second mark.
    emit manager()->axisPosChanged();
    KDualPlatform::ins()->set_isPlatform2(true);
    // The axis values have not changed, but the table has: Y now comes from axis 4, and the new
    // point (10, 40) is reported.
    emit manager()->axisPosChanged();
    EXPECT_EQ(manager()->currentY(), 40);
    QObject::disconnect(connection);
    EXPECT_EQ(marks, (QList<QPointF> {QPointF(10, 20), QPointF(10, 40)})) << "once per change of X or Y";
    // The manager is shared, so the invented positions are taken back for later cases.
    manager()->set_axisPos(settingsstore::filled(13, 0.0));
}

} // namespace
} // namespace kmotionmanager_test
