#pragma once

#include <QPointF>
#include <QTransform>
#include <QVector>

// The affine map of the whole drawing from the drawing positions of its marks
// to their measured machine positions, fitted robustly (RANSAC, marks more
// than 3 mm off the map of the others are left out). Two marks are completed
// by two points on either side of their midpoint, so that they give a
// rotation, scale and offset. The identity when fewer than two marks were
// measured, the lists differ in length or no map is found.
QTransform fitDrawingTransform(const QVector<QPointF> &theory, const QVector<QPointF> &actual);
