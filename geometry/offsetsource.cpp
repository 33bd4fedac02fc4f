/*
 * Cleans polylines before they are offset, tidies the loops an offset produces and checks the
 * finished result against its source. prepareOffsetSource validates and copies its input first,
 * then has removeFoldBacks strip closed shapes, and last halves long arcs. removeFoldBacks edits
 * its polyline in place, while splitAtPinches takes a loop over and returns its parts. The two
 * distance functions search a spatial index whose entry numbers must be the segment numbers of the
 * polyline passed with it, and they borrow a scratch stack from the caller.
 */
#include "offsetsource.h"

#include "curves.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace KBulgeTolerance;

// The limit itself still passes. Bulges are tested for being finite only, as they are ratios and
// not coordinates.
bool usable(double v)
{
    return std::isfinite(v) && std::fabs(v) <= KOffsetCoordinateLimit;
}

} // namespace

// The switch has no default, so a compiler can warn about a status added without a text; a value
// outside the enum reaches the last return.
const char *offsetStatusMessage(KOffsetStatus status)
{
    switch (status) {
    case KOffsetStatus::Ok:
        return "offset done";
    case KOffsetStatus::TooFewVertices:
        return "offset source has fewer than 2 distinct vertices";
    case KOffsetStatus::NonFiniteValue:
        return "offset source or distance has a NaN, infinite or out-of-range value";
    case KOffsetStatus::SelfIntersecting:
        return "offset source crosses itself";
    case KOffsetStatus::Consumed:
        return "nothing is left of the shape at the offset distance";
    case KOffsetStatus::NotClosed:
        return "loop to offset is not closed";
    case KOffsetStatus::WrongOrientation:
        return "outer loop is not counter-clockwise or island is not clockwise";
    case KOffsetStatus::IslandOutside:
        return "island lies outside every outer loop or crosses one";
    case KOffsetStatus::Unstitched:
        return "offset pieces of a closed source did not close into loops";
    case KOffsetStatus::OffDistance:
        return "offset result strays from the offset distance";
    }
    return "unknown offset status";
}

// On a non-finite value out is left as it was; with too few vertices it becomes empty but keeps
// the source's closed flag.
KOffsetStatus prepareOffsetSource(const KBulgePolyline &source, KBulgePolyline &out)
{
    for (const KBulgeVertex &v : source.vertices()) {
        if (!usable(v.x) || !usable(v.y) || !std::isfinite(v.bulge))
            return KOffsetStatus::NonFiniteValue;
    }
    KBulgePolyline collapsed(source.isClosed());
    collapsed.reserve(source.size());
    for (const KBulgeVertex &v : source.vertices())
        collapsed.addOrReplaceVertex(v, Precision);
    // A last vertex on top of the first makes a closing segment of no length. Without it the
    // vertex before leads to the first one with its own bulge.
    if (collapsed.isClosed() && collapsed.size() >= 2 &&
        fuzzyEqual(collapsed[0].pos(), collapsed.lastVertex().pos(), Precision))
        collapsed.popVertex();
    // An open polyline has no segment after its last vertex, so a bulge left there is zeroed.
    if (collapsed.isClosed())
        removeFoldBacks(collapsed);
    else if (!collapsed.empty())
        collapsed.lastVertex().bulge = 0;
    // Tested after the cleaning, which can shrink the shape: three copies of one point arrive here
    // as a single vertex.
    if (collapsed.size() < 2) {
        out = KBulgePolyline(source.isClosed());
        return KOffsetStatus::TooFewVertices;
    }

    // The sweep tests hold for arcs of at most a half turn.
    const std::size_t n = collapsed.size();
    const std::size_t segments = collapsed.segmentCount();
    bool longArcs = false;
    for (std::size_t i = 0; i < segments && !longArcs; ++i)
        longArcs = std::fabs(collapsed[i].bulge) > 1;
    if (!longArcs) {
        out = std::move(collapsed);
        return KOffsetStatus::Ok;
    }
    out = KBulgePolyline(source.isClosed());
    out.reserve(n + 8);
    for (std::size_t i = 0; i < n; ++i) {
        const KBulgeVertex &a = collapsed[i];
        // The last vertex of an open polyline starts no segment and is copied as it is.
        if (std::fabs(a.bulge) <= 1 || i >= segments) {
            out.pushVertex(a);
            continue;
        }
        const KBulgeVertex &b = collapsed[collapsed.nextWrappingIndex(i)];
        const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
        const double mid = (arc.start + arc.end) / 2;
        // A bulge is the tangent of a quarter of the sweep. For a 270 degree arc it is tan(67.5) =
        // 2.414; half that angle gives tan(33.75) = 0.668, the bulge of each 135 degree half.
        const double half = std::tan(std::atan(a.bulge) / 2);
        out.pushVertex(a.x, a.y, half);
        out.pushVertex(arc.cx + arc.r * std::cos(mid), arc.cy + arc.r * std::sin(mid), half);
    }
    return KOffsetStatus::Ok;
}

// Walks round the loop looking at vertex i with its neighbours. A removal resets the count of
// unchanged vertices, because it can bring a new spike together; the walk ends after one full
// round without a change.
void removeFoldBacks(KBulgePolyline &polyline)
{
    if (!polyline.isClosed())
        return;
    std::vector<KBulgeVertex> &v = polyline.vertices();
    auto isLineFold = [](const KBulgeVertex &a, const KBulgeVertex &b, const KBulgeVertex &c) {
        if (!isLineBulge(a.bulge) || !isLineBulge(b.bulge))
            return false;
        const KVec2 u = b.pos() - a.pos();
        const KVec2 w = c.pos() - b.pos();
        // The cross product divided by the length of u is how far c lies off the line through a
        // and b, so the fold is judged by a distance and not by an angle.
        return dot(u, w) < 0 && std::fabs(cross(u, w)) <= Precision * length(u);
    };
    // A line shorter than the join distance that the path then runs back
    // over: a step back left where two slices were joined.
    auto isBackStep = [](const KBulgeVertex &a, const KBulgeVertex &b, const KBulgeVertex &c) {
        const KVec2 u = b.pos() - a.pos();
        return isLineBulge(a.bulge) && dot(u, u) < Offset * Offset &&
            dot(u, segmentTangent(b, c, b.pos())) < 0;
    };
    // Removes vertex k; answers the index of the vertex before it.
    auto eraseAt = [&](std::size_t k) {
        v.erase(v.begin() + std::ptrdiff_t(k));
        return k == 0 ? v.size() - 1 : k - 1;
    };
    bool removed = false;
    std::size_t i = 0;
    std::size_t unchanged = 0; // vertices passed since the last removal
    // The step limit bounds the walk even if removals keep resetting the count.
    for (std::size_t steps = 0, limit = 4 * v.size() + 4;
         v.size() >= 3 && unchanged < v.size() && steps < limit; ++steps) {
        const std::size_t p = i == 0 ? v.size() - 1 : i - 1;
        const std::size_t n = i + 1 == v.size() ? 0 : i + 1;
        if (fuzzyEqual(v[i].pos(), v[n].pos(), Precision)) {
            // A repeated vertex hands its bulge back.
            v[i].bulge = v[n].bulge;
            eraseAt(n);
            // Erasing index 0 moves the other vertices down by one, so i, which was the last
            // index, has to follow.
            if (n == 0)
                --i;
        } else if (isLineFold(v[p], v[i], v[n])) {
            // Stepping back to the previous vertex tests the newly joined lines at once, so nested
            // spikes unwind from the tip.
            i = eraseAt(i);
        } else if (fuzzyEqual(v[p].pos(), v[n].pos(), Precision) &&
                   segmentLength(v[p], v[i]) < KOffsetSliverLength) {
            // A tiny trip out and back along two arcs.
            i = eraseAt(i);
        } else if (isBackStep(v[i], v[n], v[n + 1 == v.size() ? 0 : n + 1])) {
            v[i].bulge = v[n].bulge;
            eraseAt(n);
            if (n == 0)
                --i;
        } else {
            i = n;
            ++unchanged;
            continue;
        }
        if (i >= v.size())
            i = 0;
        unchanged = 0;
        removed = true;
    }
    // Two vertices joined by two straight lines enclose nothing, whereas two with an arc between
    // them can be a real shape and stay.
    if (removed && (v.size() < 2 || (v.size() == 2 && isLineBulge(v[0].bulge) && isLineBulge(v[1].bulge))))
        v.clear();
}

std::vector<KBulgePolyline> splitAtPinches(KBulgePolyline loop)
{
    std::vector<KBulgePolyline> done;
    std::vector<KBulgePolyline> work;
    work.push_back(std::move(loop));
    std::vector<std::size_t> order;
    // Each split leaves two loops with fewer vertices: bounded by the count.
    for (std::size_t guard = 0, limit = work.back().size() + 1; !work.empty() && guard < limit; ++guard) {
        KBulgePolyline pl = std::move(work.back());
        work.pop_back();
        const std::size_t n = pl.size();
        order.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            order[k] = k;
        // Sorted by x, a vertex needs comparing only with those that follow it within Precision,
        // not with the whole loop.
        std::sort(order.begin(), order.end(),
                  [&](std::size_t a, std::size_t b) { return pl[a].x < pl[b].x; });
        std::size_t first = n, second = n;
        for (std::size_t k = 0; k < n && first == n; ++k) {
            for (std::size_t m = k + 1; m < n && pl[order[m]].x - pl[order[k]].x < Precision; ++m) {
                const std::size_t i = std::min(order[k], order[m]);
                const std::size_t j = std::max(order[k], order[m]);
                const bool neighbours = j == i + 1 || (i == 0 && j == n - 1);
                if (!neighbours && fuzzyEqual(pl[i].pos(), pl[j].pos(), Precision)) {
                    first = i;
                    second = j;
                    break;
                }
            }
        }
        if (first == n) {
            done.push_back(std::move(pl));
            continue;
        }
        // Both parts start at the shared point. With 6 vertices and a pinch at 1 and 4, a gets 1,
        // 2, 3 and b gets 4, 5, 0; skipping neighbours above gives each part at least two
        // vertices.
        KBulgePolyline a(true), b(true);
        for (std::size_t k = first; k < second; ++k)
            a.pushVertex(pl[k]);
        for (std::size_t k = second; k < n + first; ++k)
            b.pushVertex(pl[k % n]);
        work.push_back(std::move(a));
        work.push_back(std::move(b));
    }
    for (KBulgePolyline &pl : work)
        done.push_back(std::move(pl));
    return done;
}

// Compares squared distances and takes one root at the end; without a hit the infinity passes
// through the root unchanged.
double nearestSegmentDistance(const KBulgePolyline &polyline, const KHilbertBoxIndex &index, KVec2 point,
                              double searchRadius, std::vector<std::size_t> &stack)
{
    double best = std::numeric_limits<double>::infinity();
    index.visitQuery(point.x - searchRadius, point.y - searchRadius, point.x + searchRadius,
                     point.y + searchRadius, stack, [&](std::size_t i) {
                         const KVec2 c = closestPointOnSegment(
                             polyline[i], polyline[polyline.nextWrappingIndex(i)], point);
                         best = std::min(best, squaredDistance(c, point));
                         return true;
                     });
    return std::sqrt(best);
}

bool offsetKeepsDistance(const KBulgePolyline &source, const KHilbertBoxIndex &sourceIndex, double d,
                         const KBulgePolyline &result, double tolerance, std::vector<std::size_t> &stack)
{
    // Midpoints only: every vertex is a raw offset vertex or a cut point that
    // the slicing tested already; a stray piece shows at its middle.
    const double want = std::fabs(d);
    const double lo = want - tolerance;
    const double hi = want + tolerance;
    // With d = 2 and tolerance 0.1 the squared limits are 3.61 and 4.41. When the tolerance
    // reaches |d| the lower limit is -1, which no squared distance falls below.
    const double lo2 = lo > 0 ? lo * lo : -1;
    const double hi2 = hi * hi;
    bool ok = true;
    result.visitSegments([&](std::size_t i, std::size_t j) {
        const KVec2 p = segmentMidpoint(result[i], result[j]);
        bool tooNear = false;
        bool reached = false;
        // One segment that is too near settles the failure and stops the query, while being
        // reached needs just one segment within the upper limit.
        sourceIndex.visitQuery(p.x - hi, p.y - hi, p.x + hi, p.y + hi, stack, [&](std::size_t k) {
            const double dist2 =
                squaredDistance(closestPointOnSegment(source[k], source[source.nextWrappingIndex(k)], p), p);
            tooNear = dist2 < lo2;
            reached = reached || dist2 <= hi2;
            return !tooNear;
        });
        ok = reached && !tooNear; // false for NaN
        return ok;
    });
    return ok;
}
