#pragma once

// A full circle travelled from the point at angle start (rad) in the given direction.

#include "document/kmappedentity.h"

class KEntityCircle : public KConicEntity
{
public:
    KEntityCircle(double cx, double cy, double r, double start, bool clockwise);

    QPointF centre() const { return QPointF(m_cx, m_cy); }
    double radius() const { return m_r; }
    double startAngle() const { return m_start; }
    bool clockwise() const { return m_clockwise; }
    // The angle where the travel ends: start -/+ 2*pi.
    double endAngle() const;
    KConic conic() const override;

    int type() const override { return CircleType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override;

protected:
    KConicKind roundKind() const override { return KConicKind::Circle; }

private:
    double m_cx, m_cy, m_r; // mm
    double m_start; // rad
    bool m_clockwise;
};
