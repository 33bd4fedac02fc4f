// Motors moved by on-line commands, laser emission, outputs and inputs.
#include "simtext.h"
#include "simworld.h"

#include <algorithm>
#include <cmath>

namespace mccsim {

// ---- motors -------------------------------------------------------------

double World::motorVar(Card &c, int motor, int index, double fallback) const
{
    // The index is padded to two digits: motor 3 gives I307 for index 7 and I326 for index 26.
    const auto it =
        c.vars.find("I" + std::to_string(motor) + (index < 10 ? "0" : "") + std::to_string(index));
    return it == c.vars.end() ? fallback : it->second;
}

// Starts a jog, home or plain move from mo.cmd, which is taken as it stands. Only the end points,
// times and ramp are stored; materialise works out positions between them. Target is in counts and
// speedUnits is multiplied by sdef to give counts per second. A refusal is recorded and leaves the
// motor where it is.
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
    double hi = mo.posSwitch, lo = mo.negSwitch;
    // A soft limit counts only with its own sign, so 0 switches it off, and it can narrow the
    // switch range but not widen it.
    const double softNeg = motorVar(c, m, 13, 0), softPos = motorVar(c, m, 14, 0);
    if (softPos > 0)
        hi = std::min(hi, softPos);
    if (softNeg < 0)
        lo = std::max(lo, softNeg);
    // Has to be tested before the clamp, which would hide that the target was cut.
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
    // Reloads the number of status polls that will still claim in position while this move runs.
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
        // Both ends start out equal and only the moved axis gets a new end, so the other axis
        // holds its place on the segment.
        p.p1[0] = p.p0[0];
        p.p1[1] = p.p0[1];
        (m == mx ? p.p1[0] : p.p1[1]) = target / mo.trueScale();
        // The segment shares the motor's times and ramp, which keeps the platform point in step
        // with the motor.
        addSegment(c, 1, mo.t0, mo.t1, mo.ramp, p, 1, 1);
    }
}

void World::finishMotor(Card &c, int m)
{
    Motor &mo = c.motors[m];
    // The kind is kept because it is cleared below, and a finished home must still make its end
    // point the new zero.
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
    // Brings cmd to the present time first; without it the motor would stop at a position from an
    // earlier update.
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

// Stops and disables the motor, then raises a program error in each active buffer that drives it,
// the lane included.
void World::killMotor(Card &c, int m)
{
    stopMotor(c, m, true);
    Record &r = record(c, MCCSIM_REC_MOTOR);
    r.code = m;
    r.text = "kill";
    for (int b = 1; b <= kLane; ++b) {
        Buffer &buf = c.buffers[b];
        if (buf.active && std::find(buf.motors, buf.motors + 3, m) != buf.motors + 3)
            programError(c, buf, "motor " + std::to_string(m) + " killed");
    }
}

// Builds the status word from the stored positions. Reading it has a side effect: each poll during
// motion uses up one stale answer.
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
    // With staleArmed at 2, the first two polls during motion report in position and the third no
    // longer does.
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

void World::placeAxes(Card &c, const Buffer &b, const double p[3], bool moving)
{
    if (b.path.kind == Path::Still)
        return;
    // The scanner buffer drives the second scanner (cs 3) in parallel.
    const bool second = b.id == 2 && (c.csMotor[3][0] || c.csMotor[3][1]);
    // The first pass moves the buffer's own motors, and the second gives the same coordinates to
    // the cs 3 motors. A motor number of 0 marks an axis without a motor.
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

// Brings the motors to the present time. On-line moves come first and active buffers second, so a
// buffer's position wins on a shared motor. The gantry copy is last because it needs the master's
// final value.
void World::materialise(Card &c)
{
    for (int m = 1; m <= kMotors; ++m) {
        Motor &mo = c.motors[m];
        // Cleared for all motors here and set again by placeAxes, so it holds only while an active
        // buffer drives the motor.
        mo.byProgram = false;
        if (mo.kind != Motor::None)
            mo.cmd = mo.act = mo.from + (mo.to - mo.from) * progress(now, mo.t0, mo.t1, mo.t1, mo.ramp);
    }
    for (int b = 1; b <= kLane; ++b) {
        Buffer &buf = c.buffers[b];
        if (!buf.active)
            continue;
        double p[3];
        // Progress is worked out from the buffer's planned end tPlan as well as t1, while an
        // on-line move passes t1 for both.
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
    // The beam is on while any one switch holds it, so clearing one may leave it on. The third
    // switch counts for channel 1 only.
    const bool emits = l.prog || l.pwmOpen || (ch == 1 && l.flcPa);
    // Past this point only real changes are handled, so a repeated switch adds no emission or
    // record.
    if (emits == l.emitting)
        return;
    l.emitting = emits;
    if (emits) {
        l.source = source;
        // An off time of -1 marks an emission that is still running; switching off fills it in.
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

// Reports emitting lasers but does not switch them off.
void World::linkLost(Card &c)
{
    for (int ch = 1; ch <= 2; ++ch)
        if (c.lasers[ch].emitting)
            anomaly(c, MCCSIM_AN_LASER_UNATTENDED,
                    "laser " + std::to_string(ch) + " on when the link went down");
}

// Drops only the program's hold; a laser that is also held by another switch goes on emitting.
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
    // The stop acts on the change from 0 to 1 only, so a bit that stays set does not kill the
    // motors again. The comparison needs the old word, which is why c.in is stored at the end.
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
        const bool was = (old >> rule.outBit) & 1u, is = (value >> rule.outBit) & 1u;
        // A rule fires when its bit changes to outLevel: with outLevel 1, going from 0 to 1 counts
        // and staying at 1 does not. A negative delay turns the rule off.
        if (was == is || int(is) != rule.outLevel || rule.delayMs < 0)
            continue;
        const int cardNo = c.number;
        at(now + Time(rule.delayMs) * 1000, [this, cardNo, rule]() {
            Card &cc = cards[cardNo];
            // The input word is read when the delay is over, so changes made to its other bits in
            // the meantime are kept.
            unsigned int v = cc.in[rule.inWord];
            v = rule.inLevel ? (v | (1u << rule.inBit)) : (v & ~(1u << rule.inBit));
            setInput(cc, rule.inWord, v, "rule");
        });
    }
}

} // namespace mccsim
