/*
 * Builds straight segments and derives new ones from them. The constructor works out the flags and
 * the box, and each copying method goes through it, then through withAttributes, before the new
 * entity is handed out.
 */
#include "document/klineentity.h"

#include "document/conicmap.h"
#include "geometry/nearest.h"

#include <algorithm>

KEntityLine::KEntityLine(double x1, double y1, double x2, double y2)
    : m_x1(x1)
    , m_y1(y1)
    , m_x2(x2)
    , m_y2(y2)
{
    setFlag(Closed | Clockwise, false);
    // The sign of the cross product of the two ends about the origin; a line through the origin
    // gives 0 and leaves the flag off.
    setFlag(Clockwise, x1 * y2 - x2 * y1 > 0);
    xmin = std::min(x1, x2);
    ymin = std::min(y1, y2);
    // A horizontal or vertical line would otherwise have a box of no height or width.
    xmax = std::max(x1, x2) + 1e-10;
    ymax = std::max(y1, y2) + 1e-10;
}

KEntityPtr KEntityLine::mapped(const QTransform &t) const
{
    const QPointF a = t.map(p1());
    const QPointF b = t.map(p2());
    return withAttributes(KEntityPtr(new KEntityLine(a.x(), a.y(), b.x(), b.y())));
}

KEntityPtr KEntityLine::translated(double dx, double dy) const
{
    return withAttributes(KEntityPtr(new KEntityLine(m_x1 + dx, m_y1 + dy, m_x2 + dx, m_y2 + dy)));
}

KEntityPtr KEntityLine::clone() const
{
    return withAttributes(KEntityPtr(new KEntityLine(m_x1, m_y1, m_x2, m_y2)));
}

KEntityPtr KEntityLine::reversed() const
{
    const KEntityPtr copy = withAttributes(KEntityPtr(new KEntityLine(m_x2, m_y2, m_x1, m_y1)));
    copy->mirrorCraftPositions();
    return copy;
}

std::vector<QPointF> KEntityLine::toPoints(double) const
{
    return {p1(), p2()};
}

QPointF KEntityLine::nearestPoint(const QPointF &q) const
{
    return nearestPointOnLine(m_x1, m_y1, m_x2, m_y2, q);
}

QList<double> KEntityLine::params() const
{
    return {m_x1, m_y1, m_x2, m_y2};
}
