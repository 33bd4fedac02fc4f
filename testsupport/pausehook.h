#pragma once

#include "settings/machinewaits.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <utility>

// Runs pause in place of the first of the tasks' pauses of ms (the others
// sleep), on the pausing task's thread: a test gives its stop at exactly that
// moment. The pause it replaced goes back when this ends; wait for ran()
// before, when the pause runs on another thread.
class PauseHook
{
public:
    PauseHook(int ms, std::function<void()> pause)
        : m_previous(machinewaits::setSleep([this, ms, pause = std::move(pause)](int asked) {
            bool armed = true;
            if (asked == ms && m_armed.compare_exchange_strong(armed, false)) {
                pause();
                m_ran = true;
            } else {
                QThread::msleep(static_cast<unsigned long>(asked));
            }
        }))
    { }
    ~PauseHook() { machinewaits::setSleep(m_previous); }
    PauseHook(const PauseHook &) = delete;
    PauseHook &operator=(const PauseHook &) = delete;
    // pause has run to its end.
    bool ran() const { return m_ran; }

private:
    std::atomic<bool> m_armed {true};
    std::atomic<bool> m_ran {false};
    machinewaits::Sleep m_previous;
};
