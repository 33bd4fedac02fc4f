#pragma once

// Runs a reader thread against edits on the test's thread so that the two
// really overlap: the reader starts reading only once editing has begun (a
// start barrier), and editing goes on past its first steps until the test's
// condition says the reader has seen enough, or a deadline passes. A test
// that merely starts a thread can finish its edits before the thread runs.

#include <QElapsedTimer>

#include <atomic>
#include <functional>
#include <thread>

namespace readeroverlap {

struct Run
{
    int steps = 0; // edits made
    long reads = 0; // reads the reader finished while edits went on
    bool enough = false; // the condition held before the deadline
};

// read() runs repeatedly on a thread of its own; edit(step) runs here for
// step = 0, 1, ... at least minSteps times, then until enough() is true
// (checked between edits) or deadlineMs passed.
inline Run overlap(const std::function<void()> &read, const std::function<void(int)> &edit, int minSteps,
                   const std::function<bool()> &enough, int deadlineMs = 30000)
{
    std::atomic<bool> started {false};
    std::atomic<bool> editing {false};
    std::atomic<bool> stop {false};
    std::atomic<long> reads {0};
    std::thread reader([&] {
        started = true;
        while (!editing.load())
            std::this_thread::yield();
        while (!stop.load()) {
            read();
            reads.fetch_add(1);
        }
    });
    while (!started.load())
        std::this_thread::yield();
    Run run;
    QElapsedTimer timer;
    timer.start();
    editing = true;
    for (;;) {
        edit(run.steps++);
        if (run.steps < minSteps)
            continue;
        if (reads.load() > 0 && enough()) {
            run.enough = true;
            break;
        }
        if (timer.elapsed() > deadlineMs)
            break;
    }
    run.reads = reads.load();
    stop = true;
    reader.join();
    return run;
}

} // namespace readeroverlap
