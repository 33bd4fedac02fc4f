/*
 * Holds an elliptical arc as numbers set at construction and derives its flags and bounding box
 * from them there. Copies and transforms edit the KConic from conic() and pass it to make(), which
 * runs the constructor again and then copies the attributes on. Sampling and nearest-point queries
 * hand the same numbers to the geometry helpers.
 */
#include "document/kellipseentity.h"

#include "geometry/curves.h"
#include "geometry/nearest.h"

#include <QPainterPath>

#include <cmath>

KEntityEllipse::KEntityEllipse(double cx, double cy, double ax, double ay, double ratio, double start,
                               double end)
    : m_cx(cx)
    , m_cy(cy)
    , m_ax(ax)
    , m_ay(ay)
    , m_ratio(ratio)
    , m_start(start)
    , m_end(end)
{
    // Either direction counts as closed: 0 to -2π sets both Closed and Clockwise.
    setFlag(Closed, std::fabs(std::fabs(end - start) - 2 * M_PI) < 1e-6);
    setFlag(Clockwise, end < start);
    // The path starts at the end of the major axis, so that point is always in the box.
    const double m = std::hypot(ax, ay);
    QPainterPath path;
    path.moveTo(cx + m, cy);
    path.addPath(conicPath({QPointF(cx, cy), QPointF(m, 0), ratio, start, end}));
    QTransform turn;
    // The arc is built with its axis along +x, then turned; rotate() takes degrees, hence the
    // factor 180/π.
    turn.rotate(std::atan2(ay, ax) * 57.29577951308232);
    const QRectF box = transformAbout(turn, QPointF(cx, cy)).map(path).boundingRect();
    xmin = box.left();
    ymin = box.top();
    xmax = box.right();
    ymax = box.bottom();
}

KEntityPtr KEntityEllipse::make(const KConic &c) const
{
    return withAttributes(KEntityPtr(
        new KEntityEllipse(c.centre.x(), c.centre.y(), c.axis.x(), c.axis.y(), c.ratio, c.start, c.end)));
}

KEntityPtr KEntityEllipse::translated(double dx, double dy) const
{
    KConic c = conic();
    c.centre += QPointF(dx, dy);
    return make(c);
}

KEntityPtr KEntityEllipse::clone() const
{
    return make(conic());
}

KEntityPtr KEntityEllipse::reversed() const
{
    KConic c = conic();
    std::swap(c.start, c.end);
    const KEntityPtr copy = make(c);
    // The craft came over in make(), so its positions can only be mirrored now.
    copy->mirrorCraftPositions();
    return copy;
}

KEntityPtr KEntityEllipse::rotated(const QPointF &base, double angleDeg) const
{
    const QTransform t = transformAbout(QTransform().rotate(angleDeg), base);
    KConic c = conic();
    c.centre = t.map(c.centre);
    // The axis is a vector, so its old tip is mapped and the new centre subtracted. Centre (10, 0)
    // with axis (5, 0), turned 90 degrees about the origin, gives tip (0, 15) minus centre (0,
    // 10), so (0, 5).
    c.axis = t.map(QPointF(m_cx + m_ax, m_cy + m_ay)) - c.centre;
    return make(c);
}

std::vector<QPointF> KEntityEllipse::toPoints(double tolerance) const
{
    const QPolygonF poly = ellipseToPolygon(m_cx, m_cy, m_ax, m_ay, m_ratio, m_start, m_end, tolerance);
    return std::vector<QPointF>(poly.begin(), poly.end());
}

QPointF KEntityEllipse::nearestPoint(const QPointF &q) const
{
    return nearestPointOnEllipse(m_cx, m_cy, m_ax, m_ay, m_ratio, m_start, m_end, q);
}

QList<double> KEntityEllipse::params() const
{
    return {m_cx, m_cy, m_ax, m_ay, m_ratio, m_start, m_end};
}
