/*
 * Turns arcs, ellipses and cubics into point lists, derives arcs from bulges, computes bounding
 * boxes and clips polylines to a rectangle. The arc and ellipse functions share stepCount for
 * their resolution, and the angle tests share strictlyInside. Clipping is layered:
 * clipSegmentToRect handles one segment, clipPolylineToRect strings the results into points with a
 * class, and clipPolygonToRect cuts that list into the runs that lie inside. The classes 0, 1 and
 * 2 carry the state between these layers.
 */
#include "curves.h"

#include "geometry/pointmath.h"

#include <QLineF>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <limits>

namespace {

// Steps of a polygonised sweep; min when the quotient is unusable (tolerance
// 0, above 2r, zero sweep over zero step) or smaller than min.
int stepCount(double sweep, double step, int min)
{
    // step is the half angle at which a chord strays from the arc by the tolerance, so sweep / (2
    // * step) steps would do; this takes four times as many. For r = 10, tolerance 0.1 and a full
    // circle, step is 0.1415 and q is 88.8, giving 88 steps.
    const double q = std::fabs(2 * sweep / step);
    // Rejecting huge and non-finite quotients first keeps the conversion to int defined.
    if (!std::isfinite(q) || q >= double(std::numeric_limits<qint32>::max()))
        return min;
    const int n = int(q);
    return n < min ? min : n;
}

// Brings angle into [lo, hi] by whole turns when it can be; strict test.
bool strictlyInside(double angle, double lo, double hi)
{
    if (!std::isfinite(angle) || !std::isfinite(lo) || !std::isfinite(hi))
        return false;
    // The angle is lifted to the first equivalent at or above lo, then lowered if it overshot hi.
    // With the range 3 to 7, angle 0 becomes 6.28 and passes; with 3 to 5 it is lowered back to 0
    // and fails.
    if (angle < lo)
        angle += std::ceil((lo - angle) / TwoPi) * TwoPi;
    if (angle > hi)
        angle -= std::ceil((angle - hi) / TwoPi) * TwoPi;
    return lo < angle && angle < hi;
}

} // namespace

QPolygonF arcToPolygon(double cx, double cy, double r, double start, double end, double tolerance)
{
    const int n = stepCount(end - start, std::acos(1 - tolerance / r), 2);
    QPolygonF out;
    out.reserve(n + 1);
    const double delta = (end - start) / n;
    double a = start;
    for (int i = 0; i < n; ++i, a += delta)
        out.append(QPointF(cx + r * std::cos(a), cy + r * std::sin(a)));
    // The end point is computed from end itself, so the rounding error summed up in a does not
    // reach it. A negative sweep gives a negative delta and runs clockwise.
    out.append(QPointF(cx + r * std::cos(end), cy + r * std::sin(end)));
    return out;
}

QPolygonF ellipseToPolygon(double cx, double cy, double mx, double my, double ratio, double start,
                           double end, double tolerance)
{
    const double a = std::hypot(mx, my);
    const double b = a * ratio;
    const double theta = std::atan2(my, mx);
    // The larger half axis sets the step count, which gives the finer division of the two.
    const int n = stepCount(end - start, std::acos(1 - tolerance / std::max(a, b)), 6);

    QTransform rotation;
    rotation.rotateRadians(theta);
    const QPointF centre(cx, cy);
    // The rotation turns about the origin; adding centre - R(centre) makes it turn about the
    // ellipse centre instead.
    const QPointF shift = centre - rotation.map(centre);
    auto at = [&](double t) { return rotation.map(QPointF(cx + a * std::cos(t), cy + b * std::sin(t))) + shift; };

    QPolygonF out;
    out.reserve(n + 1);
    const double delta = (end - start) / n;
    double t = start;
    for (int i = 0; i < n; ++i, t += delta)
        out.append(at(t));
    out.append(at(end));
    return out;
}

QPolygonF cubicToPolygon(const CubicPoints &p, double tolerance)
{
    // A scale of 0 or infinity would make every point NaN; such a tolerance
    // gets the coarsest answer, the chord, as arcs get their fewest steps.
    if (!std::isfinite(tolerance) || tolerance == 0)
        return QPolygonF(QVector<QPointF>{p[0], p[3]});
    QPainterPath path(p[0]);
    path.cubicTo(p[1], p[2], p[3]);
    // Qt flattens curves to a fixed fineness in the units it is given, so the path is enlarged
    // before flattening and the result shrunk by the inverse factor. A tolerance of 0.01 scales by
    // 25 and then by 0.04.
    const QList<QPolygonF> polygons = path.toSubpathPolygons(QTransform::fromScale(0.25 / tolerance, 0.25 / tolerance));
    if (polygons.isEmpty())
        return {};
    return QTransform::fromScale(4 * tolerance, 4 * tolerance).map(polygons.first());
}

BulgeArc arcFromBulge(double x1, double y1, double x2, double y2, double bulge)
{
    if (bulge == 0)
        bulge = 1;
    // The centre lies on the chord's perpendicular bisector, f / 2 chord lengths to the left of
    // its midpoint. From (0, 0) to (2, 0) with bulge 0.5, f is 0.75, the centre (1, 0.75) and r
    // 1.25.
    const double f = (1 / bulge - bulge) / 2;
    BulgeArc arc;
    arc.cx = (x1 + x2 - (y2 - y1) * f) / 2;
    arc.cy = ((x2 - x1) * f + y1 + y2) / 2;
    arc.r = std::hypot(x1 - arc.cx, y1 - arc.cy);
    arc.start = std::atan2(y1 - arc.cy, x1 - arc.cx);
    arc.end = std::atan2(y2 - arc.cy, x2 - arc.cx);
    // atan2 returns both angles within one turn, so end is moved by a full turn where needed to
    // give the sweep the sign of the bulge. From (0, 0) to (2, 0) with bulge 1 the angles are pi
    // and 0, and end becomes 2 pi.
    if (bulge < 0 && arc.start < arc.end)
        arc.end -= TwoPi;
    if (bulge > 0 && arc.start > arc.end)
        arc.end += TwoPi;
    return arc;
}

bool angleInRange(double angle, double a, double b)
{
    return strictlyInside(angle, std::min(a, b), std::max(a, b));
}

double angleDifference(double a, double b)
{
    double d = std::fabs(a - b);
    if (!std::isfinite(d))
        return d;
    // Whole turns are dropped first, then the shorter way round is taken: 0.1 and 6.2 differ by
    // 6.1, which becomes 0.183.
    d = std::fmod(d, TwoPi);
    return d > M_PI ? TwoPi - d : d;
}

QRectF arcBoundingRect(double cx, double cy, double r, double start, double end)
{
    QPolygonF candidates;
    candidates << QPointF(cx + r * std::cos(start), cy + r * std::sin(start))
               << QPointF(cx + r * std::cos(end), cy + r * std::sin(end));
    const double lo = std::min(start, end);
    const double hi = std::max(start, end);
    // An arc reaches its extremes at its ends or where it crosses an axis direction, so those
    // points suffice. The strict test loses nothing at the ends, as they are candidates already.
    for (int k = 0; k < 4; ++k) {
        const double q = k * M_PI / 2;
        if (strictlyInside(q, lo, hi))
            candidates << QPointF(cx + r * std::cos(q), cy + r * std::sin(q));
    }
    return candidates.boundingRect();
}

QRectF lineBoundingRect(double x1, double y1, double x2, double y2)
{
    return QRectF(QPointF(std::min(x1, x2), std::min(y1, y2)), QPointF(std::max(x1, x2), std::max(y1, y2)));
}

namespace {

// Needs a and b to differ in y. The callers ensure it by asking only for a boundary that lies
// between the two ends.
QPointF atY(const QPointF &a, const QPointF &b, double y)
{
    return QPointF(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()), y);
}

QPointF atX(const QPointF &a, const QPointF &b, double x)
{
    return QPointF(x, a.y() + (b.y() - a.y()) * (x - a.x()) / (b.x() - a.x()));
}

// Moves q (an end of the line a-b that lies outside) onto the boundary: first
// in y, then in x, always along the infinite line through a and b.
QPointF pullInside(QPointF q, const QPointF &a, const QPointF &b, const QRectF &rect)
{
    if (q.y() > rect.bottom())
        q = atY(a, b, rect.bottom());
    else if (q.y() < rect.top())
        q = atY(a, b, rect.top());
    // The y step may still leave q beside the rectangle. With bounds 0 to 10 and the line (5, 5)
    // to (25, 20), it gives (11.67, 10), and the x step then gives (10, 8.75).
    if (q.x() > rect.right())
        q = atX(a, b, rect.right());
    else if (q.x() < rect.left())
        q = atX(a, b, rect.left());
    return q;
}

} // namespace

ClipSegmentResult clipSegmentToRect(const QPointF &p1, const QPointF &p2, const QRectF &rect, QPointF &q1,
                                    QPointF &q2)
{
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    // Both ends beyond the same side cannot meet the rectangle. q1 and q2 are not written on this
    // return.
    if (std::min(p1.x(), p2.x()) > right || std::max(p1.x(), p2.x()) < left || std::min(p1.y(), p2.y()) > bottom
        || std::max(p1.y(), p2.y()) < top)
        return ClipOutside;

    q1 = p1;
    q2 = p2;
    const bool in1 = rect.contains(p1);
    const bool in2 = rect.contains(p2);
    if (in1 && in2)
        return ClipInside;
    if (in1) {
        q2 = pullInside(p2, p1, p2, rect);
        return ClipLeaving;
    }
    if (in2) {
        q1 = pullInside(p1, p1, p2, rect);
        return ClipEntering;
    }

    // Both ends outside. a/b refer to q1/q2 so that the moved ends keep their
    // origin (q1 from p1, q2 from p2).
    auto bothAboveOrBelow = [&] { return (q1.y() < top && q2.y() < top) || (q1.y() > bottom && q2.y() > bottom); };
    auto bothBeside = [&] { return (q1.x() > right && q2.x() > right) || (q1.x() < left && q2.x() < left); };

    QPointF &minX = q1.x() <= q2.x() ? q1 : q2;
    QPointF &maxX = q1.x() <= q2.x() ? q2 : q1;
    if (minX.x() < left) {
        minX = atX(p1, p2, left);
        // A segment can pass a corner without entering. With bounds 0 to 10, (-6, 4) to (4, -6) is
        // cut at x = 0 to (0, -2); both ends are then above the top, so it is outside.
        if (bothAboveOrBelow())
            return ClipOutside;
    }
    if (maxX.x() > right) {
        maxX = atX(p1, p2, right);
        if (bothAboveOrBelow())
            return ClipOutside;
    }
    QPointF &minY = q1.y() <= q2.y() ? q1 : q2;
    QPointF &maxY = q1.y() <= q2.y() ? q2 : q1;
    if (minY.y() < top) {
        minY = atY(p1, p2, top);
        if (bothBeside())
            return ClipOutside;
    }
    if (maxY.y() > bottom) {
        maxY = atY(p1, p2, bottom);
        if (bothBeside())
            return ClipOutside;
    }
    return ClipCrossing;
}

// Emits the start of each segment with its class, followed by the boundary points found on it; the
// final vertex is added after the loop. With bounds 0 to 10, (-5, 5), (5, 5), (15, 5) gives
// classes 0, 1, 2, 1, 0. Pass out empty: points are appended, and the clean-up below runs over the
// whole vector.
int clipPolylineToRect(QPolygonF polyline, const QRectF &rect, QVector<ClippedPoint> &out)
{
    if (polyline.size() < 2)
        return -1;
    int outsideSegments = 0;
    int crossings = 0;
    ClipSegmentResult code = ClipOutside;
    for (int j = 0; j + 1 < polyline.size(); ++j) {
        const QPointF &a = polyline[j];
        QPointF q1, q2;
        code = clipSegmentToRect(a, polyline[j + 1], rect, q1, q2);
        switch (code) {
        case ClipOutside:
            out.append({a.x(), a.y(), 0});
            ++outsideSegments;
            break;
        case ClipInside:
            out.append({a.x(), a.y(), 2});
            break;
        case ClipEntering:
            out.append({a.x(), a.y(), 0});
            out.append({q1.x(), q1.y(), 1});
            ++crossings;
            break;
        case ClipLeaving:
            out.append({a.x(), a.y(), 2});
            out.append({q2.x(), q2.y(), 1});
            ++crossings;
            break;
        case ClipCrossing:
            out.append({a.x(), a.y(), 0});
            out.append({q1.x(), q1.y(), 1});
            out.append({q2.x(), q2.y(), 1});
            ++crossings;
            break;
        }
    }
    const QPointF &last = polyline.last();
    out.append({last.x(), last.y(), (code == ClipInside || code == ClipEntering) ? 2 : 0});

    if (crossings > 0) {
        removeNearDuplicatePoints(out);
        // An edge point between two neighbours of the same class is no real crossing. A line that
        // only touches a corner yields two equal edge points, merged into one, and 0, 1, 0 becomes
        // 0, 0, 0.
        for (int i = 1; i + 1 < out.size(); ++i) {
            if (out[i].cls == 1 && out[i - 1].cls == out[i + 1].cls)
                out[i].cls = out[i - 1].cls;
        }
        return 1;
    }
    return outsideSegments > 0 ? 0 : 2;
}

void removeNearDuplicatePoints(QVector<ClippedPoint> &points)
{
    int i = 1;
    while (i < points.size()) {
        const ClippedPoint &a = points[i - 1];
        const ClippedPoint &b = points[i];
        if (QLineF(a.x, a.y, b.x, b.y).length() < 0.001) {
            // Of two close points an edge point wins over the other classes, because the crossing
            // has to survive. An outside and an inside point are both kept. i stays put after a
            // removal so that the new neighbour is compared too.
            if (a.cls == b.cls || a.cls == 1) {
                points.remove(i);
                continue;
            }
            if (b.cls == 1) {
                points.remove(i - 1);
                continue;
            }
        }
        ++i;
    }
}

int clipPolygonToRect(const QPolygonF &polygon, const QRectF &rect, QList<QPolygonF> &out)
{
    QVector<ClippedPoint> points;
    const int result = clipPolylineToRect(polygon, rect, points);
    if (result == 2) {
        out.append(polygon);
        return result;
    }
    if (result != 1)
        return result;

    auto same = [](const ClippedPoint &a, const ClippedPoint &b) {
        return std::fabs(a.x - b.x) < 1e-6 && std::fabs(a.y - b.y) < 1e-6;
    };
    if (same(points.first(), points.last()) && points.first().cls == 2 && points.last().cls == 2) {
        // Start the walk at a crossing so that no inside run is cut in two.
        for (int guard = points.size(); guard > 0 && points.last().cls != 1; --guard) {
            points.append(points.first());
            points.removeFirst();
        }
    }
    QPolygonF run;
    for (const ClippedPoint &p : qAsConst(points)) {
        // Outside points end a run and are dropped; edge and inside points extend it, so a run
        // includes its entry and exit points.
        if (p.cls == 0) {
            if (!run.isEmpty())
                out.append(run);
            run.clear();
        } else {
            run.append(QPointF(p.x, p.y));
        }
    }
    if (!run.isEmpty())
        out.append(run);
    return result;
}
