// The follower that publishes the tool position while a job runs.
#include "axestesting.h"

#include <QElapsedTimer>
#include <QThreadPool>

#include <mutex>

using cardtesting::waitFor;

namespace {

class Follower : public AxesTest
{
protected:
    void TearDown() override
    {
        cutter()->set_isRunning(false);
        QThread::msleep(20); // the follower leaves at its next pass
        mccsim_fault_clear(1);
        AxesTest::TearDown();
    }
    static int queries()
    {
        return int(commands().count(QStringLiteral("CSP1")));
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
    mccsim_fault_reply_text(1, "CSP1", "", -1);
    cutter()->set_isRunning(true);
    QElapsedTimer timer;
    timer.start();
    cutter()->updateXY();
    // Its first query, however late its task starts; then it asks on a while.
    ASSERT_TRUE(waitFor([] { return queries() >= 1; }));
    QThread::msleep(200);
    cutter()->set_isRunning(false);
    const qint64 elapsed = timer.elapsed();
    QThread::msleep(20);
    EXPECT_LE(queries(), elapsed + 1) << "at most one query per millisecond";
}

TEST_F(Follower, NothingFollowsASimulation)
{
    cutter()->set_cuttingMode(QStringLiteral("simulate"));
    cutter()->set_isRunning(true);
    cutter()->updateXY();
    QThread::msleep(30);
    EXPECT_EQ(queries(), 0);
    cutter()->set_cuttingMode(QStringLiteral("idle"));
}
