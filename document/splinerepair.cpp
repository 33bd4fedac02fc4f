/*
 * Rebuilds the smooth stretches of a path from fitted splines. fitSplinePath has splitAtCorners
 * cut the path into runs and hands them one by one to repairRun, which thins the run, fills its
 * long lines with points, fits the spline and thins the samples again. An empty result from
 * repairRun means that the run could not be rebuilt, and the original run is copied instead. The
 * results are joined in path order, and no state is kept between calls.
 */
#include "document/splinerepair.h"

#include "geometry/pointmath.h"
#include "geometry/splinefit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double CornerThresholdDeg = 20; // turns sharper than this end a run
constexpr double RunSimplifyTol = 0.01; // mm
constexpr double DensifyStep = 0.01; // mm
constexpr double DensifyMinLength = 3; // mm: shorter segments are not densified
constexpr double OutputSimplifyTol = 1e-4; // mm
constexpr int ThinningWindow = 2000; // points

bool isLead(const KCutSegment &s)
{
    return s.flags & KCutSegment::Lead;
}

// Degrees in [0, 360).
double directionDeg(double rad)
{
    const double d = std::fmod(rad * RadToDeg, 360.0);
    return d < 0 ? d + 360.0 : d;
}

// The smaller angle between the two directions, the same for left and right turns: 350 and 10
// degrees differ by 340, which gives a turn of 20.
double turnDeg(const KCutSegment &current, const KCutSegment &following)
{
    const double b = std::fabs(directionDeg(current.endAngle()) - directionDeg(following.startAngle()));
    return std::min(b, 360.0 - b);
}

// Squared distance in single precision, as the thinning has always measured:
// the chord is clamped at its far end only.
float chordDistance2(const QPointF &p, const QPointF &a, const QPointF &e)
{
    const float dx = float(e.x() - a.x());
    const float dy = float(e.y() - a.y());
    const float px = float(p.x() - a.x());
    const float py = float(p.y() - a.y());
    const float len2 = dx * dx + dy * dy;
    // Coincident ends leave no direction to project on, and the division below would be by zero.
    if (len2 == 0.0f)
        return px * px + py * py;
    // With a at (0, 0) and e at (10, 0), the point (13, 4) has u = 1.3, is clamped and gives 9 +
    // 16 = 25, while (-3, 4) keeps u = -0.3 and gives 16.
    float u = (px * dx + py * dy) / len2;
    if (u > 1.0f)
        u = 1.0f;
    const float qx = px - u * dx;
    const float qy = py - u * dy;
    return qx * qx + qy * qy;
}

KCutPath linesThrough(const std::vector<QPointF> &points)
{
    KCutPath out;
    for (std::size_t i = 1; i < points.size(); ++i)
        out.segments.push_back(KCutSegment(points[i - 1], points[i]));
    return out;
}

double pathLength(const KCutPath &path)
{
    double len = 0;
    for (const KCutSegment &s : path.segments)
        len += s.length();
    return len;
}

// The run rebuilt through the spline's samples; empty when it is too short
// for two samples or gives no fit.
KCutPath repairRun(const KCutPath &run, double spacing)
{
    const KCutPath thinned = simplifyPath(run, RunSimplifyTol, 1);
    const KCutPath dense = densifyLongSegments(thinned, DensifyStep);
    const double length = pathLength(dense);
    const double samples = std::floor(length / spacing);
    // Written as a negation so that a NaN is refused too. A run without segments has length 0 and
    // also leaves here, before back() is called on its list.
    if (!(samples >= 2))
        return {};
    // A 5 mm run at 0.0001 mm spacing asks for 50000 samples and gets 5001. A run under 0.001 mm
    // has a cap of 1, which the outer max lifts to 2. The limits apply in double, before the
    // conversion to int could overflow.
    const double cap = std::min(double(MaxRepairSamples), std::floor(length / MinSampleSpacing) + 1);
    const int count = int(std::max(2.0, std::min(samples, cap)));

    // The thinned run is lines only, so its densified form needs no flattening.
    std::vector<SplinePoint> points;
    points.reserve(dense.segments.size() + 1);
    for (const KCutSegment &s : dense.segments) {
        const QPointF p = s.startPoint();
        points.push_back({p.x(), p.y(), 0});
    }
    const QPointF end = dense.segments.back().endPoint();
    points.push_back({end.x(), end.y(), 0});

    Spline fit;
    fit.setPoints(std::move(points), count);
    const std::vector<SplinePoint> sampled = fit.fitAndSample(Spline::ClampedEnds);
    if (fit.sampleParameters().size() < 2)
        return {};
    std::vector<QPointF> polyline;
    polyline.reserve(sampled.size());
    for (const SplinePoint &p : sampled)
        polyline.emplace_back(p.x, p.y);
    return simplifyPath(linesThrough(polyline), OutputSimplifyTol, 1);
}

} // namespace

KCutPath fitSplinePath(const KCutPath &path, double spacing)
{
    if (!(spacing > 0))
        return {};
    const std::vector<KCutPath> runs = splitAtCorners(path, CornerThresholdDeg);
    if (runs.empty())
        return path;
    KCutPath out;
    for (const KCutPath &run : runs) {
        KCutPath repaired = repairRun(run, spacing);
        if (repaired.segments.empty())
            out.segments.insert(out.segments.end(), run.segments.begin(), run.segments.end());
        else
            out.segments.splice(out.segments.end(), repaired.segments);
    }
    return out;
}

std::vector<KCutPath> splitAtCorners(const KCutPath &path, double thresholdDeg)
{
    std::vector<KCutPath> runs;
    KCutPath run;
    // An empty run is not stored, so closing twice in a row is harmless. The reassignment gives
    // run a known empty state after the move.
    const auto closeRun = [&] {
        if (!run.segments.empty()) {
            runs.push_back(std::move(run));
            run = KCutPath();
        }
    };
    if (path.segments.size() < 2)
        return runs;
    // The loop looks at neighbouring pairs, so it stops one short of the end. The corner from the
    // last segment back to the first is not examined: a closed path begins a run at its start
    // point.
    const auto last = std::prev(path.segments.end());
    for (auto it = path.segments.begin(); it != last; ++it) {
        const KCutSegment &current = *it;
        const KCutSegment &following = *std::next(it);
        const bool followingIsLast = std::next(it) == last;
        if (isLead(current)) {
            // A real last segment behind a lead still belongs to the path.
            if (followingIsLast && !isLead(following)) {
                closeRun();
                run.segments.push_back(following);
            }
            continue;
        }
        const double b = turnDeg(current, following);
        run.segments.push_back(current);
        // The last segment gets no pass of its own. A corner before it closes the run first, so
        // that it starts a new run, which the test below then closes: a square at a threshold of
        // 20 degrees gives four runs of one side.
        if (followingIsLast) {
            if (thresholdDeg < b)
                closeRun();
            if (!isLead(following))
                run.segments.push_back(following);
        }
        if (thresholdDeg < b)
            closeRun();
    }
    closeRun();
    return runs;
}

KCutPath simplifyPath(const KCutPath &path, double tol, double keep2)
{
    KCutPath flat = flattenCutPath(path, 0.001);
    if (flat.segments.size() <= 1)
        return flat;
    std::vector<QPointF> points;
    points.reserve(flat.segments.size() + 1);
    for (const KCutSegment &s : flat.segments)
        points.push_back(s.startPoint());
    points.push_back(flat.segments.back().endPoint());

    const int n = int(points.size());
    std::vector<char> forced(points.size(), 0);
    for (int i = 0; i + 1 < n; ++i) {
        const float dx = float(points[i + 1].x() - points[i].x());
        const float dy = float(points[i + 1].y() - points[i].y());
        if (dx * dx + dy * dy > keep2)
            forced[i] = forced[i + 1] = 1;
    }
    // A point kept every so often bounds every scan, so that thinning a long
    // wavy run takes time in proportion to its length.
    for (int i = ThinningWindow; i + 1 < n; i += ThinningWindow)
        forced[i] = 1;
    std::vector<QPointF> kept;
    kept.reserve(points.size());
    kept.push_back(points.front());
    // The distances compared are squares, so the tolerance goes in squared: 0.01 mm becomes
    // 0.0001.
    farthestPointSimplify(points, 0, n - 1, tol * tol, kept, forced);
    kept.push_back(points.back());
    return linesThrough(kept);
}

void farthestPointSimplify(const std::vector<QPointF> &points, int first, int last, double tol2,
                           std::vector<QPointF> &out, const std::vector<char> &forced)
{
    // A frame is the span still to thin; appendFirst marks a span whose start
    // was chosen by its parent and is appended once the part before it is done.
    struct Frame
    {
        int a;
        int e;
        bool appendFirst;
    };
    std::vector<Frame> stack {{first, last, false}};
    const float limit = float(tol2);
    while (!stack.empty()) {
        Frame f = stack.back();
        stack.pop_back();
        if (f.appendFirst)
            out.push_back(points[f.a]);
        int a = f.a;
        const int e = f.e;
        while (e - a > 1) {
            int chosen = -1;
            float farthest = limit;
            for (int i = a + 1; i < e; ++i) {
                // The first forced point ends the scan even if an earlier point lies farther out;
                // the points before it are judged again in the span from a to chosen.
                if (forced[i]) {
                    chosen = i;
                    break;
                }
                const float d = chordDistance2(points[i], points[a], points[e]);
                if (d > farthest) {
                    farthest = d;
                    chosen = i;
                }
            }
            if (chosen < 0)
                break;
            if (chosen - a > 1) {
                // The span pushed last is taken first, so the later part goes in first. With a =
                // 0, e = 10 and chosen = 4, the span 0 to 4 is thinned, then point 4 is appended,
                // then 4 to 10 is thinned.
                stack.push_back({chosen, e, true});
                stack.push_back({a, chosen, false});
                break;
            }
            out.push_back(points[chosen]);
            a = chosen;
        }
    }
}

KCutPath densifyLongSegments(const KCutPath &path, double step)
{
    KCutPath out;
    for (const KCutSegment &s : path.segments) {
        if (s.length() <= DensifyMinLength)
            out.segments.push_back(s);
        else
            out.segments.splice(out.segments.end(), subdivideSegment(s, step));
    }
    return out;
}

KSegmentList subdivideSegment(const KCutSegment &segment, double step)
{
    if (segment.isArc())
        return segment.toLines(step).segments;
    KSegmentList pieces;
    const double length = segment.length();
    if (!(step > 0) || !std::isfinite(length))
        return {segment};
    // A 20 m line at 0.01 mm would need 2000000 pieces, so its step rises to 0.02 mm.
    step = std::max(step, length / MaxSegmentPieces);
    const QPointF a = segment.startPoint();
    const QPointF b = segment.endPoint();
    const double span = std::hypot(b.x() - a.x(), b.y() - a.y());
    if (!(span > 0))
        return {segment};
    const QPointF unit = (b - a) / span;
    const double m = length / step;
    QPointF previous = a;
    int k = 1;
    for (; m > k; ++k) {
        // Measured from a and not from the previous point, so that rounding errors do not add up.
        const QPointF p = a + unit * (k * step);
        pieces.push_back(KCutSegment(previous, p));
        previous = p;
    }
    // What is left after the whole steps: 3.5 mm at step 1 ends the loop with k = 4 and leaves
    // 0.5, and 3 mm ends it with k = 3 and leaves a full 1. The last piece ends exactly at b.
    if (step * (m - k + 1) >= 0.001)
        pieces.push_back(KCutSegment(previous, b));
    return pieces;
}
