#pragma once

#include "settings/flowticket.h"

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <utility>

namespace settingsstore {

// Runs task on the global pool. The pool hands its tasks over under Qt's own
// locks, which ThreadSanitizer cannot see: what the caller wrote before
// (the task's captures among it) is handed over here through a std::mutex
// that it does see, taken by the task before it reads any of it. The task
// carries the caller's flow ticket (flowticket.h).
inline void startPooled(std::function<void()> task)
{
    static std::mutex handOver;
    std::function<void()> run = [task = flowticket::carrying(std::move(task))] {
        { std::lock_guard<std::mutex> taken(handOver); }
        task();
    };
    { std::lock_guard<std::mutex> given(handOver); }
    QThreadPool::globalInstance()->start(std::move(run));
}

// Runs task on the global pool as startPooled does and waits for its end.
inline void runPooledAndWait(std::function<void()> task)
{
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    startPooled([&task, &done] {
        task();
        done.set_value();
    });
    ended.wait();
}

// The pool tasks an object started that still hold it: its destructor waits
// until the last has ended. The end is each task's very last touch of the
// object, so nothing of it runs on after the wait has seen the count at 0.
class PoolTasks
{
public:
    void start(std::function<void()> task)
    {
        m_running.fetch_add(1);
        startPooled([this, task = std::move(task)] {
            task();
            m_running.fetch_sub(1, std::memory_order_release);
        });
    }
    bool running() const { return m_running.load(std::memory_order_acquire) > 0; }
    void waitAll() const
    {
        while (running())
            QThread::msleep(5);
    }

private:
    std::atomic<int> m_running {0};
};

} // namespace settingsstore
