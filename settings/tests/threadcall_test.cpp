#include "settings/threadcall.h"
#include "testsupport/waitfor.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

// Calls handed to an object on another thread run there, in order, and what
// they write is seen by the caller once the call returns; under
// ThreadSanitizer a hand-over it cannot follow shows as a race on the list.
TEST(ThreadCall, RunsOnTheContextsThreadAndHandsBackWhatItWrote)
{
    QThread worker;
    worker.start();
    auto *context = new QObject;
    context->moveToThread(&worker);

    std::vector<int> written; // plain memory, written only by the calls
    for (int i = 0; i < 50; ++i) {
        QThread *ranOn = nullptr;
        ASSERT_TRUE(settingsstore::runOnThreadOf(context, [&] {
            ranOn = QThread::currentThread();
            written.push_back(i);
        }));
        EXPECT_EQ(ranOn, &worker);
        ASSERT_EQ(written.size(), std::size_t(i + 1));
        EXPECT_EQ(written.back(), i);
    }

    // The context deleted by the last call on its own thread.
    EXPECT_TRUE(settingsstore::runOnThreadOf(context, [&] { delete context; }));
    worker.quit();
    worker.wait();

    // On the context's own thread the call runs at once.
    QObject here;
    bool ran = false;
    EXPECT_TRUE(settingsstore::runOnThreadOf(&here, [&] { ran = true; }));
    EXPECT_TRUE(ran);
}

// With a wait limit the caller goes on when the context's thread is busy for
// longer; the work is not dropped but runs once that thread comes back.
TEST(ThreadCall, WithALimitTheCallerGoesOnAndTheWorkRunsLater)
{
    QThread worker;
    worker.start();
    auto *context = new QObject;
    context->moveToThread(&worker);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    // Another caller keeps the context's thread busy until released.
    std::thread other([&] {
        settingsstore::runOnThreadOf(context, [&] {
            busy.set_value();
            released.wait();
        });
    });
    busy.get_future().wait();

    std::promise<QThread *> ranOn;
    std::future<QThread *> later = ranOn.get_future();
    EXPECT_FALSE(settingsstore::runOnThreadOf(
        context, [&ranOn] { ranOn.set_value(QThread::currentThread()); }, 20));
    EXPECT_EQ(later.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "ran while busy";

    release.set_value();
    ASSERT_EQ(later.wait_for(std::chrono::milliseconds(hangGuardMs)), std::future_status::ready) << "the work was dropped";
    EXPECT_EQ(later.get(), &worker);

    // Once the thread is free again a call within the limit reports that it ran.
    bool ran = false;
    EXPECT_TRUE(settingsstore::runOnThreadOf(context, [&] {
        ran = true;
        delete context;
    }, hangGuardMs));
    EXPECT_TRUE(ran);
    other.join();
    worker.quit();
    worker.wait();
}

// Posted work runs later on the context's thread, in the order posted, and
// the caller never waits; work still queued when its context is deleted is
// dropped.
TEST(ThreadCall, PostedWorkRunsInOrderOnTheContextsThreadOrIsDropped)
{
    QThread worker;
    worker.start();
    auto *context = new QObject;
    context->moveToThread(&worker);

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    settingsstore::postToThreadOf(context, [released] { released.wait(); });

    std::vector<int> seen; // plain memory, written only by the posted work
    std::vector<QThread *> ranOn;
    for (int i = 0; i < 20; ++i)
        settingsstore::postToThreadOf(context, [&seen, &ranOn, i] {
            seen.push_back(i);
            ranOn.push_back(QThread::currentThread());
        });
    bool dropped = true;
    settingsstore::postToThreadOf(context, [context] { delete context; });
    settingsstore::postToThreadOf(context, [&dropped] { dropped = false; });
    release.set_value(); // every post above returned while the thread was held

    // A waiting call behind them orders the reads below.
    auto *last = new QObject;
    last->moveToThread(&worker);
    ASSERT_TRUE(settingsstore::runOnThreadOf(last, [last] { delete last; }));
    worker.quit();
    worker.wait();

    ASSERT_EQ(seen.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(ranOn[i], &worker);
    }
    EXPECT_TRUE(dropped) << "ran after its context was deleted";
}
