#pragma once

#include <QString>

#include <functional>

// The card side of the splitting station: two pneumatic cylinders on general
// outputs 12 and 13, their home and moved inputs 12/13 (cylinder 1) and 14/15
// (cylinder 2), and the platform move to the splitting position.
struct SplitStationIo
{
    std::function<void(int pin, bool on)> setOutput;
    std::function<bool(int pin)> input;
    std::function<void(double x, double y)> moveTo; // mm; the move and an on-line dwell, queued
    std::function<bool()> bufferEmpty; // the queued move has ended
    std::function<void(const QString &text)> notice; // a time-out, shown to the operator
    std::function<bool()> stopRequested; // the job's stop request or the program's end
    std::function<bool()> paused;
};

// Takes the work to one splitting position, presses both cylinders down and
// lifts them again. One step runs per tick of tickMs; the caller ticks until
// the sequence has an answer. While paused no step runs and no wait counts.
class SplitPositionSequence
{
public:
    static constexpr int tickMs = 50;

    enum class State { Running, Done, Failed };

    // overtimeMs limits each cylinder wait; holdMs is how long cylinder 2 stays
    // down, counted from its command.
    SplitPositionSequence(const SplitStationIo &io, double x, double y, int overtimeMs, int holdMs);

    State tick();
    State state() const { return m_state; }

    // Ticks every tickMs until an answer: true when the position was reached
    // and both cylinders are back home.
    bool run();

private:
    bool waitTimedOut();
    State fail(const char *text);

    const SplitStationIo &m_io;
    double m_x;
    double m_y;
    int m_overtimeMs;
    int m_holdMs;
    int m_step = 0;
    int m_waitTicks = 0;
    State m_state = State::Running;
};
