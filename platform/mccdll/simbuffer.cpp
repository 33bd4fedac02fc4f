// The program buffers: routing, counting, stopping, and the execution of
// their elements on the virtual clock.
#include "simtext.h"
#include "simworld.h"

#include <algorithm>
#include <cmath>

namespace mccsim {

// ---- buffers ------------------------------------------------------------

int World::capacity(const Card &c, int b) const
{
    // An override of 0 counts, so only a negative value falls through to the options. Each buffer
    // other than 1 takes the scanner's capacity.
    if (c.buffers[b].capacity >= 0)
        return c.buffers[b].capacity;
    return b == 1 ? options.bufferCapacity : options.galvoCapacity;
}

// In background mode the scanner's lines are left out of the count. With 4 motion lines and 3
// scanner lines it is 7, and 4 after "M15" with the value 1.
int World::countedPending(const Card &c) const
{
    int n = static_cast<int>(c.buffers[1].pending.size());
    if (!c.background)
        n += static_cast<int>(c.buffers[2].pending.size());
    return n;
}

// Builds five fields: lines counted, scanner busy or idle, scanner lines, scan overflow bits, and
// the state of the current buffer. With 4 motion lines and 3 scanner lines waiting, no background
// mode and the current buffer running, the reply is "7,B,3,0,R".
std::string World::prReply(Card &c)
{
    const Buffer &g = c.buffers[2];
    // A stuck count replaces only the first field; the scanner's own count in the third stays
    // true.
    const int f0 = c.faults.prStuck >= 0 ? c.faults.prStuck : countedPending(c);
    const char f1 = !g.pending.empty() || g.active || c.lane.running ? 'B' : 'I';
    const Buffer *cur = c.current ? &c.buffers[c.current] : nullptr;
    const char f4 = !cur || !cur->open ? 'C' : cur->paused ? 'P' : 'R';
    return std::to_string(f0) + "," + f1 + "," + std::to_string(g.pending.size()) + "," +
        std::to_string(c.scanOverflow) + "," + f4;
}

// Lines still pending are kept and a pause is lifted, so they go on at the next stepBuffers.
// Opening the scanner buffer also forgets earlier overflow bits.
void World::openBuffer(Card &c, int b)
{
    Buffer &buf = c.buffers[b];
    buf.open = true;
    buf.paused = false;
    c.current = b;
    if (b == 2)
        c.scanOverflow = 0;
}

void World::stopBufferMotion(Card &c, Buffer &b)
{
    // The motors must be brought to their positions of this moment while the element still exists,
    // as afterwards nothing tells where along its path the tool was.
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
    // Positioned switches already scheduled by startElement cannot be taken back. They carry the
    // epoch they were made in and do nothing once it has changed, so without this step a laser
    // could go on after the stop.
    ++b.epoch;
    b.elemIndex = 0;
    b.pending.clear();
    for (int m = 1; m <= kMotors; ++m)
        c.motors[m].byProgram = false;
}

// Drops the pending lines, switches the program's lasers off and passes the selection to the other
// buffer if that one is open. The sum 3 - b swaps 1 and 2, so b must be one of these. Closing the
// scanner buffer ends background mode too.
void World::closeBuffer(Card &c, int b)
{
    Buffer &buf = c.buffers[b];
    stopBufferMotion(c, buf);
    buf.open = false;
    buf.paused = false;
    if (b == 2)
        c.background = false;
    switchProgramLasersOff(c);
    if (c.current == b)
        c.current = c.buffers[3 - b].open ? 3 - b : 0;
}

void World::abortPrograms(Card &c, const std::string &why)
{
    for (int b = 1; b <= kLane; ++b) {
        // The record is made before the stop, because stopBufferMotion empties the pending list
        // that decides whether there was anything to abort.
        if (!c.buffers[b].pending.empty()) {
            Record &r = record(c, MCCSIM_REC_MOTOR);
            r.buffer = b;
            r.text = "abort: " + why;
        }
        stopBufferMotion(c, c.buffers[b]);
    }
    c.lane.running = false;
    // Only the lane is closed. Buffers 1 and 2 lose their lines but stay as open as they were and
    // take new ones.
    c.buffers[kLane].open = false;
    switchProgramLasersOff(c);
}

void World::programError(Card &c, Buffer &b, const std::string &why)
{
    // The text is copied first, since stopBufferMotion clears the pending lines. For the same
    // reason a reference to the current element is dead after programError, and startElement has
    // to return at once without touching it.
    const std::string line = b.pending.empty() ? std::string() : b.pending.front().text;
    stopBufferMotion(c, b);
    switchProgramLasersOff(c);
    anomaly(c, MCCSIM_AN_PROGRAM_ERROR, why + " in \"" + line + "\"");
}

int World::queueParsed(Card &c, Line line)
{
    // Selectors act at once and never enter a buffer.
    std::vector<Element> kept;
    for (Element &e : line.elems) {
        // The selection changes even when that buffer is closed; the test for an open buffer below
        // then refuses the rest of the line.
        if (e.kind == ElemKind::Select)
            c.current = e.code == "BSM" ? 1 : 2;
        else
            kept.push_back(std::move(e));
    }
    // A line made only of selectors is done at this point. An empty line or a lone "$" goes on and
    // takes a place in the buffer, although it has no element to run.
    if (kept.empty() && !line.text.empty() && line.text != "$")
        return 0;
    line.elems = std::move(kept);
    if (c.current == 0 || !c.buffers[c.current].open) {
        anomaly(c, MCCSIM_AN_NO_BUFFER, "no buffer open for \"" + line.text + "\"");
        return -3;
    }
    Buffer &b = c.buffers[c.current];
    // The line being executed counts too, as it stays at the front of the list until its last
    // element has ended.
    if (static_cast<int>(b.pending.size()) >= capacity(c, c.current)) {
        anomaly(c, MCCSIM_AN_BUFFER_OVERRUN, "buffer " + std::to_string(c.current) + " full");
        return -3;
    }
    c.lastLines.push_back(line.text);
    if (c.lastLines.size() > 1000)
        c.lastLines.pop_front();
    b.pending.push_back(std::move(line));
    // The buffers are stepped at once, so a line arriving at an idle open buffer starts at the
    // present time and not at the next call.
    stepBuffers(c);
    materialise(c);
    return 0;
}

int World::queueLine(Card &c, const std::string &text, int channel, std::string *error)
{
    const ParsedLine parsed = parseProgramLine(text);
    // The LINE record is made before the line is queued, so it stands ahead of the records that
    // running the line brings about.
    Record &r = record(c, MCCSIM_REC_LINE);
    r.text = text;
    r.code = channel;
    r.buffer = c.current;
    if (!parsed.ok) {
        // The result is set before anomaly() adds a record of its own; after that r is not used
        // again.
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

void World::stepBuffers(Card &c)
{
    // Each turn of the inner loop ends an element that is due, takes a finished line off, or
    // starts the next element. Elements of no duration therefore follow one another within one
    // call, until one is still running, the list is empty or the buffer may not start anything.
    for (int id = 1; id <= kLane; ++id) {
        Buffer &b = c.buffers[id];
        // The bound keeps an endless chain of elements without duration from hanging the call.
        for (int guard = 0; guard < 1000000; ++guard) {
            if (b.active) {
                if (now < b.t1)
                    break;
                b.active = false;
                // The element ends at its own end time, not at the time of this call, so a late
                // step does not shift the recorded times.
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
                for (const LaserSwitch &sw : b.armed) {
                    anomaly(c, MCCSIM_AN_SWITCH_NOT_REACHED,
                            "M" + std::to_string(sw.code) + " at " + shortest(sw.x) + "," + shortest(sw.y));
                    // An off switch that was never passed is carried out at the end of the line,
                    // so the laser does not stay on; M2 acts on channel 1 and M4 on channel 2. An
                    // on switch is only reported.
                    if (sw.code == 2 || sw.code == 4)
                        setLaser(c, sw.code <= 2 ? 1 : 2, 1, false, 1);
                }
                b.armed.clear();
                b.pending.pop_front();
                b.elemIndex = 0;
                continue;
            }
            // Tested only before a start, so a pause or hold does not cut short an element that is
            // already active in this loop.
            if (!b.open || b.paused || b.held)
                break;
            // The result needs no test: after a failure the pending list is empty and the next
            // turn leaves the loop.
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
    // The two radii may differ when the end does not lie on the circle; both are kept, and
    // startElement reports a difference above 0.001.
    path.r0 = std::hypot(path.p0[0] - cx, path.p0[1] - cy);
    path.r1 = std::hypot(ex - cx, ey - cy);
    path.a0 = std::atan2(path.p0[1] - cy, path.p0[0] - cx);
    double sweep = ccw ? kTwoPi : -kTwoPi;
    if (std::hypot(ex - path.p0[0], ey - path.p0[1]) > 1e-9) {
        // The angle is brought into (0, 2 pi] for a counter-clockwise arc and [-2 pi, 0) for a
        // clockwise one. From 0 to 90 degrees it is +90 counter-clockwise and -270 clockwise.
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
    // Each repeat after the first adds a whole turn: a quarter turn counter-clockwise with 3
    // repeats sweeps 90 + 720 = 810 degrees.
    path.sweep = sweep + (ccw ? kTwoPi : -kTwoPi) * double(repeats - 1);
    path.p1[0] = ex;
    path.p1[1] = ey;
}

} // namespace

// Each case only works out a path and a duration; the common end then fixes the times, schedules
// the positioned switches and adds the path to the timeline. False means that programError has
// already emptied the buffer, so nothing of the element may be used any more.
bool World::startElement(Card &c, Buffer &b)
{
    const Element &e = b.pending.front().elems[b.elemIndex];
    // The lane moves the same coordinate system as the scanner buffer.
    b.cs = b.id == 1 ? 1 : 2;
    for (int a = 0; a < 3; ++a)
        b.motors[a] = c.csMotor[b.cs][a];
    double p0[3] = {0, 0, 0};
    // An element starts where the motors were last commanded to, turned from counts into program
    // units: 2000 counts at a scale of 1000 are 2. An axis without a motor starts at 0.
    for (int a = 0; a < 3; ++a)
        if (b.motors[a])
            p0[a] = c.motors[b.motors[a]].cmd / c.motors[b.motors[a]].sdef;
    Path path;
    // Both ends begin at the present position, so an axis the element does not name stays where it
    // is.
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
    // The servo period in us. Asking count() first avoids creating an I10 entry merely by reading
    // it.
    const double period = c.vars.count("I10") ? c.vars["I10"] : 1000;
    auto needFeed = [&]() {
        if (b.feed > 0)
            return true;
        programError(c, b, "no feed");
        return false;
    };
    auto needAxes = [&](const bool *has) {
        // Motor number 0 means that none is assigned, so this is settled for all axes before the
        // second loop looks at the motors themselves.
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
        for (int a = 0; a < 3; ++a)
            if (e.has[a])
                path.p1[a] = e.axis[a];
        if (e.kind == ElemKind::Step) {
            durationUs = period;
            double mm = 0;
            for (int a = 0; a < 2; ++a) {
                const Motor &mo = c.motors[b.motors[a]];
                // Converted from program units to machine mm by the true scale, because the speed
                // limit is in machine mm/s. A step of 0.5 mm in 1000 us is 500 mm/s; above the
                // limit it is reported but still runs in one period.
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
            // A feed is asked for only when there is a way to go, so a move to the present
            // position passes without one and takes no time.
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
        // An arc without an end point ends where it starts, which arcPath takes as a full circle.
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
        // The pitch divides in the sweep below, so 0 must be stopped here.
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
        // One turn per pitch of radius change: from radius 1 to 3 with a pitch of 0.5 it is 4
        // turns, about 25.13 rad. A D of 1 makes the sweep negative, that is clockwise.
        path.sweep = kTwoPi * std::fabs(path.r1 - path.r0) / e.axis[1] * (e.d == 1 ? -1 : 1);
        // The element names no end point, so it is computed from the path itself; Z is then put
        // back to the start.
        path.at(1, path.p1);
        path.p1[2] = p0[2];
        durationUs = elementSeconds(path.length(), b.feed, b.arcAccel, ramp) * 1e6;
        break;
    }
    case ElemKind::Follow: {
        const bool has[3] = {true, true, false};
        if (!needAxes(has))
            return false;
        const double ox = c.vars["FGZX"], oy = c.vars["FGZY"];
        // The planned deflection: target minus where the platform stands.
        const double dx = e.u - ox, dy = e.v - oy;
        path.kind = Path::Line;
        // The scanner covers what the platform does not: with X 12, U 10 and FGZX 0 it goes to 2.
        // The arc centre below is shifted by the same amount, so the arc keeps its shape.
        path.p1[0] = e.axis[0] - dx;
        path.p1[1] = e.axis[1] - dy;
        if (e.hasArcPart)
            arcPath(path, e.i - dx, e.j - dy, path.p1[0], path.p1[1], e.f == 1, 1); // F1 counter-clockwise
        for (int a = 0; a < 2; ++a) {
            const double counts = path.p1[a] * c.motors[b.motors[a]].sdef;
            if (std::fabs(counts) > options.scannerRangeCounts) {
                // Bit 1 is for X and bit 2 for Y. They stay set until the scanner buffer is opened
                // again, and the path itself is not cut to the range.
                c.scanOverflow |= a == 0 ? 1 : 2;
                anomaly(c, MCCSIM_AN_SCAN_OVERFLOW, "\"" + e.text + "\" beyond the scanner range");
            }
        }
        durationUs = period;
        // The follow function: the platform goes to (U, V) in the same servo
        // period, unless its own program is moving it.
        const int mx = c.csMotor[1][0], my = c.csMotor[1][1];
        if (b.id == 2 && mx && my && !c.buffers[1].active) {
            Path follow;
            follow.kind = Path::Line;
            follow.p0[0] = c.motors[mx].cmd / c.motors[mx].sdef;
            follow.p0[1] = c.motors[my].cmd / c.motors[my].sdef;
            follow.p1[0] = e.u;
            follow.p1[1] = e.v;
            const Time end = now + static_cast<Time>(std::llround(period));
            addSegment(c, 1, now, end, 0, follow, c.motors[mx].sdef / c.motors[mx].trueScale(),
                       c.motors[my].sdef / c.motors[my].trueScale());
            // The timeline carries the way there; the motors report the end at once.
            c.motors[mx].cmd = c.motors[mx].act = e.u * c.motors[mx].sdef;
            c.motors[my].cmd = c.motors[my].act = e.v * c.motors[my].sdef;
        }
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
        b.path = jump;
        // The axes are placed at the spot at once, and the path is built anew from there. The
        // burst itself thus has a standing path, and the jump is left in the timeline as a segment
        // without duration.
        placeAxes(c, b, at, false);
        const int mx = b.motors[0], my = b.motors[1];
        addSegment(c, b.cs, now, now, 0, jump, c.motors[mx].sdef / c.motors[mx].trueScale(),
                   c.motors[my].sdef / c.motors[my].trueScale());
        for (int a = 0; a < 3; ++a)
            path.p0[a] = path.p1[a] = at[a];
        // D counts servo periods: 5 at 1000 us gives 5000 us, and a negative D gives 0.
        durationUs = period * std::max(0.0, e.d);
        break;
    }
    case ElemKind::Switch:
        if (e.sw.positioned) {
            // A positioned switch takes no time and waits in armed for a straight path that passes
            // its point. One without a position fires in finishElement, after its delay has run
            // out.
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
            // The samples up to this moment are taken before gathering ends, as they would
            // otherwise be lost.
            gatherUpTo(c, now);
            c.gather.on = false;
        }
        break;
    case ElemKind::Select:
        break;
    }
    b.path = path;
    b.t0 = now;
    // tPlan keeps the planned end, because t1 may be moved forward later by applySetting and
    // progress() needs both.
    b.t1 = b.tPlan = now + static_cast<Time>(std::llround(std::max(0.0, durationUs)));
    b.ramp = ramp;
    b.active = true;
    if (e.kind == ElemKind::Burst)
        setLaser(c, 1, 1, true, 1);
    // Positioned switches fire where a straight stretch passes their point.
    if (!b.armed.empty() && path.kind == Path::Line) {
        for (auto it = b.armed.begin(); it != b.armed.end();) {
            const double dx = path.p1[0] - path.p0[0], dy = path.p1[1] - path.p0[1];
            const double len2 = dx * dx + dy * dy;
            // The share of the way at which the path comes nearest to the switch, held within its
            // two ends. From (0, 0) to (10, 0) a switch at (4, 0.02) gives u = 0.4 and a distance
            // of 0.02, and fires if positionedTol is at least that.
            const double u = len2 > 0
                ? std::clamp(((it->x - path.p0[0]) * dx + (it->y - path.p0[1]) * dy) / len2, 0.0, 1.0)
                : 0;
            const double px = path.p0[0] + u * dx, py = path.p0[1] + u * dy;
            if (std::hypot(px - it->x, py - it->y) <= options.positionedTol) {
                // The switch is copied because its entry in armed is erased below, long before the
                // event may run. Card and buffer are captured by number and looked up again when
                // it does.
                const LaserSwitch sw = *it;
                const int cardNo = c.number, bufId = b.id;
                const long long epoch = b.epoch;
                // The share of the way is turned into a share of the time, as the two differ while
                // the motion ramps up or down.
                at(b.t0 + static_cast<Time>((b.t1 - b.t0) * timeShareAt(u, b.ramp)),
                   [this, cardNo, bufId, sw, epoch]() {
                       Buffer &buf = cards[cardNo].buffers[bufId];
                       // A stop since the scheduling has raised the epoch, and the switch then no
                       // longer belongs to a running program.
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
        // The factors from program units to machine mm; an axis without a motor gets 1.
        const double kx = mx ? c.motors[mx].sdef / c.motors[mx].trueScale() : 1;
        const double ky = my ? c.motors[my].sdef / c.motors[my].trueScale() : 1;
        addSegment(c, cs, b.t0, b.t1, b.ramp, path, kx, ky);
    }
    return true;
}

void World::fireSwitch(Card &c, Buffer &b, const LaserSwitch &sw, bool)
{
    // Codes 1 and 2 switch channel 1 on and off, codes 3 and 4 channel 2.
    const int ch = sw.code <= 2 ? 1 : 2;
    const bool on = sw.code == 1 || sw.code == 3;
    setLaser(c, ch, 1, on, b.id == kLane ? 4 : 1);
    if (!c.records.empty() && c.records.back().kind == MCCSIM_REC_LASER)
        c.records.back().v[3] = sw.d;
}

void World::finishElement(Card &c, Buffer &b, Time t)
{
    const Element &e = b.pending.front().elems[b.elemIndex];
    // The clock is set to the element's end while its records and laser changes are made, so that
    // they bear that time. The last line puts it back, never to an earlier time.
    const Time saved = now;
    now = t;
    double p[3];
    // For an element cut short, t1 lies before tPlan, so the position comes out part of the way
    // along and not at the planned end.
    b.path.at(progress(t, b.t0, b.t1, b.tPlan, b.ramp), p);
    placeAxes(c, b, p, false);
    for (int m = 1; m <= kMotors; ++m)
        c.motors[m].byProgram = false;
    copyGantry(c);
    // The record is made before the switches below fire, so v[6] and v[7] show the lasers as they
    // were during the element. For a burst, channel 1 is likewise switched off only afterwards.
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
    // The turns really done: a sweep of 6 pi run to its end gives 3, and a shortened one
    // correspondingly less.
    if (b.path.kind == Path::Arc && b.repeats > 1)
        r.v[15] = std::fabs(b.path.sweep) * progress(t, b.t0, b.t1, b.tPlan, b.ramp) / kTwoPi;
    if (e.kind == ElemKind::Burst)
        setLaser(c, 1, 1, false, 1);
    if (b.pendingSwitch) {
        b.pendingSwitch = false;
        fireSwitch(c, b, b.sw, false);
    }
    for (const LaserSwitch &sw : e.switches)
        fireSwitch(c, b, sw, true);
    // An M of 1 or 2 switches channel 1 at the end of the follow element; another value leaves the
    // laser as it is.
    if (e.kind == ElemKind::Follow && (e.m == 1 || e.m == 2)) {
        LaserSwitch sw;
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
        b.lineAccel = e.values[0];
        // A single value serves for both lines and arcs.
        b.arcAccel = e.valueCount > 1 ? e.values[1] : e.values[0];
    } else if (e.code == "M15")
        c.background = e.values[0] == 1;
    if (e.code == "M15" && e.values[0] == 0) {
        // A repeating scanner element stops at the end of its revolution.
        Buffer &g = c.buffers[2];
        if (g.active && g.repeats > 1) {
            // With a start at 0, 10 repeats and an end at 10000 us, a revolution takes 1000 us.
            // Stopped at 3200 us, the element finishes its fourth turn and ends at 4000 us; at
            // least one turn is always completed.
            const double revolution = double(g.t1 - g.t0) / double(g.repeats);
            const double done = std::ceil(double(now - g.t0) / revolution);
            g.t1 = g.t0 + static_cast<Time>(std::llround(revolution * std::max(1.0, done)));
            g.repeats = static_cast<long long>(std::max(1.0, done));
            // The segment in the timeline must end together with the element, or the tool point
            // would go on turning. Comparing the start times makes sure that the last segment is
            // this element's.
            if (!c.timeline[2].empty() && c.timeline[2].back().t0 == g.t0)
                c.timeline[2].back().t1 = g.t1;
        }
    }
    std::string key = e.code;
    // The first value of each executed setting is kept under its code, so SET_G06 holds the last
    // feed.
    c.vars["SET_" + key] = e.values[0];
}

} // namespace mccsim
