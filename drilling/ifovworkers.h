#pragma once

// The worker threads of the fill planner's clipping: a list of lines is cut
// into equal contiguous shares, one per worker, each share clipped into its
// own list, and the lists joined in share order. Which thread runs a share
// does not matter, so a result never depends on how many threads started.

#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace NS_ORV_OTV2 {

// A pool of threads kept across calls. Run hands out the shares to the pool
// and to the calling thread; a thread that cannot be started leaves its
// shares to the others. An exception of a share is rethrown on the caller.
class CFillWorkers
{
public:
    // How a thread is started; throws when it cannot be (std::system_error).
    using Starter = std::function<std::thread(std::function<void()>)>;

    explicit CFillWorkers(Starter start = {});
    ~CFillWorkers();
    CFillWorkers(const CFillWorkers &) = delete;
    CFillWorkers &operator=(const CFillWorkers &) = delete;

    // job(i) for every i in 0 .. shares - 1; returns when all have run. A
    // second caller while a run is going on runs its shares itself.
    void Run(int shares, const std::function<void(int)> &job);
    // Threads started so far (the caller is not counted).
    int Threads() const;

    // The pool of the library's planners.
    static CFillWorkers &Shared();

private:
    void Grow(int wanted);
    void Loop();
    void Work(std::unique_lock<std::mutex> &lock);

    Starter m_start;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::vector<std::thread> m_threads;
    std::mutex m_runLock; // one run at a time
    const std::function<void(int)> *m_job = nullptr;
    int m_shares = 0;
    int m_next = 0; // next share to hand out
    int m_running = 0; // shares handed out and not finished
    unsigned long m_generation = 0;
    std::exception_ptr m_error;
    bool m_quit = false;
};

// Workers of one fan-out: the hardware threads, at least one, unless set.
int WorkerCountFor(unsigned hardwareThreads);
int FillWorkerCount();
// 0 goes back to the hardware threads.
void SetFillWorkerCount(int count);

// First index of share i of n lines cut into `workers` shares; share i runs
// up to the first index of share i + 1, and the last to n.
size_t ShareBegin(size_t n, int workers, int i);

} // namespace NS_ORV_OTV2
