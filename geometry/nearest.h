#pragma once

// Nearest points of a query point on segments, circles, arcs, ellipse arcs
// and cubic Beziers. Coordinates in mm, angles in radians counter-clockwise.
// "No nearest point" is answered by (DBL_MAX, DBL_MAX); callers compare
// distances and so never pick it. Candidate distances are compared in single
// precision, as in picking and snapping.

#include "geometry/curves.h"

#include <QPointF>

// The sentinel of a query that found nothing.
QPointF noNearestPoint();
bool isNoNearestPoint(const QPointF &p);

// Squared distance, in single precision, from p to the point at t of the
// segment p1 -> p2; the function the minimiser sees.
struct SegmentDistance
{
    const QPointF &p1;
    const QPointF &p2;
    const QPointF &p;
    double operator()(double t) const;
};

// Squared distance, in single precision, from p to B(t) of a cubic Bezier.
struct CubicDistance
{
    const CubicPoints &points;
    const QPointF &p;
    double operator()(double t) const;
};

// Nearest point of the segment (x1, y1) -> (x2, y2); beyond an end, that end.
QPointF nearestPointOnLine(double x1, double y1, double x2, double y2, const QPointF &p);
// Nearest point of the full circle; the query at the centre gives the point at angle 0.
QPointF nearestPointOnCircle(double cx, double cy, double r, const QPointF &p);
// The radial projection when its direction lies strictly inside the sweep
// start..end, else (DBL_MAX, DBL_MAX): an end point is never the answer.
QPointF nearestPointOnArc(double cx, double cy, double r, double start, double end, const QPointF &p);
// Approximate: the ellipse point at the direction of p in the frame where the
// ellipse is a circle. Outside the sweep a far-away (huge or infinite) point.
QPointF nearestPointOnEllipse(double cx, double cy, double mx, double my, double ratio, double start,
                              double end, const QPointF &p);
// Nearest point for t in [0, 1]; one minimisation, so with several local
// minima any of them may be found.
QPointF nearestPointOnCubic(const CubicPoints &points, const QPointF &p);
QPointF cubicPoint(const CubicPoints &points, double t);
