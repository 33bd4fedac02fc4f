// The warning service: warnings and their tasks, the buzzer on output 7 of
// the simulated card, the input watch, the settings file and the questions
// of several threads.
#include "cardtesting.h"
#include "cutting/kcutter.h"
#include "logcapture.h"
#include "motion/kmotionmanager.h"
#include "motion/kwarning.h"
#include "settings/jsonfile.h"
#include "settings/koperatornotice.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>

#include <atomic>
#include <thread>

namespace kwarningservice_test {
namespace {

using namespace cardtesting;

// Answers each question by its text and keeps what was asked.
class TextAnswers : public KOperatorNotice
{
public:
    // A text without an entry is answered 0, the default that QMap::value gives for int, so a case
    // enters each question it wants answered.
    QMap<QString, int> answers;
    // The default differs from the button a case chooses, so a result equal to the choice shows
    // that the box's answer came through.
    std::atomic<int> custom {KWarning::cancelButton};
    QStringList customButtons;

    void informationBox(const QString &, const QString &) override { }
    void warning(const QString &, int) override { }
    int questionBox(const QString &, const QString &text, int) override { return answers.value(text); }
    int customQuestionBox(const QString &, const QString &, const QStringList &buttons) override
    {
        customButtons = buttons;
        return custom;
    }
};

// The wall-clock times (ms from the first) at which output 7 of card 1 changed, and its levels.
struct Switch
{
    // Counted from the first switch in the scanned range, so the first entry is at 0.
    double atMs;
    bool on;
};
// Scans the simulator's IO records from index from on and keeps those where bit 7 of the general
// word changed between v[0] (before) and v[1] (after). From 0x00 to 0x80 is an on switch; from
// 0x80 to 0x81 differs in 0x01 alone and is skipped. It rescans on each call and keeps no state,
// so a wait can poll it.
QList<Switch> buzzerSwitches(int from)
{
    QList<Switch> out;
    const int total = mccsim_record_count(1, MCCSIM_REC_IO);
    // Negative means that no switch was found yet; the first one found sets the origin of the
    // times.
    long long first = -1;
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(1, MCCSIM_REC_IO, i, &r);
        const unsigned before = unsigned(r.v[0]), after = unsigned(r.v[1]);
        if (r.code != MCCSIM_WORD_GP || ((before ^ after) & 0x80u) == 0)
            continue;
        if (first < 0)
            first = r.wall_us;
        // From microseconds to milliseconds, keeping the fraction.
        out << Switch {(r.wall_us - first) / 1000.0, bool(after & 0x80u)};
    }
    return out;
}

// The warning service, the cutter and the motion manager are singletons shared by all tests in the
// process. Each case therefore begins with a fresh simulator, an open card, cleared alarm flags
// and no running task.
class Warnings : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        // A failure here skips the test body, as the cases have no output to watch without an open
        // card.
        ASSERT_TRUE(KMotionManager::ins()->openCard(QString::fromLatin1(KMotionManager::Address), 5000));
        KCutter *cutter = KCutter::ins();
        cutter->set_customerName(QString());
        cutter->set_mainThreadStop(false);
        cutter->set_isRunning(false);
        cutter->set_alarm(false);
        cutter->set_alarmInformation(QString());
        KOperatorNotice::install(&boxes);
        idle();
        // Taken last: idle() has waited for the old tasks, so whatever they still wrote to the
        // card lies before this index.
        ioFrom = mccsim_record_count(1, MCCSIM_REC_IO);
    }
    // The tasks end first, while the card is open and the boxes are installed. The boxes are a
    // member of the fixture and must be withdrawn before it is destroyed.
    void TearDown() override
    {
        idle();
        KOperatorNotice::install(nullptr);
        KMotionManager::ins()->set_inputState(0);
        KMotionManager::ins()->closeCard();
    }
    // No warning or buzzer left running from a case before.
    static void idle()
    {
        // Clearing the two flags asks the tasks to end, but they do so in their own time; the
        // count must reach 0 before anything they use is changed.
        KWarning *w = KWarning::ins();
        w->set_isShowWarning(false);
        w->set_isBuzzer(false);
        ASSERT_TRUE(waitFor([w]() { return w->runningTasks() == 0; }));
        // Cases measure against these delays: the self-clearing warning is expected to last at
        // least 900 ms of this 1000.
        w->set_showMessageDelayT(1000);
        w->set_BuzzerDelayT(1000);
    }
    static KWarning *warning() { return KWarning::ins(); }

    TextAnswers boxes;
    // Index of the first IO record that belongs to the running case, the starting point for
    // buzzerSwitches().
    int ioFrom = 0;
};

TEST_F(Warnings, AShownWarningStaysUnlessReplaced)
{
    // The second argument decides whether a shown warning is replaced: "A" with false leaves
    // "first" standing, "B" with true takes its place.
    warning()->showWarning(QStringLiteral("first"), true);
    EXPECT_TRUE(KCutter::ins()->alarm());
    warning()->showWarning(QStringLiteral("A"), false);
    EXPECT_EQ(KCutter::ins()->alarmInformation(), "first");
    warning()->showWarning(QStringLiteral("B"), true);
    EXPECT_EQ(KCutter::ins()->alarmInformation(), "B");
    // Gives the task started for "first" time to notice that it was replaced; its own clean-up
    // must not wipe the text or the alarm of "B".
    QThread::msleep(200);
    EXPECT_EQ(KCutter::ins()->alarmInformation(), "B")
        << "the replaced warning's task leaves the new one alone";
    EXPECT_TRUE(KCutter::ins()->alarm());
    warning()->set_isShowWarning(false);
    EXPECT_TRUE(waitFor([]() { return !KCutter::ins()->alarm(); }));
    // Read without a wait of its own, so the text must already be empty when the alarm goes off.
    EXPECT_EQ(KCutter::ins()->alarmInformation(), "");
}

TEST_F(Warnings, ADelayedWarningClearsItselfAfterItsTime)
{
    QElapsedTimer shown;
    // Started before the call so that the measured time covers the warning's whole life.
    shown.start();
    warning()->showWarningDelay(QStringLiteral("稍后消失"), true);
    EXPECT_TRUE(KCutter::ins()->alarm());
    // The task clears the alarm, then the flag: wait for both.
    ASSERT_TRUE(waitFor([]() { return !KCutter::ins()->alarm() && !warning()->isShowWarning(); }));
    // Only a lower limit, 100 ms under the delay set by idle(): polling and a busy machine can
    // lengthen the time but not shorten it.
    EXPECT_GE(shown.elapsed(), 900);
}

TEST_F(Warnings, TheBeepingPatternOnOutputSeven)
{
    warning()->tmp_showAndBuzzer(QStringLiteral("急停报警"), true);
    EXPECT_EQ(KCutter::ins()->alarmInformation(), "急停报警");
    // Three switches (on, off, on) enclose one full beep and one full pause.
    ASSERT_TRUE(waitFor([&]() { return buzzerSwitches(ioFrom).size() >= 3; }));
    const QList<Switch> s = buzzerSwitches(ioFrom);
    EXPECT_TRUE(s[0].on);
    EXPECT_FALSE(s[1].on);
    EXPECT_TRUE(s[2].on);
    // About 950 ms on, then about 1000 ms off: no shorter (a slow machine only
    // makes them longer).
    EXPECT_GT(s[1].atMs, 950 * 0.7);
    // The first switch is at 0, so s[1].atMs is the length of the beep and this difference the
    // length of the pause. The limits work out at 665 and 700 ms.
    EXPECT_GT(s[2].atMs - s[1].atMs, 1000 * 0.7);

    // The pattern beeps until the warning is cleared: its task ends then, with
    // the buzzer off and never on again after the clear.
    const int atClear = mccsim_record_count(1, MCCSIM_REC_IO);
    warning()->set_isShowWarning(false);
    ASSERT_TRUE(waitFor([]() { return warning()->runningTasks() == 0; }));
    unsigned outputs = 0;
    // The return value is checked too; otherwise a failed read would leave the 0 from above and
    // pass for a silent buzzer.
    ASSERT_EQ(mccsim_get_output(1, MCCSIM_WORD_GP, &outputs), 0);
    EXPECT_EQ(outputs & 0x80u, 0u) << "off once the warning is cleared";
    // The list may be empty, when the clear fell into a pause and the output was already off.
    for (const Switch &after : buzzerSwitches(atClear))
        EXPECT_FALSE(after.on) << "on again after the clear";
    EXPECT_TRUE(waitFor([]() { return !KCutter::ins()->alarm(); }));
}

TEST_F(Warnings, TheContinuousBuzzerRunsOnce)
{
    warning()->contryBuzzer();
    warning()->contryBuzzer();
    ASSERT_TRUE(waitFor([&]() { return buzzerSwitches(ioFrom).size() >= 1; }));
    // Leaves a second task time to show up in the count. The records could not reveal it, since
    // switching on an output that is already on changes no bit.
    QThread::msleep(150);
    EXPECT_EQ(warning()->runningTasks(), 1) << "the second call started nothing";
    // This flag keeps the continuous buzzer going; clearing it lets the task switch the output off
    // and end.
    warning()->set_isBuzzer(false);
    ASSERT_TRUE(waitFor([&]() { return buzzerSwitches(ioFrom).size() >= 2; }));
    const QList<Switch> s = buzzerSwitches(ioFrom);
    EXPECT_EQ(s.size(), 2);
    EXPECT_FALSE(s.last().on);
}

// Regression: two callers at once could both pass the flag test and start two tasks.
TEST_F(Warnings, ConcurrentCallersStartOneTask)
{
    std::atomic<bool> go {false};
    std::vector<std::thread> callers;
    for (int i = 0; i < 8; ++i)
        callers.emplace_back([&]() {
            // Holds the threads at the same point so that their calls fall as close together as
            // possible.
            while (!go) { }
            warning()->contryBuzzerDelay();
        });
    go = true;
    for (auto &t : callers)
        t.join();
    // At most one rather than exactly one, as the beep may already be over when a slow machine
    // gets here.
    EXPECT_LE(warning()->runningTasks(), 1);
    ASSERT_TRUE(waitFor([&]() { return warning()->runningTasks() == 0; }));
    const QList<Switch> s = buzzerSwitches(ioFrom);
    // A second beep after the first would make this four.
    EXPECT_EQ(s.size(), 2) << "one beep: on, then off";
}

TEST_F(Warnings, GlassCuttingMachinesNeverSwitchTheBuzzer)
{
    KCutter::ins()->set_customerName(QStringLiteral("bex_ra_glassCutting"));
    warning()->contryBuzzer();
    warning()->contryBuzzerDelay();
    warning()->contryBuzzerDelay_SecondTime();
    warning()->tmp_showAndBuzzer(QStringLiteral("x"), true);
    // Time for a started task to reach the output, so that the empty list at the end means
    // something.
    QThread::msleep(300);
    warning()->set_isShowWarning(false);
    // Waits for the tasks to finish before the records are read, so a late switch would be seen as
    // well.
    idle();
    EXPECT_TRUE(buzzerSwitches(ioFrom).isEmpty());
}

TEST_F(Warnings, AnInputKeptTooLongStopsTheJob)
{
    std::atomic<int> stops {0};
    // Without a context object the lambda runs in whichever thread emits the signal, which is why
    // the counter is atomic.
    const auto connection = QObject::connect(KCutter::ins(), &KCutter::stopped, [&]() { ++stops; });
    struct Case
    {
        int releaseAfterMs; // -1: never
        int keepMs;
        bool stopped;
    };
    // Released during the check, the input is given a time it cannot reach.
    for (const Case c : {Case {-1, 1000, true}, Case {400, hangGuardMs, false}}) {
        stops = 0;
        // The first case leaves its warning standing. It is cleared here, because the second case
        // expects the alarm text to differ from the one it passes.
        idle();
        KCutter::ins()->set_isRunning(true);
        // Input 5 is bit 5 of the word, so 1 << 5 = 32 reports it as on.
        KMotionManager::ins()->set_inputState(1 << 5);
        warning()->checkIoKeepTime(5, true, c.keepMs, QStringLiteral("压板未松开"));
        if (c.releaseAfterMs >= 0) {
            QThread::msleep(c.releaseAfterMs);
            KMotionManager::ins()->set_inputState(0);
        }
        // The check ends with the stop, or on the release without one.
        waitFor([&]() { return stops > 0 || warning()->runningTasks() == 0; });
        // In the release case the wait ended with no task left, so no later stop can be missed.
        EXPECT_EQ(stops.load(), c.stopped ? 1 : 0) << c.releaseAfterMs;
        EXPECT_EQ(KCutter::ins()->alarmInformation() == "压板未松开", c.stopped) << c.releaseAfterMs;
        KCutter::ins()->set_isRunning(false);
    }
    // The lambda refers to the local counter and must not outlive it.
    QObject::disconnect(connection);
}

TEST_F(Warnings, TheDelaysComeFromTheirFile)
{
    struct Case
    {
        const char *name;
        QJsonObject stored; // empty: no file
        int buzzer, message;
    };
    // A stored 0 is replaced by the default of 1000 while the other value of the same file is
    // kept; 300.7 is cut to 300, not rounded to 301.
    const Case cases[] = {
        {"no file", {}, 1000, 1000},
        {"stored 0", {{"BuzzerDelayT", 0}, {"showMessageDelayT", 2500}}, 1000, 2500},
        {"stored values", {{"BuzzerDelayT", 300.7}, {"showMessageDelayT", 40}}, 300, 40},
    };
    for (const Case &c : cases) {
        // Removed for each case so that no values of the case before are read again.
        QFile::remove(QString::fromLatin1(KWarning::FileName));
        if (!c.stored.isEmpty()) {
            ASSERT_TRUE(jsonfile::writeObject(QString::fromLatin1(KWarning::FileName), c.stored));
        }
        warning()->loadSetup();
        EXPECT_EQ(warning()->BuzzerDelayT(), c.buzzer) << c.name;
        EXPECT_EQ(warning()->showMessageDelayT(), c.message) << c.name;
    }
    QFile::remove(QString::fromLatin1(KWarning::FileName));
    // The last case left 300 and 40 in the service. Loading without a file must bring back 1000
    // and 1000, which the saved object then shows.
    warning()->loadSetup();
    ASSERT_TRUE(warning()->saveSetup());
    const jsonfile::ReadResult saved = jsonfile::readObject(QString::fromLatin1(KWarning::FileName));
    EXPECT_EQ(saved.object, (QJsonObject {{"BuzzerDelayT", 1000}, {"showMessageDelayT", 1000}}));
}

// Regression: the buzzer kept sounding after the program ended. The shutdown
// step ends the tasks and switches output 7 off, and nothing switches it on again.
TEST_F(Warnings, TheShutdownStepSilencesTheBuzzer)
{
    // Reads the level on the simulated card itself, not a flag of the service.
    auto buzzerOn = []() {
        unsigned word = 0;
        mccsim_get_output(1, MCCSIM_WORD_GP, &word);
        return bool(word & 0x80u);
    };
    warning()->contryBuzzer();
    warning()->tmp_showAndBuzzer(QStringLiteral("急停报警"), true);
    // The continuous buzzer and the beeping pattern run side by side, so both kinds of task are
    // alive at the shutdown.
    ASSERT_TRUE(waitFor([&]() { return buzzerOn() && warning()->runningTasks() == 2; }));
    warning()->endTasks();
    // Checked without a wait: endTasks() must return with the output already off and the tasks
    // gone.
    EXPECT_FALSE(buzzerOn());
    EXPECT_EQ(warning()->runningTasks(), 0);
    // With both flags cleared, the calls below are not held back by a warning or buzzer still
    // marked as active; the ended state alone has to keep the output off.
    warning()->set_isShowWarning(false);
    warning()->set_isBuzzer(false);
    warning()->tmp_showAndBuzzer(QStringLiteral("退出时的报警"), true);
    warning()->contryBuzzerDelay();
    EXPECT_TRUE(waitFor([&]() { return warning()->runningTasks() == 0; }));
    EXPECT_FALSE(buzzerOn());
    // The service is a singleton, and later cases need its tasks to start again.
    warning()->resumeTasks();
}

// Adds the question signals to the warning fixture. A worker's question is queued to the test's
// thread, where the box slot asks TextAnswers and hands the button back to the waiting worker.
class Questions : public Warnings
{
protected:
    void SetUp() override
    {
        Warnings::SetUp();
        // Null receiver and slot remove all connections of the signal, so each question opens one
        // box, the one wired by the test.
        QObject::disconnect(warning(), &KWarning::notifyBoxYesNo, nullptr, nullptr);
        QObject::disconnect(warning(), &KWarning::notifyBoxYes, nullptr, nullptr);
        QObject::disconnect(warning(), &KWarning::notifyBoxYesNoOther, nullptr, nullptr);
    }
    // The interface's connector, queued to the GUI thread as for a worker.
    void connectInterface()
    {
        // The context object lives in the test's thread, so a signal from another thread is queued
        // and its box opens when this thread processes events. The connections end with the
        // fixture.
        QObject::connect(warning(), &KWarning::notifyBoxYesNo, &m_context,
                         [](const QString &text) { KWarning::ins()->showMessageBoxYesNo(text); });
        QObject::connect(warning(), &KWarning::notifyBoxYes, &m_context,
                         [](const QString &text) { KWarning::ins()->showMessageBoxYes(text); });
        QObject::connect(warning(), &KWarning::notifyBoxYesNoOther, &m_context,
                         [](const QString &text, const QString &b1, const QString &b2, const QString &b3) {
                             KWarning::ins()->showMessageBoxYesNoOther(text, b1, b2, b3);
                         });
    }
    QObject m_context;
};

TEST_F(Questions, WorkersAskingAtOnceEachGetTheirOwnAnswer)
{
    connectInterface();
    boxes.answers = {{"换平台1？", KWarning::yesButton}, {"换平台2？", KWarning::noButton}};
    std::atomic<bool> go {false};
    // Zero stands for not answered yet, which the wait below relies on.
    std::atomic<int> first {0}, second {0};
    std::thread a([&]() {
        while (!go) { }
        first = warning()->waitSelect(KWarning::yesNoButtons, QStringLiteral("换平台1？"));
    });
    std::thread b([&]() {
        while (!go) { }
        second = warning()->waitSelect(KWarning::yesNoButtons, QStringLiteral("换平台2？"));
    });
    go = true;
    ASSERT_TRUE(waitFor([&]() { return first && second; }));
    a.join();
    b.join();
    // Taken from each call's return value: btRet() is a single value shared by all askers and
    // could not hold both answers.
    EXPECT_EQ(first.load(), KWarning::yesButton);
    EXPECT_EQ(second.load(), KWarning::noButton);
}

TEST_F(Questions, TheCustomBoxReturnsThePressedButton)
{
    connectInterface();
    boxes.custom = KWarning::helpButton;
    std::atomic<int> answer {0};
    std::thread asker([&]() {
        answer = warning()->waitSelectCustomBox(QStringLiteral("料不够"), QStringLiteral("继续"),
                                                QStringLiteral("停止"), QStringLiteral("换料"));
    });
    ASSERT_TRUE(waitFor([&]() { return answer != 0; }));
    asker.join();
    EXPECT_EQ(answer.load(), KWarning::helpButton);
    EXPECT_EQ(warning()->btRet(), KWarning::helpButton);
    // The captions must reach the box in the order in which they were passed.
    EXPECT_EQ(boxes.customButtons, (QStringList {"继续", "停止", "换料"}));
}

TEST_F(Questions, AWaitEndsWhenTheProgramEnds)
{
    connectInterface(); // queued answers that this test never lets run
    std::atomic<int> answer {0};
    std::thread asker(
        [&]() { answer = warning()->waitSelect(KWarning::yesNoButtons, QStringLiteral("还要等吗")); });
    // Sleeps without processing events, so the queued question stays unanswered and the worker
    // goes on waiting.
    QThread::msleep(200);
    EXPECT_EQ(answer.load(), 0) << "still waiting";
    KCutter::ins()->set_mainThreadStop(true);
    // No events run here either; the join returns because the stop flag ends the wait, which then
    // counts as No.
    asker.join();
    EXPECT_EQ(answer.load(), KWarning::noButton);
    // Reset before the late box is processed, and while the boxes are still installed to take it.
    KCutter::ins()->set_mainThreadStop(false);
    QCoreApplication::processEvents(); // the late box
}

} // namespace
} // namespace kwarningservice_test
