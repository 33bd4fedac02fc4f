#pragma once

#include <QPointF>

// The rigid registration of a workpiece from two marks: the rotation a and
// the offset that carry the drawing positions t0, t1 onto the measured
// positions a0, a1 (actual = rotate(theory, a) + offset, the offset the mean
// of the two marks' residuals).
struct TwoPointFit
{
    bool ok = false; // false when either pair of points coincides
    double angle = 0; // rad, counter-clockwise, in (-pi, pi]
    double offsetX = 0; // mm
    double offsetY = 0; // mm
};

// Coordinates below 0.0001 mm in magnitude count as 0.
TwoPointFit fitTwoPoints(QPointF t0, QPointF t1, QPointF a0, QPointF a1);
