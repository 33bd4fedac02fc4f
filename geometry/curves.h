#pragma once

// Curve polygonisation, arc helpers, bounding boxes and rectangle clipping.
// Coordinates in mm, y up; angles in radians counter-clockwise from +x.
// A chord tolerance is the largest distance between a chord and its curve.

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QVector>

#include <array>

using CubicPoints = std::array<QPointF, 4>;

// Arc of centre (cx, cy) and radius r from angle start to angle end
// (end - start is the signed sweep). Always n + 1 points, n >= 2.
QPolygonF arcToPolygon(double cx, double cy, double r, double start, double end, double tolerance);

// Ellipse of centre (cx, cy), major-axis vector (mx, my) and minor/major
// ratio, between the parameter angles start and end. n + 1 points, n >= 6.
QPolygonF ellipseToPolygon(double cx, double cy, double mx, double my, double ratio, double start,
                           double end, double tolerance);

QPolygonF cubicToPolygon(const CubicPoints &points, double tolerance);

struct BulgeArc
{
    double cx = 0;
    double cy = 0;
    double r = 0;
    double start = 0; // rad
    double end = 0;   // rad; end - start > 0 for a positive bulge
};

// The arc between (x1, y1) and (x2, y2) whose bulge is tan(sweep / 4).
// A bulge of 0 is taken as 1 (a counter-clockwise half circle).
BulgeArc arcFromBulge(double x1, double y1, double x2, double y2, double bulge);

// Whether angle lies strictly between a and b, modulo 2*pi.
bool angleInRange(double angle, double a, double b);
// The smaller difference of two directions, in [0, pi].
double angleDifference(double a, double b);

QRectF arcBoundingRect(double cx, double cy, double r, double start, double end);
QRectF lineBoundingRect(double x1, double y1, double x2, double y2);

struct ClippedPoint
{
    double x = 0;
    double y = 0;
    qint32 cls = 0; // 0 outside, 1 on the edge where the polyline crosses, 2 inside
};

enum ClipSegmentResult {
    ClipOutside = 0,
    ClipInside = 1,
    ClipEntering = 2, // start outside, end inside: q1 is the entry point
    ClipLeaving = 3,  // start inside, end outside: q2 is the exit point
    ClipCrossing = 4, // both ends outside, a middle part inside: q1 entry, q2 exit
};

// The rectangle's top is its smaller y.
ClipSegmentResult clipSegmentToRect(const QPointF &p1, const QPointF &p2, const QRectF &rect, QPointF &q1,
                                    QPointF &q2);
// -1 fewer than 2 points, 0 no part inside, 1 crossing the boundary, 2 wholly inside.
int clipPolylineToRect(QPolygonF polyline, const QRectF &rect, QVector<ClippedPoint> &out);
void removeNearDuplicatePoints(QVector<ClippedPoint> &points);
int clipPolygonToRect(const QPolygonF &polygon, const QRectF &rect, QList<QPolygonF> &out);
