#include "settings/threadcall.h"

#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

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
