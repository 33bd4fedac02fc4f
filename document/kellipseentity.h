#pragma once

// A full or partial ellipse: the point at parameter t (rad) is
// centre + cos t * (ax, ay) + sin t * ratio * (-ay, ax).

#include "document/kmappedentity.h"

class KEntityEllipse : public KConicEntity
{
public:
    KEntityEllipse(double cx, double cy, double ax, double ay, double ratio, double start, double end);

    KConic conic() const override
    {
        return {QPointF(m_cx, m_cy), QPointF(m_ax, m_ay), m_ratio, m_start, m_end};
    }

    int type() const override { return EllipseType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    KEntityPtr rotated(const QPointF &base, double angleDeg) const override;
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override;

protected:
    KConicKind roundKind() const override { return KConicKind::ByShape; }

private:
    KEntityPtr make(const KConic &c) const;

    double m_cx, m_cy; // mm
    double m_ax, m_ay; // mm, major axis vector
    double m_ratio; // minor / major
    double m_start, m_end; // rad, parameter
};
