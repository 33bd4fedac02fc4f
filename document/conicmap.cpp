/*
 * Carries conics through affine maps and turns the result into entities or painter paths. mapConic
 * maps the centre and the two half-axes, finds a perpendicular pair again where the map has skewed
 * them, and re-bases the parameter range to match. conicEntity and conicPath take any KConic,
 * mapped or not, and don't depend on each other.
 */
#include "document/conicmap.h"

#include "document/karcentity.h"
#include "document/kcircleentity.h"
#include "document/kellipseentity.h"
#include "geometry/pointmath.h"

#include <cmath>

namespace {


double dot(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}

double cross(const QPointF &a, const QPointF &b)
{
    return a.x() * b.y() - a.y() * b.x();
}

double length(const QPointF &a)
{
    return std::hypot(a.x(), a.y());
}

// Shifts a and b by one multiple of 2*pi so that a lies in the window of ref.
void intoWindowOf(double ref, double &a, double &b)
{
    if (!std::isfinite(ref) || !std::isfinite(a))
        return;
    // With ref = 7 the window starts at 6.283; a = 1 gives k = -1 and becomes 7.283. b moves by
    // the same amount, so the sweep b - a is unchanged.
    const double lo = std::floor(ref / TwoPi) * TwoPi;
    const double k = std::floor((a - lo) / TwoPi);
    if (k != 0) {
        a -= k * TwoPi;
        b -= k * TwoPi;
    }
}

} // namespace

QTransform transformAbout(const QTransform &t, const QPointF &base)
{
    // Qt applies the left factor first, so the shift follows t. Scaling by 2 about (10, 0) sends
    // the base to (20, 0), and the shift (-10, 0) brings it back.
    const QPointF shift = base - t.map(base);
    return t * QTransform::fromTranslate(shift.x(), shift.y());
}

KConic mapConic(const KConic &conic, const QTransform &t)
{
    const QPointF u = conic.axis;
    const QPointF v = QPointF(-u.y(), u.x()) * conic.ratio;
    // The linear part of t.
    const auto linear = [&t](const QPointF &p) {
        return QPointF(t.m11() * p.x() + t.m21() * p.y(), t.m12() * p.x() + t.m22() * p.y());
    };
    const QPointF u2 = linear(u);
    const QPointF v2 = linear(v);
    const double orientation = cross(u2, v2);

    KConic out;
    out.centre = t.map(conic.centre);
    double shift = 0; // the new parameter is sign * (t - shift)
    const double lu = length(u2);
    const double lv = length(v2);
    // A flattened axis cannot be kept: the principal axes are searched instead.
    if (lu > 0 && (lv == 0 || std::fabs(dot(u2, v2)) <= 1e-12 * lu * lv)) {
        // The ratio can exceed 1 here: a unit circle scaled by 2 in y keeps its x axis and gets
        // ratio 2.
        out.axis = u2;
        out.ratio = lu > 0 ? lv / lu : 0;
    } else {
        // This angle makes a the longest radius of the image, so the ratio is at most 1. For u2 =
        // (1, 0) and v2 = (1, 1) the shift is 1.017, the lengths are 1.618 and 0.618, and the
        // ratio is 0.382.
        shift = 0.5 * std::atan2(2 * dot(u2, v2), lu * lu - lv * lv);
        const QPointF a = u2 * std::cos(shift) + v2 * std::sin(shift);
        const QPointF b = -u2 * std::sin(shift) + v2 * std::cos(shift);
        out.axis = a;
        out.ratio = length(a) > 0 ? length(b) / length(a) : 0;
    }
    if (orientation >= 0) {
        out.start = conic.start - shift;
        out.end = conic.end - shift;
    } else {
        // After a mirror v2 lies on the other side of the axis than perp(axis), so the parameter
        // changes sign: 0 to 1 becomes 0 to -1 when shift is 0.
        out.start = shift - conic.start;
        out.end = shift - conic.end;
    }
    intoWindowOf(conic.start, out.start, out.end);
    return out;
}

KEntityPtr conicEntity(const KConic &conic, KConicKind kind)
{
    const double cx = conic.centre.x();
    const double cy = conic.centre.y();
    if (std::fabs(conic.ratio - 1) < 1e-6) {
        const double r = length(conic.axis);
        const double theta = std::atan2(conic.axis.y(), conic.axis.x());
        // A circular entity measures its angles from the x axis, the conic from its own axis,
        // hence the added theta.
        double start = theta + conic.start;
        double end = theta + conic.end;
        intoWindowOf(conic.start, start, end);
        const bool full = std::fabs(std::fabs(conic.end - conic.start) - TwoPi) < 1e-6;
        if (kind == KConicKind::Circle || (kind == KConicKind::ByShape && full))
            return KEntityPtr(new KEntityCircle(cx, cy, r, start, end < start));
        return KEntityPtr(new KEntityArc(cx, cy, r, start, end));
    }
    return KEntityPtr(
        new KEntityEllipse(cx, cy, conic.axis.x(), conic.axis.y(), conic.ratio, conic.start, conic.end));
}

QPainterPath conicPath(const KConic &conic)
{
    const double m = length(conic.axis);
    const double cx = conic.centre.x();
    const double cy = conic.centre.y();
    const QRectF rect(cx - m, cy - m * conic.ratio, 2 * m, 2 * m * conic.ratio);
    QPainterPath arc;
    // Qt counts arc angles in degrees, counter-clockwise on screen with y down, so both signs
    // flip: 0 to pi/2 becomes a sweep of -90.
    arc.arcTo(rect, -conic.start * RadToDeg, conic.start * RadToDeg - conic.end * RadToDeg);

    // Only the curve pieces, from the point before the first one: the origin
    // move and the joining line arcTo adds to an empty path are dropped.
    QPainterPath clean;
    int first = -1;
    for (int i = 0; i < arc.elementCount(); ++i) {
        if (arc.elementAt(i).type == QPainterPath::CurveToElement) {
            first = i;
            break;
        }
    }
    if (first < 1)
        return clean;
    clean.moveTo(arc.elementAt(first - 1));
    for (int i = first; i + 2 < arc.elementCount(); i += 3)
        clean.cubicTo(arc.elementAt(i), arc.elementAt(i + 1), arc.elementAt(i + 2));

    const double theta = std::atan2(conic.axis.y(), conic.axis.x());
    // arcTo only knows upright rectangles, so the tilt is applied afterwards, about the centre.
    if (theta != 0) {
        QTransform turn;
        turn.rotate(theta * RadToDeg);
        clean = transformAbout(turn, conic.centre).map(clean);
    }
    return clean;
}
