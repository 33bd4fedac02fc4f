#include "geometry/interpolationplan.h"

#include "geometry/pointmath.h"
#include "geometry/speedprofile.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <set>

namespace {

constexpr double kMinCurvature = 1e-6; // 1/units; below it a path counts as straight
constexpr int kSettlePasses = 30;
constexpr int kRefineIterations = 100;
// s; a finer period (the drilling library's scanner steps) is sampled from the
// initial plan unrefined, as refining at that many samples costs too much.
constexpr double kRefineMinPeriod = 1e-4;

bool stopped(const std::atomic<bool> *stop)
{
    return stop && stop->load(std::memory_order_relaxed);
}

} // namespace

bool makePiecePath(const KPathPoints &piece, int splineType, KPiecePath &path)
{
    path = KPiecePath();
    if (piece.empty())
        return false;
    std::vector<double> xs {piece.front().x()}, ys {piece.front().y()};
    path.s = {0.0};
    QPointF last = piece.front();
    for (size_t i = 1; i < piece.size(); ++i) {
        const double d = distance(last, piece[i]);
        if (d >= 1e-6) {
            path.s.push_back(path.s.back() + d);
            xs.push_back(piece[i].x());
            ys.push_back(piece[i].y());
            last = piece[i];
        }
    }
    const size_t kept = path.s.size();
    // A final point within 1e-6 of its predecessor replaces it, so that the
    // samples end exactly where the piece ends.
    if (kept >= 2 && last != piece.back()) {
        const QPointF before(xs[kept - 2], ys[kept - 2]);
        const double d = distance(before, piece.back());
        if (d >= 1e-6) {
            path.s.back() = path.s[kept - 2] + d;
            xs.back() = piece.back().x();
            ys.back() = piece.back().y();
        }
    }
    if (kept < 2) {
        path.s.clear();
        return false;
    }
    if (kept == 2) {
        // A cubic spline needs three points.
        path.s.insert(path.s.begin() + 1, path.s[1] / 2);
        xs.insert(xs.begin() + 1, (xs[0] + xs[1]) / 2);
        ys.insert(ys.begin() + 1, (ys[0] + ys[1]) / 2);
    }
    const bool ok = std::isfinite(path.x.fitPoints(path.s, xs, splineType)) &&
        std::isfinite(path.y.fitPoints(path.s, ys, splineType));
    if (!ok)
        path = KPiecePath();
    return ok;
}

double curvatureAt(const KPiecePath &path, double s, double h)
{
    double result = DBL_MAX;
    if (path.x.type() == vq::spline::Cubic && path.y.type() == vq::spline::Cubic) {
        const double x1 = path.x.derivativeAt(1, s), y1 = path.y.derivativeAt(1, s);
        const double x2 = path.x.derivativeAt(2, s), y2 = path.y.derivativeAt(2, s);
        const double exact = std::fabs(x1 * y2 - y1 * x2) / std::pow(x1 * x1 + y1 * y1, 1.5);
        if (exact < result)
            result = exact;
    }
    const double xm = path.x.derivativeAt(1, s - h), xp = path.x.derivativeAt(1, s + h);
    const double ym = path.y.derivativeAt(1, s - h), yp = path.y.derivativeAt(1, s + h);
    const double x1 = (xm + xp) / 2, y1 = (ym + yp) / 2;
    const double x2 = (xp - xm) / (2 * h), y2 = (yp - ym) / (2 * h);
    const double difference = std::fabs(y2 * x1 - x2 * y1) / std::pow(x1 * x1 + y1 * y1, 1.5);
    // A comparison with NaN is false, so a value that is not a number is never taken.
    if (difference < result)
        result = difference;
    return result;
}

namespace {

// Highest speed (units/s) at a point of curvature kappa: the centripetal
// acceleration and its rate of change stay within the limits.
double pointSpeedLimit(double kappa, const KInterpolationParams &p)
{
    if (!(kappa > kMinCurvature))
        return p.lineSpeed;
    return std::min(p.lineSpeed,
                    std::sqrt(std::min(p.lineAccelerate, std::sqrt(p.jerk * 1e6 / kappa)) / kappa));
}

KSpeedKnot knotAt(double v, double s, const KInterpolationParams &p)
{
    KSpeedKnot k;
    k.v = v;
    k.s = s;
    k.vMax = p.lineSpeed;
    k.acc = p.lineAccelerate;
    k.jerkUp = p.jerk;
    k.jerkDown = p.jerk;
    return k;
}

// Moves every knot to the lowest limit within its braking distance, then
// merges knots that met; repeats until none meet.
void settleKnots(KSpeedPlan &plan, const std::vector<double> &s, const std::vector<double> &limits,
                 double acc)
{
    for (int pass = 0; pass < kSettlePasses; ++pass) {
        for (KSpeedKnot &knot : plan) {
            const double half = knot.v * knot.v / acc + 0.1;
            const double centre = knot.s;
            const size_t lo = size_t(std::lower_bound(s.begin(), s.end(), centre - half) - s.begin());
            const size_t hi = size_t(std::upper_bound(s.begin(), s.end(), centre + half) - s.begin());
            for (size_t i = lo; i < hi; ++i) {
                if (limits[i] < knot.v) {
                    knot.v = limits[i];
                    knot.s = s[i];
                }
            }
        }
        std::stable_sort(plan.begin(), plan.end(),
                         [](const KSpeedKnot &a, const KSpeedKnot &b) { return a.s < b.s; });
        const auto end = std::unique(plan.begin(), plan.end(),
                                     [](const KSpeedKnot &a, const KSpeedKnot &b) { return a.s == b.s; });
        if (end == plan.end())
            return;
        plan.erase(end, plan.end());
    }
}

void limitSegmentsByCurvature(KSpeedPlan &plan, const KPiecePath &cubic, const KInterpolationParams &p)
{
    for (size_t j = 1; j < plan.size(); ++j) {
        double kappa[3];
        for (int l = 1; l <= 3; ++l)
            kappa[l - 1] =
                curvatureAt(cubic, (1 - l / 4.0) * plan[j - 1].s + (l / 4.0) * plan[j].s, p.curveError);
        double speed = p.lineSpeed;
        if (kappa[1] > kMinCurvature) {
            const bool steadyIn = std::fabs(kappa[0] - kappa[1]) / kappa[1] < 0.01;
            const bool steadyOut = std::fabs(kappa[2] - kappa[1]) / kappa[1] < 0.01;
            // A steady arc holds its centripetal acceleration for long, so the
            // jerk bounds it too. Only a curved segment counts as steady: on a
            // straight one the ratios would compare rounding noise.
            const double acc = steadyIn && steadyOut
                ? std::min(p.lineAccelerate, std::sqrt(p.jerk * 1e5 / kappa[1]))
                : p.lineAccelerate;
            speed = std::min(p.lineSpeed, std::sqrt(acc / kappa[1]));
            if (steadyIn)
                plan[j].jerkUp /= 2;
            if (steadyOut)
                plan[j].jerkDown /= 2;
        }
        plan[j].vMax = speed;
        plan[j - 1].v = std::min(plan[j - 1].v, speed);
        plan[j].v = std::min(plan[j].v, speed);
    }
}

} // namespace

KSpeedPlan initialPlan(const KPiecePath &cubic, const KInterpolationParams &p)
{
    const std::vector<double> &s = cubic.s;
    const size_t n = s.size();
    std::vector<double> limits(n);
    for (size_t k = 0; k < n; ++k)
        limits[k] = pointSpeedLimit(curvatureAt(cubic, s[k], p.curveError), p);
    limits[0] = 0;
    limits[n - 1] = 0;

    KSpeedPlan plan {knotAt(0, 0, p)};
    const double b = p.lineSpeed, a = p.lineAccelerate;
    // Where the limit changes faster than the acceleration allows.
    for (size_t k = 1; k + 1 < n; ++k) {
        const double v0 = limits[k - 1], v1 = limits[k];
        if (v0 != b && v1 != b && 2 * a * (s[k] - s[k - 1]) <= std::fabs(v1 * v1 - v0 * v0))
            plan.push_back(knotAt(v1, s[k], p));
    }
    // At the bottom of a valley of the limits.
    for (size_t k = 0; k + 8 <= n; ++k) {
        const double *u = &limits[k];
        if (u[0] >= u[1] && u[1] >= u[2] && u[2] > u[3] + 0.001 && u[4] > u[3] + 0.001 && u[4] <= u[5] &&
            u[5] <= u[6])
            plan.push_back(knotAt(u[3], s[k + 3], p));
    }
    plan.push_back(knotAt(0, s[n - 1], p));

    settleKnots(plan, s, limits, a);
    limitSegmentsByCurvature(plan, cubic, p);
    return plan;
}

namespace {

// Appends the positions after each period of the segment ending at knot `to`.
void stepSegment(const KSpeedKnot &from, KSpeedKnot &to, double period, std::vector<double> &positions)
{
    KSpeedProfile profile = makeSpeedProfile(to.vMax, to.acc, to.jerkUp, to.jerkDown, from.v, to.v, period);
    generateSteps(profile, to.s - from.s);
    to.firstSample = int(positions.size());
    double position = from.s;
    for (double step : profile.steps) {
        position += step;
        positions.push_back(position);
    }
    // Rounding of the running sum must not move the knot.
    if (!profile.steps.empty())
        positions.back() = to.s;
    to.lastSample = int(positions.size());
}

KPathPoints pointsAt(const KPiecePath &path, const std::vector<double> &positions)
{
    KPathPoints out;
    out.reserve(positions.size());
    for (double s : positions)
        out.push_back(path.at(s));
    return out;
}

size_t firstMaximum(const std::vector<double> &values)
{
    return size_t(std::max_element(values.begin(), values.end()) - values.begin());
}

// Lowers what causes the filter to move sample t of the segment ending at
// knot j, by the first rule that applies. False when nothing was left to lower.
bool fixSegment(KSpeedPlan &plan, size_t j, size_t t, const std::vector<double> &positions,
                const KPiecePath &linear, const KInterpolationParams &p)
{
    const size_t last = positions.size() - 1;
    const double before = positions[t > 0 ? t - 1 : 0];
    const double after = positions[std::min(t + 1, last)];
    const bool decelerating = after + before < 2 * positions[t];
    const double B = p.jerk;
    KSpeedKnot &knot = plan[j];
    double &jerk = decelerating ? knot.jerkDown : knot.jerkUp;

    if (jerk > 0.7 * B) {
        jerk *= 0.8;
        return true;
    }
    const double st = positions[t];
    const int ti = int(t);
    if (ti - knot.firstSample > 50 && knot.lastSample - 1 - ti > 50 && st > plan[j - 1].s && st < knot.s) {
        // Split the segment at the trouble spot with a knot at the speed its curvature allows.
        knot.jerkUp = B;
        knot.jerkDown = B;
        KSpeedKnot inserted = knot;
        inserted.s = st;
        const double kappa = curvatureAt(linear, st, p.curveError);
        inserted.v =
            kappa > kMinCurvature ? std::min(p.lineSpeed, std::sqrt(p.lineAccelerate / kappa)) : p.lineSpeed;
        plan.insert(plan.begin() + std::ptrdiff_t(j), inserted);
        return true;
    }
    if (jerk > B / 5) {
        jerk *= 0.5;
        return true;
    }
    const int middle = (knot.firstSample + knot.lastSample) / 2;
    if (ti < middle && plan[j - 1].v > 10) {
        plan[j - 1].v *= 0.8;
        return true;
    }
    if (ti > middle && knot.v > 10) {
        knot.v *= 0.8;
        return true;
    }
    if (jerk > 0.1) {
        jerk *= 0.3;
        return true;
    }
    return false;
}

} // namespace

std::vector<double> stepPlan(KSpeedPlan &plan, const KInterpolationParams &p)
{
    std::vector<double> positions;
    if (plan.empty())
        return positions;
    positions.push_back(plan.front().s);
    for (size_t j = 1; j < plan.size(); ++j)
        stepSegment(plan[j - 1], plan[j], p.period, positions);
    return positions;
}

void limitToReachable(KSpeedPlan &plan, const KInterpolationParams &p)
{
    const size_t count = plan.size();
    for (size_t j = 1; j + 1 < count; ++j) {
        const double v = reachableSpeed(plan[j - 1].v, plan[j].s - plan[j - 1].s, plan[j].vMax, plan[j].acc,
                                        plan[j].jerkUp, p.period);
        if (v < plan[j].v)
            plan[j].v = v;
    }
    for (size_t j = count - 1; j >= 2 && j < count; --j) {
        const double v = reachableSpeed(plan[j].v, plan[j].s - plan[j - 1].s, plan[j].vMax, plan[j].acc,
                                        plan[j].jerkDown, p.period);
        if (v < plan[j - 1].v)
            plan[j - 1].v = v;
    }
}

void refineSegments(KSpeedPlan &plan, const KPiecePath &linear, const KInterpolationParams &p,
                    const std::atomic<bool> *stop)
{
    if (p.period < kRefineMinPeriod)
        return;
    // A segment's samples depend on these values alone; one that passed is not
    // stepped and filtered again until one of them changes.
    using SegmentKey = std::array<double, 8>;
    std::set<SegmentKey> passed;
    for (int iteration = 0; iteration < kRefineIterations && !stopped(stop); ++iteration) {
        bool fixed = false, gaveUp = false;
        for (size_t j = 1; j < plan.size() && !fixed; ++j) {
            const KSpeedKnot &from = plan[j - 1], &to = plan[j];
            const SegmentKey key {from.s, from.v, to.s, to.v, to.vMax, to.acc, to.jerkUp, to.jerkDown};
            if (passed.count(key))
                continue;
            std::vector<double> positions {plan[j - 1].s};
            stepSegment(plan[j - 1], plan[j], p.period, positions);
            KPathPoints samples = pointsAt(linear, positions);
            const std::vector<double> moved =
                limitJerk(samples, p.lineAccelerate, p.jerk, p.curveError, p.period, false);
            if (moved.size() != positions.size())
                continue;
            const size_t t = firstMaximum(moved);
            if (moved[t] > p.curveError) {
                fixed = true;
                gaveUp = !fixSegment(plan, j, t, positions, linear, p);
            } else {
                passed.insert(key);
            }
        }
        limitToReachable(plan, p);
        if (!fixed || gaveUp)
            return;
    }
}

void refinePath(KSpeedPlan &plan, const KPiecePath &linear, const KInterpolationParams &p,
                const std::atomic<bool> *stop)
{
    const double bound = 1.01 * p.curveError;
    for (int iteration = 0; iteration < kRefineIterations && !stopped(stop); ++iteration) {
        const std::vector<double> positions = stepPlan(plan, p);
        KPathPoints samples = pointsAt(linear, positions);
        const std::vector<double> moved =
            limitJerk(samples, p.lineAccelerate, p.jerk, p.curveError, p.period, true);
        const size_t n = moved.size();
        if (n != positions.size())
            return;
        bool fixed = false;
        for (size_t t = 0; t < n; ++t) {
            const bool peak = moved[t] > bound && (t == 0 || moved[t] > moved[t - 1]) &&
                (t + 1 == n || moved[t] > moved[t + 1]);
            if (!peak)
                continue;
            const auto above = std::upper_bound(plan.begin(), plan.end(), positions[t],
                                                [](double s, const KSpeedKnot &k) { return s < k.s; });
            const size_t j = std::clamp<size_t>(size_t(above - plan.begin()), 1, plan.size() - 1);
            const int segmentEnd = plan[j].lastSample;
            if (fixSegment(plan, j, t, positions, linear, p)) {
                fixed = true;
                // The rest of this segment waits for the next round.
                t = std::max(t, size_t(std::max(segmentEnd, 1)) - 1);
            }
        }
        limitToReachable(plan, p);
        if (!fixed)
            return;
    }
}

KPathPoints samplePlan(KSpeedPlan &plan, const KPiecePath &linear, const KInterpolationParams &p,
                       const std::atomic<bool> *stop)
{
    // The knot speeds come from the curvature alone; make them reachable from
    // each other first, so that no segment is stepped with a ramp that cannot fit.
    limitToReachable(plan, p);
    if (p.period >= kRefineMinPeriod) {
        refineSegments(plan, linear, p, stop);
        refinePath(plan, linear, p, stop);
    }
    if (stopped(stop))
        return {};
    return pointsAt(linear, stepPlan(plan, p));
}

KPathPoints planPieceMotion(const KPathPoints &piece, const KInterpolationParams &p,
                            const std::atomic<bool> *stop)
{
    KPiecePath cubic;
    if (!makePiecePath(piece, vq::spline::Cubic, cubic))
        return {};
    KSpeedPlan plan = initialPlan(cubic, p);
    // From here the samples lie on the piece's polyline.
    KPiecePath linear;
    makePiecePath(piece, vq::spline::Linear, linear);
    return samplePlan(plan, linear, p, stop);
}
