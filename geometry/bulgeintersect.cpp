/*
 * Finds where two polyline segments, each straight or a circular arc, touch, cross or overlap.
 * intersectSegments picks a line-line, line-arc or arc-arc case from the bulges of the two start
 * vertices. The arc cases first intersect full circles and infinite lines, then drop candidates
 * outside the segment or the arc's angular sector; the line-line case does its own clipping. No
 * state is kept between calls, and a result stays None until a case sets its kind.
 */
#include "bulgeintersect.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using namespace KBulgeTolerance;

KVec2 pointAt(KVec2 p, KVec2 q, double t)
{
    return p + t * (q - p);
}

// Whether t lies in the coordinate range of segment p -> q (one axis: y for
// a vertical segment, else x).
bool pointInCollinearSegment(KVec2 p, KVec2 q, KVec2 t)
{
    // A vertical segment has no extent in x, so only y can tell positions along it apart.
    if (std::fabs(p.x - q.x) < Threshold)
        return std::min(p.y, q.y) < t.y + Threshold && t.y < std::max(p.y, q.y) + Threshold;
    return std::min(p.x, q.x) < t.x + Threshold && t.x < std::max(p.x, q.x) + Threshold;
}

KSegmentIntersectResult lineArcIntersect(KVec2 p, KVec2 q, const KBulgeVertex &a, const KBulgeVertex &b)
{
    const KArcGeometry arc = arcRadiusAndCentre(a, b);
    const KLineCircleIntersect roots = intersectLineSegmentCircle(p, q, arc.radius, arc.centre);
    auto counts = [&](double t, KVec2 &point) {
        if (t < -Threshold || t > 1 + Threshold)
            return false;
        point = pointAt(p, q, t);
        // The sector test looks only at the direction from the centre, which is enough because the
        // point already lies on the circle.
        return pointWithinArcSweep(arc.centre, a.pos(), b.pos(), a.bulge, point);
    };
    KSegmentIntersectResult r;
    KVec2 p0, p1;
    const bool c0 = roots.count >= 1 && counts(roots.t0, p0);
    // For a tangent, t1 keeps its default 0 and must not be read, or it could pass as a hit at p.
    const bool c1 = roots.count == 2 && counts(roots.t1, p1);
    if (c0 && c1) {
        r.kind = KSegmentIntersectKind::Two;
        r.point1 = p0;
        r.point2 = p1;
    } else if (c0 || c1) {
        r.kind = KSegmentIntersectKind::One;
        r.point1 = c0 ? p0 : p1;
    }
    return r;
}

KSegmentIntersectResult arcArcIntersect(const KBulgeVertex &a, const KBulgeVertex &b, const KBulgeVertex &c,
                                        const KBulgeVertex &d)
{
    const KArcGeometry arc1 = arcRadiusAndCentre(a, b);
    const KArcGeometry arc2 = arcRadiusAndCentre(c, d);
    const KCircleIntersect ci = intersectCircles(arc1.radius, arc1.centre, arc2.radius, arc2.centre);
    auto inBoth = [&](KVec2 t) {
        return pointWithinArcSweep(arc1.centre, a.pos(), b.pos(), a.bulge, t) &&
            pointWithinArcSweep(arc2.centre, c.pos(), d.pos(), c.bulge, t);
    };
    KSegmentIntersectResult r;
    switch (ci.kind) {
    case KCircleIntersectKind::None:
        break;
    case KCircleIntersectKind::One:
        if (inBoth(ci.point1)) {
            r.kind = KSegmentIntersectKind::One;
            r.point1 = ci.point1;
        }
        break;
    case KCircleIntersectKind::Two: {
        const bool in1 = inBoth(ci.point1);
        const bool in2 = inBoth(ci.point2);
        if (in1 && in2) {
            r.kind = KSegmentIntersectKind::Two;
            r.point1 = ci.point1;
            r.point2 = ci.point2;
        } else if (in1 || in2) {
            r.kind = KSegmentIntersectKind::One;
            r.point1 = in1 ? ci.point1 : ci.point2;
        }
        break;
    }
    case KCircleIntersectKind::Coincident: {
        // Both arcs taken in the direction of the first.
        const double s1 = normalizeRadians(angleOf(arc1.centre, a.pos()));
        const double w1 = 4 * std::atan(a.bulge);
        const double e1 = s1 + w1;
        // When the arcs turn opposite ways, the second is read from d to c with its bulge negated,
        // so w1 and w2 share a sign and start2 -> end2 runs the same way round as a -> b.
        const bool sameDirection = (a.bulge > 0) == (c.bulge > 0);
        const KVec2 start2 = sameDirection ? c.pos() : d.pos();
        const KVec2 end2 = sameDirection ? d.pos() : c.pos();
        const double s2 = normalizeRadians(angleOf(arc2.centre, start2));
        const double w2 = 4 * std::atan(sameDirection ? c.bulge : -c.bulge);
        const double e2 = s2 + w2;
        // End-to-start contact is tested before overlap: the sweep tests below accept their end
        // within Threshold, so a mere touch could otherwise become an overlap of no length.
        if (std::fabs(deltaAngle(s1, e2)) < Threshold) {
            r.kind = KSegmentIntersectKind::One;
            r.point1 = a.pos();
        } else if (std::fabs(deltaAngle(s2, e1)) < Threshold) {
            r.kind = KSegmentIntersectKind::One;
            r.point1 = start2;
        } else {
            // With a first arc from 0 to 90 degrees and a second from 45 to 135, only startIn
            // holds and the overlap runs from start2 to b.
            const bool startIn = angleIsWithinSweep(s1, w1, s2, Threshold);
            const bool endIn = angleIsWithinSweep(s1, w1, e2, Threshold);
            r.kind = KSegmentIntersectKind::ArcOverlap;
            if (startIn && endIn) {
                r.point1 = start2;
                r.point2 = end2;
            } else if (startIn) {
                r.point1 = start2;
                r.point2 = b.pos();
            } else if (endIn) {
                r.point1 = a.pos();
                r.point2 = end2;
            } else if (angleIsWithinSweep(s2, w2, s1, Threshold)) {
                // Neither end of the second arc lies in the first, yet the first starts inside the
                // second, so the first is covered whole.
                r.point1 = a.pos();
                r.point2 = b.pos();
            } else {
                r.kind = KSegmentIntersectKind::None;
            }
        }
        break;
    }
    }
    return r;
}

} // namespace

KQuadraticRoots quadraticRoots(double qa, double qb, double qc, double discriminant)
{
    const double s = std::sqrt(discriminant);
    KQuadraticRoots r;
    // -qb and s are added with equal signs, and the other root follows from the product of the
    // roots, qc / qa. For t^2 - 5t + 6, t0 = (5 + 1) / 2 = 3 and t1 = 6 / 3 = 2, so the roots are
    // not sorted. qb and the discriminant must not both be 0, or t1 would divide by 0.
    r.t0 = qb < 0 ? (-qb + s) / (2 * qa) : (-qb - s) / (2 * qa);
    r.t1 = qc / (qa * r.t0);
    return r;
}

KCircleIntersect intersectCircles(double r1, KVec2 c1, double r2, KVec2 c2)
{
    KCircleIntersect r;
    const KVec2 cv = c2 - c1;
    const double d = length(cv);
    if (d < Threshold) {
        if (std::fabs(r1 - r2) < Threshold)
            r.kind = KCircleIntersectKind::Coincident;
        return r;
    }
    // The first test finds circles too far apart, the second one circle inside the other; both
    // leave Threshold of slack for touching circles.
    if (d > r1 + r2 + Threshold || std::fabs(r1 - r2) > d + Threshold)
        return r;
    // h is the distance from c1 along cv to the common chord, and m the point there. Radii 5 and 5
    // with centres (0, 0) and (6, 0) give h = 3, q = 16 and the points (3, -4) and (3, 4).
    const double h = (r1 * r1 - r2 * r2 + d * d) / (2 * d);
    const KVec2 m = c1 + (h / d) * cv;
    const double q = r1 * r1 - h * h;
    if (q < 0) {
        r.kind = KCircleIntersectKind::One;
        r.point1 = m;
        return r;
    }
    const double k = std::sqrt(q) / d;
    r.point1 = {m.x + k * cv.y, m.y - k * cv.x};
    r.point2 = {m.x - k * cv.y, m.y + k * cv.x};
    r.kind = fuzzyEqual(r.point1, r.point2) ? KCircleIntersectKind::One : KCircleIntersectKind::Two;
    return r;
}

// The parameters refer to the infinite line through p and q and may lie outside 0..1, so the
// caller has to clip them.
KLineCircleIntersect intersectLineSegmentCircle(KVec2 p, KVec2 q, double r, KVec2 c)
{
    KLineCircleIntersect out;
    const KVec2 v = q - p;
    const double qa = dot(v, v);
    // Thresholds are distances in mm, not raw products, so that short
    // segments keep their crossings.
    if (qa < Threshold * Threshold) {
        if (std::fabs(length(p - c) - r) < Threshold)
            out.count = 1;
        return out;
    }
    const KVec2 w = p - c;
    const double qb = 2 * dot(w, v);
    const double qc = dot(w, w) - r * r;
    const double discriminant = qb * qb - 4 * qa * qc;
    // discriminant = 4 qa (r^2 - h^2) with h the line's distance from c:
    // within Threshold of tangency counts as one touching point.
    const double tangentBand = 8 * qa * std::max(r, Threshold) * Threshold;
    // Near tangency r^2 - h^2 is about 2r(r - h), which turns a distance of Threshold into the
    // band above. This test comes before the sign test so that a line missing the circle by less
    // than that still touches.
    if (std::fabs(discriminant) < tangentBand) {
        out.count = 1;
        out.t0 = -qb / (2 * qa);
        return out;
    }
    if (discriminant < 0)
        return out;
    const KQuadraticRoots roots = quadraticRoots(qa, qb, qc, discriminant);
    out.count = 2;
    out.t0 = roots.t0;
    out.t1 = roots.t1;
    return out;
}

KLineIntersect intersectLineSegments(KVec2 p1, KVec2 p2, KVec2 q1, KVec2 q2)
{
    KLineIntersect r;
    const KVec2 u = p2 - p1;
    const KVec2 v = q2 - q1;
    const KVec2 w = p1 - q1;
    const double d = cross(u, v);
    const double lu = length(u);
    const double lv = length(v);
    // Parallel when the sine of the angle is below Threshold; collinear when
    // the other segment's start lies within Threshold of the line (mm).
    if (std::fabs(d) > Threshold * lu * lv && lu >= Threshold && lv >= Threshold) {
        // For (0, 0) -> (4, 0) and (1, -1) -> (1, 1), d = 8, t0 = 2 / 8 = 0.25, t1 = 4 / 8 = 0.5
        // and the point is (1, 0).
        r.t0 = cross(v, w) / d;
        r.t1 = cross(u, w) / d;
        r.point = q1 + r.t1 * v;
        const bool outside =
            r.t0 + Threshold < 0 || r.t0 > 1 + Threshold || r.t1 + Threshold < 0 || r.t1 > 1 + Threshold;
        r.kind = outside ? KLineIntersectKind::False : KLineIntersectKind::True;
        return r;
    }
    const bool pPoint = lu < Threshold;
    const bool qPoint = lv < Threshold;
    // |cross(u, w)| / lu is the distance of q1 from the first line. A segment shrunk to a point
    // defines no line, so its own test is skipped.
    if ((!pPoint && std::fabs(cross(u, w)) > Threshold * lu) ||
        (!qPoint && std::fabs(cross(v, w)) > Threshold * lv))
        return r;
    if (pPoint && qPoint) {
        if (fuzzyEqual(p1, q1)) {
            r.kind = KLineIntersectKind::True;
            r.point = p1;
        }
        return r;
    }
    if (pPoint) {
        if (pointInCollinearSegment(q1, q2, p1)) {
            r.kind = KLineIntersectKind::True;
            r.point = p1;
        }
        return r;
    }
    if (qPoint) {
        if (pointInCollinearSegment(p1, p2, q1)) {
            r.kind = KLineIntersectKind::True;
            r.point = q1;
        }
        return r;
    }
    const KVec2 w2 = p2 - q1;
    double t0, t1;
    // Projects p1 and p2 onto q1 -> q2, so for collinear segments both t0 and t1 are parameters
    // along q1 -> q2. For (0, 0) -> (4, 0) and (2, 0) -> (6, 0) they are -0.5 and 0.5, clipped to
    // 0 and 0.5: the overlap is x = 2 to 4.
    if (std::fabs(v.x) < Threshold) {
        t0 = w.y / v.y;
        t1 = w2.y / v.y;
    } else {
        t0 = w.x / v.x;
        t1 = w2.x / v.x;
    }
    if (t0 > t1)
        std::swap(t0, t1);
    if (t0 > 1 + Threshold || t1 < -Threshold)
        return r;
    t0 = std::max(t0, 0.0);
    t1 = std::min(t1, 1.0);
    r.t0 = t0;
    r.t1 = t1;
    // Segments that only meet at an end leave a range of almost no length, which is reported as a
    // point.
    if (std::fabs(t1 - t0) < Threshold) {
        r.kind = KLineIntersectKind::True;
        r.point = pointAt(q1, q2, t0);
    } else {
        r.kind = KLineIntersectKind::Coincident;
    }
    return r;
}

// Only a.bulge and c.bulge shape the segments; the bulges of b and d belong to the segments that
// follow. Where two points come from a line and an arc, their order along the line is not fixed.
KSegmentIntersectResult intersectSegments(const KBulgeVertex &a, const KBulgeVertex &b, const KBulgeVertex &c,
                                          const KBulgeVertex &d)
{
    const bool line1 = isLineBulge(a.bulge);
    const bool line2 = isLineBulge(c.bulge);
    if (line1 && line2) {
        const KLineIntersect li = intersectLineSegments(a.pos(), b.pos(), c.pos(), d.pos());
        KSegmentIntersectResult r;
        if (li.kind == KLineIntersectKind::True) {
            r.kind = KSegmentIntersectKind::One;
            r.point1 = li.point;
        } else if (li.kind == KLineIntersectKind::Coincident) {
            // Both parameters run along c -> d, so the overlap is given in that direction
            // whichever way a -> b runs.
            r.kind = KSegmentIntersectKind::SegmentOverlap;
            r.point1 = pointAt(c.pos(), d.pos(), li.t0);
            r.point2 = pointAt(c.pos(), d.pos(), li.t1);
        }
        return r;
    }
    if (line1)
        return lineArcIntersect(a.pos(), b.pos(), c, d);
    if (line2)
        return lineArcIntersect(c.pos(), d.pos(), a, b);
    return arcArcIntersect(a, b, c, d);
}
