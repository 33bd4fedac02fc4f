/*
 * Numeric helpers for planning on polylines and sampled positions, from corner splitting and jerk
 * limiting to smoothing and circle fitting. They keep no state between calls; limitJerk and the
 * smoothing functions overwrite the values they are given.
 */
#include "ifovhelpers.h"

#include "planmath.h"

#include <cmath>

namespace NS_ORV_OTV2 {

double turnAngle(const PlanPoint &a, const PlanPoint &b, const PlanPoint &c)
{
    const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - b.x, vy = c.y - b.y;
    const double d = ux * vx + uy * vy;
    // A zero-length leg divides 0 by 0: NaN.
    const double angle = std::acos(std::fabs(d) / (std::hypot(ux, uy) * std::hypot(vx, vy)));
    // The absolute value above folds the angle into 0 to a quarter turn; a negative dot product
    // unfolds it. Straight on gives 0, a square corner about 1.571 and a full reversal 3.14159265.
    return d < 0 ? 3.14159265 - angle : angle;
}

std::vector<PlanPolyline> splitAtCorners(const std::vector<PlanPolyline> &paths)
{
    std::vector<PlanPolyline> out;
    for (const PlanPolyline &p : paths) {
        if (p.empty())
            continue;
        const size_t n = p.size();
        PlanPolyline piece {p[0]};
        for (size_t k = 1; k + 1 < n; ++k) {
            // 0.3 rad is about 17 degrees. The corner point ends one piece and begins the next, so
            // the pieces still join up. A NaN from repeated points compares false and does not
            // split.
            if (turnAngle(p[k - 1], p[k], p[k + 1]) > 0.3) {
                piece.push_back(p[k]);
                out.push_back(std::move(piece));
                piece.clear();
            }
            piece.push_back(p[k]);
        }
        // A one-point path comes out as that point twice, so every piece has at least two points.
        piece.push_back(p[n - 1]);
        out.push_back(std::move(piece));
    }
    return out;
}

double powInt(double x, int n)
{
    return n == 2 ? x * x : std::pow(x, n);
}

void limitJerk(std::vector<PlanPoint> &samples, double period)
{
    const size_t n = samples.size();
    if (n < 2 || !(period > 0))
        return;
    // Reach of the correction in samples: a period of 0.001 s gives e = 10, f = 35 and a limit of
    // 0.00005 per sample cubed.
    const long e = long(0.01 / period), f = long(3.5 * e);
    const double h = kJerkKernelWeight;
    const double limit = 50000 * period * period * period;
    // Differences per coordinate: velocity, acceleration, jerk.
    std::vector<double> v[2], a[2], j[2];
    for (int c = 0; c < 2; ++c) {
        auto coord = [&](size_t k) { return c == 0 ? samples[k].x : samples[k].y; };
        v[c].resize(n);
        a[c].resize(n);
        j[c].resize(n);
        for (size_t k = 1; k < n; ++k)
            v[c][k] = coord(k) - coord(k - 1);
        v[c][0] = v[c][1];
        for (size_t k = 1; k < n; ++k)
            a[c][k] = v[c][k] - v[c][k - 1];
        a[c][0] = a[c][1];
        for (size_t k = 1; k < n; ++k)
            j[c][k] = a[c][k] - a[c][k - 1];
        j[c][0] = j[c][1];
    }
    const long span = e + f;
    for (int pass = 0; pass < 100; ++pass) {
        bool violated = false;
        if (long(n) > 2 * e + 2 * f + 1) {
            // The bounds keep k - span at 1 or more and k + span inside the array; jerk closer to
            // either end is not tested.
            for (long k = span + 1; k <= long(n) - span - 1; ++k) {
                for (int c = 0; c < 2; ++c) {
                    std::vector<double> &jc = j[c];
                    if (!(std::fabs(jc[size_t(k)]) > limit))
                        continue;
                    const double u = std::copysign(0.9 * limit, jc[size_t(k)]);
                    // The f inner neighbours on each side gain p * h and the e outer ones lose p,
                    // which adds up to exactly what the centre gives away. The total jerk is kept,
                    // and with it the acceleration beyond the span.
                    const double p = (jc[size_t(k)] - u) * 0.5 / (f * h - e);
                    jc[size_t(k)] = u;
                    for (long i = 1; i <= f; ++i) {
                        jc[size_t(k - i)] += p * h;
                        jc[size_t(k + i)] += p * h;
                    }
                    for (long i = f + 1; i <= span; ++i) {
                        jc[size_t(k - i)] -= p;
                        jc[size_t(k + i)] -= p;
                    }
                    violated = true;
                }
            }
        }
        // Sums the jerk back up to positions from sample 0, which stays where it is.
        for (int c = 0; c < 2; ++c)
            for (size_t k = 1; k < n; ++k) {
                a[c][k] = a[c][k - 1] + j[c][k];
                v[c][k] = v[c][k - 1] + a[c][k];
                double &pos = c == 0 ? samples[k].x : samples[k].y;
                pos = (c == 0 ? samples[k - 1].x : samples[k - 1].y) + v[c][k];
            }
        if (!violated)
            break;
    }
}

void smoothPolyline(std::vector<double> &values, int n)
{
    const size_t k = values.size();
    if (k < 2)
        return;
    for (int round = 0; round < n; ++round) {
        // Each round reads from a copy, so no value mixes old and new neighbours. One round turns
        // 0, 3, 0 into 0.6, 1, 0.6.
        const std::vector<double> u = values;
        values[0] = 0.8 * u[0] + 0.2 * u[1];
        for (size_t i = 1; i + 1 < k; ++i)
            values[i] = (u[i - 1] + u[i] + u[i + 1]) / 3;
        values[k - 1] = 0.2 * u[k - 2] + 0.8 * u[k - 1];
    }
}

// Leaves both end values as they are: one round turns 0, 3, 0 into 0, 1, 0.
void smoothPolylineInner(std::vector<double> &values, int n)
{
    const size_t k = values.size();
    if (k < 3)
        return;
    for (int round = 0; round < n; ++round) {
        const std::vector<double> u = values;
        for (size_t i = 1; i + 1 < k; ++i)
            values[i] = (u[i - 1] + u[i] + u[i + 1]) / 3;
    }
}

void smoothPolylineCompensated(std::vector<double> &values, int n, double factor)
{
    const std::vector<double> original = values;
    smoothPolyline(values, n);
    // Adds in advance what smoothing takes away. With 0, 3, 0, one round and factor 1, the peak
    // goes in as 5 and comes out near 1.27 instead of 1.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = original[i] + (original[i] - values[i]) * factor;
    smoothPolyline(values, n);
}

size_t nearestPolygonByStart(const PlanMultiPolygon &polygons, const PlanPoint &point)
{
    size_t best = 0;
    double bestDistance = 0;
    for (size_t i = 0; i < polygons.size(); ++i) {
        const auto &outer = polygons[i].outer();
        if (outer.empty())
            continue;
        const double d = dist(outer.front(), point);
        // The last condition lets the first polygon with an outline replace an empty one at index
        // 0. If none has an outline, the result is 0.
        if (i == 0 || d < bestDistance || polygons[best].outer().empty()) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

bool circleThroughPoints(const PlanPoint &p1, const PlanPoint &p2, const PlanPoint &p3, PlanPoint &centre,
                         double &radius)
{
    auto agree = [](double a, double b, double c) {
        return std::fabs(a - b) < 0.001 && std::fabs(b - c) < 0.001 && std::fabs(a - c) < 0.001;
    };
    if (agree(p1.x, p2.x, p3.x) || agree(p1.y, p2.y, p3.y))
        return false;
    double f = p2.y - p1.y, g = p3.y - p2.y;
    if (f == 0)
        f = 0.001;
    if (g == 0)
        g = 0.001;
    // Slopes of the two perpendicular bisectors, which meet in the centre: (5, 0), (4, 3) and (3,
    // 4) give 1/3 and 1, centre (0, 0) and radius 5.
    const double m1 = -(p2.x - p1.x) / f, m2 = -(p3.x - p2.x) / g;
    // Points on one slanted line: the bisectors never meet.
    if (m1 == m2)
        return false;
    const double ax = (p1.x + p2.x) / 2, ay = (p1.y + p2.y) / 2, bx = (p2.x + p3.x) / 2, by = (p2.y + p3.y) / 2;
    centre.x = (m1 * ax - ay - m2 * bx + by) / (m1 - m2);
    centre.y = (m2 * m1 * bx - m1 * by - m2 * m1 * ax + m2 * ay) / (m2 - m1);
    radius = dist(p1, centre);
    return std::isfinite(radius);
}

} // namespace NS_ORV_OTV2
