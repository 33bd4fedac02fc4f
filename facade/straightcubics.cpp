/*
 * Walks the points once, joining neighbours by cubics; from (0, 0) to (4, 2) both control points
 * are (2, 1).
 */
#include "straightcubics.h"

QPainterPath straightCubicPath(const std::vector<QPointF> &points)
{
    QPainterPath path;
    if (points.size() < 2)
        return path;
    path.moveTo(points.front());
    for (size_t i = 1; i < points.size(); ++i) {
        const QPointF middle = (points[i - 1] + points[i]) / 2;
        path.cubicTo(middle, middle, points[i]);
    }
    return path;
}
