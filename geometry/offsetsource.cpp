#include "offsetsource.h"

#include "curves.h"

#include <cmath>

namespace {

using namespace KBulgeTolerance;

bool usable(double v)
{
    return std::isfinite(v) && std::fabs(v) <= KOffsetCoordinateLimit;
}

} // namespace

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
        return "island lies outside every outer loop";
    case KOffsetStatus::Unstitched:
        return "offset pieces of a closed source did not close into loops";
    case KOffsetStatus::OffDistance:
        return "offset result strays from the offset distance";
    }
    return "unknown offset status";
}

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
    if (collapsed.isClosed() && collapsed.size() >= 2 &&
        fuzzyEqual(collapsed[0].pos(), collapsed.lastVertex().pos(), Precision))
        collapsed.popVertex();
    if (collapsed.size() < 2) {
        out = KBulgePolyline(source.isClosed());
        return KOffsetStatus::TooFewVertices;
    }
    if (!collapsed.isClosed())
        collapsed.lastVertex().bulge = 0;
    else
        removeFoldBacks(collapsed);
    if (collapsed.size() < 2) {
        out = KBulgePolyline(source.isClosed());
        return KOffsetStatus::TooFewVertices;
    }

    // The sweep tests hold for arcs of at most a half turn.
    out = KBulgePolyline(source.isClosed());
    out.reserve(collapsed.size() + 8);
    const std::size_t n = collapsed.size();
    for (std::size_t i = 0; i < n; ++i) {
        const KBulgeVertex &a = collapsed[i];
        if (std::fabs(a.bulge) <= 1 || (i + 1 == n && !collapsed.isClosed())) {
            out.pushVertex(a);
            continue;
        }
        const KBulgeVertex &b = collapsed[collapsed.nextWrappingIndex(i)];
        const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
        const double mid = (arc.start + arc.end) / 2;
        const double half = std::tan(std::atan(a.bulge) / 2);
        out.pushVertex(a.x, a.y, half);
        out.pushVertex(arc.cx + arc.r * std::cos(mid), arc.cy + arc.r * std::sin(mid), half);
    }
    return KOffsetStatus::Ok;
}

void removeFoldBacks(KBulgePolyline &polyline)
{
    if (!polyline.isClosed())
        return;
    std::vector<KBulgeVertex> &v = polyline.vertices();
    auto isFold = [](const KBulgeVertex &a, const KBulgeVertex &b, const KBulgeVertex &c) {
        if (!isLineBulge(a.bulge) || !isLineBulge(b.bulge))
            return false;
        const KVec2 u = b.pos() - a.pos();
        const KVec2 w = c.pos() - b.pos();
        return dot(u, w) < 0 && std::fabs(cross(u, w)) <= Precision * length(u);
    };
    bool removed = false;
    std::size_t i = 0;
    std::size_t unchanged = 0; // vertices passed since the last removal
    for (std::size_t steps = 0, limit = 4 * v.size() + 4;
         v.size() >= 3 && unchanged < v.size() && steps < limit; ++steps) {
        const std::size_t p = i == 0 ? v.size() - 1 : i - 1;
        const std::size_t n = i + 1 == v.size() ? 0 : i + 1;
        if (!isFold(v[p], v[i], v[n])) {
            i = n;
            ++unchanged;
            continue;
        }
        v.erase(v.begin() + std::ptrdiff_t(i));
        std::size_t pn = i == 0 ? v.size() - 1 : p;
        const std::size_t cn = i == v.size() ? 0 : i;
        if (v.size() >= 2 && fuzzyEqual(v[pn].pos(), v[cn].pos(), Precision)) {
            v[pn].bulge = v[cn].bulge;
            v.erase(v.begin() + std::ptrdiff_t(cn));
            if (cn < pn)
                --pn;
        }
        i = pn < v.size() ? pn : 0;
        unchanged = 0;
        removed = true;
    }
    if (removed && (v.size() < 2 || (v.size() == 2 && isLineBulge(v[0].bulge) && isLineBulge(v[1].bulge))))
        v.clear();
}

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
    const double want = std::fabs(d);
    auto near = [&](KVec2 p) {
        const double dist = nearestSegmentDistance(source, sourceIndex, p, want + tolerance, stack);
        return dist >= want - tolerance && dist <= want + tolerance; // false for NaN
    };
    bool ok = true;
    result.visitSegments([&](std::size_t i, std::size_t j) {
        ok = near(result[i].pos()) && near(segmentMidpoint(result[i], result[j]));
        return ok;
    });
    if (ok && !result.empty())
        ok = near(result.lastVertex().pos());
    return ok;
}
