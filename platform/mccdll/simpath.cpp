// Paths in time: speed ramps, the geometry of a stretch, and the timelines
// from which the tool point at any time is read.
#include "simworld.h"

#include <algorithm>
#include <cmath>

namespace mccsim {

// Each ramp takes the share f of the planned time, so the top speed is 1 / (1 - f) and the pieces
// meet without a jump: with ramp 0.25, a time share of 0.25 gives 1/6 by both the ramp and the
// middle formula.
double progress(Time t, Time t0, Time t1, Time tPlan, double ramp)
{
    // A stretch with no planned duration counts as finished, which also keeps the division below
    // from a zero divisor.
    if (tPlan <= t0)
        return 1;
    // The clamp uses t1 but the divisor is the planned time, so a stretch cut at 50 of 100 us
    // without ramps stays at 0.5.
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

// Inverts progress() piece by piece. f * f / k is the progress reached when the first ramp ends,
// 1/6 for ramp 0.25.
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

void trapezoid(double d, double v, double a, double &seconds, double &ramp)
{
    d = std::fabs(d);
    if (a <= 0 || d <= 0) {
        seconds = v > 0 ? d / v : 0;
        // Without acceleration the speed is constant, and ramp 0 selects the linear case in
        // progress().
        ramp = 0;
    } else if (d >= v * v / a) {
        // The ramps together cost v / a extra seconds: d = 100, v = 10, a = 10 gives 11 s and a
        // ramp share of 1/11.
        seconds = d / v + v / a;
        ramp = (v / a) / seconds;
    } else {
        // Too short to reach v, so half the time speeds up and half slows down: d = 4, a = 1 takes
        // 4 s.
        seconds = 2 * std::sqrt(d / a);
        ramp = 0.5;
    }
}

void Path::at(double u, double out[3]) const
{
    u = std::clamp(u, 0.0, 1.0);
    for (int a = 0; a < 3; ++a)
        out[a] = p0[a] + (p1[a] - p0[a]) * u;
    if (kind == Arc || kind == Spiral) {
        // Replaces X and Y of the straight interpolation; Z keeps it, so an arc may also climb.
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
        // Uses the mean radius, which is exact for a constant radius; a spiral's radial travel is
        // not counted.
        const double planar = std::fabs(sweep) * (r0 + r1) / 2;
        return std::sqrt(planar * planar + dz * dz);
    }
    default:
        return 0;
    }
}

void World::addSegment(Card &c, int cs, Time t0, Time t1, double ramp, const Path &p, double kx, double ky)
{
    auto &tl = c.timeline[cs];
    if (static_cast<long long>(tl.size()) >= options.recordLimit)
        tl.pop_front();
    Segment seg;
    seg.t0 = t0;
    seg.t1 = seg.tPlan = t1;
    seg.ramp = ramp;
    seg.path = p;
    seg.kx = kx;
    seg.ky = ky;
    tl.push_back(seg);
}

namespace {

// Segments start in time order: the last one that started at or before t.
std::deque<Segment>::const_iterator startedBy(const std::deque<Segment> &tl, Time t)
{
    // The binary search relies on segments being appended in order of t0.
    auto it = std::upper_bound(tl.begin(), tl.end(), t, [](Time v, const Segment &s) { return v < s.t0; });
    return it == tl.begin() ? tl.end() : std::prev(it);
}

} // namespace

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

void segmentsDuring(const std::deque<Segment> &tl, Time on, Time off, std::vector<const Segment *> &out)
{
    auto it = startedBy(tl, on);
    if (it == tl.end())
        it = tl.begin();
    // The pointers refer into the deque, so they hold only until their segment is dropped from it.
    for (; it != tl.end() && it->t0 <= off; ++it)
        if (it->t1 >= on)
            out.push_back(&*it);
}

void World::platformAt(const Card &c, Time t, double &x, double &y) const
{
    if (c.timeline[1].empty()) {
        // Motor number 0 means the axis has no motor and reads as 0.
        const int mx = c.csMotor[1][0], my = c.csMotor[1][1];
        x = mx ? c.motors[mx].cmd / c.motors[mx].trueScale() : 0;
        y = my ? c.motors[my].cmd / c.motors[my].trueScale() : 0;
        return;
    }
    timelinePoint(c.timeline[1], t, x, y);
}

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
