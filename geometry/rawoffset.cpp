/*
 * Moves each source segment on its own, then passes each neighbouring pair to one of four joins,
 * chosen by whether the pieces are lines or arcs. The joins share one growing result: its last
 * vertex is where s1 begins and carries s1's bulge, and each join leaves the start of s2 there for
 * the next, so they must run in segment order. A closed source needs one more join, from the last
 * segment to the first, which is built apart and then merged into vertex 0. A bulge is the tangent
 * of a quarter of the signed sweep, positive for counter-clockwise.
 */
#include "rawoffset.h"

#include "bulgeintersect.h"

#include <cmath>

namespace {

using namespace KBulgeTolerance;

// A line moves along its left unit normal; an arc's ends move along their radii, which keeps
// centre and sweep, so the source bulge still fits the moved arc.
KOffsetSegment offsetSegment(const KBulgeVertex &a, const KBulgeVertex &b, double d)
{
    KOffsetSegment s;
    s.sourceEnd = b.pos();
    if (isLineBulge(a.bulge)) {
        const KVec2 h = b.pos() - a.pos();
        const KVec2 n = unitVector({-h.y, h.x});
        s.start = {a.x + d * n.x, a.y + d * n.y, a.bulge};
        s.end = {b.x + d * n.x, b.y + d * n.y, b.bulge};
        return s;
    }
    const KArcGeometry arc = arcRadiusAndCentre(a, b);
    // A counter-clockwise arc has its centre on the left: positive d moves towards it.
    const double e = a.bulge < 0 ? d : -d;
    const KVec2 start = a.pos() + e * unitVector(a.pos() - arc.centre);
    const KVec2 end = b.pos() + e * unitVector(b.pos() - arc.centre);
    // e is the change in radius. A counter-clockwise arc of radius 5 shrinks to 3 at d = 2, but d
    // = 6 gives 5 - 6 = -1: both ends have passed through the centre, so the bulge becomes 0.
    s.collapsedArc = arc.radius + e < Threshold;
    s.start = {start.x, start.y, s.collapsedArc ? 0.0 : a.bulge};
    s.end = {end.x, end.y, b.bulge};
    return s;
}

// A vertex's bulge describes the segment that leaves it, so s1's end takes the connecting arc's
// bulge while s2's start keeps its own.
void connectByArc(const KOffsetSegment &s1, const KOffsetSegment &s2, bool ccw, KBulgePolyline &result)
{
    const double bulge = bulgeForConnection(s1.sourceEnd, s1.end.pos(), s2.start.pos(), ccw);
    result.addOrReplaceVertex({s1.end.x, s1.end.y, bulge});
    result.addOrReplaceVertex(s2.start);
}

void addEndThenStart(const KOffsetSegment &s1, const KOffsetSegment &s2, KBulgePolyline &result)
{
    result.addOrReplaceVertex({s1.end.x, s1.end.y, 0});
    result.addOrReplaceVertex(s2.start);
}

bool isArc(const KOffsetSegment &s)
{
    return !s.collapsedArc && !isLineBulge(s.start.bulge);
}

// Bulge of the part of s2's arc (centre c) from point to its end, or the
// whole arc's bulge when point lies past it.
double remainingBulge(const KOffsetSegment &s2, KVec2 c, KVec2 point)
{
    // For a counter-clockwise arc ending at 90 degrees and a point at 30, s is 60 degrees and the
    // bulge tan(15 degrees), about 0.268. A point at 100 degrees gives s = -10, whose sign
    // disagrees with the bulge.
    const double s = deltaAngle(angleOf(c, point), angleOf(c, s2.end.pos()));
    if ((s > 0) != (s2.start.bulge > 0))
        return s2.start.bulge;
    return std::tan(s / 4);
}

// Shortens the arc that ends the result so far to end at point on the
// circle about c1.
void trimPreviousArc(const KOffsetSegment &s1, KVec2 c1, KVec2 point, KBulgePolyline &result)
{
    // Callers must trim before they append point, while the last vertex is still the one that
    // starts s1's arc. Its position is read from the result, not from s1.start, because the
    // previous join may have moved it.
    KBulgeVertex &last = result.lastVertex();
    // With no arc, or an arc of no length, there is no centre to measure the sweep from.
    if (isLineBulge(last.bulge) || fuzzyEqual(last.pos(), s1.end.pos()))
        return;
    const KVec2 cL = arcRadiusAndCentre(last, s1.end).centre;
    const double s = deltaAngle(angleOf(cL, last.pos()), angleOf(c1, point));
    if ((s > 0) == (last.bulge > 0))
        last.bulge = std::tan(s / 4);
}

struct LineRoot
{
    double t; // along p -> q
    KVec2 point;
};

// Of the roots on line p -> q, the one nearer to ref (t0's unless t1's is
// strictly nearer).
LineRoot nearerRoot(KVec2 p, KVec2 q, const KLineCircleIntersect &roots, KVec2 ref)
{
    const KVec2 v = q - p;
    LineRoot r {roots.t0, p + roots.t0 * v};
    if (roots.count == 2) {
        const KVec2 p1 = p + roots.t1 * v;
        // At equal distances the negated test picks the root of t1.
        if (!(squaredDistance(r.point, ref) < squaredDistance(p1, ref)))
            r = {roots.t1, p1};
    }
    return r;
}

bool inUnitRange(double t)
{
    return t >= 0 && t <= 1;
}

void joinLineLine(const KOffsetSegment &s1, const KOffsetSegment &s2, bool ccw, KBulgePolyline &result)
{
    if (s1.collapsedArc || s2.collapsedArc) {
        connectByArc(s1, s2, ccw, result);
        return;
    }
    // On a counter-clockwise square of side 10 with d = 2, the bottom and right pieces cross at
    // (8, 2), with t0 = 0.8 and t1 = 0.2, and one vertex replaces both ends. With d = -2 the lines
    // meet at (12, -2), with t0 = 1.2 and t1 = -0.2, so an arc about (10, 0) bridges the gap.
    const KLineIntersect li =
        intersectLineSegments(s1.start.pos(), s1.end.pos(), s2.start.pos(), s2.end.pos());
    switch (li.kind) {
    case KLineIntersectKind::None:
        addEndThenStart(s1, s2, result);
        break;
    case KLineIntersectKind::True:
        result.addOrReplaceVertex({li.point.x, li.point.y, 0});
        break;
    case KLineIntersectKind::Coincident:
        result.addOrReplaceVertex({s1.end.x, s1.end.y, 0});
        break;
    case KLineIntersectKind::False:
        // Lines that would meet past the end of s1 and outside s2: a convex corner.
        if (li.t0 > 1 && !inUnitRange(li.t1))
            connectByArc(s1, s2, ccw, result);
        else
            addEndThenStart(s1, s2, result);
        break;
    }
}

void joinLineArc(const KOffsetSegment &s1, const KOffsetSegment &s2, bool ccw, KBulgePolyline &result)
{
    const KArcGeometry arc = arcRadiusAndCentre(s2.start, s2.end);
    const KLineCircleIntersect roots =
        intersectLineSegmentCircle(s1.start.pos(), s1.end.pos(), arc.radius, arc.centre);
    if (roots.count == 0) {
        connectByArc(s1, s2, ccw, result);
        return;
    }
    // The roots belong to the full line and the full circle, so the chosen one must still be
    // checked against the segment and the sweep. The root nearer the shared source vertex is the
    // one at this corner.
    const auto [t, point] = nearerRoot(s1.start.pos(), s1.end.pos(), roots, s1.sourceEnd);
    const bool inSweep = pointWithinArcSweep(arc.centre, s2.start.pos(), s2.end.pos(), s2.start.bulge, point);
    if (inUnitRange(t) && inSweep) {
        result.addOrReplaceVertex({point.x, point.y, remainingBulge(s2, arc.centre, point)});
    } else if ((t > 1 && !inSweep) || s1.collapsedArc) {
        connectByArc(s1, s2, ccw, result);
    } else {
        addEndThenStart(s1, s2, result);
    }
}

void joinArcLine(const KOffsetSegment &s1, const KOffsetSegment &s2, bool ccw, KBulgePolyline &result)
{
    const KArcGeometry arc = arcRadiusAndCentre(s1.start, s1.end);
    const KLineCircleIntersect roots =
        intersectLineSegmentCircle(s2.start.pos(), s2.end.pos(), arc.radius, arc.centre);
    if (roots.count == 0) {
        connectByArc(s1, s2, ccw, result);
        return;
    }
    // Here t runs along s2, and a root that fails either check leads to a connecting arc, with no
    // straight link as in joinLineArc.
    const KVec2 ref = s2.collapsedArc ? s2.start.pos() : s1.sourceEnd;
    const auto [t, point] = nearerRoot(s2.start.pos(), s2.end.pos(), roots, ref);
    if (inUnitRange(t) &&
        pointWithinArcSweep(arc.centre, s1.start.pos(), s1.end.pos(), s1.start.bulge, point)) {
        trimPreviousArc(s1, arc.centre, point, result);
        result.addOrReplaceVertex({point.x, point.y, 0});
    } else {
        connectByArc(s1, s2, ccw, result);
    }
}

void joinArcArc(const KOffsetSegment &s1, const KOffsetSegment &s2, bool ccw, KBulgePolyline &result)
{
    const KArcGeometry arc1 = arcRadiusAndCentre(s1.start, s1.end);
    const KArcGeometry arc2 = arcRadiusAndCentre(s2.start, s2.end);
    const KCircleIntersect ci = intersectCircles(arc1.radius, arc1.centre, arc2.radius, arc2.centre);
    KVec2 point;
    switch (ci.kind) {
    case KCircleIntersectKind::None:
        connectByArc(s1, s2, ccw, result);
        return;
    case KCircleIntersectKind::Coincident:
        // Both arcs lie on one circle, so s2's start also ends s1's arc and no connecting piece is
        // added.
        result.addOrReplaceVertex(s2.start);
        return;
    case KCircleIntersectKind::One:
        point = ci.point1;
        break;
    case KCircleIntersectKind::Two:
        point = squaredDistance(ci.point1, s1.sourceEnd) < squaredDistance(ci.point2, s1.sourceEnd)
            ? ci.point1
            : ci.point2;
        break;
    }
    if (pointWithinArcSweep(arc1.centre, s1.start.pos(), s1.end.pos(), s1.start.bulge, point) &&
        pointWithinArcSweep(arc2.centre, s2.start.pos(), s2.end.pos(), s2.start.bulge, point)) {
        trimPreviousArc(s1, arc1.centre, point, result);
        result.addOrReplaceVertex({point.x, point.y, remainingBulge(s2, arc2.centre, point)});
    } else {
        connectByArc(s1, s2, ccw, result);
    }
}

} // namespace

std::vector<KOffsetSegment> rawOffsetSegments(const KBulgePolyline &source, double d)
{
    std::vector<KOffsetSegment> segments;
    const std::size_t n = source.size();
    if (n < 2)
        return segments;
    segments.reserve(source.segmentCount());
    for (std::size_t i = 0; i + 1 < n; ++i)
        segments.push_back(offsetSegment(source[i], source[i + 1], d));
    if (source.isClosed())
        segments.push_back(offsetSegment(source[n - 1], source[0], d));
    return segments;
}

// A collapsed arc counts as a line here, which is why the line joins test collapsedArc themselves.
void joinOffsetSegments(const KOffsetSegment &s1, const KOffsetSegment &s2, bool connectionArcsCcw,
                        KBulgePolyline &result)
{
    const bool arc1 = isArc(s1);
    const bool arc2 = isArc(s2);
    if (!arc1 && !arc2)
        joinLineLine(s1, s2, connectionArcsCcw, result);
    else if (!arc1)
        joinLineArc(s1, s2, connectionArcsCcw, result);
    else if (!arc2)
        joinArcLine(s1, s2, connectionArcsCcw, result);
    else
        joinArcArc(s1, s2, connectionArcsCcw, result);
}

KBulgePolyline rawOffsetBulgePolyline(const KBulgePolyline &source, double d)
{
    const std::size_t n = source.size();
    const std::size_t count = source.segmentCount();
    if (n < 2 || count == 0)
        return KBulgePolyline(false);
    // Segments are made as the joins need them, two at a time.
    auto segmentAt = [&](std::size_t i) {
        return offsetSegment(source[i], source[i + 1 == n ? 0 : i + 1], d);
    };
    const KOffsetSegment first = segmentAt(0);
    if (count == 1 && first.collapsedArc)
        return KBulgePolyline(false);

    // To the right of the path, gaps open at left turns, and the arc that fills them turns
    // counter-clockwise too.
    const bool ccw = d < 0;
    KBulgePolyline result(source.isClosed());
    // One start vertex plus at most two per join, the closing join included.
    result.reserve(2 * count + 1);
    result.addOrReplaceVertex(first.start);
    bool firstReplaced = false;
    KOffsetSegment last = first;
    if (count >= 2) {
        last = segmentAt(1);
        joinOffsetSegments(first, last, ccw, result);
        // A single vertex after the first join means that segment 1 now begins at vertex 0, so the
        // closing join must not move it.
        firstReplaced = result.size() == 1;
    }
    for (std::size_t i = 2; i < count; ++i) {
        const KOffsetSegment next = segmentAt(i);
        joinOffsetSegments(last, next, ccw, result);
        last = next;
    }

    if (source.isClosed() && result.size() > 1) {
        // The closing join works on a copy of the last vertex so that it
        // can trim that vertex's arc; its end moves vertex 0.
        KBulgePolyline closing(false);
        closing.pushVertex(result.lastVertex());
        joinOffsetSegments(last, first, ccw, closing);
        // Takes over the bulge that the closing join may have trimmed.
        result.lastVertex() = closing[0];
        for (std::size_t k = 1; k < closing.size(); ++k)
            result.pushVertex(closing[k]);
        // The last vertex is now the start of the first segment, which vertex 0 already stands
        // for; only its position is carried over below.
        result.popVertex();

        if (!firstReplaced) {
            const KVec2 newFirst = closing.lastVertex().pos();
            KBulgeVertex &v0 = result[0];
            if (!isLineBulge(v0.bulge) && result.size() > 1) {
                // The centre comes from the old position of vertex 0, so the bulge must be
                // recomputed before setPos. The sweep ends at result[1], which the first join may
                // have trimmed.
                const KVec2 c = arcRadiusAndCentre(v0, result[1]).centre;
                const double s = deltaAngle(angleOf(c, newFirst), angleOf(c, result[1].pos()));
                if (!((s < 0 && v0.bulge > 0) || (s > 0 && v0.bulge < 0)))
                    v0.bulge = std::tan(s / 4);
            }
            v0.setPos(newFirst);
        }
        // The first segment has shrunk to nothing; vertex 0 goes because result[1] carries the
        // bulge of the piece that follows.
        if (result.size() > 1 && fuzzyEqual(result[0].pos(), result[1].pos(), Precision))
            result.vertices().erase(result.vertices().begin());
    }
    // An open path still lacks its final end point. A closed one gets it only when the joins left
    // a single vertex, and if it remains single the result is emptied.
    if (!source.isClosed() || result.size() <= 1)
        result.addOrReplaceVertex(last.end);
    if (result.size() == 1)
        result.clear();
    return result;
}
