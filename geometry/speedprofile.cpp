#include "geometry/speedprofile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Ramps longer than this (about three hours at 1 ms) are steepened instead of
// listed, so that absurd limits cannot exhaust memory.
constexpr double kMaxRampPeriods = 1e7;
// A fallback segment is never split into more periods than this.
constexpr double kMaxFallbackPeriods = 1e6;
// The spreading of a jerk excess also keeps the end position when the 14
// near neighbours get this weight against the 4 far ones:
// w * (1^2 + ... + 14^2) = 15^2 + ... + 18^2.
constexpr double kJerkSpreadWeight = 1094.0 / 1015.0;

bool positive(double v)
{
    return v > 0 && std::isfinite(v);
}

// Periods of a jerk-limited ramp raising the speed by delta: n of rising
// acceleration, m of constant acceleration, n of falling acceleration.
struct RampShape
{
    long long n = 0;
    long long m = 0;
    double constantAcc = 0; // acceleration per period^2 during the m periods
    double totalGain = 0; // speed gained over the whole ramp
};

RampShape rampShape(double acc, double delta, double j)
{
    RampShape shape;
    if (!positive(acc) || !positive(j) || !positive(delta))
        return shape;
    const double r = std::min(acc * acc / j, delta);
    shape.n = (long long)std::floor(std::sqrt(r / j));
    double m = shape.n > 1 ? std::floor((delta - r) / (shape.n * j)) : std::floor((delta - r) / acc);
    // Without a rising phase the acceleration would stay 0; the constant phase
    // then runs at the full acceleration.
    shape.constantAcc = shape.n > 0 ? shape.n * j : acc;
    // The ramp is scaled to end at the peak. Rounding n and m down can leave
    // it short of the speed change, and scaling it up would then exceed the
    // acceleration and the jerk; enough constant periods are added instead.
    const double n = double(shape.n);
    const double jerkGain = j * n * n; // the rising and falling periods together
    m = std::max(m, std::ceil((delta - jerkGain) / shape.constantAcc));
    shape.m = (long long)std::clamp(m, 0.0, kMaxRampPeriods);
    shape.totalGain = j * n * (n + 1) / 2 + double(shape.m) * shape.constantAcc + j * n * (n - 1) / 2;
    return shape;
}

} // namespace

KSpeedProfile makeSpeedProfile(double vMax, double acc, double jerkUp, double jerkDown, double startSpeed,
                               double endSpeed, double period)
{
    KSpeedProfile p;
    const double jerkScale = 1e4 * period * period * period;
    p.vMax = vMax * period;
    p.acc = acc * period * period;
    p.jerkUp = jerkUp * jerkScale;
    p.jerkDown = jerkDown * jerkScale;
    p.startSpeed = startSpeed * period;
    p.endSpeed = endSpeed * period;
    return p;
}

double reachableSpeed(double vS, double d, double vMax, double a, double c, double period)
{
    if (!(d > 0))
        return vS;
    if (!positive(a) || !positive(c) || !positive(period) || !std::isfinite(vS) || !std::isfinite(vMax))
        return std::min(vS, vMax);
    const double g = vS * period;
    const double accP = a * period * period;
    const double jerkP = c * 1e4 * period * period * period;

    // Distance needed to slow from the trial peak h back to g, with margin.
    const auto needed = [&](double h) {
        const double delta = h - g;
        if (delta <= 0)
            return 0.0;
        const double r = std::min(accP * accP / jerkP, delta);
        const double n = std::floor(std::sqrt(r / jerkP));
        if (n < 2)
            return 0.0;
        const double beta = r / (n * n);
        const double alpha = n * beta;
        const double m = std::floor((delta - r) / alpha);
        double speed = h, dec = 0, sum = 0;
        for (int k = 0; k < n; ++k) {
            dec += beta;
            speed -= dec;
            sum += speed;
        }
        // m periods at constant deceleration alpha: an arithmetic series.
        sum += m * speed - alpha * m * (m + 1) / 2;
        speed -= alpha * m;
        for (int k = 0; k < n; ++k) {
            dec -= beta;
            speed -= dec;
            sum += speed;
        }
        return 2 * delta + sum;
    };

    double lo = g, hi = vMax * period;
    for (int iter = 0; hi - lo >= 1e-6 && iter < 200; ++iter) {
        const double h = (lo + hi) / 2;
        if (d > needed(h))
            lo = h;
        else
            hi = h;
    }
    return (lo + hi) / 2 / period;
}

namespace {

// Calls f(gain) for the cumulative gain after each period of the ramp; the
// constant phase is reported as a whole by fConstant(gainBefore, acc, m).
template<typename PerPeriod, typename Constant>
void walkRamp(const RampShape &shape, double j, PerPeriod f, Constant fConstant)
{
    double accel = 0, gain = 0;
    for (long long k = 0; k < shape.n; ++k) {
        accel += j;
        gain += accel;
        f(gain);
    }
    fConstant(gain, shape.constantAcc, shape.m);
    gain += shape.constantAcc * double(shape.m);
    for (long long k = 0; k < shape.n; ++k) {
        accel -= j;
        gain += accel;
        f(gain);
    }
}

} // namespace

double rampDistance(const KSpeedProfile &profile, double v, double j)
{
    const double delta = profile.vMax - v;
    const RampShape shape = rampShape(profile.acc, delta, j);
    if (!(shape.totalGain > 0))
        return 0; // nothing to ramp, or a jump smaller than one period's change
    double sum = 0;
    walkRamp(
        shape, j, [&](double gain) { sum += gain; },
        [&](double gain, double acc, long long m) {
            const double dm = double(m);
            sum += dm * gain + acc * dm * (dm + 1) / 2;
        });
    const double periods = double(shape.m + 2 * shape.n);
    return periods * v + delta / shape.totalGain * sum;
}

std::vector<double> rampSteps(const KSpeedProfile &profile, double v, double j)
{
    std::vector<double> out;
    const double delta = profile.vMax - v;
    const RampShape shape = rampShape(profile.acc, delta, j);
    if (!(shape.totalGain > 0))
        return out;
    const double scale = delta / shape.totalGain;
    out.reserve(size_t(shape.m + 2 * shape.n));
    walkRamp(
        shape, j, [&](double gain) { out.push_back(v + gain * scale); },
        [&](double gain, double acc, long long m) {
            for (long long k = 1; k <= m; ++k)
                out.push_back(v + (gain + acc * double(k)) * scale);
        });
    // End exactly at the peak, and never pass it, despite rounding.
    for (double &speed : out)
        speed = std::min(speed, profile.vMax);
    if (!out.empty())
        out.back() = profile.vMax;
    return out;
}

void fitPeakSpeed(KSpeedProfile &profile, double distance)
{
    const auto need = [&](const KSpeedProfile &p) {
        return rampDistance(p, p.startSpeed, p.jerkUp) + rampDistance(p, p.endSpeed, p.jerkDown) + 2 * p.vMax;
    };
    if (distance > need(profile))
        return;
    KSpeedProfile trial = profile;
    double lo = std::max(profile.startSpeed, profile.endSpeed), hi = profile.vMax;
    for (int iter = 0; hi - lo >= 1e-8 && iter < 200; ++iter) {
        trial.vMax = (lo + hi) / 2;
        if (distance >= need(trial))
            lo = trial.vMax;
        else
            hi = trial.vMax;
    }
    profile.vMax = (lo + hi) / 2;
}

namespace {

StepsKind constantSpeedSteps(KSpeedProfile &profile, double distance)
{
    double speed = std::numeric_limits<double>::infinity();
    for (double v : {profile.vMax, profile.startSpeed, profile.endSpeed}) {
        if (positive(v))
            speed = std::min(speed, v);
    }
    double periods = std::isfinite(speed) ? std::ceil(distance / speed) : 1.0;
    periods = std::clamp(periods, 1.0, kMaxFallbackPeriods);
    profile.steps.assign(size_t(periods), distance / periods);
    return StepsKind::ConstantSpeed;
}

double sum(const std::vector<double> &values)
{
    double s = 0;
    for (double v : values)
        s += v;
    return s;
}

} // namespace

StepsKind generateSteps(KSpeedProfile &profile, double distance)
{
    profile.steps.clear();
    if (!(distance > 0) || !std::isfinite(distance))
        return StepsKind::None;
    const KSpeedProfile given = profile;
    const auto fallback = [&] {
        profile = given;
        return constantSpeedSteps(profile, distance);
    };
    if (!positive(profile.vMax) || !positive(profile.acc) || !positive(profile.jerkUp) ||
        !positive(profile.jerkDown) || !(profile.startSpeed >= 0) || !(profile.endSpeed >= 0) ||
        !std::isfinite(profile.startSpeed) || !std::isfinite(profile.endSpeed))
        return fallback();

    fitPeakSpeed(profile, distance);
    if (std::max(profile.jerkUp, profile.jerkDown) > profile.vMax)
        return fallback();

    const std::vector<double> up = rampSteps(profile, profile.startSpeed, profile.jerkUp);
    std::vector<double> down = rampSteps(profile, profile.endSpeed, profile.jerkDown);
    std::reverse(down.begin(), down.end());
    const double free = distance - sum(up) - sum(down);
    const double cruise = free > 0 ? std::floor(free / profile.vMax) : 0.0;
    const double total = cruise + double(up.size()) + double(down.size());
    if (total < 1 || total > kMaxRampPeriods * 3)
        return fallback();

    std::vector<double> &steps = profile.steps;
    steps.reserve(size_t(total));
    steps.insert(steps.end(), up.begin(), up.end());
    steps.insert(steps.end(), size_t(cruise), profile.vMax);
    steps.insert(steps.end(), down.begin(), down.end());

    // The distance left over by whole cruise periods is added as a smooth bump
    // of speed, so that no step jumps.
    const double q = total / 4;
    const double delta = (free - cruise * profile.vMax) * 0.5 / (q * q * q);
    double slope = 0, offset = 0;
    for (size_t p = 0; p < steps.size() && double(p) < 4 * q; ++p) {
        const double dp = double(p);
        slope += (dp < q || dp >= 3 * q) ? delta : -delta;
        offset += slope;
        steps[p] += offset;
    }
    const double residual = (distance - sum(steps)) / total;
    for (double &s : steps)
        s += residual;
    for (double s : steps) {
        if (!std::isfinite(s))
            return fallback();
    }
    return StepsKind::JerkLimited;
}

namespace {

// One axis of a sample list and the differences of one order that a filter
// clips. Positions are rebuilt from the changes of the differences alone, so
// that the long running sums add only small numbers.
struct Axis
{
    std::vector<double> pos;
    std::vector<double> diff; // differences of the current order, the first `order` of them 0
    std::vector<double> change; // what the filter changed in each difference
    int order = 0;

    Axis(const std::vector<QPointF> &points, bool y)
        : pos(points.size())
    {
        for (size_t i = 0; i < points.size(); ++i)
            pos[i] = y ? points[i].y() : points[i].x();
    }

    // Second (order 2) or third (order 3) differences: D0 = D1 (= D2) = 0.
    void formDifferences(int o)
    {
        order = o;
        const size_t n = pos.size();
        diff.assign(n, 0.0);
        change.assign(n, 0.0);
        for (size_t i = 2; i < n; ++i)
            diff[i] = (pos[i] - pos[i - 1]) - (pos[i - 1] - pos[i - 2]);
        if (order == 3) {
            double previous = 0;
            for (size_t i = 2; i < n; ++i) {
                const double acc = diff[i];
                diff[i] = acc - previous;
                previous = acc;
            }
        }
    }

    // Adds the positions the changed differences give by running sums. The
    // spreading keeps the last position in exact arithmetic; the rounding left
    // over is taken out along a straight line, which changes no second or
    // third difference, so that the last position stays exactly where it was.
    void applyChanges()
    {
        const size_t n = pos.size();
        const auto walk = [&](auto &&visit) {
            double d3 = 0, d2 = 0, d1 = 0;
            for (size_t i = 1; i < n; ++i) {
                if (order == 3) {
                    d3 += change[i];
                    d2 += d3;
                } else {
                    d2 += change[i];
                }
                d1 += d2;
                visit(i, d1);
            }
        };
        double residual = 0;
        walk([&](size_t, double shift) { residual = shift; });
        walk([&](size_t i, double shift) { pos[i] += shift - residual * double(i) / double(n - 1); });
    }

    void writeTo(std::vector<QPointF> &points, bool y) const
    {
        for (size_t i = 0; i < points.size(); ++i) {
            if (y)
                points[i].setY(pos[i]);
            else
                points[i].setX(pos[i]);
        }
    }
};

// Clips differences outside +-bound to +-clipFactor*bound and spreads the
// excess to the neighbours by spread(i, excess). Returns after a sweep that
// changed nothing or after maxSweeps.
template<typename Spread>
void clipSweeps(Axis &axis, size_t first, size_t last, double bound, double clipFactor, int maxSweeps,
                Spread spread)
{
    std::vector<double> &d = axis.diff;
    for (int sweep = 0; sweep < maxSweeps; ++sweep) {
        bool changed = false;
        for (size_t i = first; i <= last; ++i) {
            if (std::fabs(d[i]) <= bound)
                continue;
            const double clipped = std::copysign(clipFactor * bound, d[i]);
            const double excess = d[i] - clipped;
            d[i] = clipped;
            axis.change[i] -= excess;
            spread(i, excess);
            changed = true;
        }
        if (!changed)
            return;
    }
}

void addToDifference(Axis &axis, size_t i, double value)
{
    axis.diff[i] += value;
    axis.change[i] += value;
}

void limitAccelerationAxis(Axis &axis, double bound)
{
    const size_t n = axis.pos.size();
    if (n < 22)
        return;
    axis.formDifferences(2);
    clipSweeps(axis, 11, n - 11, bound, 0.9, 10, [&](size_t i, double excess) {
        for (size_t k = 1; k <= 10; ++k) {
            addToDifference(axis, i - k, excess / 20);
            addToDifference(axis, i + k, excess / 20);
        }
    });
    axis.applyChanges();
}

void limitJerkAxis(Axis &axis, double bound)
{
    const size_t n = axis.pos.size();
    axis.formDifferences(3);
    if (n < 39)
        return;
    const double w = kJerkSpreadWeight;
    clipSweeps(axis, 19, n - 20, bound, 0.95, 100, [&](size_t i, double excess) {
        const double u = excess * 0.5 / (14 * w - 4);
        for (size_t k = 1; k <= 18; ++k) {
            const double add = k <= 14 ? w * u : -u;
            addToDifference(axis, i - k, add);
            addToDifference(axis, i + k, add);
        }
    });
    axis.applyChanges();
}

} // namespace

void limitAcceleration(std::vector<QPointF> &points, double acc, double period)
{
    if (points.size() < 22)
        return;
    const double bound = acc * 1.5 * period * period;
    for (bool y : {false, true}) {
        Axis axis(points, y);
        limitAccelerationAxis(axis, bound);
        axis.writeTo(points, y);
    }
}

std::vector<double> limitJerk(std::vector<QPointF> &points, double acc, double jerk, double contourError,
                              double period, bool edgeMarks)
{
    const size_t n = points.size();
    if (!(period >= 1e-4) || n < 3)
        return {0.0};
    const double accBound = acc * 1.5 * period * period;
    const double bound = jerk * 1.05 * 1e4 * period * period * period;
    Axis x(points, false), y(points, true);
    for (Axis *axis : {&x, &y}) {
        limitAccelerationAxis(*axis, accBound);
        limitJerkAxis(*axis, bound);
    }

    std::vector<double> displacement(n);
    for (size_t i = 0; i < n; ++i) {
        displacement[i] = std::hypot(x.pos[i] - points[i].x(), y.pos[i] - points[i].y());
        points[i] = QPointF(x.pos[i], y.pos[i]);
    }

    if (edgeMarks) {
        // The sweeps cannot reach the jerk of the first and last samples; a
        // jerk left there is reported as a large displacement, so that the
        // planner lowers it at its source.
        const auto outside = [&](size_t i) {
            return std::fabs(x.diff[i]) > bound || std::fabs(y.diff[i]) > bound;
        };
        for (size_t i = std::min<size_t>(20, n - 1); i >= 1; --i) {
            if (outside(i)) {
                displacement[i] = contourError * 10;
                break;
            }
        }
        for (size_t i = n > 20 ? n - 20 : 0; i + 2 <= n; ++i) {
            if (outside(i)) {
                displacement[i] = contourError * 10;
                break;
            }
        }
    }
    return displacement;
}
