/*
 * Collects the points and shared stretches where bulge polylines meet. A query on a box index
 * picks candidate segment pairs, the exact intersection settles each pair, and filters drop points
 * that would be reported twice, because a joint is the end of one segment and the start of the
 * next. Neighbouring segments are handled apart, without the index, since they meet at their joint
 * anyway. An index passed in must have been built from the polyline it comes with, as its item
 * numbers are used directly as segment indices.
 */
#include "offsetintersects.h"

#include "bulgeintersect.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using namespace KBulgeTolerance;

// i, j and k are consecutive vertices, so segments i and j share vertex j. That shared point is no
// finding; another point, or a stretch in common, is. For (0, 0), (10, 0), (4, 0) the second
// segment runs back over the first, and one end of the shared stretch is recorded.
void addLocal(const KBulgePolyline &pl, std::size_t i, std::size_t j, std::size_t k,
              std::vector<KSegmentIntersect> &out)
{
    const KBulgeVertex &vi = pl[i];
    const KBulgeVertex &vj = pl[j];
    // A segment whose two vertices coincide counts as a self-intersection at once and is not
    // passed on to intersectSegments.
    if (fuzzyEqual(vi.pos(), vj.pos(), Precision)) {
        out.push_back({i, j, vi.pos()});
        return;
    }
    const KSegmentIntersectResult r = intersectSegments(vi, vj, vj, pl[k]);
    switch (r.kind) {
    case KSegmentIntersectKind::None:
        break;
    case KSegmentIntersectKind::One:
    case KSegmentIntersectKind::Two:
        if (!fuzzyEqual(r.point1, vj.pos(), Precision))
            out.push_back({i, j, r.point1});
        if (r.kind == KSegmentIntersectKind::Two && !fuzzyEqual(r.point2, vj.pos(), Precision))
            out.push_back({i, j, r.point2});
        break;
    case KSegmentIntersectKind::SegmentOverlap:
    case KSegmentIntersectKind::ArcOverlap:
        out.push_back({i, j, r.point1});
        break;
    }
}

} // namespace

std::vector<KSegmentIntersect> localSelfIntersects(const KBulgePolyline &pl)
{
    std::vector<KSegmentIntersect> out;
    const std::size_t n = pl.size();
    if (n < 2)
        return out;
    if (n == 2) {
        // Two segments of a closed polyline that lie on each other.
        if (pl.isClosed() && std::fabs(pl[0].bulge + pl[1].bulge) < Threshold) {
            // An arc walked back has the opposite bulge, so 0.5 and -0.5 cancel and the two
            // segments coincide, while 1 and 1 make a full circle. Both vertices are recorded,
            // each with the segment that ends there named first.
            out.push_back({0, 1, pl[1].pos()});
            out.push_back({1, 0, pl[0].pos()});
        }
        return out;
    }
    for (std::size_t i = 2; i < n; ++i)
        addLocal(pl, i - 2, i - 1, i, out);
    // Closing the polyline adds the two corners that wrap: for n = 4 these are (2, 3, 0) and (3,
    // 0, 1), after (0, 1, 2) and (1, 2, 3) above.
    if (pl.isClosed()) {
        addLocal(pl, n - 2, n - 1, 0, out);
        addLocal(pl, n - 1, 0, 1, out);
    }
    return out;
}

std::vector<KSegmentIntersect> globalSelfIntersects(const KBulgePolyline &pl, const KHilbertBoxIndex &index)
{
    std::vector<KSegmentIntersect> out;
    if (pl.size() < 3)
        return out;
    std::vector<std::size_t> stack;
    stack.reserve(8);
    for (std::size_t leaf = 0; leaf < index.itemCount(); ++leaf) {
        // Leaves follow the index's own order, so the segment number is read from the leaf, and
        // results need not come out in segment order.
        const std::size_t i = index.leafItem(leaf);
        const std::size_t j = pl.nextWrappingIndex(i);
        const KBox box = index.leafBox(leaf);
        index.visitQuery(box.xMin - Threshold, box.yMin - Threshold, box.xMax + Threshold,
                         box.yMax + Threshold, stack, [&](std::size_t h) {
                             // Each unordered pair once: the query is symmetric.
                             if (h <= i)
                                 return true;
                             const std::size_t h2 = pl.nextWrappingIndex(h);
                             // Neighbours share a vertex and would meet there every time;
                             // localSelfIntersects deals with them.
                             if (h == j || h2 == i || h2 == j)
                                 return true;
                             const KSegmentIntersectResult r = intersectSegments(pl[i], pl[j], pl[h], pl[h2]);
                             if (r.kind == KSegmentIntersectKind::None)
                                 return true;
                             auto record = [&](KVec2 p) {
                                 // A point at the start of either segment is left out, because a
                                 // segment that ends there yields the same point. Both ends of an
                                 // overlap go through this test too.
                                 if (!fuzzyEqual(p, pl[i].pos()) && !fuzzyEqual(p, pl[h].pos()))
                                     out.push_back({i, h, p});
                             };
                             record(r.point1);
                             if (r.kind != KSegmentIntersectKind::One)
                                 record(r.point2);
                             return true;
                         });
    }
    return out;
}

std::vector<KSegmentIntersect> allSelfIntersects(const KBulgePolyline &pl, const KHilbertBoxIndex &index)
{
    std::vector<KSegmentIntersect> out = localSelfIntersects(pl);
    const std::vector<KSegmentIntersect> global = globalSelfIntersects(pl, index);
    out.insert(out.end(), global.begin(), global.end());
    return out;
}

KIntersectSet findIntersects(const KBulgePolyline &p1, const KBulgePolyline &p2,
                             const KHilbertBoxIndex &index1)
{
    KIntersectSet set;
    if (p1.size() < 2 || p2.size() < 2)
        return set;
    // Pairs whose intersection at their shared end belongs to an overlap.
    std::vector<std::pair<std::size_t, std::size_t>> overlapNeighbours;
    std::vector<std::size_t> stack;
    stack.reserve(8);
    p2.visitSegments([&](std::size_t i2, std::size_t j2) {
        const KBox box = segmentApproxBox(p2[i2], p2[j2]);
        index1.visitQuery(
            box.xMin - Precision, box.yMin - Precision, box.xMax + Precision, box.yMax + Precision, stack,
            [&](std::size_t i1) {
                const std::size_t j1 = p1.nextWrappingIndex(i1);
                const KSegmentIntersectResult r = intersectSegments(p1[i1], p1[j1], p2[i2], p2[j2]);
                auto record = [&](KVec2 p) {
                    if (!fuzzyEqual(p, p1[i1].pos()) && !fuzzyEqual(p, p2[i2].pos()))
                        set.intersects.push_back({i1, i2, p});
                };
                switch (r.kind) {
                case KSegmentIntersectKind::None:
                    break;
                case KSegmentIntersectKind::One:
                    record(r.point1);
                    break;
                case KSegmentIntersectKind::Two:
                    record(r.point1);
                    record(r.point2);
                    break;
                case KSegmentIntersectKind::SegmentOverlap:
                case KSegmentIntersectKind::ArcOverlap:
                    set.overlaps.push_back({i1, i2, r.point1, r.point2});
                    // When a stretch begins or ends at the start of a segment, the segment before
                    // it ends at that point and meets the other polyline there. The pair is only
                    // noted here, because its intersection may have been recorded already or may
                    // still come.
                    if (fuzzyEqual(p1[i1].pos(), r.point1) || fuzzyEqual(p1[i1].pos(), r.point2))
                        overlapNeighbours.emplace_back(p1.prevWrappingIndex(i1), i2);
                    if (fuzzyEqual(p2[i2].pos(), r.point1) || fuzzyEqual(p2[i2].pos(), r.point2))
                        overlapNeighbours.emplace_back(i1, p2.prevWrappingIndex(i2));
                    break;
                }
                return true;
            });
        return true;
    });
    if (!overlapNeighbours.empty()) {
        // The binary search below needs this order.
        std::sort(overlapNeighbours.begin(), overlapNeighbours.end());
        auto &v = set.intersects;
        // Say segment 0 of p1 runs from (0, 0) to (10, 0), segment 1 on to (10, 10), and segment 3
        // of p2 from (10, 10) to (10, 0). The overlap (1, 3) touches vertex 1 of p1, so the pair
        // (0, 3) is listed and its point (10, 0) is erased. A point of a listed pair that lies
        // away from both segment ends stays.
        v.erase(std::remove_if(v.begin(), v.end(),
                               [&](const KSegmentIntersect &si) {
                                   if (!std::binary_search(overlapNeighbours.begin(), overlapNeighbours.end(),
                                                           std::make_pair(si.sIndex1, si.sIndex2)))
                                       return false;
                                   return fuzzyEqual(si.pos, p1[p1.nextWrappingIndex(si.sIndex1)].pos()) ||
                                       fuzzyEqual(si.pos, p2[p2.nextWrappingIndex(si.sIndex2)].pos());
                               }),
                v.end());
    }
    return set;
}

std::vector<KEndCircleIntersect> endCircleIntersects(const KBulgePolyline &raw, double d, KVec2 centre,
                                                     const KHilbertBoxIndex &rawIndex)
{
    std::vector<KEndCircleIntersect> out;
    const double r = std::fabs(d);
    std::vector<std::size_t> stack;
    stack.reserve(16);
    rawIndex.visitQuery(centre.x - r, centre.y - r, centre.x + r, centre.y + r, stack, [&](std::size_t i) {
        const KBulgeVertex &a = raw[i];
        const KBulgeVertex &b = raw[raw.nextWrappingIndex(i)];
        if (isLineBulge(a.bulge)) {
            const KLineCircleIntersect li = intersectLineSegmentCircle(a.pos(), b.pos(), r, centre);
            // t is the position along the segment, 0 at a and 1 at b. For r = 5 about (0, 0) and a
            // segment from (0, 0) to (10, 0), the line meets the circle at t = -0.5 and t = 0.5,
            // and only (5, 0) is kept.
            auto take = [&](double t) {
                if (t >= 0 && t <= 1 && std::fabs(t) > Precision)
                    out.push_back({i, a.pos() + t * (b.pos() - a.pos())});
            };
            if (li.count >= 1)
                take(li.t0);
            if (li.count == 2)
                take(li.t1);
            return true;
        }
        const KArcGeometry arc = arcRadiusAndCentre(a, b);
        const KCircleIntersect ci = intersectCircles(arc.radius, arc.centre, r, centre);
        // Two full circles are intersected, so a point counts only if it also lies within the
        // sweep of the arc.
        auto take = [&](KVec2 p) {
            if (!fuzzyEqual(p, a.pos(), Precision) &&
                pointWithinArcSweep(arc.centre, a.pos(), b.pos(), a.bulge, p))
                out.push_back({i, p});
        };
        if (ci.kind == KCircleIntersectKind::One || ci.kind == KCircleIntersectKind::Two)
            take(ci.point1);
        if (ci.kind == KCircleIntersectKind::Two)
            take(ci.point2);
        return true;
    });
    return out;
}
