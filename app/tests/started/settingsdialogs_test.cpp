// The machine's option, input inversion and version dialogs and the card
// console, opened from the ribbon of the started program.
#include "startedwindow.h"

#include "motion/kmotiondialogs.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "settings/jsonfile.h"
#include "settings/kmachinesetting.h"

#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace started;

namespace {

// Reads the simulator's record of commands a card received, from index from up to the count at the
// call. Callers take from as an earlier count, so they see only what came after it; when nothing
// came since, the list is empty. Waits call this again on each try, so a command recorded during
// the loop shows up in the next call.
QStringList cardCommandsSince(int card, int from)
{
    QStringList out;
    const int total = mccsim_record_count(card, MCCSIM_REC_CMD);
    for (int i = from; i < total; ++i) {
        mccsim_record r {};
        mccsim_record_get(card, MCCSIM_REC_CMD, i, &r);
        out << QString::fromUtf8(r.text);
    }
    return out;
}

class SettingsDialogs : public StartedWindow
{
};

// In the child: machine type 0, "设备参数" → "双平台", the shutdown; then
// what the machine settings file holds.
[[noreturn]] void dualTableThenExit()
{
    KMachineSetting::ins()->set_currentMachineType(0);
    // The exit test has no fixture, so the permission that StartedWindow::SetUp would give is set
    // here.
    KCutter::ins()->set_userPermission(1);
    QQuickWindow *window = Program::window();
    QObject *ribbon = window ? findNamed(window, QStringLiteral("ribbon"))->property("item").value<QObject *>()
                             : nullptr;
    QObject *command = ribbon ? findNamed(ribbon, QStringLiteral("cmd:设备参数")) : nullptr;
    // Invoking the signal would reach a greyed command too, so its enabled state is checked first.
    // A failure leaves by exit code and stderr, the only results the parent process judges; a
    // failed expectation in the child would not reach it.
    if (!command || !command->property("enabled").toBool()) {
        std::fprintf(stderr, "no enabled command\n");
        std::exit(1);
    }
    QMetaObject::invokeMethod(command, "clicked");
    settle(50);
    QObject *box = findNamed(window, QStringLiteral("dialog:UserSettingDialog.qml"))->property("item").value<QObject *>();
    QObject *dual = findNamed(box, QStringLiteral("useDoublePlat"));
    QObject *jog = findNamed(window, QStringLiteral("jog:Y2+"));
    const bool jogBefore = qobject_cast<QQuickItem *>(jog)->isVisible();
    dual->setProperty("checked", true);
    // Setting checked from code does not emit toggled, which Qt Quick Controls keep for the user's
    // own action, so the signal is raised by hand.
    QMetaObject::invokeMethod(dual, "toggled");
    settle(50);
    const bool jogAfter = qobject_cast<QQuickItem *>(jog)->isVisible();
    shell::shutdown();
    Program::engine.reset(); // as main() ends its engine after the shutdown
    // Written into the working folder, which is the test's.
    const jsonfile::ReadResult file = jsonfile::readObject(QLatin1String(KMachineSetting::fileName));
    // The parent matches this text. A key missing from the file reads as false and prints "saved:
    // 0", which fails the match although the exit code is still 0.
    std::fprintf(stderr, "Y2 jog: %d -> %d, saved: %d\n", int(jogBefore), int(jogAfter),
                 int(file.object.value(QStringLiteral("useDoublePlat")).toBool()));
    std::exit(0);
}

} // namespace

TEST(SettingsDialogsExit, DualTableShowsTheY2JogAndIsSavedAtExit)
{
    // The threadsafe style runs the test binary afresh for the child, which then starts a program
    // of its own with all its threads. Its shutdown therefore leaves the parent's program running
    // for the tests that follow.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(dualTableThenExit(), testing::ExitedWithCode(0), "Y2 jog: 0 -> 1, saved: 1");
}

TEST_F(SettingsDialogs, InvertedInputTurnsAtTheNextPollAndIsSaved)
{
    // Input 4, which nothing reads: an inverted emergency-stop input would
    // stop the machine, grey the save and leave the drives disabled.
    QQuickWindow *w = openFromRibbon("通用IO取反", "GeneralIoNegativeDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *box = control(w, "negate:4");
    const QString label = KMotionDialogs::ins()->inputLabels().value(4);
    EXPECT_TRUE(box->property("text").toString().contains(label)) << qPrintable(label);

    mccsim_set_input_bit(1, MCCSIM_WORD_GP, 4, 0);
    // Bit 4 is 0x10. Waiting for it to read 0 first means that the 1 awaited below can come only
    // from the inversion, as the raw input stays 0 throughout.
    ASSERT_TRUE(waitFor([] { return (KMotionManager::ins()->inputState() & 0x10) == 0; }));
    box->setProperty("checked", true);
    QMetaObject::invokeMethod(box, "toggled");
    // The setting changes within the signal's call and is checked at once; the input state follows
    // only when the poller next reads it, hence the wait after this.
    EXPECT_TRUE(KCutter::ins()->generalIoNegation().value(4));
    EXPECT_TRUE(waitFor([] { return (KMotionManager::ins()->inputState() & 0x10) != 0; }))
        << "the next poll reads input 4 inverted";

    click(control(w, "saveButton"));
    const jsonfile::ReadResult saved = jsonfile::readObject(QStringLiteral("Cutter.json"));
    ASSERT_EQ(saved.status, jsonfile::ReadStatus::Ok);
    EXPECT_TRUE(saved.object.value(QStringLiteral("generalIoNegation")).toArray().at(4).toBool());

    KCutter::ins()->set_userPermission(0);
    EXPECT_FALSE(enabled(box)) << "only a user with permission inverts inputs";
    KCutter::ins()->set_userPermission(1);
    // The program is shared by the whole run, so the inversion is taken back for later tests.
    box->setProperty("checked", false);
    QMetaObject::invokeMethod(box, "toggled");
    EXPECT_FALSE(KCutter::ins()->generalIoNegation().value(4));
}

TEST_F(SettingsDialogs, VersionsShowTheCardsAnswerAfterTheStartUpStep)
{
    // The answer is set before the step that asks for it. It is split at "MCC:": "R1 HW:3 FPGA:7"
    // becomes the ROM version, and "C5 SN:99 MEM:64 " is shown as "C5 SN:99 MEM64".
    mccsim_set_text(1, "VER", "ROM:R1 HW:3 FPGA:7 MCC:C5 SN:99 MEM:64 ");
    shell::scheduleStartupStep();
    ASSERT_TRUE(waitFor([] { return KCutter::ins()->verMCC() == QStringLiteral("C5 SN:99 MEM64"); }));
    QQuickWindow *w = openFromRibbon("版本信息", "VersionDialog.qml");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(control(w, "version:verROM")->property("text").toString(), QStringLiteral("R1 HW:3 FPGA:7"));
    EXPECT_EQ(control(w, "version:verMCC")->property("text").toString(), QStringLiteral("C5 SN:99 MEM64"));
    EXPECT_EQ(control(w, "version:verVision")->property("text").toString(), KCutter::ins()->verVision());
    EXPECT_FALSE(control(w, "version:appVer")->property("text").toString().isEmpty());
}

TEST_F(SettingsDialogs, SecondCardRowReachesCardTwoAndAnEmptyBoxSendsNothing)
{
    // The name comes from the settings file Program::SetUp writes before the start-up; the second
    // card's row depends on it.
    ASSERT_EQ(KCutter::ins()->customerName(), QStringLiteral("sarquelin"));
    QQuickWindow *w = openFromRibbon("Mcc命令", "MccCmdDialog.qml");
    ASSERT_NE(w, nullptr);
    QObject *box2 = control(w, "card2Box");
    ASSERT_TRUE(shown(box2));

    // Card 2 answers once its manager polls it (the start-up opens it on that thread).
    ASSERT_TRUE(waitFor([] { return KSecondMotionManager::ins()->polling(); }));
    int from = mccsim_record_count(2, MCCSIM_REC_CMD);
    // Card 1's box holds a command while card 2's is empty, so a button that took the wrong box's
    // text would show up as VER on card 2.
    control(w, "card1Box")->setProperty("editText", QStringLiteral("VER"));
    box2->setProperty("editText", QString());
    click(control(w, "card2Button"));
    // A command may still be on its way at this point, so this check alone proves little; it is
    // repeated once GuestInfo has arrived.
    EXPECT_TRUE(cardCommandsSince(2, from).filter(QStringLiteral("VER")).isEmpty());

    box2->setProperty("editText", QStringLiteral("GuestInfo"));
    click(control(w, "card2Button"));
    EXPECT_TRUE(waitFor([from] { return cardCommandsSince(2, from).contains(QStringLiteral("GuestInfo")); }));
    // One sender, in order: a command of the empty box would have come first.
    EXPECT_TRUE(cardCommandsSince(2, from).filter(QStringLiteral("VER")).isEmpty());
    EXPECT_EQ(box2->property("editText").toString(), QString());

    KCutter::ins()->set_userPermission(0);
    EXPECT_FALSE(enabled(ribbonCommand("Mcc命令")));
}
