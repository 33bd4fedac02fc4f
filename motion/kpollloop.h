#pragma once

#include <QThread>

#include <atomic>
#include <functional>

// The life of a card's poll loop between its manager's start and close: the
// stop request, whether the loop runs, and whether the card was closed.
class KPollLoop
{
public:
    // Before the thread starts: a fresh loop, counted as running from now on
    // so that a close right after the start still waits for it.
    void starting()
    {
        m_stopRequest = false;
        m_closed = false;
        m_running = true;
    }
    // The thread's loop: a cycle every periodMs (sleep first) until the stop
    // request is seen, then the loop counts as left.
    void run(int periodMs, const std::function<void()> &cycle);

    bool stopRequested() const { return m_stopRequest.load(); }
    bool running() const { return m_running.load(); }

    // Starts a close: false when the card was closed already (a second call).
    bool beginClose()
    {
        if (m_closed.exchange(true))
            return false;
        m_stopRequest = true;
        return true;
    }

    // Waits until the loop has left, at most timeoutMs; nothing when it does
    // not run or when called from the loop's own thread. False (logged) when
    // the loop was still running at the end.
    bool waitLeft(const QThread *thread, int card, int timeoutMs);

private:
    std::atomic<bool> m_stopRequest {false};
    std::atomic<bool> m_running {false};
    std::atomic<bool> m_closed {false};
};
