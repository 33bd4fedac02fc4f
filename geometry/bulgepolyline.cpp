/*
 * Implements the geometry of polylines whose segments are lines or arcs: building, reversing,
 * measuring, and the primitives for one segment. Whole-polyline measures walk the segments through
 * visitSegments and add an arc's share to that of its chord. Most arc primitives first get radius
 * and centre from arcRadiusAndCentre, so they branch off lines before that call. Sweeps derived
 * from centre angles go through deltaAngle and so cover at most a half turn.
 */
#include "bulgepolyline.h"

#include "geometry/pointmath.h"

#include "curves.h"

#include <algorithm>
#include <cmath>

namespace {

using namespace KBulgeTolerance;

} // namespace

double length(KVec2 v)
{
    // Coordinates are bounded well below overflow; hypot costs several times more.
    return std::sqrt(v.x * v.x + v.y * v.y);
}

KVec2 unitVector(KVec2 v)
{
    const double len = length(v);
    if (len == 0)
        return {0, 0};
    return {v.x / len, v.y / len};
}

bool fuzzyEqual(KVec2 a, KVec2 b, double eps)
{
    return std::fabs(a.x - b.x) < eps && std::fabs(a.y - b.y) < eps;
}

double angleOf(KVec2 p, KVec2 q)
{
    return std::atan2(q.y - p.y, q.x - p.x);
}

void KBulgePolyline::addOrReplaceVertex(const KBulgeVertex &v, double eps)
{
    if (!m_vertices.empty() && fuzzyEqual(m_vertices.back().pos(), v.pos(), eps)) {
        // The stored position stays and only the bulge changes, since the bulge describes the
        // segment leaving the point. Only the last vertex is compared, so a closing point equal to
        // the first is not caught here.
        m_vertices.back().bulge = v.bulge;
        return;
    }
    m_vertices.push_back(v);
}

void KBox::add(double x, double y)
{
    xMin = std::min(xMin, x);
    yMin = std::min(yMin, y);
    xMax = std::max(xMax, x);
    yMax = std::max(yMax, y);
}

// Adding an empty box changes nothing, because its infinities lose every comparison.
void KBox::add(const KBox &other)
{
    xMin = std::min(xMin, other.xMin);
    yMin = std::min(yMin, other.yMin);
    xMax = std::max(xMax, other.xMax);
    yMax = std::max(yMax, other.yMax);
}

KBulgePolyline reverseBulgePolyline(KBulgePolyline polyline)
{
    std::vector<KBulgeVertex> &v = polyline.vertices();
    const std::size_t n = v.size();
    if (n < 2)
        return polyline;
    std::reverse(v.begin(), v.end());
    // Each bulge belongs to the segment that now ends at its vertex.
    const double firstBulge = v[0].bulge;
    // A segment's bulge sits on its start vertex, which becomes its end vertex, so bulges move one
    // place and change sign with the turn. Vertices A, B, C with bulges 1, 0.5, 0 become C, B, A
    // with -0.5, -1, 0. The last vertex takes the former closing bulge.
    for (std::size_t i = 1; i < n; ++i)
        v[i - 1].bulge = -v[i].bulge;
    v[n - 1].bulge = -firstBulge;
    return polyline;
}

void accumulatePolylineArea(const KBulgePolyline &polyline, double &accumulator)
{
    if (!polyline.isClosed() || polyline.size() < 2)
        return;
    polyline.visitSegments([&](std::size_t i, std::size_t j) {
        const KBulgeVertex &a = polyline[i];
        const KBulgeVertex &b = polyline[j];
        accumulator += a.x * b.y - a.y * b.x;
        if (!isLineBulge(a.bulge)) {
            const double k = std::fabs(a.bulge);
            const double d = length(b.pos() - a.pos());
            const double r = d * (k * k + 1) / (4 * k);
            // Twice the circular segment: twice the sector, sweep * r^2, less twice the triangle,
            // chord times its distance from the centre. A half circle with k = 1 and d = 2 has r =
            // 1 and gives pi. Beyond a half turn that distance turns negative and the triangle is
            // added.
            const double segment = 4 * std::atan(k) * r * r - (r - k * d / 2) * d;
            accumulator += a.bulge < 0 ? -segment : segment;
        }
        return true;
    });
}

double polylineArea(const KBulgePolyline &polyline)
{
    double twice = 0;
    accumulatePolylineArea(polyline, twice);
    return twice / 2;
}

double polylinePathLength(const KBulgePolyline &polyline)
{
    double total = 0;
    polyline.visitSegments([&](std::size_t i, std::size_t j) {
        total += segmentLength(polyline[i], polyline[j]);
        return true;
    });
    return total;
}

KBox polylineExtents(const KBulgePolyline &polyline)
{
    KBox box;
    for (const KBulgeVertex &v : polyline.vertices())
        box.add(v.x, v.y);
    polyline.visitSegments([&](std::size_t i, std::size_t j) {
        const KBulgeVertex &a = polyline[i];
        const KBulgeVertex &b = polyline[j];
        // A line or a collapsed arc is already covered by its vertices; other arcs can reach past
        // both end points and need their own bounds.
        if (isLineBulge(a.bulge) || fuzzyEqual(a.pos(), b.pos()))
            return true;
        const BulgeArc arc = arcFromBulge(a.x, a.y, b.x, b.y, a.bulge);
        const QRectF r = arcBoundingRect(arc.cx, arc.cy, arc.r, arc.start, arc.end);
        box.add(r.left(), r.top());
        box.add(r.right(), r.bottom());
        return true;
    });
    return box;
}

int polylineWindingNumber(const KBulgePolyline &polyline, KVec2 p)
{
    int winding = 0;
    polyline.visitSegments([&](std::size_t i, std::size_t j) {
        const KBulgeVertex &a = polyline[i];
        const KBulgeVertex &b = polyline[j];
        // The chord first; an arc adds the turn of its circular segment.
        const double side = cross(b.pos() - a.pos(), p - a.pos());
        // The y range is half open, including the lower end and excluding the upper, so a vertex
        // shared by two rising chords is not counted twice.
        if (a.y <= p.y) {
            if (b.y > p.y && side > 0)
                ++winding;
        } else if (b.y <= p.y && side < 0) {
            --winding;
        }
        if (!isLineBulge(a.bulge) && !fuzzyEqual(a.pos(), b.pos())) {
            const KArcGeometry arc = arcRadiusAndCentre(a, b);
            // An arc with positive bulge lies to the right of its chord, one with negative bulge
            // to the left.
            const bool arcSide = a.bulge > 0 ? side < 0 : side > 0;
            if (arcSide && squaredDistance(p, arc.centre) < arc.radius * arc.radius)
                winding += a.bulge > 0 ? 1 : -1;
        }
        return true;
    });
    return winding;
}

double normalizeRadians(double angle)
{
    // Both 0 and 2 pi pass unchanged, so a full-turn sweep does not shrink to 0. Other angles are
    // shifted by whole turns: -pi / 2 becomes 3 pi / 2.
    if (angle >= 0 && angle <= TwoPi)
        return angle;
    return angle - std::floor(angle / TwoPi) * TwoPi;
}

// Takes the shorter way round: from 350 to 10 degrees the difference normalizes to 20, and from 10
// to 350 it is 340 - 360 = -20.
double deltaAngle(double from, double to)
{
    double d = normalizeRadians(to - from);
    if (d > M_PI)
        d -= TwoPi;
    return d;
}

// Measures both angles counter-clockwise from start, so ranges across 0 work: start 350, end 20
// and test 10 degrees compare 20 with 30. eps widens the end only.
bool angleIsBetween(double start, double end, double test, double eps)
{
    return normalizeRadians(test - start) < normalizeRadians(end - start) + eps;
}

bool angleIsWithinSweep(double start, double sweep, double test, double eps)
{
    // A clockwise sweep covers the same angles as the counter-clockwise one from its far end.
    if (sweep < 0)
        return angleIsBetween(start + sweep, start, test, eps);
    return angleIsBetween(start, start + sweep, test, eps);
}

bool isLeftOrCoincident(KVec2 p, KVec2 q, KVec2 t)
{
    // The tolerance applies to the raw cross product, so as a distance from the line it is
    // Threshold / |q - p|.
    return cross(q - p, t - p) > -Threshold;
}

bool isRightOrCoincident(KVec2 p, KVec2 q, KVec2 t)
{
    return cross(q - p, t - p) < Threshold;
}

// Intersects two half planes through c, which describes the sector only up to a half turn. The
// distance of t from c is not tested.
bool pointWithinArcSweep(KVec2 c, KVec2 a, KVec2 b, double bulge, KVec2 t)
{
    if (bulge > 0)
        return isLeftOrCoincident(c, a, t) && isRightOrCoincident(c, b, t);
    return isRightOrCoincident(c, a, t) && isLeftOrCoincident(c, b, t);
}

KArcGeometry arcRadiusAndCentre(const KBulgeVertex &a, const KBulgeVertex &b)
{
    const double k = std::fabs(a.bulge);
    const KVec2 h = b.pos() - a.pos();
    const double d = length(h);
    KArcGeometry arc;
    // From chord d and sagitta k * d / 2. For a chord (0, 0) -> (4, 0) with bulge 0.5, the radius
    // is 4 * 1.25 / 2 = 2.5, m = 2.5 - 1 = 1.5 and the centre is (2, 1.5). k and d are divisors,
    // so neither may be 0.
    arc.radius = d * (k * k + 1) / (4 * k);
    const double m = arc.radius - k * d / 2;
    KVec2 offset {-m * h.y / d, m * h.x / d};
    if (a.bulge < 0)
        offset = -1 * offset;
    arc.centre = a.pos() + 0.5 * h + offset;
    return arc;
}

// The size is that of the shorter way round from p to q, so at most 1; ccw only sets the sign. A
// quarter turn gives tan(pi / 8), about 0.414.
double bulgeForConnection(KVec2 c, KVec2 p, KVec2 q, bool ccw)
{
    const double b = std::tan(std::fabs(deltaAngle(angleOf(c, p), angleOf(c, q))) / 4);
    return ccw ? b : -b;
}

KVec2 closestPointOnLineSegment(KVec2 p, KVec2 q, KVec2 t)
{
    const KVec2 v = q - p;
    const double c1 = dot(t - p, v);
    // Also catches p equal to q, where c1 is 0, before the division by c2.
    if (c1 < Threshold)
        return p;
    const double c2 = dot(v, v);
    if (c2 < c1 + Threshold)
        return q;
    return p + (c1 / c2) * v;
}

KVec2 closestPointOnSegment(const KBulgeVertex &a, const KBulgeVertex &b, KVec2 t)
{
    if (isLineBulge(a.bulge))
        return closestPointOnLineSegment(a.pos(), b.pos(), t);
    const KArcGeometry arc = arcRadiusAndCentre(a, b);
    // From the centre all points of the arc are equally far and there is no direction to project
    // along, so the start is chosen.
    if (fuzzyEqual(t, arc.centre))
        return a.pos();
    if (pointWithinArcSweep(arc.centre, a.pos(), b.pos(), a.bulge, t))
        return arc.centre + arc.radius * unitVector(t - arc.centre);
    return squaredDistance(a.pos(), t) < squaredDistance(b.pos(), t) ? a.pos() : b.pos();
}

KBox segmentApproxBox(const KBulgeVertex &a, const KBulgeVertex &b)
{
    KBox box;
    box.add(a.x, a.y);
    box.add(b.x, b.y);
    if (!isLineBulge(a.bulge)) {
        // (offX, offY) is the sagitta vector, pointing to the side the arc bulges to. For (0, 0)
        // -> (4, 0) with bulge 0.5 it is (0, -1). The box covers the arc for |bulge| up to 1;
        // beyond that an arc is wider than its chord.
        const double offX = a.bulge * (b.y - a.y) / 2;
        const double offY = -a.bulge * (b.x - a.x) / 2;
        box.add(a.x + offX, a.y + offY);
        box.add(b.x + offX, b.y + offY);
    }
    return box;
}

double segmentLength(const KBulgeVertex &a, const KBulgeVertex &b)
{
    if (fuzzyEqual(a.pos(), b.pos()))
        return 0;
    if (isLineBulge(a.bulge))
        return length(b.pos() - a.pos());
    const KArcGeometry arc = arcRadiusAndCentre(a, b);
    return std::fabs(deltaAngle(angleOf(arc.centre, a.pos()), angleOf(arc.centre, b.pos()))) * arc.radius;
}

KVec2 segmentMidpoint(const KBulgeVertex &a, const KBulgeVertex &b)
{
    if (isLineBulge(a.bulge))
        return 0.5 * (a.pos() + b.pos());
    const KArcGeometry arc = arcRadiusAndCentre(a, b);
    const double t1 = angleOf(arc.centre, a.pos());
    // Near a half turn, rounding can flip the sign of deltaAngle, so only its size is used and the
    // bulge gives the direction.
    const double h = std::fabs(deltaAngle(t1, angleOf(arc.centre, b.pos()))) / 2;
    const double mid = a.bulge > 0 ? t1 + h : t1 - h;
    return {arc.centre.x + arc.radius * std::cos(mid), arc.centre.y + arc.radius * std::sin(mid)};
}

KVec2 segmentTangent(const KBulgeVertex &a, const KBulgeVertex &b, KVec2 t)
{
    if (isLineBulge(a.bulge))
        return b.pos() - a.pos();
    const KVec2 c = arcRadiusAndCentre(a, b).centre;
    if (a.bulge > 0)
        return {-(t.y - c.y), t.x - c.x};
    return {t.y - c.y, -(t.x - c.x)};
}

KSplitResult splitSegmentAtPoint(const KBulgeVertex &a, const KBulgeVertex &b, KVec2 t)
{
    if (isLineBulge(a.bulge))
        return {a, {t.x, t.y, 0}};
    // A split at the start leaves a first part of no length: the start gets bulge 0 and the split
    // vertex the whole arc.
    if (fuzzyEqual(a.pos(), b.pos(), Precision) || fuzzyEqual(a.pos(), t, Precision))
        return {{t.x, t.y, 0}, {t.x, t.y, a.bulge}};
    if (fuzzyEqual(b.pos(), t, Precision))
        return {a, {b.x, b.y, 0}};
    const KVec2 c = arcRadiusAndCentre(a, b).centre;
    const double s = angleOf(c, t);
    // deltaAngle is signed, so clockwise arcs get negative bulges. A half turn split in the middle
    // gives two bulges of tan(pi / 8).
    return {{a.x, a.y, std::tan(deltaAngle(angleOf(c, a.pos()), s) / 4)},
            {t.x, t.y, std::tan(deltaAngle(s, angleOf(c, b.pos())) / 4)}};
}
