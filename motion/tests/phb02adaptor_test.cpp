/*
 * Runs the PHB02Adaptor singleton against a simulated PHBX driver and checks which key calls reach
 * its handler. A test tells the simulator what the reads return, sets a recording handler, opens
 * the adaptor and waits for a number of reads instead of a fixed time. It then stops the adaptor
 * and compares the recorded strings and the simulator's call counts with what it expects. Adaptor
 * and simulator are shared by the whole process, so the fixture stops the one before it resets the
 * other.
 */
#include "motion/phb02adaptor.h"
#include "motion/tests/cardtesting.h"
#include "platform/phbx/phbxsim.h"

#include <QFileInfo>
#include <QMutex>
#include <QStringList>

#include <gtest/gtest.h>

namespace phb02adaptor_test {
namespace {

using cardtesting::waitFor;

// Writes every call as "P7", "R7" or "H7".
class RecordingHandler : public PHB02Interface
{
public:
    QStringList calls()
    {
        // The lock lets a test poll the list while the adaptor is still adding to it; the caller
        // gets its own copy.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }
    int size() { return calls().size(); }

#define RECORD_KEY(n)                                                                                        \
    void key##n##Pressed() override { add(QStringLiteral("P" #n)); }                                         \
    void key##n##Released() override { add(QStringLiteral("R" #n)); }                                        \
    void key##n##Held() override { add(QStringLiteral("H" #n)); }
    RECORD_KEY(1) RECORD_KEY(2) RECORD_KEY(3) RECORD_KEY(4) RECORD_KEY(5) RECORD_KEY(6) RECORD_KEY(7)
    RECORD_KEY(8) RECORD_KEY(9) RECORD_KEY(10) RECORD_KEY(11) RECORD_KEY(12) RECORD_KEY(13)
    RECORD_KEY(14) RECORD_KEY(15) RECORD_KEY(16) RECORD_KEY(17) RECORD_KEY(18) RECORD_KEY(19)
    RECORD_KEY(20) RECORD_KEY(21) RECORD_KEY(22) RECORD_KEY(23) RECORD_KEY(24) RECORD_KEY(25)
    RECORD_KEY(26) RECORD_KEY(27) RECORD_KEY(28) RECORD_KEY(29) RECORD_KEY(30) RECORD_KEY(31)
#undef RECORD_KEY

private:
    void add(const QString &call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    QMutex m_mutex;
    QStringList m_calls;
};

int reads()
{
    return phbxsim_calls(PHBXSIM_XGETINPUT);
}

class PendantAdaptor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PHB02Adaptor::ins()->stop();
        phbxsim_reset();
    }
    void TearDown() override { PHB02Adaptor::ins()->stop(); }

    // Runs the script to its end (the last step repeats) and stops.
    static QStringList run(const std::vector<phbxsim_step> &script, RecordingHandler &handler)
    {
        phbxsim_script(script.data(), int(script.size()));
        int total = 0;
        for (const phbxsim_step &s : script)
            total += s.polls;
        PHB02Adaptor::ins()->setHandler(&handler);
        EXPECT_TRUE(PHB02Adaptor::ins()->open());
        // For the steps {5, 3, 3} and {0, 0, 2} total is 5, so this waits for read 6. Polls follow
        // one another, so by then the calls of read 5 have been made.
        EXPECT_TRUE(waitFor([&] { return reads() >= total + 1; }));
        PHB02Adaptor::ins()->stop();
        return handler.calls();
    }

    // The fixture outlives TearDown, so a test that ends early on an ASSERT still has a live
    // handler until the adaptor is stopped.
    RecordingHandler handler;
};

TEST_F(PendantAdaptor, KeyChangesBecomeReleasePressAndHeldCalls)
{
    struct Case
    {
        const char *what;
        std::vector<phbxsim_step> script;
        QStringList expected;
    };
    // Held calls start with the read after the press: {5, 3, 3} gives P5 P3 on read 1 and H5 H3 on
    // reads 2 and 3. In the third case key 6 moves from the second byte to the first and still
    // counts as held. As unsigned bytes -56 is 200 and -1 is 255, both beyond the last key, 31.
    const std::vector<Case> cases = {
        {"two keys in the driver's order, then two held calls per poll",
         {{5, 3, 3}, {0, 0, 2}},
         {"P5", "P3", "H5", "H3", "H5", "H3", "R5", "R3"}},
        {"A then B: release A before press B", {{7, 0, 1}, {9, 0, 1}, {0, 0, 1}}, {"P7", "R7", "P9", "R9"}},
        {"one of two keys comes up", {{4, 6, 1}, {6, 0, 1}, {0, 0, 1}}, {"P4", "P6", "R4", "H6", "R6"}},
        {"codes outside 1 to 31 and bytes above 127 are ignored",
         {{32, -56, 1}, {0, 31, 1}, {-1, 0, 1}},
         {"P31", "R31"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // gtest calls SetUp once per test; the repeat sets the read count back to zero, which
        // run() counts from.
        SetUp();
        RecordingHandler fresh;
        EXPECT_EQ(run(c.script, fresh), c.expected);
        EXPECT_EQ(phbxsim_last_cap(), 32);
        EXPECT_EQ(phbxsim_anomaly_count(), 0);
    }
}

TEST_F(PendantAdaptor, FailedReadAndUnplugReleaseAndReopen)
{
    // Reads 3 and 4 fail: key 8 comes up, then goes down again once reads work.
    phbxsim_set_keys(8, 0);
    phbxsim_fail_reads(3, 2);
    PHB02Adaptor::ins()->setHandler(&handler);
    ASSERT_TRUE(PHB02Adaptor::ins()->open());
    ASSERT_TRUE(waitFor([] { return reads() >= 6; }));
    phbxsim_unplug();
    // Unplugged, each cycle tries to open again and reads nothing.
    const int opens = phbxsim_calls(PHBXSIM_XOPEN);
    ASSERT_TRUE(waitFor([&] { return phbxsim_calls(PHBXSIM_XOPEN) >= opens + 2; }));
    PHB02Adaptor::ins()->stop();
    const QStringList calls = handler.calls();
    ASSERT_GE(calls.size(), 6);
    // Read 1 gives P8, read 2 H8, read 3 R8, read 4 nothing, read 5 P8 and read 6 H8. How many H8
    // follow depends on timing, so past these five only the last call and the balance of presses
    // and releases are checked.
    EXPECT_EQ(calls.mid(0, 5), (QStringList {"P8", "H8", "R8", "P8", "H8"}));
    EXPECT_EQ(calls.last(), QStringLiteral("R8"));
    EXPECT_EQ(calls.count(QStringLiteral("P8")), calls.count(QStringLiteral("R8")));
    EXPECT_EQ(phbxsim_anomaly_count(), 0);
}

TEST_F(PendantAdaptor, StopBeforeOpenAndTwiceDoesNothing)
{
    PHB02Adaptor::ins()->stop();
    EXPECT_EQ(phbxsim_calls(PHBXSIM_XCLOSE), 0);
    PHB02Adaptor::ins()->setHandler(&handler);
    ASSERT_TRUE(PHB02Adaptor::ins()->open());
    EXPECT_EQ(phbxsim_calls(PHBXSIM_XINIT), 1);
    PHB02Adaptor::ins()->stop();
    PHB02Adaptor::ins()->stop();
    EXPECT_EQ(phbxsim_calls(PHBXSIM_XCLOSE), 1);
    EXPECT_FALSE(PHB02Adaptor::ins()->isRunning());
    EXPECT_FALSE(PHB02Adaptor::ins()->isKeyDown(1));
}

TEST_F(PendantAdaptor, DriverWithoutSendOutputDoesNotOpen)
{
    const QString path = PHB02Adaptor::libraryPath().replace(QStringLiteral("libPHBX.so"),
                                                             QStringLiteral("libPHBX_omit_XSendOutput.so"));
    // Without this check a missing file would also make open() fail, and the test would pass
    // without trying the variant.
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    EXPECT_FALSE(PHB02Adaptor::ins()->open(path));
    EXPECT_FALSE(PHB02Adaptor::ins()->isRunning());
    EXPECT_FALSE(PHB02Adaptor::ins()->open(QStringLiteral("/nonexistent/libPHBX.so")));
    EXPECT_FALSE(PHB02Adaptor::ins()->isRunning());
}

// Pins the stop that unloaded the driver under a read in flight and left
// the held keys down.
TEST_F(PendantAdaptor, StopDuringAReadReleasesHeldKeysThenUnloads)
{
    phbxsim_set_keys(19, 0);
    PHB02Adaptor::ins()->setHandler(&handler);
    ASSERT_TRUE(PHB02Adaptor::ins()->open());
    ASSERT_TRUE(waitFor([&] { return handler.calls().contains(QStringLiteral("H19")); }));
    phbxsim_read_latency_us(150000);
    ASSERT_TRUE(waitFor([] { return phbxsim_in_flight() > 0; }));
    PHB02Adaptor::ins()->stop();
    EXPECT_EQ(phbxsim_in_flight(), 0);
    const QStringList calls = handler.calls();
    EXPECT_EQ(calls.last(), QStringLiteral("R19"));
    EXPECT_EQ(calls.count(QStringLiteral("R19")), 1);
    const int readsAtStop = reads();
    // Twice the 150 ms a read now takes, so a poll that survived the stop would show as a new read
    // or call.
    QThread::msleep(300);
    EXPECT_EQ(handler.calls(), calls);
    EXPECT_EQ(reads(), readsAtStop);
    EXPECT_EQ(phbxsim_calls(PHBXSIM_XCLOSE), 1);
    EXPECT_EQ(phbxsim_anomaly_count(), 0);
}

} // namespace
} // namespace phb02adaptor_test
