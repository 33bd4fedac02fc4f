// The card binding against the simulated card.
#include "cutting/kcutter.h"
#include "logcapture.h"
#include "motion/kmccentrypoints.h"
#include "motion/kmcclibrary.h"
#include "motion/kmotionmanager.h"
#include "motion/ksecondmotionmanager.h"
#include "platform/mccdll/mccsim.h"
#include "testsupport/waitfor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <regex>
#include <thread>

namespace kmcclibrary_test {
namespace {

// SetUp puts this back to zero, so a count read in a Binding case belongs to that case alone.
std::atomic<int> boxesShown {0};

// Takes the place of the message box through setMccMessageBox: a load error then adds one here,
// and the title and text are ignored.
void countBox(const QString &, const QString &)
{
    ++boxesShown;
}

// Gives each case a reset simulator, cleared lost-link latches and a counting message box. The
// helpers read the simulator's own call record, so a case can check what reached the card as well
// as what the binding returned.
class Binding : public testing::Test
{
protected:
    void SetUp() override
    {
        mccsim_clock_mode(MCCSIM_CLOCK_STEP, 1);
        mccsim_reset();
        // The managers' bindings count in noLinkSuccess too: whatever an
        // earlier case left latched there is cleared.
        KMotionManager::ins()->setLinkLost(false);
        KSecondMotionManager::ins()->setLinkLost(false);
        KCutter::ins()->set_noLinkSuccess(false);
        boxesShown = 0;
        // The hook is global to the process, which is why TearDown passes nullptr again.
        setMccMessageBox(&countBox);
    }
    void TearDown() override
    {
        KCutter::ins()->set_noLinkSuccess(false);
        setMccMessageBox(nullptr);
    }

    // Walks the card's call records and counts those whose text equals the function name exactly.
    // The total is read once before the loop, so a call recorded during the walk is left out.
    static int calls(int card, const char *function)
    {
        int n = 0;
        const int total = mccsim_record_count(card, MCCSIM_REC_CALL);
        for (int i = 0; i < total; ++i) {
            mccsim_record r {};
            mccsim_record_get(card, MCCSIM_REC_CALL, i, &r);
            // The comparison gives 0 or 1, so adding it counts the matches.
            n += std::string(r.text) == function;
        }
        return n;
    }
    // Makes the same walk as calls() but keeps the matching records, oldest index first, for cases
    // that need their times or argument details.
    static std::vector<mccsim_record> callRecords(int card, const char *function)
    {
        std::vector<mccsim_record> out;
        const int total = mccsim_record_count(card, MCCSIM_REC_CALL);
        for (int i = 0; i < total; ++i) {
            mccsim_record r {};
            mccsim_record_get(card, MCCSIM_REC_CALL, i, &r);
            if (std::string(r.text) == function)
                out.push_back(r);
        }
        return out;
    }
};

TEST_F(Binding, LoadsOnceFromTheProgramFolder)
{
    KMccLibrary first;
    EXPECT_NE(mccEntryPoints().handle.load(), nullptr);
    EXPECT_EQ(mccLibraryPath(), QCoreApplication::applicationDirPath() + "/libmccdll.so");
    KMccLibrary second;
    // With the library already loaded, a further load is answered by -2, and the box counter below
    // shows that no message goes with it.
    EXPECT_EQ(loadMccLibrary(), -2);
    EXPECT_EQ(boxesShown.load(), 0);
    // The loaded library is the one the test drives.
    auto id = reinterpret_cast<unsigned long long (*)()>(
        dlsym(mccEntryPoints().handle.load(), "mccsim_instance_id"));
    // Stops the case here on a missing name, because the next line calls through this pointer.
    ASSERT_NE(id, nullptr);
    // Equal ids mean the handle and the directly linked functions reach one simulator. With two
    // copies loaded, the faults set and records read by these cases would belong to a card the
    // binding never talks to.
    EXPECT_EQ(id(), mccsim_instance_id());
}

TEST_F(Binding, CreatesEmptyCommandFiles)
{
    // The old content makes the size check below meaningful: cmd.txt has to be emptied when the
    // binding is created, not just found in place.
    QFile stale("cmd.txt");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write("old");
    stale.close();
    KMccLibrary lib;
    for (const char *name : {"cmd.txt", "cnc.txt"}) {
        QFileInfo info(name);
        EXPECT_TRUE(info.exists()) << name;
        EXPECT_EQ(info.size(), 0) << name;
    }
}

TEST_F(Binding, OpenLinksAndCommandsTravelAsUtf8)
{
    KMccLibrary lib;
    // Without a link the binding returns an empty string by itself; the next line confirms that no
    // call was recorded.
    EXPECT_EQ(lib.getResponse(1, "PR"), "") << "not linked yet";
    EXPECT_EQ(calls(1, "mcc_get_response"), 0);
    // Makes one open fail. The same open then succeeds, so a failed attempt must leave the binding
    // able to try again.
    mccsim_fault_open(1, 1);
    EXPECT_FALSE(lib.open(1, "192.6.6.6", 5000));
    EXPECT_TRUE(lib.open(1, "192.6.6.6", 5000));
    char ip[32];
    int open = 0;
    mccsim_get_link(1, ip, sizeof ip, &open);
    EXPECT_STREQ(ip, "192.6.6.6");
    EXPECT_EQ(open, 1);
    EXPECT_EQ(lib.getResponse(1, "PR"), "0,I,0,0,C");
    EXPECT_EQ(lib.getResponse(1, "open buffer"), "mtbuf is open!");
    lib.sendLine(1, "G04D10");
    lib.sendLine(1, "");
    // Two lines were handed over but one was recorded: the empty one is dropped before the card.
    EXPECT_EQ(calls(1, "mcc_send_line"), 1);
    EXPECT_EQ(lib.getResponse(1, ""), "");
    EXPECT_EQ(calls(1, "mcc_get_response"), 2) << "an empty command never reaches the card";
    EXPECT_FALSE(KCutter::ins()->noLinkSuccess());
    lib.close(1);
    EXPECT_FALSE(lib.linked());
    EXPECT_EQ(lib.getResponse(1, "PR"), "");
    // Still the two calls from before the close, so a closed binding answers without touching the
    // card.
    EXPECT_EQ(calls(1, "mcc_get_response"), 2);
}

// A silent card latches itself only: the other card's stops, kills and
// laser-off still go out, and noLinkSuccess shows either loss.
TEST_F(Binding, SilentCardCostsThreeTriesThenSilencesItselfOnly)
{
    KMccLibrary card1, card2;
    ASSERT_TRUE(card1.open(1, "192.6.6.6", 5000));
    ASSERT_TRUE(card2.open(2, "192.6.7.6", 5000));
    mccsim_fault_reply_fail(1, "*", -1);
    LogCapture log;
    int latchSignals = 0;
    const auto connection =
        QObject::connect(KCutter::ins(), &KCutter::noLinkSuccessChanged, [&]() { ++latchSignals; });

    // One request turns into three calls when all of them fail. The caller sees just an empty
    // string; the loss is told through the latch and the log.
    EXPECT_EQ(card1.getResponse(1, "#1MI"), "");
    const auto tries = callRecords(1, "mcc_get_response");
    ASSERT_EQ(tries.size(), 3u);
    // Compares neighbouring records by wall time in microseconds, so 2000 is the 2 ms pause. It
    // starts at 1 because the first try has no predecessor.
    for (size_t i = 1; i < tries.size(); ++i)
        EXPECT_GE(tries[i].wall_us - tries[i - 1].wall_us, 2000) << "2 ms between tries";
    EXPECT_TRUE(card1.linkLost());
    EXPECT_FALSE(card2.linkLost());
    EXPECT_TRUE(KCutter::ins()->noLinkSuccess());
    EXPECT_EQ(latchSignals, 1);
    EXPECT_EQ(log.count("板卡 1 连接不上"), 1);

    // Counts calls of all functions, so one number covers the request, the program line and the
    // download that follow.
    const int before1 = mccsim_record_count(1, MCCSIM_REC_CALL);
    EXPECT_EQ(card1.getResponse(1, "PR"), "");
    card1.sendLine(1, "G04D1");
    card1.fileDownload(1, "a.txt");
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_CALL), before1) << "the silent card is not asked again";
    EXPECT_EQ(card2.getResponse(2, "#1k"), "");
    // One call, not three: an empty reply that arrives is an answer and is not retried, unlike a
    // failed exchange.
    EXPECT_EQ(calls(2, "mcc_get_response"), 1) << "the other card still answers";
    EXPECT_FALSE(card2.getResponse(2, "PR").isEmpty());
    card2.sendLine(2, "G04D1");
    EXPECT_EQ(calls(2, "mcc_send_line"), 1);

    // Card 2 falls silent too; card 1 is told it is back: the view stays lost.
    mccsim_fault_reply_fail(2, "*", -1);
    EXPECT_EQ(card2.getResponse(2, "PR"), "");
    // Clearing card 1 must not clear the shared view while card 2 is still latched. The view is
    // true as long as either binding has lost its link.
    card1.setLinkLost(false);
    EXPECT_TRUE(KCutter::ins()->noLinkSuccess());
    card2.setLinkLost(false);
    EXPECT_FALSE(KCutter::ins()->noLinkSuccess());
    // One signal for the change to lost and one for the change back. Card 2's loss came while the
    // view was already true and card 1's return left it true, so neither adds a signal.
    EXPECT_EQ(latchSignals, 2);
    // The connected lambda writes to a local variable, so the connection has to end before this
    // function returns.
    QObject::disconnect(connection);

    card1.setLinkLost(true);
    QByteArray data;
    EXPECT_TRUE(card1.dataUpload(1, data, 4)) << "uploads do not look at the latch";
    EXPECT_EQ(calls(1, "mcc_data_upload"), 1);
}

// The crash path: a lock that a dead thread holds costs the time-out, not the exit.
TEST_F(Binding, ALockTimeOutGivesUpOnAHeldBinding)
{
    KMccLibrary lib;
    ASSERT_TRUE(lib.open(1, "192.6.6.6", 5000));
    // The latency is in microseconds: 2000000 holds an exchange for two seconds, far longer than
    // the 50 ms the second caller is willing to wait.
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 2000000, 0, 1);
    // This thread takes the binding's lock and keeps it for the whole slow exchange.
    std::thread holder([&]() { lib.getResponse(1, "PR"); });
    // Inside its slow exchange, the binding held.
    for (int i = 0; i < 20000 && mccsim_in_flight(1) < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // An EXPECT and not an ASSERT: returning from here with the thread still joinable would end
    // the whole test program in std::terminate.
    EXPECT_EQ(mccsim_in_flight(1), 1);
    LogCapture log;
    // The third argument limits the wait for the lock in milliseconds. When it runs out the
    // command is given up, with an empty reply and a busy line in the log.
    EXPECT_EQ(lib.getResponse(1, "#1k", 50), "");
    EXPECT_TRUE(log.contains("板卡 1 忙"));
    holder.join();
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 0, 0, 1);
    // The same 50 ms is enough once the holder has left, so the earlier time-out did not leave the
    // lock in a bad state.
    EXPECT_EQ(lib.getResponse(1, "PR", 50), "0,I,0,0,C");
}

// Two failures and one answer use up exactly the three tries. The reply of the third is returned
// and the link does not count as lost.
TEST_F(Binding, TwoFailuresThenAnAnswerKeepTheLatchClear)
{
    KMccLibrary lib;
    ASSERT_TRUE(lib.open(1, "192.6.6.6", 5000));
    mccsim_fault_reply_fail(1, "PR", 2);
    EXPECT_EQ(lib.getResponse(1, "PR"), "0,I,0,0,C");
    EXPECT_EQ(calls(1, "mcc_get_response"), 3);
    EXPECT_FALSE(KCutter::ins()->noLinkSuccess());
}

TEST_F(Binding, UnterminatedReplyIsReadToTheBufferEnd)
{
    KMccLibrary lib;
    ASSERT_TRUE(lib.open(1, "192.6.6.6", 5000));
    mccsim_fault_unterminated(1, "VER", 1);
    const QString reply = lib.getResponse(1, "VER");
    // With no closing zero in the reply, its length comes from the buffer: reading ends at 256
    // characters instead of running on in search of a zero.
    EXPECT_EQ(reply.size(), 256);
    EXPECT_TRUE(reply.startsWith("ROM:1.00"));
}

TEST_F(Binding, FileNamesTravelAsGb18030)
{
    KMccLibrary lib;
    ASSERT_TRUE(lib.open(1, "192.6.6.6", 5000));
    const QString name = QStringLiteral("校正表测试.txt");
    // The expected bytes are made here independently of the binding, and also serve to remove the
    // uploaded file by its raw name.
    const QByteArray bytes = QTextCodec::codecForName("GB18030")->fromUnicode(name);
    lib.fileDownload(1, name);
    lib.fileUpload(1, name, 7);
    // The uploaded file's name is not UTF-8; the working folder's clean-up cannot name it.
    std::remove(bytes.constData());
    const auto down = callRecords(1, "mcc_file_download");
    const auto up = callRecords(1, "mcc_file_upload");
    // Both sizes are asserted because the lines below index element 0.
    ASSERT_EQ(down.size(), 1u);
    ASSERT_EQ(up.size(), 1u);
    // The detail text starts with the name's bytes in hex and goes on with the remaining
    // arguments, so it is split at the length of this string.
    const std::string hex = bytes.toHex().toStdString();
    EXPECT_EQ(std::string(down[0].detail).substr(0, hex.size()), hex);
    EXPECT_EQ(std::string(down[0].detail).substr(hex.size()), ",0,0");
    // The 7 is the number passed to fileUpload; the download's record has no such field.
    EXPECT_EQ(std::string(up[0].detail).substr(hex.size()), ",7,0,0");
}

TEST_F(Binding, ManyThreadsThroughOneBindingNeverOverlap)
{
    KMccLibrary lib;
    ASSERT_TRUE(lib.open(1, "192.6.6.6", 5000));
    lib.getResponse(1, "open buffer");
    // Drops what the set-up recorded, so the overlap count below covers just the threads' calls.
    mccsim_record_clear();
    // Describes a whole PR reply such as 0,I,0,0,C. A reply mixed with another thread's text would
    // not match and counts as torn.
    const std::regex pr("\\d+,[IB],\\d+,[0-3],[RPC]");
    std::atomic<int> torn {0};
    std::vector<std::thread> pool;
    // Six threads with 200 rounds of one request and one line make 2400 calls through a single
    // binding.
    for (int t = 0; t < 6; ++t)
        pool.emplace_back([&]() {
            for (int i = 0; i < 200; ++i) {
                if (!std::regex_match(lib.getResponse(1, "PR").toStdString(), pr))
                    ++torn;
                lib.sendLine(1, "G04D0");
            }
        });
    for (auto &th : pool)
        th.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(mccsim_record_count(1, MCCSIM_REC_OVERLAP), 0);

    // A caller that bypasses the binding's lock shows up as overlaps. Each
    // call is held for a millisecond so the two meet even on a crowded
    // machine; the calls go on until the card has seen them overlap.
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 1000, 0, 1);
    std::atomic<bool> stop {false};
    // Goes through mccCall directly and so never takes the binding's lock. This shows that the
    // simulator does detect overlaps, without which the zero above would prove nothing.
    std::thread direct([&]() {
        char reply[255];
        while (!stop)
            mccCall(&KMccEntryPoints::mcc_get_response, 1, "#1P", reply, 255);
    });
    QElapsedTimer calling;
    calling.start();
    // Ends at the first overlap, or at the hang guard so that a missing overlap fails the check
    // below instead of looping for ever.
    while (mccsim_record_count(1, MCCSIM_REC_OVERLAP) == 0 && calling.elapsed() < hangGuardMs)
        lib.getResponse(1, "PR");
    // Must come before the join, since the direct thread loops until it sees this flag.
    stop = true;
    direct.join();
    mccsim_fault_latency(1, MCCSIM_CLASS_ALL, 0, 0, 1);
    EXPECT_GT(mccsim_record_count(1, MCCSIM_REC_OVERLAP), 0);
}

// Runs the loader in a program folder that holds only the probe and, when
// given, a library file; returns the probe's output.
QString runProbe(const QString &library, const QStringList &arguments = {}, const QString &report = {})
{
    // The folder and all in it vanish when this function returns, so whatever a caller wants to
    // read later has to be written elsewhere.
    QTemporaryDir folder;
    const QString probe = folder.path() + "/mccloader_probe";
    EXPECT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/" + MCCLOADER_PROBE, probe));
    // An empty name leaves the folder without a library, which is the missing-file case. Any
    // variant is copied under the one name libmccdll.so.
    if (!library.isEmpty()) {
        EXPECT_TRUE(QFile::copy(QCoreApplication::applicationDirPath() + "/" + library,
                                folder.path() + "/libmccdll.so"));
    }
    QProcess p;
    p.setProgram(probe);
    p.setArguments(arguments);
    p.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The camera class libraries the program links stay beside the tests.
    env.insert("LD_LIBRARY_PATH", QCoreApplication::applicationDirPath());
    if (!report.isEmpty())
        env.insert("MCCSIM_REPORT", report);
    p.setProcessEnvironment(env);
    p.start();
    // After a time-out the expectation fails and the output so far is still returned, so the
    // caller's message can show it.
    EXPECT_TRUE(p.waitForFinished(hangGuardMs));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Separates two failures with the same result of -1: a library file that is absent shows a box,
// while one that loads but lacks an entry name shows none.
TEST(MccLoader, MissingFileShowsOneBoxAndMissingNameNone)
{
    const QString none = runProbe(QString());
    EXPECT_TRUE(none.contains("load=-1 boxes=1")) << none.toStdString();
    EXPECT_TRUE(none.contains("box title=[] text=[mccdll.dll加载失败 ]")) << none.toStdString();
    for (const char *variant :
         {"libmccdll_omit_mcc_get_version.so", "libmccdll_omit_mcc_gm_load_corfile.so"}) {
        const QString out = runProbe(variant);
        EXPECT_TRUE(out.contains("load=-1 boxes=0")) << variant << ": " << out.toStdString();
    }

    // The complete library loads in the same surroundings, so the failures above come from the
    // files and not from the way the probe is run.
    const QString whole = runProbe("libmccdll.so");
    EXPECT_TRUE(whole.contains("load=0 boxes=0")) << whole.toStdString();
}

TEST(MccLoader, UnloadWaitsForTheCallInFlight)
{
    // An absolute path, because the probe runs in its own temporary folder, where a relative name
    // would be lost with the folder.
    const QString report = QDir::current().absoluteFilePath("report.txt");
    const QString out = runProbe("libmccdll.so", {"inflight"}, report);
    // The call was on the card when the unload began, ...
    EXPECT_TRUE(out.contains("reply=[0,I,0,0,C] in_flight_at_unload=1")) << out.toStdString();
    // ... and had ended when the library went.
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the library was unloaded and wrote its report";
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains("card=1 in_flight=0")) << text.toStdString();
}

} // namespace
} // namespace kmcclibrary_test
