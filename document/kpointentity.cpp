#include "document/kpointentity.h"

#include "document/canvasview.h"
#include "document/conicmap.h"
#include "document/entitypainter.h"

#include <QPainter>

#include <cmath>

KEntityPoint::KEntityPoint(double x, double y)
    : m_x(x)
    , m_y(y)
{
    setFlag(Closed, false);
    xmin = x;
    ymin = y;
    // Widened so that the box is never degenerate.
    xmax = x + 1e-10;
    ymax = y + 1e-10;
}

KEntityPtr KEntityPoint::mapped(const QTransform &t) const
{
    const QPointF p = t.map(QPointF(m_x, m_y));
    return withAttributes(KEntityPtr(new KEntityPoint(p.x(), p.y())));
}

KEntityPtr KEntityPoint::translated(double dx, double dy) const
{
    return withAttributes(KEntityPtr(new KEntityPoint(m_x + dx, m_y + dy)));
}

KEntityPtr KEntityPoint::clone() const
{
    return withAttributes(KEntityPtr(new KEntityPoint(m_x, m_y)));
}

KEntityPtr KEntityPoint::reversed() const
{
    return clone();
}

std::vector<QPointF> KEntityPoint::toPoints(double) const
{
    return {QPointF(m_x, m_y)};
}

QPointF KEntityPoint::nearestPoint(const QPointF &) const
{
    return QPointF(m_x, m_y);
}

QList<double> KEntityPoint::params() const
{
    return {m_x, m_y};
}

void KEntityPoint::draw(QPainter *painter)
{
    // A dot of 3 pixels radius at every zoom.
    // The zoom of the frame being painted (the view's outside one).
    const double radius = 3 / KEntityPaintStyle::current().factor; // mm
    const KCanvasView &view = KCanvasView::ins();
    if (!std::isfinite(radius) || radius <= 0 || !std::isfinite(m_x) || !std::isfinite(m_y))
        return; // a zoom of 0 or NaN has no dot to show
    painter->setPen(QColor(0, 0, 0, 0));
    painter->setBrush(view.getEntityColor(*this));
    painter->drawEllipse(QPointF(m_x, m_y), radius, radius);
}
