// Execution on the virtual clock: buffers, elements, on-line motor motion,
// lasers, outputs and timed events.
#include "simtext.h"
#include "simworld.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <random>

namespace mccsim {

namespace {

constexpr double kTwoPi = 6.283185307179586;

} // namespace

unsigned long long threadId()
{
    return static_cast<unsigned long long>(pthread_self());
}

// Share of the path covered at t, from 0 to 1. The clock is clamped to t1 but divided by the
// planned length, so an element cut short keeps its planned speed and stops partway. ramp is the
// share of the time spent speeding up, and again slowing down: with 0.25, a quarter of the time
// covers 0.0625 / 0.375, one sixth of the way.
double progress(Time t, Time t0, Time t1, Time tPlan, double ramp)
{
    // An element without duration counts as complete, so its end point applies at once and the
    // division below never sees zero.
    if (tPlan <= t0)
        return 1;
    const double tau = double(std::clamp(t, t0, t1) - t0) / double(tPlan - t0);
    if (ramp <= 0)
        return tau;
    const double f = std::min(ramp, 0.5);
    if (tau < f)
        return tau * tau / (2 * f * (1 - f));
    if (tau > 1 - f)
        return 1 - (1 - tau) * (1 - tau) / (2 * f * (1 - f));
    return (tau - f / 2) / (1 - f);
}

// Inverse of progress: the share of the time at which share u of the path is reached. With ramp
// 0.25, k is 0.375 and u = 1/24 gives sqrt(0.015625) = 0.125, which progress maps back to 1/24.
// The two must change together, or positioned switches fire beside their point.
double timeShareAt(double u, double ramp)
{
    if (ramp <= 0)
        return u;
    const double f = std::min(ramp, 0.5), k = 2 * f * (1 - f);
    if (u < f * f / k)
        return std::sqrt(u * k);
    if (u > 1 - f * f / k)
        return 1 - std::sqrt((1 - u) * k);
    return u * (1 - f) + f / 2;
}

// Time and ramp share for a distance d at top speed v and acceleration a. With v = 2 and a = 1,
// full speed needs a distance of 4: d = 10 takes 5 + 2 = 7 s with ramp 2/7, while d = 1 never gets
// there and takes 2 s with ramp 0.5. An acceleration of 0 means constant speed; callers must check
// for a missing speed themselves.
void trapezoid(double d, double v, double a, double &seconds, double &ramp)
{
    d = std::fabs(d);
    if (a <= 0 || d <= 0) {
        seconds = v > 0 ? d / v : 0;
        ramp = 0;
    } else if (d >= v * v / a) {
        seconds = d / v + v / a;
        ramp = (v / a) / seconds;
    } else {
        seconds = 2 * std::sqrt(d / a);
        ramp = 0.5;
    }
}

void Path::at(double u, double out[3]) const
{
    u = std::clamp(u, 0.0, 1.0);
    for (int a = 0; a < 3; ++a)
        out[a] = p0[a] + (p1[a] - p0[a]) * u;
    // Only X and Y follow the curve; the third axis keeps the straight interpolation from above.
    // The radius is interpolated for arcs too, so an arc whose start and end radius differ
    // slightly still ends on its end point.
    if (kind == Arc || kind == Spiral) {
        const double angle = a0 + sweep * u;
        const double r = r0 + (r1 - r0) * u;
        out[0] = cx + r * std::cos(angle);
        out[1] = cy + r * std::sin(angle);
    } else if (kind == Still) {
        for (int a = 0; a < 3; ++a)
            out[a] = p0[a];
    }
}

double Path::length() const
{
    const double dz = p1[2] - p0[2];
    switch (kind) {
    case Line:
        return std::sqrt((p1[0] - p0[0]) * (p1[0] - p0[0]) + (p1[1] - p0[1]) * (p1[1] - p0[1]) + dz * dz);
    case Arc:
    case Spiral: {
        // Mean radius times angle: a spiral from radius 0 to 2 over one turn counts 2 * pi * 1,
        // about 6.28. The sweep already includes repeated turns, so a repeating arc has its full
        // length here.
        const double planar = std::fabs(sweep) * (r0 + r1) / 2;
        return std::sqrt(planar * planar + dz * dz);
    }
    default:
        return 0;
    }
}

World &World::get()
{
    // Built on the first call and destroyed at program exit or unload, which is when the
    // destructor writes its report.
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
                // Other threads may still be entering or leaving calls while this runs, so the
                // count is taken under the lock and printed after its release.
                std::lock_guard<std::mutex> lock(flights[n].mu);
                inFlight = flights[n].calls.size();
            }
            int anomalies = 0;
            // Starts at 1 because anomaly counts no code below that.
            for (int a = 1; a < MCCSIM_AN_COUNT; ++a)
                anomalies += cards[n].anomalies[a];
            std::fprintf(f, "card=%d in_flight=%zu anomalies=%d\n", n, inFlight, anomalies);
        }
        std::fclose(f);
    }
}

long long World::wallUs()
{
    using namespace std::chrono;
    // The steady clock never steps backwards when the system time is changed, which sync relies on
    // for its elapsed time.
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

void World::resetCard(Card &c)
{
    // Assigning a fresh Card wipes everything, so the number is carried over and the buffer ids
    // are set again. Both are needed later: timed events find their card by number, and delays,
    // motors and laser sources are chosen by buffer id.
    const int n = c.number;
    c = Card();
    c.number = n;
    for (int b = 1; b <= kLane; ++b)
        c.buffers[b].id = b;
    // Microseconds per Step or Follow element and per unit of a Burst; startElement falls back to
    // the same 1000 when the variable is absent.
    c.vars["I10"] = 1000;
    c.vars["I30"] = 1;
    c.vars["I5190"] = 0.005;
    c.vars["I5291"] = 2;
    for (int m = 1; m <= kMotors; ++m) {
        c.vars["I" + std::to_string(m) + "24"] = 50;
        c.vars["I" + std::to_string(m) + "25"] = 0;
    }
}

// Returns cards, options, events and virtual time to their start values. The clock mode, the clock
// scale and the instance id are left alone. virtBase and wallBase restart together, so real-time
// mode counts from zero again.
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

// Brings virtual time up to date. In real mode the target is the scaled wall time since wallBase:
// 2000 us at scale 10 is 20000 us past virtBase, and time never runs back. In fast mode everything
// queued is played out, up to kFastHorizon ahead. In any other mode the clock stays put.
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
    // The running number decides between events of the same time, so they fire in the order they
    // were scheduled.
    events.push_back({t, eventOrder++, std::move(fire)});
}

// Earliest time at which something has to happen; the huge start value stands for nothing at all.
// An active element counts even in a paused buffer, because a pause holds back only the next
// element. A runnable buffer with waiting lines but no active element is due now.
Time World::nextEvent() const
{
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

// Moves the clock from one event to the next up to t, so each change happens at its own time.
// Within one instant the order is timed events, then finished on-line moves, then buffers; a line
// starting now therefore sees the switches and motor positions of this moment. Positions between
// events are computed only once, at the end.
void World::advanceTo(Time t)
{
    // The limit ends a chain of events that keeps producing new ones at the same instant; the
    // clock then goes on to t.
    for (int guard = 0; guard < 10000000; ++guard) {
        const Time next = nextEvent();
        if (next > t)
            break;
        // Something overdue must not turn the clock back.
        now = std::max(now, next);
        // Timed events due now, oldest first.
        std::vector<TimedEvent> due;
        // Due events are moved out before any is fired, because a callback may call at and so
        // change the vector being walked. An event it adds for this same instant is picked up in
        // the next round.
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

// Tells whether a buffer still has work that ends by itself. Closed, paused or held buffers wait
// for a call from outside, and a scanner buffer in background mode may run on; counting them would
// keep runToQuiescence from finishing early.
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

void World::runToQuiescence(Time horizon)
{
    while (!quiescent()) {
        Time next = nextEvent();
        // A background element's end is no point to stop at: look past it.
        for (int n = 1; n <= kCards; ++n)
            for (int b = 1; b <= kLane; ++b) {
                const Buffer &buf = cards[n].buffers[b];
                if (buf.active && !blocksQuiescence(buf, cards[n].background) && next == buf.t1) {
                    Time other = horizon + 1;
                    for (const TimedEvent &e : events)
                        other = std::min(other, e.t);
                    next = other;
                }
            }
        // Work past the horizon is left in place and can go on in a later call; only the clock
        // moves, up to the horizon.
        if (next > horizon) {
            advanceTo(horizon);
            return;
        }
        advanceTo(std::max(next, now));
    }
    // Runs whatever is due at this instant and refreshes the motor positions, even if the loop had
    // nothing to do.
    advanceTo(now);
}

// ---- records ------------------------------------------------------------

Record &World::record(Card &c, int kind)
{
    // At the limit the oldest record gives way and dropped counts it, while seq keeps rising.
    // Callers should fill the returned record before they add another one, because each addition
    // may remove from the front.
    if (static_cast<long long>(c.records.size()) >= options.recordLimit) {
        c.records.pop_front();
        ++c.dropped;
    }
    c.records.emplace_back();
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
    // A code out of range is still recorded, but has no counter.
    if (code > 0 && code < MCCSIM_AN_COUNT)
        ++c.anomalies[code];
    Record &r = record(c, MCCSIM_REC_ANOMALY);
    r.code = code;
    r.text = text;
}

// ---- motors -------------------------------------------------------------

double World::motorVar(Card &c, int motor, int index, double fallback) const
{
    // The index always has two digits: motor 3 with index 13 reads "I313", with index 5 "I305".
    const auto it =
        c.vars.find("I" + std::to_string(motor) + (index < 10 ? "0" : "") + std::to_string(index));
    return it == c.vars.end() ? fallback : it->second;
}

// Starts an on-line move at the current virtual time, or records a refusal when the motor is
// disabled, in alarm, driven by a program or without speed. The move itself is only from, to, t0,
// t1 and ramp: materialise derives the position from them and finishMotor ends it. The sign of the
// speed is ignored; the direction comes from the target.
void World::startMove(Card &c, int m, double target, double speedUnits, Motor::Kind kind)
{
    Motor &mo = c.motors[m];
    Record &r = record(c, MCCSIM_REC_MOTOR);
    r.code = m;
    r.v[0] = target;
    if (!mo.enabled || mo.alarm) {
        r.text = "refused";
        anomaly(c, MCCSIM_AN_MOTION_REFUSED, "motor " + std::to_string(m) + " is not enabled");
        return;
    }
    if (mo.byProgram) {
        r.text = "refused";
        anomaly(c, MCCSIM_AN_MOTION_REFUSED, "motor " + std::to_string(m) + " runs a program");
        return;
    }
    // Soft limits only narrow the window given by the switches, and a value of 0 turns them off.
    // With posSwitch at 1000 and a positive soft limit of 800, a target of 900 becomes 800, and
    // the record's result is 1 for a clamped move.
    double hi = mo.posSwitch, lo = mo.negSwitch;
    const double softNeg = motorVar(c, m, 13, 0), softPos = motorVar(c, m, 14, 0);
    if (softPos > 0)
        hi = std::min(hi, softPos);
    if (softNeg < 0)
        lo = std::max(lo, softNeg);
    mo.clamped = target > hi || target < lo;
    target = std::clamp(target, lo, hi);
    const double countsPerS = std::fabs(speedUnits) * mo.sdef;
    const double dist = std::fabs(target - mo.cmd);
    double seconds = 0;
    trapezoid(dist, countsPerS, options.trapezoid ? motorVar(c, m, 26, 0) * mo.sdef : 0, seconds, mo.ramp);
    mo.kind = kind;
    mo.from = mo.cmd;
    mo.to = target;
    mo.t0 = now;
    mo.t1 = now + (countsPerS > 0 ? static_cast<Time>(std::llround(seconds * 1e6)) : 0);
    mo.velocity = dist > 0 ? (target > mo.cmd ? 1 : -1) * std::fabs(speedUnits) : 0;
    if (countsPerS <= 0 && dist > 0) {
        // No speed: the motor never gets there; show it rather than jump.
        mo.kind = Motor::None;
        mo.velocity = 0;
        r.text = "refused: no speed";
        anomaly(c, MCCSIM_AN_MOTION_REFUSED, "motor " + std::to_string(m) + " has no speed");
        return;
    }
    // Arms the number of status polls that will still report "in position" although the motor is
    // moving.
    mo.staleArmed = mo.stalePolls;
    r.text = kind == Motor::Jog ? "jog" : kind == Motor::Home ? "home" : "move";
    r.v[1] = target;
    r.result = mo.clamped ? 1 : 0;
    // The platform point follows on-line moves of the cs 1 X and Y motors.
    if (m == c.csMotor[1][0] || m == c.csMotor[1][1]) {
        Path p;
        p.kind = Path::Line;
        const int mx = c.csMotor[1][0], my = c.csMotor[1][1];
        p.p0[0] = mx ? c.motors[mx].cmd / c.motors[mx].trueScale() : 0;
        p.p0[1] = my ? c.motors[my].cmd / c.motors[my].trueScale() : 0;
        p.p1[0] = p.p0[0];
        p.p1[1] = p.p0[1];
        (m == mx ? p.p1[0] : p.p1[1]) = target / mo.trueScale();
        // The end points are already divided by trueScale, so both factors are 1; startElement
        // stores program coordinates and passes sdef / trueScale instead.
        addSegment(c, 1, mo.t0, mo.t1, mo.ramp, p, 1, 1);
    }
}

void World::finishMotor(Card &c, int m)
{
    Motor &mo = c.motors[m];
    // Read before it is cleared: a homing move ends by declaring the place reached to be position
    // 0, whatever its target was.
    const Motor::Kind kind = mo.kind;
    mo.cmd = mo.act = mo.to;
    mo.kind = Motor::None;
    mo.velocity = 0;
    if (kind == Motor::Home) {
        mo.cmd = mo.act = 0;
        mo.homed = true;
    }
}

void World::stopMotor(Card &c, int m, bool kill)
{
    Motor &mo = c.motors[m];
    // Computes where the motor is at this moment, so that it stops there and not at the position
    // last stored.
    materialise(c);
    if (mo.kind != Motor::None) {
        mo.to = mo.cmd;
        mo.kind = Motor::None;
        mo.velocity = 0;
        // Cut the platform segment short where the motor stopped.
        for (auto &seg : c.timeline[1])
            if (seg.t1 > now && seg.t0 <= now)
                seg.t1 = now;
    }
    if (kill)
        mo.enabled = false;
}

void World::killMotor(Card &c, int m)
{
    stopMotor(c, m, true);
    Record &r = record(c, MCCSIM_REC_MOTOR);
    r.code = m;
    r.text = "kill";
    // A program cannot go on without one of its motors: each buffer whose running element uses
    // this motor is stopped and emptied with a program error.
    for (int b = 1; b <= kLane; ++b) {
        Buffer &buf = c.buffers[b];
        if (buf.active && std::find(buf.motors, buf.motors + 3, m) != buf.motors + 3)
            programError(c, buf, "motor " + std::to_string(m) + " killed");
    }
}

// Builds the status bits from the current position, so materialise must have run for this instant.
// Reading has a side effect: with stalePolls at 2, the first two calls during a move also report
// "in position" and use up the allowance.
int World::status(Card &c, int m)
{
    Motor &mo = c.motors[m];
    int st = 0;
    const double softNeg = motorVar(c, m, 13, 0), softPos = motorVar(c, m, 14, 0);
    if (mo.act >= mo.posSwitch || (softPos > 0 && mo.act >= softPos))
        st |= MCCSIM_ST_POS_LIMIT;
    if (mo.act <= mo.negSwitch || (softNeg < 0 && mo.act <= softNeg))
        st |= MCCSIM_ST_NEG_LIMIT;
    if (mo.homed)
        st |= MCCSIM_ST_HOMED;
    if (mo.enabled)
        st |= MCCSIM_ST_CLOSED_LOOP | MCCSIM_ST_ENABLED;
    const bool moving = mo.kind != Motor::None || mo.byProgram;
    if (mo.enabled && !moving && std::fabs(mo.act - mo.cmd) <= options.inPositionBand)
        st |= MCCSIM_ST_IN_POSITION;
    if (moving && mo.staleArmed > 0) {
        --mo.staleArmed;
        st |= MCCSIM_ST_IN_POSITION;
    }
    if (mo.alarm)
        st |= MCCSIM_ST_ALARM;
    if (mo.act >= mo.homeLo && mo.act <= mo.homeHi)
        st |= MCCSIM_ST_HOME_SWITCH;
    return st;
}

// Writes a path point to the motors, in counts. With moving set, it also marks them as driven by a
// program, which makes startMove refuse them and status treat them as moving. A standing element
// leaves the motors untouched, so they can still be moved on-line during a dwell.
void World::placeAxes(Card &c, const Buffer &b, const double p[3], bool moving)
{
    if (b.path.kind == Path::Still)
        return;
    // The scanner buffer drives the second scanner (cs 3) in parallel.
    const bool second = b.id == 2 && (c.csMotor[3][0] || c.csMotor[3][1]);
    for (int cs = 0; cs < (second ? 2 : 1); ++cs)
        for (int a = 0; a < 3; ++a) {
            const int m = cs == 0 ? b.motors[a] : c.csMotor[3][a];
            if (!m)
                continue;
            c.motors[m].cmd = c.motors[m].act = p[a] * c.motors[m].sdef;
            c.motors[m].byProgram = moving;
        }
}

void World::copyGantry(Card &c)
{
    // The card carries the second motor of a gantry.
    if (c.gantryMaster && c.gantrySlave) {
        c.motors[c.gantrySlave].cmd = c.motors[c.gantryMaster].cmd;
        c.motors[c.gantrySlave].act = c.motors[c.gantryMaster].act;
    }
}

// Recomputes the motor positions for the present time from the running moves and elements; a
// second call at the same time changes nothing. The program marks are cleared first and set again
// only for elements still travelling. The gantry copy comes last, since it needs the master's new
// position.
void World::materialise(Card &c)
{
    for (int m = 1; m <= kMotors; ++m) {
        Motor &mo = c.motors[m];
        mo.byProgram = false;
        if (mo.kind != Motor::None)
            mo.cmd = mo.act = mo.from + (mo.to - mo.from) * progress(now, mo.t0, mo.t1, mo.t1, mo.ramp);
    }
    for (int b = 1; b <= kLane; ++b) {
        Buffer &buf = c.buffers[b];
        if (!buf.active)
            continue;
        double p[3];
        buf.path.at(progress(now, buf.t0, buf.t1, buf.tPlan, buf.ramp), p);
        placeAxes(c, buf, p, true);
    }
    copyGantry(c);
}

// ---- lasers -------------------------------------------------------------

void World::setLaser(Card &c, int ch, int what, bool on, int source)
{
    Laser &l = c.lasers[ch];
    if (what == 1)
        l.prog = on;
    else if (what == 2)
        l.pwmOpen = on;
    else
        l.flcPa = on;
    // Any open gate keeps a laser emitting; the third one counts for channel 1 only. Closing the
    // program gate while the PWM gate is open therefore changes nothing, and no record is written.
    const bool emits = l.prog || l.pwmOpen || (ch == 1 && l.flcPa);
    if (emits == l.emitting)
        return;
    l.emitting = emits;
    if (emits) {
        l.source = source;
        // An off time of -1 marks an emission that is still running; the branch for switching off
        // fills it in.
        c.emissions[ch].push_back({now, -1, source});
        if (!c.open)
            anomaly(c, MCCSIM_AN_LASER_UNATTENDED,
                    "laser " + std::to_string(ch) + " on while the link is down");
    } else if (!c.emissions[ch].empty() && c.emissions[ch].back().off < 0) {
        c.emissions[ch].back().off = now;
    }
    double x = 0, y = 0;
    pointAt(c, now, x, y);
    Record &r = record(c, MCCSIM_REC_LASER);
    r.code = ch;
    r.result = emits ? 1 : 0;
    r.v[0] = x;
    r.v[1] = y;
    r.v[2] = source;
    r.text = emits ? "on" : "off";
}

// Reports lasers that are on at the moment the link goes down, without switching them off. The
// opposite order, a laser coming on while the link is already down, is caught in setLaser.
void World::linkLost(Card &c)
{
    for (int ch = 1; ch <= 2; ++ch)
        if (c.lasers[ch].emitting)
            anomaly(c, MCCSIM_AN_LASER_UNATTENDED,
                    "laser " + std::to_string(ch) + " on when the link went down");
}

// Closes only the program gate, so a laser held on by another gate goes on emitting.
void World::switchProgramLasersOff(Card &c)
{
    for (int ch = 1; ch <= 2; ++ch)
        if (c.lasers[ch].prog)
            setLaser(c, ch, 1, false, 1);
}

// ---- outputs and inputs -------------------------------------------------

void World::setInput(Card &c, int word, unsigned int value, const char *cause)
{
    if (c.in[word] == value)
        return;
    // Only the rising edge of the bit in word 0 counts. With estopBit 3 the mask is 8: a change
    // from 0 to 8 kills all motors and aborts the programs, a change from 8 to 9 does not. The
    // kill records come before the record of the input itself.
    const unsigned int estop = 1u << options.estopBit;
    if (options.estopKills && c.number == options.estopCard && word == 0 && (value & estop) &&
        !(c.in[0] & estop)) {
        for (int m = 1; m <= kMotors; ++m)
            killMotor(c, m);
        abortPrograms(c, "emergency stop");
    }
    Record &r = record(c, MCCSIM_REC_IO);
    r.code = word;
    r.v[0] = c.in[word];
    r.v[1] = value;
    r.text = std::string("input ") + cause;
    c.in[word] = value;
}

void World::writeOutput(Card &c, int word, unsigned int value, const char *cause)
{
    const unsigned int old = c.out[word];
    c.out[word] = value;
    Record &r = record(c, MCCSIM_REC_IO);
    r.code = word;
    r.v[0] = old;
    r.v[1] = value;
    r.text = std::string("output ") + cause;
    for (const IoRule &rule : c.rules) {
        if (rule.outWord != word)
            continue;
        // A rule reacts to a change of its bit to outLevel, so writing the same value again
        // triggers nothing. A negative delay disables the rule.
        const bool was = (old >> rule.outBit) & 1u, is = (value >> rule.outBit) & 1u;
        if (was == is || int(is) != rule.outLevel || rule.delayMs < 0)
            continue;
        const int cardNo = c.number;
        // The rule is captured as a copy and the card by number, so nothing dangles if the rules
        // change before the event fires. The input word is read only then, which preserves other
        // bits changed during the delay. A delay of 50 ms means now + 50000.
        at(now + Time(rule.delayMs) * 1000, [this, cardNo, rule]() {
            Card &cc = cards[cardNo];
            unsigned int v = cc.in[rule.inWord];
            v = rule.inLevel ? (v | (1u << rule.inBit)) : (v & ~(1u << rule.inBit));
            setInput(cc, rule.inWord, v, "rule");
        });
    }
}

// ---- buffers ------------------------------------------------------------

int World::capacity(const Card &c, int b) const
{
    // A negative value means that the card sets no capacity of its own and the option applies.
    if (c.buffers[b].capacity >= 0)
        return c.buffers[b].capacity;
    return b == 1 ? options.bufferCapacity : options.galvoCapacity;
}

int World::countedPending(const Card &c) const
{
    int n = static_cast<int>(c.buffers[1].pending.size());
    // In background mode the scanner lines do not count, so a host waiting for zero is not held up
    // by them.
    if (!c.background)
        n += static_cast<int>(c.buffers[2].pending.size());
    return n;
}

std::string World::prReply(Card &c)
{
    const Buffer &g = c.buffers[2];
    // Five fields: lines waiting, scanner busy or idle, scanner lines, overflow bits, and state of
    // the current buffer. Three motion lines and two scanner lines with no overflow, in a running
    // buffer without background mode, give "5,B,2,0,R". A prStuck of 0 or more replaces the first
    // field.
    const int f0 = c.faults.prStuck >= 0 ? c.faults.prStuck : countedPending(c);
    const char f1 = !g.pending.empty() || g.active || c.lane.running ? 'B' : 'I';
    const Buffer *cur = c.current ? &c.buffers[c.current] : nullptr;
    const char f4 = !cur || !cur->open ? 'C' : cur->paused ? 'P' : 'R';
    return std::to_string(f0) + "," + f1 + "," + std::to_string(g.pending.size()) + "," +
        std::to_string(c.scanOverflow) + "," + f4;
}

// Makes the buffer current and lifts a pause, but keeps lines that are already waiting. The
// overflow bits of the scanner last until its buffer is opened again.
void World::openBuffer(Card &c, int b)
{
    Buffer &buf = c.buffers[b];
    buf.open = true;
    buf.paused = false;
    c.current = b;
    if (b == 2)
        c.scanOverflow = 0;
}

// Stops the running element on the spot and drops all waiting lines; the buffer itself stays open.
// materialise has to come first, while the element is still active, or the motors would keep an
// outdated position.
void World::stopBufferMotion(Card &c, Buffer &b)
{
    materialise(c);
    if (b.active) {
        // The element ends where the tool is now.
        const int cs = b.id == 1 ? 1 : 2;
        if (!c.timeline[cs].empty() && c.timeline[cs].back().t1 > now)
            c.timeline[cs].back().t1 = now;
    }
    b.active = false;
    b.pendingSwitch = false;
    b.armed.clear();
    // Switch events already scheduled for this buffer carry the old epoch and do nothing when they
    // fire.
    ++b.epoch;
    b.elemIndex = 0;
    b.pending.clear();
    for (int m = 1; m <= kMotors; ++m)
        c.motors[m].byProgram = false;
}

void World::closeBuffer(Card &c, int b)
{
    Buffer &buf = c.buffers[b];
    stopBufferMotion(c, buf);
    buf.open = false;
    buf.paused = false;
    if (b == 2)
        c.background = false;
    switchProgramLasersOff(c);
    // For buffers 1 and 2, 3 - b is the other one: it becomes current if it is open, otherwise no
    // buffer is.
    if (c.current == b)
        c.current = c.buffers[3 - b].open ? 3 - b : 0;
}

// Empties every buffer and ends the lane. Buffers 1 and 2 stay open and accept new lines
// afterwards; only those that still had lines get an abort record.
void World::abortPrograms(Card &c, const std::string &why)
{
    for (int b = 1; b <= kLane; ++b) {
        if (!c.buffers[b].pending.empty()) {
            Record &r = record(c, MCCSIM_REC_MOTOR);
            r.buffer = b;
            r.text = "abort: " + why;
        }
        stopBufferMotion(c, c.buffers[b]);
    }
    c.lane.running = false;
    c.buffers[kLane].open = false;
    switchProgramLasersOff(c);
}

void World::programError(Card &c, Buffer &b, const std::string &why)
{
    // Copied first, because stopBufferMotion clears the queue that holds the text. A reference to
    // the current element is dead after this call as well, so startElement returns at once.
    const std::string line = b.pending.empty() ? std::string() : b.pending.front().text;
    stopBufferMotion(c, b);
    switchProgramLasersOff(c);
    anomaly(c, MCCSIM_AN_PROGRAM_ERROR, why + " in \"" + line + "\"");
}

// Puts a parsed line into the current buffer and starts it at once if that buffer is idle. Returns
// 0, or -3 when no buffer is open or the buffer is full. Because selectors are taken out first, a
// selector anywhere in the line decides where the whole line goes.
int World::queueParsed(Card &c, Line line)
{
    // Selectors act at once and never enter a buffer.
    std::vector<Element> kept;
    for (Element &e : line.elems) {
        if (e.kind == ElemKind::Select)
            c.current = e.code == "BSM" ? 1 : 2;
        else
            kept.push_back(std::move(e));
    }
    // A line of selectors alone is done here. A "$" or an empty line goes on and takes a place in
    // the buffer until its turn comes.
    if (kept.empty() && !line.text.empty() && line.text != "$")
        return 0;
    line.elems = std::move(kept);
    if (c.current == 0 || !c.buffers[c.current].open) {
        anomaly(c, MCCSIM_AN_NO_BUFFER, "no buffer open for \"" + line.text + "\"");
        return -3;
    }
    Buffer &b = c.buffers[c.current];
    // Capacity is counted in lines, however many elements each one has.
    if (static_cast<int>(b.pending.size()) >= capacity(c, c.current)) {
        anomaly(c, MCCSIM_AN_BUFFER_OVERRUN, "buffer " + std::to_string(c.current) + " full");
        return -3;
    }
    c.lastLines.push_back(line.text);
    if (c.lastLines.size() > 1000)
        c.lastLines.pop_front();
    b.pending.push_back(std::move(line));
    stepBuffers(c);
    materialise(c);
    return 0;
}

// Records the line, parses it and queues it. The record is written even for a malformed line,
// which then returns -3 with the parser's message and never reaches a buffer.
int World::queueLine(Card &c, const std::string &text, int channel, std::string *error)
{
    const ParsedLine parsed = parseProgramLine(text);
    Record &r = record(c, MCCSIM_REC_LINE);
    r.text = text;
    r.code = channel;
    r.buffer = c.current;
    if (!parsed.ok) {
        r.result = 0;
        anomaly(c, MCCSIM_AN_MALFORMED,
                "\"" + text + "\" at column " + std::to_string(parsed.column) + ": " + parsed.error);
        if (error)
            *error = parsed.error;
        return -3;
    }
    Line line;
    line.text = trimmed(text);
    line.elems = parsed.elems;
    line.channel = channel;
    const int res = queueParsed(c, std::move(line));
    // The LINE record learns its outcome; queueing may have added records since.
    for (auto it = c.records.rbegin(); it != c.records.rend(); ++it)
        if (it->kind == MCCSIM_REC_LINE) {
            it->result = res == 0 ? 1 : 0;
            break;
        }
    return res;
}

// ---- execution ----------------------------------------------------------

void World::addSegment(Card &c, int cs, Time t0, Time t1, double ramp, const Path &p, double kx, double ky)
{
    auto &tl = c.timeline[cs];
    if (static_cast<long long>(tl.size()) >= options.recordLimit)
        tl.pop_front();
    Segment seg;
    seg.t0 = t0;
    // Both ends start out equal. Later cuts change only t1, so tPlan still tells how fast the
    // element was travelling.
    seg.t1 = seg.tPlan = t1;
    seg.ramp = ramp;
    seg.path = p;
    seg.kx = kx;
    seg.ky = ky;
    tl.push_back(seg);
}

// Drives each buffer as far as it can go at this instant: end the finished element, drop a
// completed line, start the next element. Elements without duration pass within the same loop,
// which is why it repeats until something takes time or the buffer has to wait.
void World::stepBuffers(Card &c)
{
    for (int id = 1; id <= kLane; ++id) {
        Buffer &b = c.buffers[id];
        for (int guard = 0; guard < 1000000; ++guard) {
            if (b.active) {
                if (now < b.t1)
                    break;
                b.active = false;
                // The element ends at its own end time, even if the clock is already further on.
                finishElement(c, b, b.t1);
                ++b.elemIndex;
            }
            if (b.pending.empty() && id == kLane)
                feedLane(c);
            if (b.pending.empty())
                break;
            // A line stops counting when its last element ends, paused or not.
            if (b.elemIndex >= b.pending.front().elems.size()) {
                // End of line: positioned switches that were never passed.
                for (const SwitchSpec &sw : b.armed) {
                    anomaly(c, MCCSIM_AN_SWITCH_NOT_REACHED,
                            "M" + std::to_string(sw.code) + " at " + shortest(sw.x) + "," + shortest(sw.y));
                    // Codes 2 and 4 switch off. Their laser is turned off at the end of the line
                    // even though the point was missed, so it does not stay on by accident; a
                    // missed "on" is only reported.
                    if (sw.code == 2 || sw.code == 4)
                        setLaser(c, sw.code <= 2 ? 1 : 2, 1, false, 1);
                }
                b.armed.clear();
                b.pending.pop_front();
                b.elemIndex = 0;
                continue;
            }
            // Pause and hold are checked only between elements, so a running element always
            // reaches its end.
            if (!b.open || b.paused || b.held)
                break;
            startElement(c, b);
        }
    }
}

double World::programDelayUs(const Buffer &b, double raw) const
{
    // D is ms in the motion buffer and us (by default) in the scanner buffer and the lane.
    return b.id == 1 ? raw * 1000.0 : raw * options.galvoDelayUnitUs;
}

namespace {

// An arc from path.p0 about (cx, cy) to (ex, ey); a full circle when the end is
// the start. Counter-clockwise sweeps are positive.
void arcPath(Path &path, double cx, double cy, double ex, double ey, bool ccw, long long repeats)
{
    path.kind = Path::Arc;
    path.cx = cx;
    path.cy = cy;
    path.r0 = std::hypot(path.p0[0] - cx, path.p0[1] - cy);
    path.r1 = std::hypot(ex - cx, ey - cy);
    path.a0 = std::atan2(path.p0[1] - cy, path.p0[0] - cx);
    double sweep = ccw ? kTwoPi : -kTwoPi;
    // Brings the angle into the wanted direction. From (1, 0) about the origin to (0, 1) the
    // difference is pi/2: counter-clockwise it stays so, clockwise it becomes -3*pi/2. Without the
    // test for equal points a full circle would depend on rounding.
    if (std::hypot(ex - path.p0[0], ey - path.p0[1]) > 1e-9) {
        double d = std::atan2(ey - cy, ex - cx) - path.a0;
        if (ccw) {
            while (d <= 0)
                d += kTwoPi;
            while (d > kTwoPi)
                d -= kTwoPi;
        } else {
            while (d >= 0)
                d -= kTwoPi;
            while (d < -kTwoPi)
                d += kTwoPi;
        }
        sweep = d;
    }
    // Each repeat adds a whole turn: a quarter circle with repeats = 3 sweeps pi/2 + 4*pi.
    path.sweep = sweep + (ccw ? kTwoPi : -kTwoPi) * double(repeats - 1);
    path.p1[0] = ex;
    path.p1[1] = ey;
}

} // namespace

// Turns the next element into a path, a duration and a ramp and makes it active from now on; its
// end is handled by finishElement. Returns false only after programError has emptied the buffer,
// and then nothing of the element may be used.
bool World::startElement(Card &c, Buffer &b)
{
    const Element &e = b.pending.front().elems[b.elemIndex];
    b.cs = b.id == 1 ? 1 : 2;
    for (int a = 0; a < 3; ++a)
        b.motors[a] = c.csMotor[b.cs][a];
    // The start is where the motors stand, not where the last element ended, so an on-line move in
    // between is taken into account.
    double p0[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a)
        if (b.motors[a])
            p0[a] = c.motors[b.motors[a]].cmd / c.motors[b.motors[a]].sdef;
    Path path;
    for (int a = 0; a < 3; ++a)
        path.p0[a] = path.p1[a] = p0[a];
    b.repeats = 1;
    b.pendingSwitch = false;
    double durationUs = 0;
    double ramp = 0;
    auto elementSeconds = [&](double length, double feed, double accel, double &share) {
        double seconds = 0;
        trapezoid(length, feed, options.trapezoid ? accel : 0, seconds, share);
        return seconds;
    };
    const double period = c.vars.count("I10") ? c.vars["I10"] : 1000;
    // Both checks report the error themselves; the caller only has to return false.
    auto needFeed = [&]() {
        if (b.feed > 0)
            return true;
        programError(c, b, "no feed");
        return false;
    };
    auto needAxes = [&](const bool *has) {
        for (int a = 0; a < 3; ++a)
            if (has[a] && !b.motors[a]) {
                programError(c, b, std::string("axis ") + "XYZ"[a] + " has no motor");
                return false;
            }
        for (int a = 0; a < 3; ++a)
            if (has[a] && (!c.motors[b.motors[a]].enabled || c.motors[b.motors[a]].alarm)) {
                programError(c, b, "motor " + std::to_string(b.motors[a]) + " is not enabled");
                return false;
            }
        return true;
    };
    switch (e.kind) {
    case ElemKind::Move:
    case ElemKind::Step: {
        if (!needAxes(e.has))
            return false;
        path.kind = Path::Line;
        // Axes the line does not name keep their start value and so do not move.
        for (int a = 0; a < 3; ++a)
            if (e.has[a])
                path.p1[a] = e.axis[a];
        // A step takes one period whatever its distance. A jump of 0.5 in a period of 1000 us is a
        // speed of 500 per second; above maxSpeed it is reported but not slowed down.
        if (e.kind == ElemKind::Step) {
            durationUs = period;
            double mm = 0;
            for (int a = 0; a < 2; ++a) {
                const Motor &mo = c.motors[b.motors[a]];
                const double d = (path.p1[a] - path.p0[a]) * mo.sdef / mo.trueScale();
                mm += d * d;
                if (mo.maxSpeed > 0 && std::fabs(d) / (period * 1e-6) > mo.maxSpeed)
                    anomaly(c, MCCSIM_AN_OVERSPEED,
                            "\"" + e.text + "\" faster than motor " + std::to_string(b.motors[a]) +
                                " may go");
            }
        } else if (b.id == kLane && e.code == "G00") {
            durationUs = period; // a downloaded program's point takes one servo period
        } else if (path.length() > 0) {
            if (!needFeed())
                return false;
            durationUs = elementSeconds(path.length(), b.feed, b.lineAccel, ramp) * 1e6;
        }
        break;
    }
    case ElemKind::Arc: {
        const bool has[3] = {true, true, false};
        if (!needAxes(has) || !needFeed())
            return false;
        // Without an end point the arc returns to its start, which arcPath takes as a full circle.
        // The centre is given relative to the start.
        double ex = p0[0], ey = p0[1];
        if (e.has[0]) {
            ex = e.axis[0];
            ey = e.axis[1];
        }
        arcPath(path, p0[0] + e.i, p0[1] + e.j, ex, ey, e.code == "G03", e.repeats);
        if (std::fabs(path.r1 - path.r0) > 0.001)
            anomaly(c, MCCSIM_AN_ARC_RADIUS,
                    "\"" + e.text + "\": radius " + shortest(path.r0) + " to " + shortest(path.r1));
        b.repeats = e.repeats;
        durationUs = elementSeconds(path.length(), b.feed, b.arcAccel, ramp) * 1e6;
        break;
    }
    case ElemKind::Spiral: {
        const bool has[3] = {true, true, false};
        if (!needAxes(has) || !needFeed())
            return false;
        // Also protects the division by the pitch below.
        if (e.axis[1] <= 0) {
            programError(c, b, "spiral pitch must be > 0");
            return false;
        }
        path.kind = Path::Spiral;
        path.cx = e.i;
        path.cy = e.j;
        path.r0 = e.axis[0];
        path.r1 = e.axis[2];
        path.a0 = e.s;
        // One turn per pitch of radius: from 0 to 5 with pitch 1 makes five turns, 10*pi. Unlike
        // an arc, the spiral has an absolute centre and takes its start radius and angle from the
        // element.
        path.sweep = kTwoPi * std::fabs(path.r1 - path.r0) / e.axis[1] * (e.d == 1 ? -1 : 1);
        path.at(1, path.p1);
        path.p1[2] = p0[2];
        durationUs = elementSeconds(path.length(), b.feed, b.arcAccel, ramp) * 1e6;
        break;
    }
    case ElemKind::Follow: {
        const bool has[3] = {true, true, false};
        if (!needAxes(has))
            return false;
        // A variable that was never set is created here and reads as 0.
        const double ox = c.vars["FGZX"], oy = c.vars["FGZY"];
        // The planned deflection: target minus where the platform stands.
        const double dx = e.u - ox, dy = e.v - oy;
        path.kind = Path::Line;
        path.p1[0] = e.axis[0] - dx;
        path.p1[1] = e.axis[1] - dy;
        if (e.hasArcPart)
            arcPath(path, e.i - dx, e.j - dy, path.p1[0], path.p1[1], e.f != 1, 1);
        for (int a = 0; a < 2; ++a) {
            const double counts = path.p1[a] * c.motors[b.motors[a]].sdef;
            if (std::fabs(counts) > options.scannerRangeCounts) {
                // Bit 1 stands for X and bit 2 for Y, so both together read 3 in the status reply.
                // The path is not clipped.
                c.scanOverflow |= a == 0 ? 1 : 2;
                anomaly(c, MCCSIM_AN_SCAN_OVERFLOW, "\"" + e.text + "\" beyond the scanner range");
            }
        }
        durationUs = period;
        break;
    }
    case ElemKind::Burst: {
        const bool has[3] = {true, true, false};
        if (!needAxes(has))
            return false;
        // The spots are shot at (X, Y): jump there, then stand still while they fire.
        Path jump;
        jump.kind = Path::Line;
        for (int a = 0; a < 3; ++a)
            jump.p0[a] = jump.p1[a] = p0[a];
        jump.p1[0] = e.axis[0];
        jump.p1[1] = e.axis[1];
        double at[3];
        jump.at(1, at);
        // placeAxes looks at the path stored in the buffer, so the jump must be stored first; a
        // standing path left from the previous element would make it do nothing.
        b.path = jump;
        placeAxes(c, b, at, false);
        const int mx = b.motors[0], my = b.motors[1];
        addSegment(c, b.cs, now, now, 0, jump, c.motors[mx].sdef / c.motors[mx].trueScale(),
                   c.motors[my].sdef / c.motors[my].trueScale());
        for (int a = 0; a < 3; ++a)
            path.p0[a] = path.p1[a] = at[a];
        // The number of spots times the period: 5 at 1000 us fire for 5000 us. The laser comes on
        // below and goes off in finishElement.
        durationUs = period * std::max(0.0, e.d);
        break;
    }
    case ElemKind::Switch:
        // A positioned switch takes no time and waits for a later straight stretch of the same
        // line. Any other switch first runs its delay and fires when the element ends.
        if (e.sw.positioned) {
            b.armed.push_back(e.sw);
        } else {
            b.pendingSwitch = true;
            b.sw = e.sw;
            durationUs = e.sw.hasD ? programDelayUs(b, e.sw.d) : 0;
        }
        break;
    case ElemKind::Dwell:
        durationUs = programDelayUs(b, e.d);
        break;
    case ElemKind::Setting:
        applySetting(c, b, e);
        break;
    case ElemKind::Marker:
        if (e.code == "GATGAT")
            startGathering(c);
        else if (e.code == "ENDGAT") {
            gatherUpTo(c, now);
            c.gather.on = false;
        }
        break;
    case ElemKind::Select:
        break;
    }
    b.path = path;
    b.t0 = now;
    b.t1 = b.tPlan = now + static_cast<Time>(std::llround(std::max(0.0, durationUs)));
    b.ramp = ramp;
    b.active = true;
    if (e.kind == ElemKind::Burst)
        setLaser(c, 1, 1, true, 1);
    // Positioned switches fire where a straight stretch passes their point.
    if (!b.armed.empty() && path.kind == Path::Line) {
        // Finds the nearest point of the stretch and schedules the switch for the moment it is
        // reached. On the way from (0, 0) to (10, 0), a switch at (4, 0) has u = 0.4; at constant
        // speed over 100 ms it fires after 40 ms. Switches outside the tolerance stay armed for
        // the next stretch.
        for (auto it = b.armed.begin(); it != b.armed.end();) {
            const double dx = path.p1[0] - path.p0[0], dy = path.p1[1] - path.p0[1];
            const double len2 = dx * dx + dy * dy;
            const double u = len2 > 0
                ? std::clamp(((it->x - path.p0[0]) * dx + (it->y - path.p0[1]) * dy) / len2, 0.0, 1.0)
                : 0;
            const double px = path.p0[0] + u * dx, py = path.p0[1] + u * dy;
            if (std::hypot(px - it->x, py - it->y) <= options.positionedTol) {
                const SwitchSpec sw = *it;
                const int cardNo = c.number, bufId = b.id;
                // Remembered so that the event can tell whether the buffer was stopped in the
                // meantime.
                const long long epoch = b.epoch;
                at(b.t0 + static_cast<Time>((b.t1 - b.t0) * timeShareAt(u, b.ramp)),
                   [this, cardNo, bufId, sw, epoch]() {
                       Buffer &buf = cards[cardNo].buffers[bufId];
                       if (buf.epoch == epoch)
                           fireSwitch(cards[cardNo], buf, sw, true);
                   });
                it = b.armed.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (path.kind != Path::Still) {
        const int cs = b.cs;
        const int mx = b.motors[0], my = b.motors[1];
        const double kx = mx ? c.motors[mx].sdef / c.motors[mx].trueScale() : 1;
        const double ky = my ? c.motors[my].sdef / c.motors[my].trueScale() : 1;
        addSegment(c, cs, b.t0, b.t1, b.ramp, path, kx, ky);
    }
    return true;
}

void World::fireSwitch(Card &c, Buffer &b, const SwitchSpec &sw, bool)
{
    // Codes 1 and 2 switch laser 1 on and off, 3 and 4 laser 2.
    const int ch = sw.code <= 2 ? 1 : 2;
    const bool on = sw.code == 1 || sw.code == 3;
    setLaser(c, ch, 1, on, b.id == kLane ? 4 : 1);
    if (!c.records.empty() && c.records.back().kind == MCCSIM_REC_LASER)
        c.records.back().v[3] = sw.d;
}

// Ends the running element: puts the motors on the end point, writes its record and then fires the
// switches that belong to its end.
void World::finishElement(Card &c, Buffer &b, Time t)
{
    const Element &e = b.pending.front().elems[b.elemIndex];
    // The clock is set to the element's end while this runs, so records and laser times carry that
    // moment, and is put back at the end.
    const Time saved = now;
    now = t;
    double p[3];
    b.path.at(progress(t, b.t0, b.t1, b.tPlan, b.ramp), p);
    placeAxes(c, b, p, false);
    for (int m = 1; m <= kMotors; ++m)
        c.motors[m].byProgram = false;
    copyGantry(c);
    Record &r = record(c, e.kind == ElemKind::Dwell ? MCCSIM_REC_DWELL : MCCSIM_REC_ELEM);
    r.buffer = b.id;
    r.text = e.text;
    r.detail = b.pending.front().text;
    r.code = static_cast<int>(b.elemIndex);
    r.v[0] = double(b.t0);
    r.v[1] = double(t);
    r.v[2] = p[0];
    r.v[3] = p[1];
    r.v[4] = p[2];
    r.v[5] = e.kind == ElemKind::Dwell ? e.d : b.feed;
    // Both lasers are noted before the switches below act, so the record shows their state during
    // the element.
    r.v[6] = c.lasers[1].emitting ? 1 : 0;
    r.v[7] = c.lasers[2].emitting ? 1 : 0;
    for (int a = 0; a < 3; ++a) {
        const int m = b.motors[a];
        r.v[8 + a] = m ? c.motors[m].cmd : 0;
        if (a < 2)
            r.v[11 + a] = m ? c.motors[m].cmd / c.motors[m].trueScale() : 0;
    }
    r.v[13] = b.path.cx;
    r.v[14] = b.path.cy;
    // Turns completed so far: a sweep of 6*pi run to its end gives 3.
    if (b.path.kind == Path::Arc && b.repeats > 1)
        r.v[15] = std::fabs(b.path.sweep) * progress(t, b.t0, b.t1, b.tPlan, b.ramp) / kTwoPi;
    if (e.kind == ElemKind::Burst)
        setLaser(c, 1, 1, false, 1);
    if (b.pendingSwitch) {
        b.pendingSwitch = false;
        fireSwitch(c, b, b.sw, false);
    }
    for (const SwitchSpec &sw : e.switches)
        fireSwitch(c, b, sw, true);
    if (e.kind == ElemKind::Follow && (e.m == 1 || e.m == 2)) {
        SwitchSpec sw;
        sw.code = e.m;
        sw.d = e.d;
        fireSwitch(c, b, sw, true);
    }
    now = std::max(now, saved);
}

void World::applySetting(Card &c, Buffer &b, const Element &e)
{
    if (e.code == "G06")
        b.feed = e.values[0];
    else if (e.code == "G07") {
        // One value serves lines and arcs, a second one applies to arcs only.
        b.lineAccel = e.values[0];
        b.arcAccel = e.valueCount > 1 ? e.values[1] : e.values[0];
    } else if (e.code == "M15")
        c.background = e.values[0] == 1;
    if (e.code == "M15" && e.values[0] == 0) {
        // A repeating scanner element stops at the end of its revolution.
        Buffer &g = c.buffers[2];
        // With ten turns over 1000000 us, a turn takes 100000. A stop at 230000 rounds 2.3 up to 3
        // turns and moves the end to 300000; tPlan stays, so the speed does not change. At least
        // one turn is always completed.
        if (g.active && g.repeats > 1) {
            const double revolution = double(g.t1 - g.t0) / double(g.repeats);
            const double done = std::ceil(double(now - g.t0) / revolution);
            g.t1 = g.t0 + static_cast<Time>(std::llround(revolution * std::max(1.0, done)));
            g.repeats = static_cast<long long>(std::max(1.0, done));
            // Equal start times show that the last segment belongs to this element.
            if (!c.timeline[2].empty() && c.timeline[2].back().t0 == g.t0)
                c.timeline[2].back().t1 = g.t1;
        }
    }
    std::string key = e.code;
    c.vars["SET_" + key] = e.values[0];
}

// ---- track --------------------------------------------------------------

namespace {

// Segments start in time order: the last one that started at or before t.
std::deque<Segment>::const_iterator startedBy(const std::deque<Segment> &tl, Time t)
{
    // For starts at 0, 100, 100 and 200 and t = 100 this picks the second of the equal ones, so
    // the segment added last wins. Returns end() when nothing has started yet.
    auto it = std::upper_bound(tl.begin(), tl.end(), t, [](Time v, const Segment &s) { return v < s.t0; });
    return it == tl.begin() ? tl.end() : std::prev(it);
}

} // namespace

// Gives (0, 0) when the timeline is empty or t lies before its first segment.
void timelinePoint(const std::deque<Segment> &tl, Time t, double &x, double &y)
{
    x = y = 0;
    const auto it = startedBy(tl, t);
    if (it == tl.end())
        return;
    double p[3];
    it->path.at(it->at(t), p);
    x = p[0] * it->kx;
    y = p[1] * it->ky;
}

// Collects the segments that touch the span from on to off, both ends included. The pointers lead
// into the timeline itself and become invalid once addSegment drops those segments from the front.
void segmentsDuring(const std::deque<Segment> &tl, Time on, Time off, std::vector<const Segment *> &out)
{
    auto it = startedBy(tl, on);
    if (it == tl.end())
        it = tl.begin();
    for (; it != tl.end() && it->t0 <= off; ++it)
        if (it->t1 >= on)
            out.push_back(&*it);
}

void World::platformAt(const Card &c, Time t, double &x, double &y) const
{
    if (c.timeline[1].empty()) {
        const int mx = c.csMotor[1][0], my = c.csMotor[1][1];
        x = mx ? c.motors[mx].cmd / c.motors[mx].trueScale() : 0;
        y = my ? c.motors[my].cmd / c.motors[my].trueScale() : 0;
        return;
    }
    timelinePoint(c.timeline[1], t, x, y);
}

// The laser point is the platform position plus the scanner deflection: (100, 50) and (2, -1) give
// (102, 49). Without a platform timeline the motors' present position is used, whatever t is.
void World::pointAt(Card &c, Time t, double &x, double &y) const
{
    double px, py, sx, sy;
    timelinePoint(c.timeline[1], t, px, py);
    timelinePoint(c.timeline[2], t, sx, sy);
    if (c.timeline[1].empty()) {
        // No platform path yet: the motors' resting place.
        const int mx = c.csMotor[1][0], my = c.csMotor[1][1];
        px = mx ? c.motors[mx].cmd / c.motors[mx].trueScale() : 0;
        py = my ? c.motors[my].cmd / c.motors[my].trueScale() : 0;
    }
    x = px + sx;
    y = py + sy;
}

} // namespace mccsim
