#pragma once

#include "drilling/include/otvhostif.h"
#include "settings/flowticket.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace NS_ORV_OTV2 {

// The operations of the host's worker-thread record, on a std::thread. The
// library sees the record (the stop words); the state is polled by other
// threads while the worker ends, so it lives in an atomic here and the
// record's plain state word stays unused.
//
// Threads are never suspended or killed: stop asks the library for an
// immediate stop and waits a bounded time; suspend and resume only switch
// their field.
class CHostWorkThread : public CWorkThread
{
public:
    explicit CHostWorkThread(IThreadCallback *callback);
    // Stops a running worker (stopWaitMs) and joins it, waiting as long as it takes.
    ~CHostWorkThread();
    CHostWorkThread(const CHostWorkThread &) = delete;
    CHostWorkThread &operator=(const CHostWorkThread &) = delete;

    static constexpr int stopWaitMs = 5000;

    // 1 when a new thread runs the callback; 0 without a callback, while
    // running, or when the thread could not be made (state start failed).
    int start();
    // The same; -2 without a callback, -1 while running; error gets the
    // system's code of a failed creation, else 0.
    int startEx(int &error);
    // Asks for an immediate stop and waits at most waitMs for the worker to
    // end; true when no worker runs afterwards (state terminated when this
    // call ended it). A worker still running is logged and stays running.
    bool stop(int waitMs = stopWaitMs);
    // Only the stop words, no wait.
    void requestStop();
    // Waits at most waitMs for a running worker to end; true when none runs.
    bool waitEnded(int waitMs);
    void suspend();
    void resume();
    bool isRunning() const { return m_state.load() == Running; }
    int state() const { return m_state.load(); }
    // The callback's result as the thread's exit code: 0 success, -1 failure.
    int exitCode() const { return m_exitCode.load(); }
    // Binds later workers to one processor (machines with at most 32 processors).
    void setAffinity(int processor);
    // The record whose worker runs the calling thread; null elsewhere.
    static const CHostWorkThread *current();

private:
    void body();
    // Joins an ended thread and clears handle and id; the control lock is held.
    void joinLocked();

    std::mutex m_control; // start, stop and the destructor; never held by the worker
    std::thread m_thread;
    std::atomic<int> m_state {Idle};
    std::atomic<int> m_exitCode {0};
    std::atomic<int> m_affinity {-1};
    // The starter's flow (its ticket): the worker's sends carry it. Written
    // before the thread starts, read by it alone.
    flowticket::Carried m_carried;
};

} // namespace NS_ORV_OTV2
