/*
 * Derives all of an arc's behaviour from its centre, radius and two angles, whose difference is
 * the signed sweep. The constructor sets flags and box from them once, so each transform builds a
 * new arc and hands it to withAttributes. Bulge, conic and flattened points all take their
 * direction from the order of the angles.
 */
#include "document/karcentity.h"

#include "geometry/curves.h"
#include "geometry/nearest.h"

#include <cmath>

KEntityArc::KEntityArc(double cx, double cy, double r, double start, double end)
    : m_cx(cx)
    , m_cy(cy)
    , m_r(r)
    , m_start(start)
    , m_end(end)
{
    // The gap to a full turn is measured as arc length: at r = 10 a sweep 0.00005 rad short leaves
    // 0.0005 mm and counts as closed.
    setFlag(Closed, std::fabs(std::fabs(end - start) - 2 * M_PI) * r < 0.001);
    setFlag(Clockwise, start > end);
    const QRectF box = arcBoundingRect(cx, cy, r, start, end);
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

double KEntityArc::bulge() const
{
    // A counter-clockwise half circle gives tan(pi/4) = 1, a clockwise one -1.
    return std::tan((m_end - m_start) / 4);
}

KConic KEntityArc::conic() const
{
    return {QPointF(m_cx, m_cy), QPointF(m_r, 0), 1, m_start, m_end};
}

KEntityPtr KEntityArc::translated(double dx, double dy) const
{
    return withAttributes(KEntityPtr(new KEntityArc(m_cx + dx, m_cy + dy, m_r, m_start, m_end)));
}

KEntityPtr KEntityArc::clone() const
{
    return withAttributes(KEntityPtr(new KEntityArc(m_cx, m_cy, m_r, m_start, m_end)));
}

KEntityPtr KEntityArc::reversed() const
{
    const KEntityPtr copy = withAttributes(KEntityPtr(new KEntityArc(m_cx, m_cy, m_r, m_end, m_start)));
    copy->mirrorCraftPositions();
    return copy;
}

KEntityPtr KEntityArc::rotated(const QPointF &base, double angleDeg) const
{
    const QPointF c = transformAbout(QTransform().rotate(angleDeg), base).map(centre());
    const double turn = angleDeg * 0.017453292519943295;
    return withAttributes(KEntityPtr(new KEntityArc(c.x(), c.y(), m_r, m_start + turn, m_end + turn)));
}

std::vector<QPointF> KEntityArc::toPoints(double tolerance) const
{
    const QPolygonF poly = arcToPolygon(m_cx, m_cy, m_r, m_start, m_end, tolerance);
    return std::vector<QPointF>(poly.begin(), poly.end());
}

QPointF KEntityArc::nearestPoint(const QPointF &q) const
{
    return nearestPointOnArc(m_cx, m_cy, m_r, m_start, m_end, q);
}

QList<double> KEntityArc::params() const
{
    return {m_cx, m_cy, m_r, m_start, m_end};
}
