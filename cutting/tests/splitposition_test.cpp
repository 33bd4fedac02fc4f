/*
 * Plays a two-cylinder press station in memory and drives a SplitPositionSequence against it tick
 * by tick, so that order, timeouts, pause and stop can be checked without hardware. The fake hands
 * out callbacks that all work on its own fields: outputs and moves go into a trace, sensors and
 * the motion buffer are answered from a tick counter. A test ticks the sequence first and advances
 * the station after, so a change in one round reaches the sequence in the next. The trace, the
 * notices and the final state are then compared with what is expected.
 */
#include "cutting/splitposition.h"

#include "testsupport/logcapture.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Two cylinders that reach the commanded end travelTicks after their output
// changes, unless stuck; time runs only while the station is ticked unpaused.
struct FakeStation
{
    int travelTicks = 3;
    bool stuck[2] = {false, false}; // never leaves the end it is at
    bool out[2] = {false, false};
    bool atMoved[2] = {false, false};
    // Far enough in the past that both cylinders count as arrived from the first advance on.
    int changedAt[2] = {-100, -100};
    int now = 0;
    bool paused = false;
    bool stop = false;
    QStringList trace;
    QStringList notices;
    // Before any move this lies behind now = 0, so the buffer reads empty.
    int moveEndsAt = -1;

    void advance()
    {
        if (!paused)
            ++now;
        for (int c = 0; c < 2; ++c) {
            // An output changed at tick 4 with travelTicks 3 shows at the sensors once now is 7. A
            // stuck cylinder keeps whatever atMoved it was given.
            if (!stuck[c] && now - changedAt[c] >= travelTicks)
                atMoved[c] = out[c];
        }
    }

    SplitStationIo io()
    {
        // The callbacks capture this, so the station must stay in place for as long as they are
        // used.
        SplitStationIo io;
        io.setOutput = [this](int pin, bool on) {
            trace << QStringLiteral("out%1=%2").arg(pin).arg(on);
            const int c = pin - 12;
            // Repeating the present level is traced but does not restart the travel.
            if (out[c] != on) {
                out[c] = on;
                changedAt[c] = now;
            }
        };
        io.input = [this](int pin) {
            switch (pin) {
            case 12:
                return !atMoved[0];
            case 13:
                return atMoved[0];
            case 14:
                return !atMoved[1];
            case 15:
                return atMoved[1];
            }
            return false;
        };
        io.moveTo = [this](double x, double y) {
            trace << QStringLiteral("move %1,%2").arg(x).arg(y);
            moveEndsAt = now + 5;
        };
        io.bufferEmpty = [this] { return now >= moveEndsAt; };
        io.notice = [this](const QString &text) { notices << text; };
        io.stopRequested = [this] { return stop; };
        io.paused = [this] { return paused; };
        return io;
    }
};

// Ticks to the answer; the number of unpaused ticks it took.
int runToEnd(FakeStation &station, SplitPositionSequence &sequence, int pauseFrom = -1, int pauseTicks = 0)
{
    int ticks = 0;
    for (int guard = 0; guard < 10000 && sequence.state() == SplitPositionSequence::State::Running; ++guard) {
        // The station's clock stands still during a pause, so pauseTicks decides when it ends:
        // from pauseFrom on it is counted down once per round.
        station.paused = pauseFrom >= 0 && station.now >= pauseFrom && pauseTicks-- > 0;
        sequence.tick();
        if (!station.paused)
            ++ticks;
        station.advance();
    }
    return ticks;
}

} // namespace

TEST(SplitPosition, PressesBothCylindersAndLiftsThemAgain)
{
    FakeStation station;
    const SplitStationIo io = station.io();
    SplitPositionSequence sequence(io, 12.5, -3, 3000, 500);
    runToEnd(station, sequence);
    EXPECT_EQ(sequence.state(), SplitPositionSequence::State::Done);
    EXPECT_EQ(
        station.trace,
        QStringList({"out12=0", "out13=0", "move 12.5,-3", "out12=1", "out13=1", "out12=0", "out13=0"}));
    EXPECT_TRUE(station.notices.isEmpty());
}

TEST(SplitPosition, EachWaitTimesOutWithItsNotice)
{
    struct Case
    {
        const char *what;
        int stuckCylinder;
        bool stuckMoved; // stuck down rather than at home
        // The loop only asks whether this is 0; any other value lets the cylinder go down first.
        int stuckAfterStep; // outputs that reach the fake before it sticks
        const char *notice;
    };
    const Case cases[] = {
        {"not home at the start", 0, true, 0, "等待超时，气缸1、2都未在原点位，不允许移到裂片位"},
        {"cylinder 1 does not move", 0, false, 0, "等待超时，气缸1未在动点位"},
        {"cylinder 2 does not move", 1, false, 0, "等待超时，气缸2未在动点位"},
        {"cylinder 2 does not return", 1, true, 1, "等待超时，气缸1、2都未在原点位,不允许移到下料位"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeStation station;
        const SplitStationIo io = station.io();
        SplitPositionSequence sequence(io, 0, 0, 1000, 100);
        if (c.stuckAfterStep == 0) {
            station.stuck[c.stuckCylinder] = true;
            station.atMoved[c.stuckCylinder] = c.stuckMoved;
            runToEnd(station, sequence);
        } else {
            // Runs until the cylinder is down, then holds it there.
            for (int i = 0; i < 1000 && !station.atMoved[c.stuckCylinder]; ++i) {
                sequence.tick();
                station.advance();
            }
            station.stuck[c.stuckCylinder] = true;
            runToEnd(station, sequence);
        }
        EXPECT_EQ(sequence.state(), SplitPositionSequence::State::Failed);
        EXPECT_EQ(station.notices, QStringList({QString::fromUtf8(c.notice)}));
        if (c.stuckMoved && c.stuckAfterStep == 0) {
            EXPECT_FALSE(station.trace.join(' ').contains("move")) << "the platform does not move";
        }
    }
}

// A wait of 1000 ms is 20 ticks whenever the pause comes.
TEST(SplitPosition, PausedTimeDoesNotCountTowardsATimeOut)
{
    for (int pauseTicks : {0, 100}) {
        SCOPED_TRACE(pauseTicks);
        FakeStation station;
        station.stuck[0] = true;
        const SplitStationIo io = station.io();
        SplitPositionSequence sequence(io, 0, 0, 1000, 100);
        // By the sum below the wait for cylinder 1 starts at tick 9, so a pause from tick 12 falls
        // inside it; the run with 0 pause ticks is the baseline.
        const int ticks = runToEnd(station, sequence, 12, pauseTicks);
        EXPECT_EQ(sequence.state(), SplitPositionSequence::State::Failed);
        EXPECT_EQ(ticks, 3 + 5 + 1 + 21) << "steps 0-2, five ticks of moving, the command, then 21 waits";
    }
}

TEST(SplitPosition, TheHoldCountsFromTheCommand)
{
    FakeStation station;
    // Ten ticks of travel outlast the hold of 50 ms, which is one tick, so the hold has run out
    // when the cylinder arrives.
    station.travelTicks = 10;
    const SplitStationIo io = station.io();
    SplitPositionSequence sequence(io, 0, 0, 3000, 50);
    int liftedAt = -1; // tick that commanded the lift
    int seenDownAt = -1; // first tick that saw cylinder 2 down
    for (int i = 0; i < 1000 && sequence.state() == SplitPositionSequence::State::Running; ++i) {
        if (seenDownAt < 0 && station.atMoved[1])
            seenDownAt = station.now;
        sequence.tick();
        // The sequence also switches out13 off at its start, so the lift counts only once out13=1
        // has been traced.
        if (liftedAt < 0 && station.trace.contains("out13=1") && station.trace.last() == "out13=0")
            liftedAt = station.now;
        station.advance();
    }
    EXPECT_EQ(sequence.state(), SplitPositionSequence::State::Done);
    EXPECT_EQ(liftedAt, seenDownAt) << "lifted on the tick cylinder 2 arrived";
}

TEST(SplitPosition, AStopAnswersFalseWithoutANotice)
{
    FakeStation station;
    const SplitStationIo io = station.io();
    SplitPositionSequence sequence(io, 0, 0, 3000, 500);
    for (int i = 0; i < 8; ++i) {
        sequence.tick();
        station.advance();
    }
    // Eight ticks cover the first three steps and the five of moving, so the stop comes just
    // before the press command.
    station.stop = true;
    EXPECT_EQ(sequence.tick(), SplitPositionSequence::State::Failed);
    EXPECT_TRUE(station.notices.isEmpty());
    EXPECT_FALSE(sequence.run());
}
