/*
 * Describes a full circle by centre, radius, start angle and a direction flag. The end angle is
 * not stored but worked out one turn away from the start, and the conic, the flattened points and
 * the parameters all use it. Transforms build a new circle and pass it through withAttributes.
 */
#include "document/kcircleentity.h"

#include "geometry/curves.h"
#include "geometry/nearest.h"

#include <cmath>

KEntityCircle::KEntityCircle(double cx, double cy, double r, double start, bool clockwise)
    : m_cx(cx)
    , m_cy(cy)
    , m_r(r)
    , m_start(start)
    , m_clockwise(clockwise)
{
    setFlag(Closed, true);
    setFlag(Clockwise, clockwise);
    xmin = cx - r;
    ymin = cy - r;
    xmax = cx + r;
    ymax = cy + r;
}

double KEntityCircle::endAngle() const
{
    // Clockwise travel runs towards smaller angles: from a start of 0 it ends at -2*pi, otherwise
    // at +2*pi.
    return m_clockwise ? m_start - 2 * M_PI : m_start + 2 * M_PI;
}

KConic KEntityCircle::conic() const
{
    return {QPointF(m_cx, m_cy), QPointF(m_r, 0), 1, m_start, endAngle()};
}

KEntityPtr KEntityCircle::translated(double dx, double dy) const
{
    return withAttributes(KEntityPtr(new KEntityCircle(m_cx + dx, m_cy + dy, m_r, m_start, m_clockwise)));
}

KEntityPtr KEntityCircle::clone() const
{
    return withAttributes(KEntityPtr(new KEntityCircle(m_cx, m_cy, m_r, m_start, m_clockwise)));
}

KEntityPtr KEntityCircle::reversed() const
{
    // The start angle stays, so the reversed circle begins at the same point and only the travel
    // direction flips.
    const KEntityPtr copy =
        withAttributes(KEntityPtr(new KEntityCircle(m_cx, m_cy, m_r, m_start, !m_clockwise)));
    copy->mirrorCraftPositions();
    return copy;
}

KEntityPtr KEntityCircle::rotated(const QPointF &base, double angleDeg) const
{
    const QPointF c = transformAbout(QTransform().rotate(angleDeg), base).map(centre());
    // Turning the start angle along with the centre keeps the start point on the same spot of the
    // rotated shape.
    const double turn = angleDeg * 0.017453292519943295;
    return withAttributes(KEntityPtr(new KEntityCircle(c.x(), c.y(), m_r, m_start + turn, m_clockwise)));
}

std::vector<QPointF> KEntityCircle::toPoints(double tolerance) const
{
    const QPolygonF poly = arcToPolygon(m_cx, m_cy, m_r, m_start, endAngle(), tolerance);
    return std::vector<QPointF>(poly.begin(), poly.end());
}

QPointF KEntityCircle::nearestPoint(const QPointF &q) const
{
    return nearestPointOnCircle(m_cx, m_cy, m_r, q);
}

QList<double> KEntityCircle::params() const
{
    return {m_cx, m_cy, m_r, m_start, endAngle()};
}
