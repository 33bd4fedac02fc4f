// The second motion manager: its settings file, its slots on card 2, its
// thread only on machines with two cards.
#include "cardtesting.h"
#include "cutting/kcutter.h"
#include "logcapture.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "settings/jsonfile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace ksecondmotionmanager_test {
namespace {

using namespace cardtesting;

// Tests the second manager, whose thread starts when two cards are configured. SetUp returns to
// one card and default settings, and a case that needs card 2 raises the count itself. Most
// expectations are read from the simulator's command record for card 2.
class SecondCard : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        KCutter::ins()->set_stopFlag(false);
        KCutter::ins()->set_boardCardNumb(1);
        // Values loaded from a file by an earlier case stay in the shared manager, so they are
        // replaced here.
        second()->restoreDefaults();
    }
    void TearDown() override
    {
        // Both loops are ended and waited for before card 1 is closed and the latches are cleared;
        // a loop still running could set a latch again.
        second()->closeDevice();
        second()->wait(5000);
        KMotionManager::ins()->closeDevice();
        KMotionManager::ins()->wait(5000);
        KMotionManager::ins()->closeCard();
        KMotionManager::ins()->setLinkLost(false);
        second()->setLinkLost(false);
        KCutter::ins()->set_boardCardNumb(1);
    }
    static KSecondMotionManager *second() { return KSecondMotionManager::ins(); }

    // Replaces the settings file in the working folder. A failed open ends this helper but not the
    // calling case.
    static void writeFile(const QJsonObject &object)
    {
        QFile file(QString::fromLatin1(KSecondMotionManager::FileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(object).toJson());
    }
    // Counts up from first: numbers(3) is 1, 2, 3 and numbers(20, 10) runs from 10 to 29.
    static QJsonArray numbers(int count, double first = 1)
    {
        QJsonArray array;
        for (int i = 0; i < count; ++i)
            array.append(first + i);
        return array;
    }
    // Card 2 running with its thread, both cards polled.
    void bothRunning()
    {
        // Has to come before second()->startThread(), which does nothing while the count is 1.
        KCutter::ins()->set_boardCardNumb(2);
        // Card 1 is up and polled before card 2 is started.
        KMotionManager::ins()->startThread();
        ASSERT_TRUE(waitPolls(1, 1));
        second()->startThread();
        ASSERT_TRUE(waitPolls(2, 2));
    }
};

TEST_F(SecondCard, OneCardStartsNothingAndReadsNoFile)
{
    // Had the file been read, the first three scales would be 1, 2 and 3 instead of the default
    // 1000.
    writeFile({{"otherAxis_countPerUnit", numbers(3)}});
    second()->startThread();
    EXPECT_FALSE(second()->isRunning());
    EXPECT_EQ(second()->otherAxis_countPerUnit(), settingsstore::filled(13, 1000.0));
    EXPECT_EQ(commandCount(2), 0);
}

TEST_F(SecondCard, SettingsFileRoundTrip)
{
    int signalsSeen = 0;
    const auto connection = QObject::connect(second(), &KSecondMotionManager::otherAxis_countPerUnitChanged,
                                             [&]() { ++signalsSeen; });
    LogCapture log;
    // Empty names between two bars are kept, so "a|b||c" makes four names and the later ones keep
    // their places.
    writeFile({{"otherAxisName", "a|b||c"},
               {"otherAxis_countPerUnit", numbers(3)},
               {"otherAxis_jogRunSpeed", numbers(20, 10)}});
    second()->loadSetup();
    QObject::disconnect(connection);
    EXPECT_EQ(second()->otherAxisName(), (QStringList {"a", "b", "", "c"}));
    // A short array replaces just the entries it has; entries 3 to 12 keep the default.
    QList<double> scale = settingsstore::filled(13, 1000.0);
    scale[0] = 1;
    scale[1] = 2;
    scale[2] = 3;
    EXPECT_EQ(second()->otherAxis_countPerUnit(), scale);
    // Three values in the file, three change signals.
    EXPECT_EQ(signalsSeen, 3);
    const QList<double> run = second()->otherAxis_jogRunSpeed();
    ASSERT_EQ(run.size(), 13) << "a longer array is cut at the list's end";
    // The twenty numbers start at 10, so entry 12, the last one kept, is 22.
    EXPECT_EQ(run.last(), 22);
    EXPECT_FALSE(log.messages(QtWarningMsg).isEmpty());

    ASSERT_TRUE(second()->saveSetup());
    const jsonfile::ReadResult saved =
        jsonfile::readObject(QString::fromLatin1(KSecondMotionManager::FileName));
    ASSERT_EQ(saved.status, jsonfile::ReadStatus::Ok);
    // All eight settings are written, although the file that was read had three.
    EXPECT_EQ(saved.object.keys().size(), 8);
    EXPECT_EQ(saved.object.value("otherAxisName").toString(), "a|b||c");
    EXPECT_EQ(saved.object.value("otherAxis_softLimitStatus").toArray().size(), 25);
    EXPECT_EQ(saved.object.value("otherAxis_countPerUnit").toArray().at(2).toDouble(), 3);

    // Going back to the defaults first makes sure that the values compared below really come from
    // the saved file.
    second()->restoreDefaults();
    second()->loadSetup();
    EXPECT_EQ(second()->otherAxis_countPerUnit(), scale);
    EXPECT_EQ(second()->otherAxis_jogRunSpeed(), run);
}

TEST_F(SecondCard, SlotsOnCardTwo)
{
    KCutter::ins()->set_boardCardNumb(2);
    second()->startThread();
    // Moves start from the last polled position: hold the poll off motor 5.
    mccsim_fault_reply_text(2, "#5MI", "x", -1);
    ASSERT_TRUE(waitPolls(2, 2));
    QList<double> pos = second()->otherAxis_axisPos();
    // A step on this card starts from the held position: 10 + 2.0 = 12, sent as the absolute
    // target 12000. An unchanged start value would give another number.
    pos[5] = 10;
    second()->set_otherAxis_axisPos(pos);
    int before = commandCount(2);
    second()->second_moveStep(5, 2.0);
    QStringList sent = commandsSince(2, before);
    // The poll thread runs alongside, so its status and word commands are filtered out before the
    // comparison.
    sent.erase(std::remove_if(sent.begin(), sent.end(),
                              [](const QString &c) { return c.endsWith("MI") || c.startsWith("*GP"); }),
               sent.end());
    EXPECT_EQ(sent, (QStringList {"I524=50.000000", "#5j=12000"}));

    // Starts the output word at 1; pin 2 adds 4, which gives the 5 expected below.
    second()->second_getResponse(QStringLiteral("*GPOUT1=1"));
    before = commandCount(2);
    second()->second_setOutputPinState(2, true);
    sent = commandsSince(2, before);
    // indexOf gives -1 when the write is missing. Asking for at least 1 covers that and also makes
    // the look at the entry before it valid.
    const int write = sent.indexOf("*GPOUT1=5");
    ASSERT_GE(write, 1);
    EXPECT_EQ(sent.at(write - 1), "*GPOUT1") << "read before the write";
    EXPECT_TRUE(sent.mid(write + 1).contains("*GPOUT1")) << "and read back";
    EXPECT_TRUE(waitFor([&]() { return second()->otherAxis_outputState() == 5; }));

    LogCapture log;
    before = commandCount(2);
    second()->second_moveTo(0, 1);
    second()->second_moveTo(13, 1);
    second()->second_stopMoving(13);
    // One line for each of the two refused moves and the refused stop.
    EXPECT_EQ(log.count("不在 1 到 12 之间"), 3);
}

TEST_F(SecondCard, StartsAfterTheFileAndClosesSafely)
{
    // The file sets entries 0, 1 and 2 to 100, 101 and 102. Motors 1 and 2 therefore get 101 and
    // 102, and entry 0 appears in no command.
    writeFile({{"otherAxis_countPerUnit", numbers(3, 100)}});
    bothRunning();
    const QStringList sent = commandsSince(2, 0);
    QStringList expected;
    expected << "#1->101J"
             << "#2->102J";
    // The file has no entries for these motors, so they keep 1000.
    for (int i = 3; i <= 12; ++i)
        expected << QString::asprintf("#%d->1000J", i);
    expected << "a"
             << "*GPOUT1=0"
             << "*GPOUT1"
             << "*L32EXOUT1=0"
             << "#1MI";
    EXPECT_EQ(sent.mid(0, expected.size()), expected) << "settings read before the motor definitions";
    // The job controller closed card 1's buffer meanwhile.
    EXPECT_TRUE(commandsSince(1, 0).contains("close buffer"));
    EXPECT_TRUE(commandsSince(1, 0).contains("I121=200"));

    // The closing part is cut out of the record from here, and poll commands still on their way
    // are filtered off below.
    const int before = commandCount(2);
    second()->closeDevice();
    EXPECT_FALSE(second()->polling());
    QStringList closing = commandsSince(2, before);
    closing.erase(std::remove_if(closing.begin(), closing.end(),
                                 [](const QString &c) { return c.endsWith("MI") || c.startsWith("*GP"); }),
                  closing.end());
    // The laser is closed before the motors are killed, from 1 to 12.
    QStringList kills {"SPWM CLOSE"};
    for (int i = 1; i <= 12; ++i)
        kills << QString::asprintf("#%dk", i);
    EXPECT_EQ(closing, kills);
}

TEST_F(SecondCard, TheGateHoldsCardTwoToo)
{
    bothRunning();
    KCutter::ins()->set_stopFlag(true);
    const int before = commandCount(2);
    second()->second_getResponse(QStringLiteral("#3j=100"));
    second()->second_getResponse(QStringLiteral("a"));
    // At 1000 counts this move would send #3j=1000, so the slots are held back as well as typed
    // commands.
    second()->second_moveTo(3, 1);
    second()->second_getResponse(QStringLiteral("#3k"));
    // The poll keeps sending meanwhile, so single commands are looked up instead of comparing the
    // whole list.
    QStringList sent = commandsSince(2, before);
    EXPECT_FALSE(sent.contains("#3j=100"));
    EXPECT_FALSE(sent.contains("a"));
    EXPECT_FALSE(sent.contains("#3j=1000"));
    // A kill makes the machine stop, so it has to pass while the flag is set.
    EXPECT_TRUE(sent.contains("#3k"));
    KCutter::ins()->set_stopFlag(false);
}

TEST_F(SecondCard, ADroppedSecondCardLatchesOnlyItself)
{
    bothRunning();
    mccsim_fault_link_drop(2, 0, MCCSIM_LINK_DROP_FOREVER);
    // The poll thread notices the loss by itself; no command from this case is needed.
    ASSERT_TRUE(waitFor([&]() { return second()->linkLost(); }));
    EXPECT_TRUE(KCutter::ins()->noLinkSuccess());
    EXPECT_FALSE(KMotionManager::ins()->linkLost());
    EXPECT_TRUE(waitPolls(1, 3)) << "card 1 still polled";
    const int before = commandCount(1);
    KMotionManager::ins()->stopMoving(1);
    // Card 1 must still take a stop after card 2 is lost. Its poll commands are mixed in, so the
    // record is searched for this one.
    EXPECT_TRUE(commandsSince(1, before).contains("#1JS"));
}

} // namespace
} // namespace ksecondmotionmanager_test
