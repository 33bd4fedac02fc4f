/*
 * Does the geometry of a single line or arc, the two sharing the same five numbers, with the Arc
 * bit deciding how they are read. splitAt is the base of the cutting methods: the ratio-based ones
 * run it on a copy, since it shortens its receiver. Only splitAt and joinWith change the segment
 * they are called on. For point queries, nearestPoint finds the place, distanceAlong measures it
 * on arcs, and nearestHit joins both into the answer that intersections collects.
 */
#include "geometry/kcutsegment.h"

#include "geometry/curves.h"
#include "geometry/kcutpath.h"
#include "geometry/linestring.h"
#include "geometry/nearest.h"
#include "geometry/pointmath.h"

#include <QLineF>

#include <boost/geometry.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace bg = boost::geometry;

namespace {

// A zero sweep counts as counter-clockwise.
double sweepSign(double sweep)
{
    return sweep < 0 ? -1 : 1;
}

double clampToTurn(double sweep)
{
    return std::max(-TwoPi, std::min(TwoPi, sweep));
}

// Into [0, 2*pi) in one step, so that huge angles cannot stall a loop.
double zeroToTwoPi(double a)
{
    // fmod keeps the sign of a, so a negative remainder needs one more turn: -pi/2 becomes 3*pi/2.
    a = std::fmod(a, TwoPi);
    return a < 0 ? a + TwoPi : a;
}

} // namespace

KSegmentHit KSegmentHit::miss()
{
    KSegmentHit h;
    h.hit = false;
    h.distance = DBL_MAX;
    h.ratio = DBL_MAX;
    h.point = QPointF(DBL_MAX, DBL_MAX);
    return h;
}

KCutSegment::KCutSegment(const QPointF &p1, const QPointF &p2)
    : x1(p1.x())
    , y1(p1.y())
    , x2(p2.x())
    , y2(p2.y())
    , lineLength(distance(p1, p2))
{ }

KCutSegment::KCutSegment(const QPointF &p)
    : KCutSegment(p, p)
{ }

// Setting Arc here is what makes all methods read the five numbers as centre, radius, start and
// sweep.
KCutSegment::KCutSegment(const QPointF &centre, double radius, double start, double sweepAngle)
    : cx(centre.x())
    , cy(centre.y())
    , r(radius)
    , arcStart(start)
    , sweep(sweepAngle)
    , flags(Arc)
{ }

QPointF KCutSegment::startPoint() const
{
    if (isArc())
        return QPointF(cx + r * std::cos(arcStart), cy + r * std::sin(arcStart));
    return QPointF(x1, y1);
}

QPointF KCutSegment::endPoint() const
{
    if (isArc())
        return QPointF(cx + r * std::cos(arcStart + sweep), cy + r * std::sin(arcStart + sweep));
    return QPointF(x2, y2);
}

double KCutSegment::length() const
{
    return isArc() ? std::fabs(sweep) * r : lineLength;
}

double KCutSegment::startAngle() const
{
    // The direction of travel is the radius turned a quarter: counter-clockwise from angle 0 the
    // arc sets off along +y, which is pi/2.
    if (isArc())
        return sweep > 0 ? arcStart + M_PI / 2 : arcStart - M_PI / 2;
    return std::atan2(y2 - y1, x2 - x1);
}

double KCutSegment::endAngle() const
{
    if (isArc())
        return sweep > 0 ? arcStart + sweep + M_PI / 2 : arcStart + sweep - M_PI / 2;
    return std::atan2(y2 - y1, x2 - x1);
}

QRectF KCutSegment::boundingRect() const
{
    if (isArc()) {
        const QRectF box = arcBoundingRect(cx, cy, r, arcStart, arcStart + sweep);
        // normalized swaps edges where needed, so width and height are not negative whichever way
        // up the box arrives.
        return QRectF(QPointF(box.left(), box.top()), QPointF(box.right(), box.bottom())).normalized();
    }
    // The small pad keeps a horizontal or vertical line's box from being empty.
    return QRectF(std::min(x1, x2), std::min(y1, y2), std::fabs(x2 - x1) + 1e-10, std::fabs(y2 - y1) + 1e-10);
}

int KCutSegment::kind() const
{
    // The order of the tests is the ranking: a segment with both Lead and Compensated is a lead,
    // 1.
    if (flags & OtherKind)
        return 0;
    if (flags & Lead)
        return 1;
    if (flags & isRing)
        return 2;
    if (flags & FlyCut)
        return 3;
    if (flags & Compensated)
        return 4;
    return 5;
}

KCutSegment KCutSegment::reversed() const
{
    KCutSegment s = *this;
    if (isArc()) {
        // The reversed arc starts at the old end angle and sweeps back: start 0 and sweep pi/2
        // become start pi/2 and sweep -pi/2.
        s.arcStart = arcStart + sweep;
        s.sweep = -sweep;
    } else {
        std::swap(s.x1, s.x2);
        std::swap(s.y1, s.y2);
    }
    return s;
}

KCutSegment KCutSegment::translated(double dx, double dy) const
{
    KCutSegment s = *this;
    s.x1 += dx; // the centre of an arc
    s.y1 += dy;
    // In an arc x2 and y2 hold the radius and the start angle, which a shift must leave alone.
    if (!isArc()) {
        s.x2 += dx;
        s.y2 += dy;
    }
    return s;
}

KCutSegment KCutSegment::splitAt(double len)
{
    KCutSegment head = *this;
    if (isArc()) {
        // The length becomes a signed angle, so the cut follows the direction of travel. With r
        // 10, sweep -1.5 and len 5, the head sweeps -0.5 and the tail keeps -1.0, starting 0.5 rad
        // further clockwise.
        const double s = r > 0 ? sweepSign(sweep) * len / r : 0; // a point arc stays whole
        head.sweep = s;
        arcStart += s;
        sweep -= s;
        return head;
    }
    // A zero-length line has no direction to split along: the head is a point
    // at the start and the receiver stays as it is.
    const double t = lineLength != 0 ? len / lineLength : 0;
    // The line from (0, 0) to (10, 0) cut at 4 gives a head ending at (4, 0) and a tail of length
    // 6 starting there. Both parts keep the flags.
    const QPointF start(x1, y1);
    const QPointF q = start + (QPointF(x2, y2) - start) * t;
    head.x2 = q.x();
    head.y2 = q.y();
    head.lineLength = distance(start, q);
    if (lineLength != 0) {
        x1 = q.x();
        y1 = q.y();
        lineLength -= len; // subtracted so that the pieces add up to the whole
    }
    return head;
}

KCutSegment KCutSegment::headAtRatio(double t) const
{
    KCutSegment copy = *this;
    return copy.splitAt(t * length());
}

KCutSegment KCutSegment::tailFromRatio(double t) const
{
    KCutSegment copy = *this;
    copy.splitAt(t * length());
    return copy;
}

KCutSegment KCutSegment::pieceBetween(double a, double b) const
{
    // Taken before the first split, because both ratios refer to the uncut segment. For 10 mm, a
    // 0.2 and b 0.5, 2 mm are cut off and the next 3 mm returned.
    const double whole = length();
    KCutSegment rest = *this;
    rest.splitAt(a * whole);
    return rest.splitAt((b - a) * whole);
}

KCutSegment KCutSegment::extendedAtEnd(double len) const
{
    // Length is turned into angle by the radius: r 10, sweep 1 and len 5 give a sweep of 1.5.
    if (isArc())
        return KCutSegment(QPointF(cx, cy), r, arcStart, clampToTurn(sweep + sweepSign(sweep) * len / r));
    const QPointF start(x1, y1), end(x2, y2);
    const double l = distance(start, end);
    if (l == 0)
        return *this;
    return KCutSegment(start, end + (end - start) * (len / l));
}

KCutSegment KCutSegment::extendedAtStart(double len) const
{
    if (isArc()) {
        const double grown = clampToTurn(sweep + sweepSign(sweep) * len / r);
        // The end angle must stay fixed, so the start is computed back from it. Start 1 and sweep
        // 1 grown to 1.5 give start 0.5, and the end remains at 2.
        return KCutSegment(QPointF(cx, cy), r, arcStart + sweep - grown, grown);
    }
    const QPointF start(x1, y1), end(x2, y2);
    const double l = distance(start, end);
    // A point has no direction to grow in.
    if (l == 0)
        return *this;
    return KCutSegment(start - (end - start) * (len / l), end);
}

KCutSegment KCutSegment::offsetLine(double d, bool side) const
{
    if (isArc())
        return KCutSegment();
    const double dx = x2 - x1, dy = y2 - y1;
    const double l = std::hypot(dx, dy);
    // A point has no sides; it stays where it is.
    const QPointF shift = l == 0 ? QPointF() : (side ? QPointF(dy, -dx) : QPointF(-dy, dx)) * (d / l);
    return KCutSegment(QPointF(x1, y1) + shift, QPointF(x2, y2) + shift);
}

KCutPath KCutSegment::toLines(double tolerance) const
{
    KCutPath path;
    if (!isArc()) {
        path.segments.push_back(*this);
        return path;
    }
    const QPolygonF points = arcToPolygon(cx, cy, r, arcStart, arcStart + sweep, tolerance);
    // Each chord joins a point to the one before it, so fewer than two points give an empty path.
    for (int i = 1; i < points.size(); ++i)
        path.segments.push_back(KCutSegment(points[i - 1], points[i]));
    return path;
}

KCutPath KCutSegment::toLinesByCount(int n) const
{
    return toLines(TwoPi * r / n);
}

bool KCutSegment::joinWith(const KCutSegment &other)
{
    // The order matters: other has to start where this one ends. The negated comparison also
    // refuses a NaN distance.
    if (isArc() != other.isArc() || !(distance(endPoint(), other.startPoint()) <= 0.01))
        return false;
    if (!isArc()) {
        // Compared as directions so that two lines heading along -x join
        // whichever sign the rounding gave their angles.
        if (!(angleDifference(startAngle(), other.startAngle()) < 1e-8))
            return false;
        const QPointF end = other.endPoint();
        x2 = end.x();
        y2 = end.y();
        // The length is measured anew, since the line now also spans the gap of up to 0.01 mm
        // between the two.
        lineLength = distance(QPointF(x1, y1), end);
        return true;
    }
    // Both must lie on the same circle and not run in opposite directions. Only the sweep grows,
    // without a clamp; centre, radius and flags stay those of the receiver.
    if (distance(QPointF(cx, cy), QPointF(other.cx, other.cy)) <= 0.01 && std::fabs(r - other.r) < 1e-8 &&
        sweep * other.sweep >= 0) {
        sweep += other.sweep;
        return true;
    }
    return false;
}

bool KCutSegment::distanceAlong(const QPointF &p, double &d) const
{
    const QPointF start = startPoint();
    // Tested first because on a full circle start and end coincide, and the end test at the bottom
    // would turn the start down.
    if (distance(p, start) < 1e-6) {
        d = 0;
        return true;
    }
    if (isArc()) {
        const double angle = std::atan2(p.y() - cy, p.x() - cx);
        if (!(std::fabs(distance(p, QPointF(cx, cy)) - r) < 1e-6) ||
            !angleInRange(angle, arcStart, arcStart + sweep))
            return false;
        // atan2 and arcStart may differ by whole turns, so both are brought into one turn first.
        // Counter-clockwise from 3*pi/2 to a point at angle 0 the difference is -3*pi/2, and
        // adding a turn gives pi/2 of travel.
        const double diff = zeroToTwoPi(angle) - zeroToTwoPi(arcStart);
        if (sweep > 0)
            d = r * std::fabs(diff < 0 ? diff + TwoPi : diff);
        else
            d = r * std::fabs(diff > 0 ? diff - TwoPi : diff);
    } else {
        const bool horizontal = std::fabs(y1 - y2) < 1e-8;
        const bool vertical = std::fabs(x1 - x2) < 1e-8;
        const bool inX = std::min(x1, x2) <= p.x() && p.x() <= std::max(x1, x2);
        const bool inY = std::min(y1, y2) <= p.y() && p.y() <= std::max(y1, y2);
        // For a line along an axis only the long direction is checked, as the other range is
        // practically zero wide and rounding alone would put a point outside it.
        if (horizontal ? !inX : vertical ? !inY : !(inX && inY))
            return false;
        // Qt line angles, degrees.
        const double turn = std::fabs(QLineF(start, p).angle() - QLineF(start, endPoint()).angle());
        // Directions on either side of 0 differ by nearly 360 and still agree. The sideways play
        // grows with distance: 0.1 degrees is about 0.17 mm at 100 mm.
        if (!(turn < 0.1 || std::fabs(turn - 360) < 0.1)) {
            // So close to the start the direction to p says little, so the point counts as the
            // start itself.
            if (!(distance(p, start) < 0.01))
                return false;
            d = 0;
        } else {
            d = distance(p, start);
        }
    }
    // Start included, end excluded.
    return !(distance(p, endPoint()) < 1e-6);
}

QPointF KCutSegment::nearestPoint(const QPointF &p) const
{
    if (!isArc())
        return nearestPointOnLine(x1, y1, x2, y2, p);
    const QPointF n = nearestPointOnArc(cx, cy, r, arcStart, arcStart + sweep, p);
    // When there is no nearest point on the arc, the closer of its ends is taken; on a tie that is
    // the end point.
    if (!isNoNearestPoint(n))
        return n;
    const QPointF start = startPoint(), end = endPoint();
    return distance(start, p) < distance(end, p) ? start : end;
}

KSegmentHit KCutSegment::nearestHit(const QPointF &p, double tolerance) const
{
    const QPointF n = nearestPoint(p);
    // Written so that a NaN distance misses.
    if (!(distance(n, p) <= tolerance))
        return KSegmentHit::miss();
    double along = 0;
    if (isArc()) {
        if (!distanceAlong(n, along))
            return KSegmentHit::miss();
    } else {
        // The straight distance serves for a line, so its end point is a hit too, without the
        // exclusion that distanceAlong applies.
        along = distance(n, startPoint());
    }
    const double whole = length();
    KSegmentHit h;
    h.hit = true;
    h.distance = along;
    h.ratio = whole > 0 ? along / whole : 0;
    h.point = n;
    return h;
}

KSegmentHit KCutSegment::pointAtRatio(double t) const
{
    // Written so that a NaN ratio misses as well.
    if (!(t >= 0 && t <= 1))
        return KSegmentHit::miss();
    const KCutSegment head = headAtRatio(t);
    KSegmentHit h;
    h.hit = true;
    h.distance = head.length();
    h.ratio = t;
    h.point = head.endPoint();
    return h;
}

QVector<QPointF> KCutSegment::intersectionPoints(const KCutSegment &other) const
{
    QVector<QPointF> out;
    BgLinestring a, b;
    // toLines has already replaced the arcs, so pathToPoints finds only lines and adds no further
    // error.
    if (!toLinestring(pathToPoints(toLines(0.01), 0.01), a) ||
        !toLinestring(pathToPoints(other.toLines(0.01), 0.01), b))
        return out;
    std::vector<BgPoint> points;
    try {
        bg::intersection(a, b, points);
    } catch (const std::exception &) {
        // The library rejects some degenerate input; that is no crossing.
        return out;
    }
    out.reserve(int(points.size()));
    for (const BgPoint &p : points)
        out.append(QPointF(p.x(), p.y()));
    return out;
}

QVector<KSegmentHit> KCutSegment::intersections(const KCutSegment &other) const
{
    QVector<KSegmentHit> out;
    const QVector<QPointF> points = intersectionPoints(other);
    for (const QPointF &p : points) {
        // nearestHit puts each crossing back on this segment and supplies its distance and ratio.
        // Points that miss are dropped, and the hits keep the library's order, not sorted along
        // the segment.
        const KSegmentHit h = nearestHit(p, 0.001);
        if (h.hit)
            out.append(h);
    }
    return out;
}
