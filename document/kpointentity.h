/*
 * Declares a point whose position is set at construction, so transforms return new entities
 * instead of moving it. Start, end and nearest point are all the point itself, and with no
 * direction to turn round, its reversal is a plain clone.
 */
#pragma once

// A single point; its cut path is one zero-length segment.

#include "document/kmappedentity.h"

class KEntityPoint : public KMappedEntity
{
public:
    KEntityPoint(double x, double y);

    double x() const { return m_x; }
    double y() const { return m_y; }

    int type() const override { return PointType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override;
    void draw(QPainter *painter) override;
    QPointF startPoint() override { return QPointF(m_x, m_y); }
    QPointF endPoint() override { return QPointF(m_x, m_y); }

protected:
    KEntityPtr mapped(const QTransform &t) const override;

private:
    double m_x; // mm
    double m_y; // mm
};
