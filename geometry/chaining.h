#pragma once

// Chaining of path pieces into one travel, and the turning measure it and the
// path interpolation share.

#include <QPointF>

// The turn at B of the travel A -> B -> C, in radians: 0 for a straight
// continuation, pi for a reversal; 0 when either leg is shorter than 1e-6.
double turnAngle(const QPointF &a, const QPointF &b, const QPointF &c);
