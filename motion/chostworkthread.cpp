/*
 * Runs a callback on a std::thread and tracks it through one atomic state word. startEx, stop and
 * the destructor take turns on m_control, while body takes no lock and only stores the exit code
 * and then Finished. A worker that ends by itself therefore leaves a joinable thread behind, which
 * the next startEx or the destructor collects.
 */
#include "chostworkthread.h"

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <pthread.h>
#include <sched.h>
#include <system_error>

namespace NS_ORV_OTV2 {

namespace {

constexpr int kWaitStepMs = 5;
constexpr int kMaxAffinityProcessors = 32;
thread_local const CHostWorkThread *t_current = nullptr;

} // namespace

CHostWorkThread::CHostWorkThread(IThreadCallback *callback)
{
    pCallback = callback;
}

CHostWorkThread::~CHostWorkThread()
{
    stop();
    std::lock_guard<std::mutex> lock(m_control);
    // A worker that did not end in time is waited for: its callback must not outlive us.
    joinLocked();
}

const CHostWorkThread *CHostWorkThread::current()
{
    return t_current;
}

void CHostWorkThread::body()
{
    flowticket::Carry flow(m_carried);
    t_current = this;
    const int result = pCallback->run(this);
    // The exit code goes in before the state, so a thread that sees the state leave Running can
    // read exitCode() at once.
    m_exitCode = result ? 0 : -1;
    m_state = Finished;
}

void CHostWorkThread::joinLocked()
{
    if (m_thread.joinable())
        m_thread.join();
    hThread = nullptr;
    nThreadId = 0;
}

int CHostWorkThread::startEx(int &error)
{
    error = 0;
    if (!pCallback)
        return -2;
    std::lock_guard<std::mutex> lock(m_control);
    if (m_state.load() == Running)
        return -1;
    // The previous worker has ended; its thread only has to be collected.
    joinLocked();
    nStopRequest = 0;
    nStopImmediate = 0;
    nSuspended = 0;
    // Running must be stored before the thread exists: a short callback may reach Finished at
    // once, and a later store here would overwrite that and leave the state Running with no
    // worker.
    m_state = Running;
    m_carried = flowticket::carried();
    try {
        m_thread = std::thread(&CHostWorkThread::body, this);
    } catch (const std::system_error &e) {
        error = e.code().value();
        m_state = StartFailed;
        return 0;
    }
    hThread = &m_thread;
    nThreadId = uint32_t(std::hash<std::thread::id>()(m_thread.get_id()));
    const int processor = m_affinity.load();
    if (processor >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(processor, &set);
        pthread_setaffinity_np(m_thread.native_handle(), sizeof set, &set);
    }
    return 1;
}

int CHostWorkThread::start()
{
    int error = 0;
    return startEx(error) == 1 ? 1 : 0;
}

void CHostWorkThread::requestStop()
{
    nStopImmediate = 1;
    nStopRequest = 1;
}

bool CHostWorkThread::waitEnded(int waitMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (m_state.load() == Running) {
        // A negative waitMs never times out, and 0 tests once without sleeping. With 12 ms the
        // deadline is noticed after the third 5 ms sleep, so about 15 ms pass.
        if (waitMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWaitStepMs));
    }
    return true;
}

bool CHostWorkThread::stop(int waitMs)
{
    // The lock is held for the whole wait, so a startEx on another thread blocks until this call
    // returns.
    std::lock_guard<std::mutex> lock(m_control);
    if (m_state.load() != Running)
        return true;
    requestStop();
    if (!waitEnded(waitMs)) {
        qWarning("二维飞行线程在 %d ms 内没有结束，仍在运行", waitMs);
        return false;
    }
    joinLocked();
    m_state = Terminated;
    return true;
}

void CHostWorkThread::suspend()
{
    if (m_state.load() != Running) {
        nSuspended = 0;
        return;
    }
    int expected = 0;
    nSuspended.compare_exchange_strong(expected, 1);
}

void CHostWorkThread::resume()
{
    if (m_state.load() != Running)
        return;
    int expected = 1;
    nSuspended.compare_exchange_strong(expected, 0);
}

void CHostWorkThread::setAffinity(int processor)
{
    const int processors = int(std::thread::hardware_concurrency());
    qInfo("处理器数量：%d", processors);
    // With 8 processors 0 to 7 are accepted. hardware_concurrency may give 0 when the count is
    // unknown, and then each request is ignored.
    if (processors > kMaxAffinityProcessors || processor < 0 || processor >= processors)
        return;
    m_affinity = processor;
}

} // namespace NS_ORV_OTV2
