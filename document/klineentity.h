/*
 * Declares a segment whose ends are set at construction and changed by no method, so a move,
 * reversal or mapping returns a new entity. Scaling, rotation and shear come from the base class,
 * which calls mapped with one transform.
 */
#pragma once

// One straight segment from (x1, y1) to (x2, y2).

#include "document/kmappedentity.h"

class KEntityLine : public KMappedEntity
{
public:
    KEntityLine(double x1, double y1, double x2, double y2);

    QPointF p1() const { return QPointF(m_x1, m_y1); }
    QPointF p2() const { return QPointF(m_x2, m_y2); }

    int type() const override { return LineType; }
    KEntityPtr translated(double dx, double dy) const override;
    KEntityPtr clone() const override;
    KEntityPtr reversed() const override;
    std::vector<QPointF> toPoints(double tolerance) const override;
    QPointF nearestPoint(const QPointF &q) const override;
    QList<double> params() const override;

protected:
    KEntityPtr mapped(const QTransform &t) const override;

private:
    double m_x1, m_y1, m_x2, m_y2; // mm
};
