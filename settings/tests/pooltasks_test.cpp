#include "settings/pooltasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

// The wait of an owner's destructor ends only after every task it started,
// including one a task starts on its way out, has ended.
TEST(PoolTasks, TheWaitEndsAfterTheLastTaskAndTheOnesItStarted)
{
    settingsstore::PoolTasks tasks;
    EXPECT_FALSE(tasks.running());
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ended {0};
    tasks.start([&] {
        released.wait();
        tasks.start([&] {
            QThread::msleep(50);
            ++ended;
        });
        ++ended;
    });
    EXPECT_TRUE(tasks.running());
    release.set_value();
    tasks.waitAll();
    EXPECT_EQ(ended.load(), 2);
    EXPECT_FALSE(tasks.running());
}
