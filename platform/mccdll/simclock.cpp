// The world on its virtual clock: reset, catching up, timed events,
// quiescence and the record.
#include "simworld.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <random>

namespace mccsim {

unsigned long long threadId()
{
    return static_cast<unsigned long long>(pthread_self());
}

// The static is built on first use and destroyed at exit or unload, which is when the destructor
// writes its report.
World &World::get()
{
    static World world;
    return world;
}

World::World()
{
    std::random_device rd;
    instanceId =
        (static_cast<unsigned long long>(rd()) << 32) ^ rd() ^ static_cast<unsigned long long>(wallUs());
    wallBase = wallUs();
    reset();
}

World::~World()
{
    // The unload report: calls still in flight when the library went away.
    const char *path = std::getenv("MCCSIM_REPORT");
    if (!path)
        return;
    if (std::FILE *f = std::fopen(path, "w")) {
        for (int n = 1; n <= kCards; ++n) {
            size_t inFlight = 0;
            {
                std::lock_guard<std::mutex> lock(flights[n].mu);
                inFlight = flights[n].calls.size();
            }
            int anomalies = 0;
            for (int a = 1; a < MCCSIM_AN_COUNT; ++a)
                anomalies += cards[n].anomalies[a];
            std::fprintf(f, "card=%d in_flight=%zu anomalies=%d\n", n, inFlight, anomalies);
        }
        std::fclose(f);
    }
}

// A steady clock does not jump when the system time is set; only differences between two readings
// mean anything.
long long World::wallUs()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Assigning a fresh Card wipes all fields, so the number is saved around it and the buffer ids are
// set again; blocksQuiescence relies on those ids.
void World::resetCard(Card &c)
{
    const int n = c.number;
    c = Card();
    c.number = n;
    for (int b = 1; b <= kLane; ++b)
        c.buffers[b].id = b;
    c.vars["I10"] = 1000;
    c.vars["I30"] = 1;
    c.vars["I5190"] = 0.005;
    c.vars["I5291"] = 2;
    for (int m = 1; m <= kMotors; ++m) {
        // Motor 1 gets I124 and I125. The first is the jog speed used by motorCommand; the second
        // is the homing speed, where 0 falls back to the jog speed.
        c.vars["I" + std::to_string(m) + "24"] = 50;
        c.vars["I" + std::to_string(m) + "25"] = 0;
    }
}

// Virtual time restarts at 0 and pending timed events are discarded unfired, while clockMode and
// clockScale keep their values.
void World::reset()
{
    for (int n = 1; n <= kCards; ++n) {
        cards[n].number = n;
        resetCard(cards[n]);
    }
    options = Options();
    events.clear();
    now = 0;
    virtBase = 0;
    wallBase = wallUs();
}

// Catches the clock up according to its mode. In real mode, with virtBase 0 and scale 2, 1000 us
// of wall time give a target of 2000. Fast mode runs until the world is quiet, at most
// kFastHorizon ahead. In another mode time stays where it is.
void World::sync()
{
    if (clockMode == MCCSIM_CLOCK_REAL) {
        const Time target = virtBase + static_cast<Time>((wallUs() - wallBase) * clockScale);
        if (target > now)
            advanceTo(target);
    } else if (clockMode == MCCSIM_CLOCK_FAST) {
        runToQuiescence(now + kFastHorizon);
    }
}

void World::at(Time t, std::function<void()> fire)
{
    // The running order number lets events with equal times fire in the order they were added.
    events.push_back({t, eventOrder++, std::move(fire)});
}

Time World::nextEvent() const
{
    // A far-off value stands for nothing scheduled, so advanceTo leaves its loop when no work is
    // left.
    Time next = kFastHorizon * 1000000;
    for (const TimedEvent &e : events)
        next = std::min(next, e.t);
    for (int n = 1; n <= kCards; ++n) {
        const Card &c = cards[n];
        for (int b = 1; b <= kLane; ++b) {
            const Buffer &buf = c.buffers[b];
            if (buf.active)
                next = std::min(next, buf.t1);
            else if (buf.open && !buf.paused && !buf.held && !buf.pending.empty())
                next = std::min(next, now);
        }
        for (int m = 1; m <= kMotors; ++m)
            if (c.motors[m].kind != Motor::None)
                next = std::min(next, c.motors[m].t1);
    }
    return next;
}

// Moves from one due point to the next instead of jumping to t, so that work triggered on the way
// happens at its own virtual time. The round limit ends the loop if something stays due without
// time moving on.
void World::advanceTo(Time t)
{
    for (int guard = 0; guard < 10000000; ++guard) {
        const Time next = nextEvent();
        if (next > t)
            break;
        now = std::max(now, next);
        // Timed events due now, oldest first.
        std::vector<TimedEvent> due;
        // Due events leave the list before they fire, because a callback may call at() and grow
        // the list during iteration. An event added that way is picked up in a later round.
        for (auto it = events.begin(); it != events.end();) {
            if (it->t <= now) {
                due.push_back(std::move(*it));
                it = events.erase(it);
            } else {
                ++it;
            }
        }
        std::sort(due.begin(), due.end(), [](const TimedEvent &a, const TimedEvent &b) {
            return a.t != b.t ? a.t < b.t : a.order < b.order;
        });
        for (TimedEvent &e : due)
            e.fire();
        for (int n = 1; n <= kCards; ++n) {
            Card &c = cards[n];
            for (int m = 1; m <= kMotors; ++m)
                if (c.motors[m].kind != Motor::None && c.motors[m].t1 <= now)
                    finishMotor(c, m);
            stepBuffers(c);
        }
    }
    now = std::max(now, t);
    for (int n = 1; n <= kCards; ++n)
        materialise(cards[n]);
}

namespace {

// Decides whether a buffer still has work worth waiting for. Buffer 2 is left out while the card's
// background flag is set.
bool blocksQuiescence(const Buffer &b, bool background)
{
    if (!b.open || b.paused || b.held || b.pending.empty())
        return false;
    if (b.id == 2 && background)
        return false;
    // An endless repeating element with nothing behind it runs in the background.
    return !(b.active && b.repeats > 1 && b.pending.size() == 1);
}

} // namespace

bool World::quiescent() const
{
    if (!events.empty())
        return false;
    for (int n = 1; n <= kCards; ++n) {
        const Card &c = cards[n];
        for (int b = 1; b <= kLane; ++b)
            if (blocksQuiescence(c.buffers[b], c.background))
                return false;
        for (int m = 1; m <= kMotors; ++m)
            if (c.motors[m].kind != Motor::None)
                return false;
    }
    return true;
}

// Advances until nothing blocks quiescence or the horizon is reached. The horizon matters because
// a program may keep the world busy for longer than that.
void World::runToQuiescence(Time horizon)
{
    while (!quiescent()) {
        Time next = nextEvent();
        // A background element's end is no point to stop at: look past it.
        for (int n = 1; n <= kCards; ++n)
            for (int b = 1; b <= kLane; ++b) {
                const Buffer &buf = cards[n].buffers[b];
                if (buf.active && !blocksQuiescence(buf, cards[n].background) && next == buf.t1) {
                    // Without a timed event, horizon + 1 makes the check below go straight to the
                    // horizon; advanceTo still handles the element ends on the way.
                    Time other = horizon + 1;
                    for (const TimedEvent &e : events)
                        other = std::min(other, e.t);
                    next = other;
                }
            }
        if (next > horizon) {
            advanceTo(horizon);
            return;
        }
        advanceTo(std::max(next, now));
    }
    // Handles whatever is due at this instant and materialises the cards, even if the world was
    // quiet from the start.
    advanceTo(now);
}

// ---- records ------------------------------------------------------------

namespace {

// One more record of each kind in kind's bits.
void countKinds(long long (&perKind)[kRecordKinds], int kind)
{
    for (int bit = 0; bit < kRecordKinds; ++bit)
        if (kind & (1 << bit))
            ++perKind[bit];
}

} // namespace

// Appends a record and returns it for the caller to fill in. At the limit the oldest one goes
// first and is counted by kind, so totals and seq still show that records were lost.
Record &World::record(Card &c, int kind)
{
    if (static_cast<long long>(c.records.size()) >= options.recordLimit) {
        countKinds(c.droppedKinds, c.records.front().kind);
        c.records.pop_front();
        ++c.dropped;
    }
    c.records.emplace_back();
    countKinds(c.recordedKinds, kind);
    Record &r = c.records.back();
    r.kind = kind;
    r.seq = ++c.seq;
    r.virt = now;
    r.wall = wallUs() - wallBase;
    r.thread = threadId();
    return r;
}

void World::anomaly(Card &c, int code, const std::string &text)
{
    // A code outside the table is not counted, but still gets its record.
    if (code > 0 && code < MCCSIM_AN_COUNT)
        ++c.anomalies[code];
    Record &r = record(c, MCCSIM_REC_ANOMALY);
    r.code = code;
    r.text = text;
}

} // namespace mccsim
