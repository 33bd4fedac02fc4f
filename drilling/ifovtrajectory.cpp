/*
 * Plans the joint movement of platform and scanner that draws the pieces. BuildTimeLaw puts the
 * laser path on a time axis, BuildPlatformKnots and SamplePlatform derive a calmer platform path
 * from it, and PlanFlyingTrajectory walks the samples and stores the scanner offset as laser
 * position minus platform position. For a slow platform RetimeGaps changes the gaps between marks
 * first. Time is measured in mm at fProcVel, so s = fProcVel x fPeriod is one servo period. An
 * empty plan means failure: Fail leaves fHalfScan 0, while LowerForRetry alters the parameters for
 * another attempt.
 */
#include "ifovtrajectory.h"

#include "ifovhelpers.h"
#include "ifovspline.h"
#include "planmath.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace NS_ORV_OTV2 {

namespace {

// A mark interval on the time axis of the laser path (mm at the processing velocity).
using Interval = std::pair<double, double>;

PlanPoint along(const PlanPoint &from, const PlanPoint &dir, double f)
{
    return {from.x + dir.x * f, from.y + dir.y * f};
}

PlanPoint minus(const PlanPoint &a, const PlanPoint &b)
{
    return {a.x - b.x, a.y - b.y};
}

// Rounds t to the nearest multiple of s (ties to the even multiple).
double onGrid(double t, double s)
{
    return t - std::remainder(t, s);
}

// A plane path over the time axis: splines of x and of y, or one fixed point
// when all knots share one time.
class Track
{
public:
    bool Set(const std::vector<double> &t, const std::vector<double> &x, const std::vector<double> &y, int type)
    {
        if (t.empty() || t.size() != x.size() || t.size() != y.size())
            return false;
        m_fixed = t.front() == t.back();
        m_point = {x.back(), y.back()};
        return m_fixed ? std::isfinite(m_point.x) && std::isfinite(m_point.y)
                       : m_x.Set(t, x, type) && m_y.Set(t, y, type);
    }
    PlanPoint operator()(double t) const { return m_fixed ? m_point : PlanPoint {m_x(t), m_y(t)}; }

private:
    CPlanSpline m_x, m_y;
    PlanPoint m_point;
    bool m_fixed = false;
};

// The laser path: knots of time and position, and one mark interval per piece.
struct TimeLaw
{
    std::vector<double> P, Ox, Oy;
    std::vector<Interval> marks;

    void add(double t, const PlanPoint &p)
    {
        P.push_back(t);
        Ox.push_back(p.x);
        Oy.push_back(p.y);
    }
};

// How much of a fill gap the slow jump axis may save.
double gapFactor(const IFOVPlanContext &ctx)
{
    // The result is 1 for a fast jump axis or from 5000 mm/s up; a slow axis at 1000 mm/s gives
    // 0.2, and below 625 mm/s the floor of 0.125 holds.
    const double v = ctx.pPara->fProcVel;
    return std::max(ctx.bJumpSlow && v < 5000 ? v / 5000 : 1.0, 0.125);
}

// Lays out a run-in, the piece itself and a run-out for each piece, with a gap before all but the
// first. t is the current time and c the laser position reached so far; both carry over from piece
// to piece. Every piece must have at least one point, which PlanFlyingTrajectory checks
// beforehand.
TimeLaw BuildTimeLaw(const IFOVPlanContext &ctx, const std::vector<PlanPolyline> &pieces)
{
    const TIfovPlanPara &para = *ctx.pPara;
    const double s = para.fProcVel * para.fPeriod;
    // X is the margin that a mark interval keeps on either side of its piece; the sampling loop
    // takes it off again.
    const double X = para.bFill ? 2 * s : 3 * s;
    const size_t count = pieces.size();
    const bool dwell = !para.vDrillValues.empty() && para.vDrillValues.size() == count;
    const double k = std::max(para.fProcVel / para.fJumpVel / gapFactor(ctx), 1.0);
    const PlanPoint &f0 = pieces[0][0], &f1 = pieces[0][std::min<size_t>(1, pieces[0].size() - 1)];
    const bool alongY = std::fabs(f1.y - f0.y) > std::fabs(f1.x - f0.x);
    // Pieces of a sweep whose first points lie on one line need only a short lead.
    auto sameLine = [&](size_t i, size_t j) {
        return alongY ? std::fabs(pieces[i][0].x - pieces[j][0].x) <= 0.01
                      : std::fabs(pieces[i][0].y - pieces[j][0].y) <= 0.01;
    };

    TimeLaw law;
    PlanPoint c = f0;
    double t = para.bFill ? 3 * s : 0;
    double previousTurn = 0;
    std::vector<double> times;
    for (size_t z = 0; z < count; ++z) {
        const PlanPolyline &piece = pieces[z];
        const size_t n = piece.size() - 1;
        const PlanPoint &p0 = piece[0], &p1 = piece[std::min<size_t>(1, n)];
        // Length of the run-in on the time axis. It is a whole number of periods, so a piece
        // starts on the servo grid because its run-in does.
        const double d = ctx.bCode9 ? (z > 0 && sameLine(z - 1, z) ? 10 * s : 200 * s) : ctx.bCode10 ? 20 * s : X;
        const bool straightLead = !para.bFill && !ctx.bSmallField;
        PlanPoint q = p0;
        // Extends the first segment backwards so that the laser is already moving in the right
        // direction when it reaches p0. If the first two points coincide there is no direction and
        // q stays at p0.
        if (straightLead && dist(p1, p0) > 0)
            q = along(p0, minus(p0, p1), d / dist(p1, p0));
        if (z > 0) {
            double g = dist(q, c);
            // Gap lengths become time by the velocity ratio: 10 mm with fProcVel 200 and fJumpVel
            // 1000 last 2 on the axis. Fill gaps longer than twice fHalfScan use k instead, which
            // is never below 1: fProcVel 1000, fJumpVel 2000 and a gap factor of 0.2 give 2.5.
            if (para.bFill && !para.bContourParallel && g > 2 * para.fHalfScan) {
                g *= k;
            } else {
                if (ctx.bSmallField && z + 1 < count) {
                    const double turn = turnAngle(pieces[z - 1][0], p0, pieces[z + 1][0]);
                    if (turn > 0.3 || previousTurn > 0.3)
                        g += turn > 2 || previousTurn > 2 ? 30 : 10;
                    previousTurn = turn;
                }
                g *= para.fProcVel / para.fJumpVel;
            }
            t += std::max(g, s);
        }
        t = onGrid(t, s);
        const size_t leadKnot = law.P.size();
        law.add(t, q);
        law.add(t + d, p0);
        t += d;
        c = p0;
        const double tOn = t - X;
        times.assign(n + 1, t);
        if (dwell) {
            // vOrder maps a piece back to its drill number; without an entry the piece's own index
            // serves. A number outside the list or a negative time means no dwell.
            const int drill = z < para.vOrder.size() ? para.vOrder[z] : int(z);
            const double v =
                drill >= 0 && size_t(drill) < para.vDrillValues.size() ? para.vDrillValues[size_t(drill)] : 0;
            // Seconds become axis units: 0.002 s at 500 mm/s is 1.0.
            t += std::max(v, 0.0) * para.fProcVel;
            law.add(t, p0);
        } else {
            // Runs of points end on the servo grid: their times are stretched to a whole number of periods.
            double t0 = t;
            size_t runStart = 1;
            for (size_t i = 1; i <= n; ++i) {
                t += dist(piece[i], c);
                times[i] = t;
                c = piece[i];
                // A run ends at the last point, at every return to the start point outside the
                // small field, and at every single point in contour-parallel fill.
                if (i != n && (ctx.bSmallField || !samePoint(piece[i], p0)) && !para.bContourParallel)
                    continue;
                // Rounds to the nearest multiple of s and adds one more, so a run always gets
                // longer and the laser never exceeds the processing velocity on the piece: T =
                // 1.04 with s = 0.1 gives 1.1, T = 1.06 gives 1.2.
                const double T = t - t0, stretched = T - std::remainder(T, s) + s;
                for (size_t j = runStart; j <= i; ++j) {
                    times[j] = T > 0 ? t0 + (times[j] - t0) * stretched / T : t0 + stretched;
                    law.add(times[j], piece[j]);
                }
                t = t0 = t0 + stretched;
                runStart = i + 1;
            }
            // Stretching slowed the first segment, so the run-in point is moved to give the run-in
            // that same speed. leadKnot finds the knot stored earlier, whose position is
            // overwritten while its time stays.
            if (straightLead && n >= 1 && times[1] > times[0]) {
                q = along(p0, minus(p0, p1), d / (times[1] - times[0]));
                law.Ox[leadKnot] = q.x;
                law.Oy[leadKnot] = q.y;
            }
        }
        law.marks.push_back({tOn, t + X});
        double e = X;
        if (ctx.bCode9)
            e = z + 1 == count || !sameLine(z + 1, z) ? 200 * s : 10 * s;
        else if (ctx.bCode10)
            e = 20 * s;
        PlanPoint u = dwell ? p0 : piece[n];
        // Carries the last segment on at its own speed, so the laser does not brake inside the
        // piece. Dwells and small-field pieces rest at their end instead.
        if (!dwell && !ctx.bSmallField && n >= 1 && times[n] > times[n - 1])
            u = along(piece[n], minus(piece[n], piece[n - 1]), e / (times[n] - times[n - 1]));
        law.add(t + e, u);
        t += e;
        c = u;
    }
    return law;
}

double platformLength(const std::vector<double> &x, const std::vector<double> &y)
{
    double sum = 0;
    for (size_t i = 1; i < x.size(); ++i)
        sum += std::hypot(x[i] - x[i - 1], y[i] - y[i - 1]);
    return sum;
}

// Maps t through the piecewise linear map from the old interval bounds to the new ones.
class BoundMap
{
public:
    // Bounds are flattened to start, end, start, end, so gaps and marks are mapped alike. Beyond
    // the ends the map only shifts. Old bounds 0, 10, 20, 30 and new ones 0, 10, 25, 35 send 15 to
    // 17.5 and 32 to 37.
    BoundMap(const std::vector<Interval> &from, const std::vector<Interval> &to)
    {
        for (size_t i = 0; i < from.size(); ++i) {
            m_from.insert(m_from.end(), {from[i].first, from[i].second});
            m_to.insert(m_to.end(), {to[i].first, to[i].second});
        }
    }
    double operator()(double t) const
    {
        if (t <= m_from.front())
            return t + m_to.front() - m_from.front();
        if (t >= m_from.back())
            return t + m_to.back() - m_from.back();
        const size_t k = size_t(std::upper_bound(m_from.begin(), m_from.end(), t) - m_from.begin()) - 1;
        const double span = m_from[k + 1] - m_from[k];
        return span > 0 ? m_to[k] + (t - m_from[k]) * (m_to[k + 1] - m_to[k]) / span : m_to[k];
    }

private:
    std::vector<double> m_from, m_to;
};

// A slow platform needs longer gaps: each gap lasts at least as long as the
// platform's way from the previous piece's start at the jump velocity. The
// laser and platform knots follow the new interval bounds.
void RetimeGaps(const IFOVPlanContext &ctx, TimeLaw &law, std::vector<double> &L,
                const std::vector<double> &Kx, const std::vector<double> &Ky)
{
    const TIfovPlanPara &para = *ctx.pPara;
    const double s = para.fProcVel * para.fPeriod;
    const double toJump = para.fProcVel / para.fJumpVel, a = gapFactor(ctx);
    const std::vector<Interval> old = law.marks;
    std::vector<Interval> renewed = old;
    renewed[0].second = onGrid(old[0].second, s);
    size_t next = 1;
    double walked = 0, previousOn = 0;
    auto place = [&](size_t i) {
        const double previousOff = i == 1 ? old[0].second : renewed[i - 1].second;
        // The new start is the later of two times: the shortened old gap after the previous end,
        // and the platform's walk since the previous start. With a gap of 4, factor 0.2 and s =
        // 0.1 the first asks for 0.8 after that end; 3 mm walked at toJump = 2 ask for 6 after
        // that start.
        const double on =
            std::max(previousOff + std::max((old[i].first - old[i - 1].second) * a, s), previousOn + walked * toJump);
        previousOn = on;
        const double duration = old[i].second - old[i].first;
        renewed[i].first = onGrid(on, s);
        renewed[i].second = renewed[i].first + duration - std::remainder(duration, s);
        walked = 0;
    };
    // Walk the platform's knot polyline in steps of 0.1 of the time axis.
    size_t seg = 0;
    PlanPoint at {Kx.front(), Ky.front()};
    const double start = L.front(), end = L.back();
    for (long step = 1; next < old.size(); ++step) {
        const double tw = start + 0.1 * double(step);
        if (tw > end)
            break;
        while (seg + 2 < L.size() && L[seg + 1] < tw)
            ++seg;
        const double span = L[seg + 1] - L[seg];
        const double f = span > 0 ? std::clamp((tw - L[seg]) / span, 0.0, 1.0) : 1.0;
        const PlanPoint here {Kx[seg] + (Kx[seg + 1] - Kx[seg]) * f, Ky[seg] + (Ky[seg + 1] - Ky[seg]) * f};
        walked += dist(at, here);
        at = here;
        while (next < old.size() && tw >= old[next].first)
            place(next++);
    }
    while (next < old.size())
        place(next++);
    const BoundMap map(old, renewed);
    // Laser and platform knots go through the same map, which keeps them in step with each other.
    for (double &t : law.P)
        t = map(t);
    for (double &t : L)
        t = map(t);
    law.marks = std::move(renewed);
}

// Platform knots from the laser path.
struct PlatformKnots
{
    std::vector<double> L, Kx, Ky;

    void add(double t, const PlanPoint &p)
    {
        L.push_back(t);
        Kx.push_back(p.x);
        Ky.push_back(p.y);
    }
    // Knots in time order (equal times keep their order).
    void sort()
    {
        std::vector<size_t> order(L.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t i, size_t j) { return L[i] < L[j]; });
        PlatformKnots sorted;
        for (size_t i : order)
            sorted.add(L[i], {Kx[i], Ky[i]});
        *this = std::move(sorted);
    }
};

// Chooses the platform's waypoints. Contour-parallel fill takes one per piece, the small field two
// per mark, and other jobs evenly spaced points of the laser path that are then smoothed.
PlatformKnots BuildPlatformKnots(const IFOVPlanContext &ctx, const std::vector<PlanPolyline> &pieces,
                                 const TimeLaw &law, const Track &laser)
{
    const TIfovPlanPara &para = *ctx.pPara;
    const double total = law.P.back();
    PlatformKnots knots;
    if (para.bFill && para.bContourParallel) {
        // One knot per piece, halfway between its ends, at its share of the whole length.
        std::vector<double> lengths;
        double sum = 0;
        for (const PlanPolyline &p : pieces) {
            for (size_t i = 1; i < p.size(); ++i)
                sum += dist(p[i - 1], p[i]);
            lengths.push_back(sum);
        }
        for (size_t i = 0; i < pieces.size(); ++i) {
            const PlanPoint &a = pieces[i].front(), &b = pieces[i].back();
            // Pieces of length 2, 3 and 5 with total 20 get times 4, 10 and 20.
            knots.add(sum > 0 ? lengths[i] * total / sum : total, {(a.x + b.x) / 2, (a.y + b.y) / 2});
        }
        knots.sort();
        return knots;
    }
    if (ctx.bSmallField) {
        for (const Interval &m : law.marks) {
            knots.add(m.first, laser(m.first));
            knots.add(m.second, laser(m.second));
        }
        knots.sort();
        return knots;
    }
    // Knot spacing on the time axis: outside fill, fHalfScan 10 without bJumpSlow gives 2, so a
    // total of 100 yields 51 knots.
    const double h = para.fHalfScan * (para.bFill ? 5 : 1) * (ctx.bJumpSlow ? 1 : 0.2);
    const long m = std::max(long(total / h), 1L);
    for (long i = 0; i <= m; ++i) {
        const double t = double(i) * total / double(m);
        knots.add(t, laser(t));
    }
    const std::vector<double> targetX = knots.Kx, targetY = knots.Ky;
    if (!ctx.bJumpSlow) {
        if (para.fJumpVel * para.fJumpVel / para.fHalfBlock > 0) {
            smoothPolylineCompensated(knots.Kx, 200, 2.0);
            smoothPolylineCompensated(knots.Ky, 200, 2.0);
        } else {
            for (std::vector<double> *values : {&knots.Kx, &knots.Ky})
                for (size_t i = 1; i < values->size(); ++i)
                    if (std::fabs((*values)[i] - (*values)[i - 1]) < 0.5 * para.fHalfBlock)
                        (*values)[i] = (*values)[i - 1];
            smoothPolyline(knots.Kx, 10);
            smoothPolyline(knots.Ky, 10);
        }
        return knots;
    }
    // A slow platform: smooth, pull every knot back within the scanner's reach
    // of its target, until the platform's way stops getting shorter.
    const double reach = para.bFill ? 0.9 * para.fHalfBlock : std::max(0.5 * para.fHalfBlock, 0.8 * para.fHalfScan);
    // Infinity lets the first pass count as a gain; afterwards the loop goes on only while a pass
    // shortens the way by 0.1 mm or more, and NaN ends it.
    double previous = std::numeric_limits<double>::infinity();
    for (;;) {
        smoothPolyline(knots.Kx, 2);
        smoothPolyline(knots.Ky, 2);
        for (size_t i = 1; i < knots.L.size(); ++i) {
            const double dx = knots.Kx[i] - targetX[i], dy = knots.Ky[i] - targetY[i];
            const double off = std::hypot(dx, dy);
            // Moves the knot onto the circle of radius reach around its target: with reach 5 an
            // offset of (6, 8) shrinks to (3, 4).
            if (off > reach) {
                knots.Kx[i] = targetX[i] + dx * reach / off;
                knots.Ky[i] = targetY[i] + dy * reach / off;
            }
        }
        const double length = platformLength(knots.Kx, knots.Ky);
        if (!(previous - length >= 0.1))
            break;
        previous = length;
    }
    return knots;
}

// The run-in or run-out from z with the step v: 2 r / f sub-samples, slowing to rest.
void appendRamp(std::vector<PlanPoint> &out, PlanPoint z, const PlanPoint &v, int r, int f)
{
    // The weights fall from 1 toward one half in the first loop and from one half toward 0 in the
    // second, so the loops join smoothly. For r = 2f they are 1, 0.875, 0.5 and 0.125.
    const double root = std::sqrt(0.5);
    for (int j = 0; j < r; j += f) {
        const double w = 1 - (j * root / r) * (j * root / r);
        z = along(z, v, w);
        out.push_back(z);
    }
    for (int j = r; j > 0; j -= f) {
        const double w = (j * root / r) * (j * root / r);
        z = along(z, v, w);
        out.push_back(z);
    }
}

// One platform point per servo period, ramps included; r receives the ramp length in servo periods.
bool SamplePlatform(const IFOVPlanContext &ctx, const Track &platform, double lastKnot, double total, int f,
                    std::vector<PlanPoint> &samples, int &r)
{
    const TIfovPlanPara &para = *ctx.pPara;
    const double s = para.fProcVel * para.fPeriod;
    const PlanPoint d0 = minus(platform(s), platform(0)), d1 = minus(platform(lastKnot), platform(lastKnot - s));
    const double sigma =
        std::max({std::fabs(d0.x), std::fabs(d0.y), std::fabs(d1.x), std::fabs(d1.y)}) / para.fPeriod;
    // At 103.5 mm/s outside the small field, with a period of 0.0001 s and f = 10, this is
    // trunc(104.5) = 104 steps, so r = 1040. The added 1 guarantees a ramp even from rest, and the
    // test below also refuses NaN.
    const double ramp = std::trunc(sigma / (ctx.bSmallField ? 500 : 1000) / para.fPeriod / f + 1);
    if (!(ramp < 1e7))
        return false;
    r = int(ramp) * f;
    const double delta = f * s;

    std::vector<PlanPoint> sub;
    sub.reserve(size_t(total / delta) + size_t(4 * r / f) + 2);
    // The run-in is built outward from the start, against the direction of travel, and then
    // reversed so that it leads up to the start.
    appendRamp(sub, platform(0), minus(platform(0), platform(delta)), r, f);
    std::reverse(sub.begin(), sub.end());
    double tau = 0;
    for (long k = 0; double(k) * delta < total || k == 0; ++k) {
        tau = double(k) * delta;
        sub.push_back(platform(tau));
    }
    appendRamp(sub, platform(tau), minus(platform(tau), platform(tau - delta)), r, f);
    if (f == 1) {
        samples = std::move(sub);
        return true;
    }
    limitJerk(sub, 0.001);
    std::vector<double> index(sub.size()), x(sub.size()), y(sub.size());
    for (size_t i = 0; i < sub.size(); ++i) {
        index[i] = double(i) * f;
        x[i] = sub[i].x;
        y[i] = sub[i].y;
        // The comparison is with the value already held, so slow drift is not lost: 0, 0.004,
        // 0.008, 0.012 become 0, 0, 0, 0.012.
        if (i > 0 && std::fabs(x[i] - x[i - 1]) < 0.01)
            x[i] = x[i - 1];
        if (i > 0 && std::fabs(y[i] - y[i - 1]) < 0.01)
            y[i] = y[i - 1];
    }
    smoothPolylineInner(x, 50);
    smoothPolylineInner(y, 50);
    Track fine;
    if (!fine.Set(index, x, y, vq::spline::Cubic))
        return false;
    // Each ramp has 2r / f coarse points, that is 2r periods, which makes 4r for both. Clamping to
    // the last index keeps the spline from being read past its knots.
    const long count = long(std::round(total / s)) + 4L * r;
    samples.resize(size_t(std::max(count, 0L)));
    for (long i = 0; i < count; ++i)
        samples[size_t(i)] = fine(std::min(double(i), index.back()));
    return true;
}

// Tight arcs of the mark polylines get their circle for the card's arc interpolation.
void MarkArcs(const IFOVPlanContext &ctx, IfovPlan &plan, const Track &laser, double firstMarkTime)
{
    const TIfovPlanPara &para = *ctx.pPara;
    const double s = para.fProcVel * para.fPeriod;
    const double eps = s / 4;
    // Time halfway between the first two samples of the first mark; it moves on by one period per
    // sample, gap lines included.
    double tMid = firstMarkTime + s / 2;
    auto laserAt = [](const TIfovPathPoint &p) { return PlanPoint {p.fGalvoX + p.fPlatX, p.fGalvoY + p.fPlatY}; };
    for (size_t k = 1; k + 1 < plan.size(); ++k) {
        std::vector<TIfovPathPoint> &line = plan[k];
        if (k % 2 == 1) {
            for (size_t j = 1; j < line.size(); ++j) {
                const double t = tMid + double(j - 1) * s;
                const PlanPoint a = laserAt(line[j - 1]), b = laserAt(line[j]);
                PlanPoint centre;
                double rho = 0;
                // The two samples and the laser position halfway between them define the circle.
                // Points a quarter step to either side must lie on it too, which filters out
                // shapes that merely pass through the three points.
                if (!circleThroughPoints(a, laser(t), b, centre, rho) || !(rho < 3 * s))
                    continue;
                auto onCircle = [&](const PlanPoint &p) {
                    const double dx = p.x - centre.x, dy = p.y - centre.y;
                    return std::fabs(dx * dx + dy * dy - rho * rho) <= 0.01;
                };
                if (!onCircle(laser(t - eps)) || !onCircle(laser(t + eps)))
                    continue;
                // The sign of the fourth value gives the direction of travel: from (1, 0) to (0,
                // 1) round the origin, counter-clockwise, it is -1.
                line[j].vValues = {centre.x, centre.y, rho,
                                   (centre.x - a.x) * (b.y - a.y) - (centre.y - a.y) * (b.x - a.x)};
            }
        }
        tMid += double(line.size()) * s;
    }
}

// The attempt failed: the next one plans with a slower jump or a smaller scanner radius.
void LowerForRetry(IFOVPlanContext &ctx)
{
    TIfovPlanPara &para = *ctx.pPara;
    if (ctx.bSmallField) {
        // The jump velocity has nearly run out, so fHalfScan becomes 0, the value that Fail leaves
        // too.
        if (para.fJumpVel < 15)
            para.fHalfScan = 0;
        para.fJumpVel -= 10;
    } else {
        para.fHalfScan -= 0.1 * ctx.fHalfScan0;
    }
}

IfovPlan Fail(TIfovPlanPara &para)
{
    para.fHalfScan = 0;
    return {};
}

} // namespace

// Number of servo periods between coarse platform samples, aiming at 1 ms; a period above 1 ms
// gives 0, which the planner refuses.
int IfovSubSampling(const IFOVPlanContext &ctx)
{
    if (ctx.bJumpSlow && !ctx.bSmallField)
        return 1;
    // A hair of slack so that 0.1 ms gives ten periods despite rounding.
    return int(0.001 / ctx.pPara->fPeriod * (1 + 1e-12));
}

IfovPlan PlanFlyingTrajectory(IFOVPlanContext &ctx, const std::vector<PlanPolyline> &pieces, const TPieceJob &job)
{
    TIfovPlanPara &para = *ctx.pPara;
    const double s = para.fProcVel * para.fPeriod;
    const double X = para.bFill ? 2 * s : 3 * s;
    if (pieces.empty() || !(s > 0) || !(para.fJumpVel > 0))
        return Fail(para);
    for (const PlanPolyline &p : pieces)
        if (p.empty())
            return Fail(para);

    TimeLaw law = BuildTimeLaw(ctx, pieces);
    double total = law.P.back();
    const double periods = std::trunc(total / s);
    // Limits the job to 8000 s; the negated form also refuses NaN before the count is converted to
    // an integer.
    if (!(periods * para.fPeriod <= 8000))
        return Fail(para);
    // Work modes 9 and 10 are flown from card program 3721, which has a size limit.
    if ((ctx.bCode9 && periods > kCode9MaxPoints) || (ctx.bCode10 && periods > kCode10MaxPoints))
        return Fail(para);
    const int f = IfovSubSampling(ctx);
    if (f < 1)
        return Fail(para);

    Track laser;
    std::vector<PlanPoint> samples;
    int r = 0;
    if (job.bOneBlock) {
        if (!laser.Set(law.P, law.Ox, law.Oy, vq::spline::Linear))
            return Fail(para);
        samples.assign(size_t(periods), job.centre);
    } else {
        if (!laser.Set(law.P, law.Ox, law.Oy, vq::spline::Linear))
            return Fail(para);
        PlatformKnots knots = BuildPlatformKnots(ctx, pieces, law, laser);
        if (ctx.bJumpSlow && law.marks.size() >= 2) {
            RetimeGaps(ctx, law, knots.L, knots.Kx, knots.Ky);
            total = law.P.back();
            // The law's knots have moved in time, so the laser track must be rebuilt or it would
            // no longer match the platform.
            if (!laser.Set(law.P, law.Ox, law.Oy, vq::spline::Linear))
                return Fail(para);
        }
        if (ctx.bJumpSlow && !ctx.bSmallField) {
            Track coarse;
            if (!coarse.Set(knots.L, knots.Kx, knots.Ky, vq::spline::Cubic))
                return Fail(para);
            // Outside fill the spacing is fHalfScan scaled by the share of time the platform
            // needs: 50 mm at 100 mm/s take 0.5 s of a 2 s job, so fHalfScan 8 gives 2.
            const double w = para.bFill ? 2 * para.fHalfScan
                                        : platformLength(knots.Kx, knots.Ky) / para.fJumpVel /
                                              (total / para.fProcVel) * para.fHalfScan;
            if (w > 0) {
                PlatformKnots even;
                const double last = knots.L.back();
                const double step = std::max(w, s);
                for (long i = 0; double(i) * step < last; ++i)
                    even.add(double(i) * step, coarse(double(i) * step));
                if (even.L.size() >= 2) {
                    smoothPolylineInner(even.Kx, 100);
                    smoothPolylineInner(even.Ky, 100);
                    knots = std::move(even);
                }
            }
        }
        Track platform;
        if (!platform.Set(knots.L, knots.Kx, knots.Ky, vq::spline::Cubic))
            return Fail(para);
        if (!SamplePlatform(ctx, platform, knots.L.back(), total, f, samples, r))
            return Fail(para);
    }
    if (samples.size() <= size_t(4 * r) || samples.empty())
        return Fail(para);

    std::vector<Interval> marks = law.marks;
    for (Interval &m : marks) {
        if (para.bFill) {
            m.first -= s;
            m.second -= s;
        }
        // The small field marks inside its overlapped pieces; a piece too short
        // for that (an open line of two points gets no overlap) keeps its interval.
        if (ctx.bSmallField && m.second - 8 * s - X > m.first + 5 * s + X) {
            m.first += 5 * s;
            m.second -= 8 * s;
        }
    }

    enum class State { Before, Mark, Gap, After };
    State state = State::Before;
    size_t interval = 0;
    IfovPlan plan;
    std::vector<TIfovPathPoint> current;
    double firstMarkTime = 0;
    const PlanPoint firstKnot {law.Ox.front(), law.Oy.front()}, lastKnot {law.Ox.back(), law.Oy.back()};
    const size_t count = samples.size(), ramp = size_t(2 * r);
    double worstX = 0, worstY = 0;
    const double tol = ctx.fJoinTol;
    for (size_t i = 0; i < count; ++i) {
        const double t = (double(i) - double(ramp)) * s;
        const PlanPoint &plat = samples[i];
        PlanPoint offset = minus(laser(t), plat);
        bool startsLine = false, endsLine = false;
        switch (state) {
        case State::Before:
        case State::Gap:
            // Removes the margin X again so that the mark opens at the piece itself; fJoinTol
            // absorbs rounding in t.
            if (t > marks[interval].first - tol + X) {
                startsLine = true;
                state = State::Mark;
            } else if (state == State::Before && i <= ramp) {
                // During the run-in the scanner holds the offset needed at time 0 while the
                // platform gathers speed.
                offset = minus(firstKnot, samples[ramp]);
            }
            break;
        case State::Mark:
            if (t > marks[interval].second - tol - X) {
                endsLine = true;
                state = ++interval == marks.size() ? State::After : State::Gap;
            }
            break;
        case State::After:
            if (i > count - ramp)
                offset = minus(lastKnot, samples[count - ramp - 1]);
            break;
        }
        if (startsLine) {
            // Closes the gap line before storing the sample, so the sample that opens a mark
            // belongs to the mark; a closing sample is stored first and stays in it.
            plan.push_back(std::move(current));
            current.clear();
            if (plan.size() == 1)
                firstMarkTime = t;
        }
        current.push_back({offset.x, offset.y, plat.x, plat.y, {}});
        if (endsLine) {
            plan.push_back(std::move(current));
            current.clear();
        }
        worstX = std::max(worstX, std::fabs(offset.x));
        worstY = std::max(worstY, std::fabs(offset.y));
        if (!(worstX <= para.fHalfBlock && worstY <= para.fHalfBlock)) {
            LowerForRetry(ctx);
            return {};
        }
    }
    plan.push_back(std::move(current));
    // Any other state means a mark that never opened or never closed. A finished plan has 2 x
    // marks + 1 lines, so three marks give seven, with the marks at odd indices.
    if (state != State::After)
        return Fail(para);
    if (!para.bFill && para.vDrillValues.empty() && s > 0.01)
        MarkArcs(ctx, plan, laser, firstMarkTime);
    return plan;
}

} // namespace NS_ORV_OTV2
