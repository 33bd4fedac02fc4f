#pragma once

// A chain of straight and circular segments given by vertices with bulges.
// Invariant: bulges are finite (a bulge that is not is taken as 0, a straight
// segment); a closed polyline repeats its first vertex as its last.

#include "document/kentity.h"

#include <QPainterPath>

struct KPolylineVertex
{
    double x = 0; // mm
    double y = 0; // mm
    // tan(sweep / 4) of the arc to the next vertex; 0 straight, > 0 counter-clockwise.
    double bulge = 0;
};

class KEntityPolyline : public KEntity
{
public:
    explicit KEntityPolyline(const QList<KPolylineVertex> &vertices);

    QList<KPolylineVertex> vertices() const { return m_vertices; }
    // A closed copy when the ends lie closer than tolerance (mm), else a clone.
    KEntityPtr closed(double tolerance) const;
    // One line or arc entity per segment, carrying only the layer.
    KEntityList segmentEntities() const;
    // A closed polyline restarted at its vertex nearest to q; open ones are cloned.
    KEntityPtr restartedAt(const QPointF &q) const;
    // Lines and Qt's cubic arcs through the vertices.
    QPainterPath toPainterPath() const;

    int type() const override { return PolylineType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr scaled(const QPointF &base, double sx, double sy) const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    KEntityPtr sheared(const QPointF &base, double shx, double shy) const override;
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override;
    QList<QPointF> innerVertices() const override;

private:
    KEntityPtr fromVertices(const QList<KPolylineVertex> &vertices) const;

    QList<KPolylineVertex> m_vertices;
};

// The vertices of a polyline along the segments: each segment's start point
// with bulge tan(sweep / 4) for an arc and 0 for a line, then the last
// segment's end point with bulge 0. No segment gives no vertex.
QList<KPolylineVertex> verticesAlong(const std::vector<KCutSegment> &segments);
