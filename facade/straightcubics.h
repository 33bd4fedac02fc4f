#pragma once

#include <QPainterPath>
#include <QPointF>

#include <vector>

// A path through points of straight pieces in cubic form: it moves to the
// first point and reaches each next one by a cubic whose two control points
// are both the midpoint of the chord, so every piece lies on its chord and
// the path runs through every point. Empty with fewer than two points.
QPainterPath straightCubicPath(const std::vector<QPointF> &points);
