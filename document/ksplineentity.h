#pragma once

// A free curve held as a QPainterPath of lines and cubic Beziers: imported
// splines, glyph outlines and every sheared curve.

#include "document/kmappedentity.h"

#include <QPainterPath>

class KEntitySpline : public KMappedEntity
{
public:
    explicit KEntitySpline(const QPainterPath &path);

    QPainterPath path() const { return m_path; }

    int type() const override { return SplineType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    // The first subpath only.
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    // Per element: its type (0 move, 1 line, 2 cubic, 3 cubic data), x, y.
    QList<double> params() const override;

protected:
    KEntityPtr mapped(const QTransform &t) const override { return make(t.map(m_path)); }

private:
    KEntityPtr make(const QPainterPath &path) const;

    QPainterPath m_path;
};
