#pragma once

#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <utility>

namespace settingsstore {

// The pool tasks an object started that still hold it: its destructor waits
// until the last has ended. The end is each task's very last touch of the
// object, so nothing of it runs on after the wait has seen the count at 0.
class PoolTasks
{
public:
    void start(std::function<void()> task)
    {
        m_running.fetch_add(1);
        QThreadPool::globalInstance()->start([this, task = std::move(task)] {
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
