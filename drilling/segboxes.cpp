// Boxes, crossings and exits of drill path segments.
#include "arcgeom.h"

#include "logwriter.h"

#include <algorithm>
#include <cmath>

namespace NS_ORV_OTV2 {

namespace {

// The sign tells the side: positive when v points to the left of u, negative to the right, near
// zero when they are parallel. The value grows with both lengths: u = (2, 0) and v = (0, 3) give
// 6.
double cross(const TPointD &u, const TPointD &v)
{
    return u.x * v.y - u.y * v.x;
}

TPointD difference(const TPointD &a, const TPointD &b)
{
    return {a.x - b.x, a.y - b.y};
}

bool boxesOverlap(const TPointD &a1, const TPointD &a2, const TPointD &b1, const TPointD &b2, double t)
{
    // The tolerance widens each comparison once, so boxes with a gap of up to t still count as
    // overlapping. Corners may come in either order because min and max sort them first.
    return std::min(a1.x, a2.x) - t <= std::max(b1.x, b2.x) &&
        std::min(b1.x, b2.x) - t <= std::max(a1.x, a2.x) &&
        std::min(a1.y, a2.y) - t <= std::max(b1.y, b2.y) && std::min(b1.y, b2.y) - t <= std::max(a1.y, a2.y);
}

bool onEdgeSpan(const TPointD &p, const TPointD &from, const TPointD &to, double t)
{
    return p.x >= std::min(from.x, to.x) - t && p.x <= std::max(from.x, to.x) + t &&
        p.y >= std::min(from.y, to.y) - t && p.y <= std::max(from.y, to.y) + t;
}

// The four edges clockwise from the top-left corner.
void rectEdges(const TOutsideRect &r, TPointD (&from)[4], TPointD (&to)[4])
{
    const TPointD topLeft {r.fMinX, r.fMaxY}, topRight {r.fMaxX, r.fMaxY};
    const TPointD bottomRight {r.fMaxX, r.fMinY}, bottomLeft {r.fMinX, r.fMinY};
    // The direction of the edges matters, not just their ends: run clockwise, an edge has the
    // inside of the box on its right, and SegmentsCross accepts a crossing only from that side.
    from[0] = topLeft;
    to[0] = topRight;
    from[1] = topRight;
    to[1] = bottomRight;
    from[2] = bottomRight;
    to[2] = bottomLeft;
    from[3] = bottomLeft;
    to[3] = topLeft;
}

} // namespace

void ExtendRect(TOutsideRect &rect, const TPointD &p)
{
    // A box that starts with its minima above its maxima takes the first point on all four sides,
    // so an empty box needs no special case.
    rect.fMaxY = std::max(rect.fMaxY, p.y);
    rect.fMaxX = std::max(rect.fMaxX, p.x);
    rect.fMinY = std::min(rect.fMinY, p.y);
    rect.fMinX = std::min(rect.fMinX, p.x);
}

bool SegmentsCross(const TPointD &p1, const TPointD &p2, const TPointD &p3, const TPointD &p4, double t,
                   TPointD &at)
{
    // A cheap test first: segments whose boxes lie apart cannot meet, and the products below are
    // not needed.
    if (!boxesOverlap(p1, p2, p3, p4, t))
        return false;
    const TPointD d = difference(p2, p1);
    const TPointD e = difference(p4, p3);
    const TPointD w = difference(p3, p1);
    // Keeps only one crossing direction: p3 may not lie to the right of p1p2. Going from (0, 0) to
    // (0, 10) across the edge (-5, 5) to (5, 5) gives +50 and passes; the way back gives -50 and
    // is refused.
    if (cross(d, w) < -t)
        return false;
    const double den = cross(d, e);
    const double num = cross(w, e);
    // The crossing lies at s = num / den along p1p2. These comparisons drop s above 1 and s below
    // 0 for either sign of den without dividing, and the last one drops parallel lines before den
    // is used as a divisor.
    if ((num > t && num > den + t) || (num < -t && num < den - t) || std::fabs(den) <= 1e-12)
        return false;
    // The crossing must also lie on p3p4, not only on its line.
    const double along = cross(w, d) / den;
    // t is a length here and is turned into a fraction of the edge; the floor of 1e-12 keeps an
    // edge without length from dividing by zero.
    const double slack = t / std::max(std::hypot(e.x, e.y), 1e-12);
    if (along < -slack || along > 1 + slack)
        return false;
    const double s = num / den;
    at = {p1.x + s * d.x, p1.y + s * d.y};
    return true;
}

bool LineCircleIntersections(const TPointD &p1, const TPointD &p2, const TPointD &c, double radius,
                             int &count, TPointD &a, TPointD &b)
{
    // The result says only whether p1 and p2 define a line, so true with a count of 0 is a normal
    // answer. The line is endless, and a and b are written only as far as count reaches.
    count = 0;
    const double dx = p2.x - p1.x;
    const double dy = p2.y - p1.y;
    if (std::fabs(dx) <= 1e-8 && std::fabs(dy) <= 1e-8)
        return false;
    const double r2 = radius * radius;
    // Axis-parallel lines go their own way because a vertical one has no slope. With x = 3, the
    // centre at the origin and radius 5, q is 25 - 9 = 16 and the points are (3, 4) and (3, -4).
    if (std::fabs(dx) <= 1e-8 || std::fabs(dy) <= 1e-8) {
        const bool vertical = std::fabs(dx) <= 1e-8;
        const double offset = vertical ? p1.x - c.x : p1.y - c.y;
        const double q = r2 - offset * offset;
        if (std::fabs(q) <= 1e-6) {
            count = 1;
            a = vertical ? TPointD {p1.x, c.y} : TPointD {c.x, p1.y};
        } else if (q > 1e-6) {
            count = 2;
            const double root = std::sqrt(q);
            a = vertical ? TPointD {p1.x, c.y + root} : TPointD {c.x + root, p1.y};
            b = vertical ? TPointD {p1.x, c.y - root} : TPointD {c.x - root, p1.y};
        }
        return true;
    }
    // Putting y = m * x + k into the circle's equation gives A * x² + B * x + C = 0; the sign of D
    // then tells two points, one or none. A is at least 1, so the divisions hold and the point a
    // has the larger x.
    const double m = dy / dx;
    const double k = p1.y - m * p1.x;
    const double A = m * m + 1;
    const double B = 2 * m * (k - c.y) - 2 * c.x;
    const double C = (k - c.y) * (k - c.y) + c.x * c.x - r2;
    const double D = B * B - 4 * A * C;
    if (std::fabs(D) <= 1e-6) {
        count = 1;
        const double x = -B / (2 * A);
        a = {x, m * x + k};
    } else if (D > 1e-6) {
        count = 2;
        const double x1 = (std::sqrt(D) - B) / (2 * A);
        const double x2 = (-B - std::sqrt(D)) / (2 * A);
        a = {x1, m * x1 + k};
        b = {x2, m * x2 + k};
    }
    return true;
}

bool ExitPointFromRect(const TOutsideRect &rect, const TPointD &p, const TPointD &q, const TSegData &seg,
                       TPointD &at)
{
    TPointD from[4], to[4];
    // Edges are tried in the order top, right, bottom, left and the first accepted point wins; at
    // stays untouched when none is found.
    rectEdges(rect, from, to);
    if (seg.nType == 0) {
        for (int i = 0; i < 4; ++i) {
            TPointD hit;
            // The distance test keeps a start point that already sits on an edge from being
            // reported as its own exit.
            if (SegmentsCross(p, q, from[i], to[i], 1e-6, hit) && Distance(hit, p) > 1e-6) {
                at = hit;
                return true;
            }
        }
        return false;
    }
    const CArc arc(p, q, seg);
    const double radius = Distance(seg.centre, q);
    for (int i = 0; i < 4; ++i) {
        int count = 0;
        TPointD hits[2];
        // An edge shrunk to a point gives no line and is passed over, while the other edges are
        // still tried.
        if (!LineCircleIntersections(from[i], to[i], seg.centre, radius, count, hits[0], hits[1]))
            continue;
        for (int k = 0; k < count; ++k) {
            // Only where the edge really is, not on its line beyond the corner.
            if (onEdgeSpan(hits[k], from[i], to[i], 1e-6) && arc.IsOnArc(hits[k], 5e-4) == 0) {
                at = hits[k];
                return true;
            }
        }
    }
    return false;
}

TOutsideRect ArcBoundingBox(const TPointD &p, const TPointD &q, const TSegData &seg)
{
    TOutsideRect box;
    // A straight segment gives the empty box, minima above maxima, so callers test the type before
    // merging it.
    if (seg.nType == 0)
        return box;
    ExtendRect(box, p);
    ExtendRect(box, q);
    const TPointD &c = seg.centre;
    const double r = Distance(p, c);
    const TOutsideRect circle {c.y + r, c.x + r, c.y - r, c.x - r};
    // Ends that coincide within 5e-4 mean a full circle; the angles below would be nearly equal
    // and could not tell it from an arc of no length.
    if (Distance(p, q) <= 5e-4) {
        box.fMaxY = std::max(box.fMaxY, circle.fMaxY);
        box.fMinX = std::min(box.fMinX, circle.fMinX);
        box.fMinY = std::min(box.fMinY, circle.fMinY);
        box.fMaxX = std::max(box.fMaxX, circle.fMaxX);
        return box;
    }
    // Counter-clockwise from I to H.
    const TPointD &h = seg.nType == 2 ? q : p;
    const TPointD &i = seg.nType == 2 ? p : q;
    const double L = VectorAngle(c, i);
    const double M = VectorAngle(c, h);
    // The run passes angle zero, and the whole circle's box is returned even if the arc is short:
    // from 350° to 10° the result is larger than the arc needs.
    if (L > M)
        return circle;
    // A side moves out to the circle only if its direction lies strictly between the ends: π/2 for
    // the top, π for the left, 3π/2 for the bottom. The right side needs no test, as angle zero
    // can only be an end here.
    if (L < kPi / 2 && kPi / 2 < M)
        box.fMaxY = std::max(box.fMaxY, circle.fMaxY);
    if (L < kPi && kPi < M)
        box.fMinX = std::min(box.fMinX, circle.fMinX);
    if (L < 3 * kPi / 2 && 3 * kPi / 2 < M)
        box.fMinY = std::min(box.fMinY, circle.fMinY);
    return box;
}

TOutsideRect OutsideRect(const CDrill &drill)
{
    TOutsideRect box;
    if (drill.dqElems.empty()) {
        CLogWriter::Instance().Log(CLogWriter::LevelWarning,
                                   "Invalid drill found as calculating outside rectangle!");
        return box;
    }
    TPointD prev {0, 0};
    bool first = true;
    for (const auto &elem : drill.dqElems) {
        const TDrillElem *e = elem.get();
        if (!e)
            continue; // a drill with a hole in its path keeps the box of its other points
        const TPointD point {e->fX, e->fY};
        ExtendRect(box, point);
        // An element describes the segment that leads to it from the previous point, so the first
        // one has no arc to add.
        if (!first && e->nType != 0) {
            const TOutsideRect arc = ArcBoundingBox(prev, point, SegDataOf(*e));
            // Two opposite corners are enough to merge the arc's box.
            ExtendRect(box, {arc.fMaxX, arc.fMaxY});
            ExtendRect(box, {arc.fMinX, arc.fMinY});
        }
        prev = point;
        first = false;
    }
    return box;
}

} // namespace NS_ORV_OTV2
