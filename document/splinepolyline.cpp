/*
 * Turns a spline into a polyline: its flattened points become vertices of bulge 0, and the
 * spline's attributes are then copied onto the new entity.
 */
#include "document/splinepolyline.h"

#include "document/kpolylineentity.h"

KEntityPtr splineAsPolyline(const KEntity &spline, double tolerance)
{
    const std::vector<QPointF> points = spline.toPoints(tolerance);
    if (points.size() < 2)
        return {};
    QList<KPolylineVertex> vertices;
    vertices.reserve(int(points.size()));
    for (const QPointF &p : points)
        vertices.append({p.x(), p.y(), 0});
    const KEntityPtr polyline(new KEntityPolyline(vertices));
    spline.copyAttributesTo(polyline);
    return polyline;
}
