#pragma once

// A circular arc from angle start to angle end (rad), counter-clockwise when
// end > start, clockwise when end < start.

#include "document/kmappedentity.h"

class KEntityArc : public KConicEntity
{
public:
    KEntityArc(double cx, double cy, double r, double start, double end);

    QPointF centre() const { return QPointF(m_cx, m_cy); }
    double radius() const { return m_r; }
    double startAngle() const { return m_start; }
    double endAngle() const { return m_end; }
    // The bulge of this arc as a polyline vertex.
    double bulge() const;
    KConic conic() const override;

    int type() const override { return ArcType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override;

protected:
    KConicKind roundKind() const override { return KConicKind::Arc; }

private:
    double m_cx, m_cy, m_r; // mm
    double m_start, m_end; // rad
};
