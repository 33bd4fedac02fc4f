// The follower that publishes the tool position while a job runs.
#include "axestesting.h"

#include <QThreadPool>

#include <algorithm>
#include <mutex>

using cardtesting::waitFor;

namespace {

class Follower : public AxesTest
{
protected:
    void TearDown() override
    {
        cutter()->set_isRunning(false);
        // The follower leaves at its next pass.
        EXPECT_TRUE(followerEnded());
        mccsim_fault_clear(1);
        AxesTest::TearDown();
    }
    static int queries()
    {
        return int(commands().count(QStringLiteral("CSP1")));
    }
    // Every task of the shared pool has ended, the follower's among them.
    static bool followerEnded()
    {
        return QThreadPool::globalInstance()->waitForDone(hangGuardMs);
    }
    // The card's wall clock at each position query, in µs.
    static QList<long long> queryTimes()
    {
        QList<long long> times;
        const int total = mccsim_record_count(1, MCCSIM_REC_CMD);
        for (int i = 0; i < total; ++i) {
            mccsim_record r {};
            if (mccsim_record_get(1, MCCSIM_REC_CMD, i, &r) == 0 && QLatin1String(r.text) == QLatin1String("CSP1"))
                times << r.wall_us;
        }
        return times;
    }
};

} // namespace

TEST_F(Follower, PublishesPositionsWhileAJobRunsAndEndsWithIt)
{
    QList<QPointF> points;
    std::mutex mutex; // one ThreadSanitizer sees: the points come from the follower's thread
    const auto connection = QObject::connect(KMotionManager::ins(), &KMotionManager::notifyCutterPosition,
                                             [&](QPointF p) {
                                                 std::lock_guard<std::mutex> lock(mutex);
                                                 points << p;
                                             });
    mccsim_set_position(1, 1, 12000);
    mccsim_set_position(1, 2, 3500);
    cutter()->set_cuttingMode(QStringLiteral("cut"));
    cutter()->set_isRunning(true);
    const int poolBefore = QThreadPool::globalInstance()->activeThreadCount();
    cutter()->updateXY();
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return points.contains(QPointF(12, 3.5));
    }));
    mccsim_set_position(1, 1, 20000);
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return points.contains(QPointF(20, 3.5));
    }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(points.count(QPointF(12, 3.5)), 1) << "an unchanged point is published once";
    }
    cutter()->set_isRunning(false);
    // The follower is the one task this test adds to the shared pool.
    EXPECT_TRUE(waitFor([poolBefore] { return QThreadPool::globalInstance()->activeThreadCount() <= poolBefore; }))
        << "the follower ended with the job";
    QObject::disconnect(connection);
    cutter()->set_cuttingMode(QStringLiteral("idle"));
}

// Regression: without "X:" in the reply the follower asked again at once,
// spinning a core and holding the card against the job's streaming.
TEST_F(Follower, EmptyRepliesAreAskedOncePerPeriod)
{
    constexpr long long periodUs = 1000; // the follower's pause between two queries
    mccsim_fault_reply_text(1, "CSP1", "", -1);
    cutter()->set_isRunning(true);
    cutter()->updateXY();
    ASSERT_TRUE(waitFor([] { return queries() >= 20; }));
    cutter()->set_isRunning(false);
    ASSERT_TRUE(followerEnded());
    // A pause of the period lies between each two queries, however slow the machine.
    const QList<long long> times = queryTimes();
    ASSERT_GE(times.size(), 20);
    long long shortest = periodUs;
    for (int i = 1; i < times.size(); ++i)
        shortest = std::min(shortest, times.at(i) - times.at(i - 1));
    EXPECT_GE(shortest, periodUs) << "a query came at once after the one before, of " << times.size();
}

TEST_F(Follower, NothingFollowsASimulation)
{
    cutter()->set_cuttingMode(QStringLiteral("simulate"));
    cutter()->set_isRunning(true);
    cutter()->updateXY();
    // The pool runs dry while the simulation still runs: nothing of it follows
    // the tool. A follower started for it would ask at once and forever.
    const bool dry = waitFor([] { return queries() > 0 || QThreadPool::globalInstance()->waitForDone(0); });
    EXPECT_TRUE(dry);
    EXPECT_EQ(queries(), 0);
    cutter()->set_isRunning(false);
    cutter()->set_cuttingMode(QStringLiteral("idle"));
}
