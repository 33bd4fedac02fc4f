/*
 * Turns cutting paths into one list of positions per path, one position per period. The paths are
 * joined into a single polyline, which is split where the motion must stop and rounded at sharp
 * corners; each resulting piece is then planned on its own, and the samples of all pieces are
 * filtered together and cut back into paths. The junctions recorded while joining are the only
 * link between the samples and the input paths, so joining must come first and splitting last.
 * Rounding shortens the route, so a junction's length only says where to look, and its end point
 * decides the cut.
 */
#include "geometry/interpolation.h"

#include "geometry/chaining.h"
#include "geometry/interpolationplan.h"
#include "geometry/pointmath.h"
#include "geometry/speedprofile.h"

#include <boost/geometry/algorithms/simplify.hpp>
#include <boost/geometry/geometries/linestring.hpp>
#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/strategies/strategies.hpp>

#include <algorithm>
#include <cmath>

namespace bg = boost::geometry;

namespace {

constexpr double kSamePoint = 1e-6; // units
constexpr double kReversalTurn = 2.95; // rad; a sharper turn stops the motion
constexpr double kRoundedTurn = 0.2; // rad; a gentler turn is cut as it is
constexpr int kJunctionSearch = 100; // samples either side of the expected junction
// About 5.5 hours at 1 ms: a longer motion means limits far outside any
// machine's range, and is refused before it exhausts memory.
constexpr double kMaxSamples = 2e7;

double polylineLength(const KPathPoints &points)
{
    double length = 0;
    for (size_t i = 1; i < points.size(); ++i)
        length += distance(points[i - 1], points[i]);
    return length;
}

// Cut-back points and corner, simplified samples of the Bezier Q0, P, P, Q3
// without its end points.
void appendRoundedCorner(KPathPoints &piece, const QPointF &corner, const QPointF &next, double cutBack,
                         double simplify)
{
    // This may be the final sample of the preceding corner rather than a vertex, so two close
    // corners share the segment between them and the second gets what is left.
    const QPointF last = piece.back();
    const double toLast = distance(corner, last);
    const double toNext = distance(corner, next);
    // A cut-back longer than the side stops at the side's end. That branch also covers a zero
    // distance, which would otherwise divide by zero.
    const QPointF q0 = toLast <= cutBack ? last : corner + (last - corner) * (cutBack / toLast);
    const QPointF q3 = toNext <= cutBack ? next : corner + (next - corner) * (cutBack / toNext);

    using Point = bg::model::d2::point_xy<double>;
    bg::model::linestring<Point> samples, simplified;
    for (int k = 1; k <= 29; ++k) {
        const double t = k / 30.0, u = 1 - t;
        // The two middle control points are both the corner.
        const QPointF b = q0 * (u * u * u) + corner * (3 * u * t) + q3 * (t * t * t);
        samples.push_back(Point(b.x(), b.y()));
    }
    bg::simplify(samples, simplified, simplify);
    for (const Point &p : simplified)
        piece.push_back(QPointF(p.x(), p.y()));
}

} // namespace

// The clamp on lowpassFreq comes before the scaling, so jerk itself may leave [1, 20]: 10 Hz with
// lineAccelerate 2000 gives 10 * sqrt(4) = 20, and 20 Hz gives 40.
KInterpolationParams::KInterpolationParams(double lineSpeed, double lineAccelerate, double cornerError,
                                           double curveError, double lowpassFreq, double period)
    : lineSpeed(lineSpeed)
    , lineAccelerate(lineAccelerate)
    , cornerError(std::clamp(cornerError, 0.01, 0.3))
    , curveError(std::clamp(curveError, 0.005, 0.1))
    , jerk(std::clamp(lowpassFreq, 1.0, 20.0) * std::sqrt(lineAccelerate / 500))
    , period(period)
{ }

// The first unusable field is reported. lineAccelerate is tested before jerk because a bad
// acceleration also spoils the jerk derived from it. The constructor's ranges are not tested
// again, so a field assigned later only has to be positive.
QString KInterpolationParams::check() const
{
    const auto positive = [](double v) { return std::isfinite(v) && v > 0; };
    if (!positive(lineSpeed))
        return QStringLiteral("lineSpeed must be a positive number (got %1)").arg(lineSpeed);
    if (!positive(lineAccelerate))
        return QStringLiteral("lineAccelerate must be a positive number (got %1)").arg(lineAccelerate);
    if (!positive(cornerError))
        return QStringLiteral("cornerError must be a positive number (got %1)").arg(cornerError);
    if (!positive(curveError))
        return QStringLiteral("curveError must be a positive number (got %1)").arg(curveError);
    if (!positive(jerk))
        return QStringLiteral("jerk must be a positive number (got %1)").arg(jerk);
    if (!positive(period))
        return QStringLiteral("period must be a positive number (got %1)").arg(period);
    if (!std::isfinite(cornerSimplify) || cornerSimplify < 0)
        return QStringLiteral("cornerSimplify must be a number of at least 0 (got %1)").arg(cornerSimplify);
    return QString();
}

KPathPoints joinPaths(const std::vector<KPathPoints> &paths, std::vector<KPathJunction> &junctions)
{
    KPathPoints joined;
    junctions.clear();
    for (const KPathPoints &path : paths) {
        if (path.empty())
            continue;
        // The travel from the previous path's end counts towards this path: after a path ending at
        // (10,0), the path (10,5) to (20,5) gets 5 + 10 = 15.
        double length = joined.empty() ? 0.0 : distance(joined.back(), path.front());
        for (size_t i = 0; i < path.size(); ++i) {
            if (i > 0)
                length += distance(path[i - 1], path[i]);
            // The comparison is with the last point kept, not the last one read, so a run of tiny
            // steps still yields a point once it has moved far enough.
            if (joined.empty() || distance(joined.back(), path[i]) > kSamePoint)
                joined.push_back(path[i]);
        }
        // A last point dropped as too near its predecessor takes that one's
        // place, so that the motion ends exactly where the path ends.
        if (joined.size() >= 2 && joined.back() != path.back())
            joined.back() = path.back();
        // Recorded even when the path added no point, to keep the number of lists equal to the
        // number of non-empty paths.
        junctions.push_back({length, joined.back()});
    }
    // The last path ends where the samples end, a cut that splitAtJunctions adds itself.
    if (!junctions.empty())
        junctions.pop_back();
    return joined;
}

std::vector<KPathPoints> roundCorners(const KPathPoints &joined, double cornerError, double cornerSimplify)
{
    std::vector<KPathPoints> pieces;
    if (joined.empty())
        return pieces;
    const size_t n = joined.size();
    KPathPoints current {joined.front()};
    for (size_t i = 1; i + 1 < n; ++i) {
        const QPointF &p = joined[i];
        const double turn = turnAngle(joined[i - 1], p, joined[i + 1]);
        if (turn > kReversalTurn) {
            // The reversal point ends one piece and starts the next. As each piece is planned from
            // rest to rest, the motion stops there.
            current.push_back(p);
            pieces.push_back(std::move(current));
            current = KPathPoints {p};
        } else if (turn > kRoundedTurn) {
            // The sine cancels out: with both cut-backs at full length the curve passes the corner
            // at cornerError * k / 4. A right-angle turn (1.57 rad, k = 3) thus misses its corner
            // by 0.75 * cornerError, and the sharpest turns by the whole of it.
            const double k = turn > 2 ? 4 : turn > 1 ? 3 : 2;
            appendRoundedCorner(current, p, joined[i + 1], cornerError * k / std::sin(turn / 2), cornerSimplify);
        } else {
            current.push_back(p);
        }
    }
    if (n >= 2)
        current.push_back(joined.back());
    pieces.push_back(std::move(current));
    return pieces;
}

std::vector<KPathPoints> splitAtJunctions(const KPathPoints &samples,
                                          const std::vector<KPathJunction> &junctions)
{
    const size_t n = samples.size();
    std::vector<double> running(n, 0.0);
    for (size_t i = 1; i < n; ++i)
        running[i] = running[i - 1] + distance(samples[i - 1], samples[i]);

    std::vector<size_t> cuts {0};
    for (const KPathJunction &junction : junctions) {
        const size_t previous = cuts.back();
        // Measured from the cut actually made, so that the length lost to rounding does not add up
        // over many paths.
        const double target = (n ? running[previous] : 0.0) + junction.length;
        // With samples 1 apart at x = 0 to 10 and a junction of length 4 ending at x = 4, this
        // gives 5; the search then settles on 4, and the lists hold 4 and 7 samples.
        const size_t expected =
            size_t(std::upper_bound(running.begin(), running.end(), target) - running.begin());
        const size_t centre = std::min(expected, n ? n - 1 : 0);
        const size_t lo = centre > size_t(kJunctionSearch) ? centre - kJunctionSearch : 0;
        const size_t hi = std::min(centre + kJunctionSearch, n ? n - 1 : 0);
        size_t best = std::max(lo, previous);
        double bestDist = -1;
        for (size_t i = std::max(lo, previous); i <= hi && i < n; ++i) {
            const double dx = samples[i].x() - junction.end.x(), dy = samples[i].y() - junction.end.y();
            const double d = dx * dx + dy * dy;
            // Of equally near samples the first wins, so a position repeated at a stop goes to the
            // following list.
            if (bestDist < 0 || d < bestDist) {
                bestDist = d;
                best = i;
            }
        }
        // Cuts never go back, so that no list has a negative size.
        cuts.push_back(std::clamp(best, previous, n));
    }
    cuts.push_back(n);

    std::vector<KPathPoints> lists;
    lists.reserve(cuts.size() - 1);
    for (size_t k = 0; k + 1 < cuts.size(); ++k)
        lists.emplace_back(samples.begin() + std::ptrdiff_t(cuts[k]),
                           samples.begin() + std::ptrdiff_t(cuts[k + 1]));
    return lists;
}

std::vector<KPathPoints> interpolateCutPaths(const KInterpolationParams &params,
                                             const std::vector<KPathPoints> &paths,
                                             const std::atomic<bool> &stop)
{
    if (!params.check().isEmpty())
        return {};
    // Must precede joining: a distance that is not a number fails the comparison there, and the
    // point would vanish unnoticed.
    for (const KPathPoints &path : paths) {
        if (!std::all_of(path.begin(), path.end(), isFinitePoint))
            return {};
    }
    std::vector<KPathJunction> junctions;
    const KPathPoints joined = joinPaths(paths, junctions);
    // The length at full cruise speed gives a low estimate of the periods, before any planning.
    // Ramps and slow curves add more, hence the second test on the real count below.
    if (joined.size() < 2 || polylineLength(joined) / (params.lineSpeed * params.period) > kMaxSamples)
        return {};

    KPathPoints samples;
    for (const KPathPoints &piece : roundCorners(joined, params.cornerError, params.cornerSimplify)) {
        // Relaxed order is enough, as the flag stands for itself and announces no other data.
        if (stop.load(std::memory_order_relaxed))
            return {};
        const KPathPoints pieceSamples = planPieceMotion(piece, params, &stop);
        samples.insert(samples.end(), pieceSamples.begin(), pieceSamples.end());
        if (double(samples.size()) > kMaxSamples)
            return {};
    }
    // The pieces were planned separately, so this pass over the whole list also covers the places
    // where they meet.
    limitJerk(samples, params.lineAccelerate, params.jerk, params.curveError, params.period, true);
    // A stop during the last piece leaves its samples out, and this test keeps such a partial
    // motion from being returned.
    if (stop.load(std::memory_order_relaxed))
        return {};
    return splitAtJunctions(samples, junctions);
}
