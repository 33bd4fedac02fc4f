/*
 * Runs numbered shares of a job on a pool of waiting threads and the calling thread. Run publishes
 * the job under m_mutex and raises m_generation to wake the pool; Work then draws share numbers
 * from m_next until they run out. m_runLock keeps a second run from overwriting that state.
 */
#include "ifovworkers.h"

#include <algorithm>
#include <atomic>
#include <system_error>

namespace NS_ORV_OTV2 {

namespace {

std::atomic<int> g_workerCount {0}; // 0: the hardware threads

} // namespace

CFillWorkers::CFillWorkers(Starter start)
    : m_start(std::move(start))
{
    if (!m_start)
        m_start = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

CFillWorkers::~CFillWorkers()
{
    {
        // Setting the flag under the mutex keeps a thread from missing it between its test and its
        // sleep. The lock must end before the joins, since a waking thread needs it.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_all();
    for (std::thread &t : m_threads)
        t.join();
}

CFillWorkers &CFillWorkers::Shared()
{
    static CFillWorkers pool;
    return pool;
}

int CFillWorkers::Threads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return int(m_threads.size());
}

void CFillWorkers::Grow(int wanted)
{
    while (int(m_threads.size()) < wanted) {
        try {
            m_threads.push_back(m_start([this] { Loop(); }));
        } catch (const std::system_error &) {
            return; // the threads there are (and the caller) take the shares
        }
    }
}

// Takes shares of the current run until none is left.
void CFillWorkers::Work(std::unique_lock<std::mutex> &lock)
{
    // A thread that wakes after the run has ended finds m_job null and goes back to waiting.
    while (m_job && m_next < m_shares) {
        const int share = m_next++;
        ++m_running;
        const std::function<void(int)> &job = *m_job;
        lock.unlock();
        std::exception_ptr error;
        try {
            job(share);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !m_error)
            m_error = error;
        if (--m_running == 0 && m_next >= m_shares)
            m_done.notify_all();
    }
}

void CFillWorkers::Loop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    unsigned long seen = m_generation;
    for (;;) {
        m_wake.wait(lock, [&] { return m_quit || m_generation != seen; });
        if (m_quit)
            return;
        seen = m_generation;
        Work(lock);
    }
}

void CFillWorkers::Run(int shares, const std::function<void(int)> &job)
{
    if (shares <= 0)
        return;
    std::unique_lock<std::mutex> run(m_runLock, std::try_to_lock);
    if (!run.owns_lock() || shares == 1) {
        // An exception here skips the remaining shares, whereas a pooled run still finishes them.
        for (int i = 0; i < shares; ++i)
            job(i);
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    Grow(shares - 1);
    m_job = &job;
    m_shares = shares;
    m_next = 0;
    m_running = 0;
    m_error = nullptr;
    ++m_generation;
    m_wake.notify_all();
    Work(lock);
    // The job belongs to the caller, so Run may not return while a thread is still inside it.
    m_done.wait(lock, [&] { return m_running == 0 && m_next >= m_shares; });
    m_job = nullptr;
    const std::exception_ptr error = m_error;
    m_error = nullptr;
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

int WorkerCountFor(unsigned hardwareThreads)
{
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max(1, int(hardwareThreads));
}

int FillWorkerCount()
{
    const int set = g_workerCount.load();
    return set > 0 ? set : WorkerCountFor(std::thread::hardware_concurrency());
}

void SetFillWorkerCount(int count)
{
    g_workerCount.store(std::max(0, count));
}

size_t ShareBegin(size_t n, int workers, int i)
{
    if (i >= workers)
        return n;
    // Rounding down spreads the remainder: 10 lines for 4 workers begin at 0, 2, 5 and 7, and the
    // test above ends the last share at 10.
    const double share = double(n) / double(workers);
    return std::min(n, size_t(double(i) * share));
}

} // namespace NS_ORV_OTV2
