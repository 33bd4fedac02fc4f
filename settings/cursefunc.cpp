/*
 * Evaluates a speed curve at one x and turns it into a polyline for painting. Steps and straight
 * lines are computed from the points; smooth curves come from the function object.
 * curvePointsToPolygon refits that object first, while curveValueAt uses it as last fitted.
 */
#include "cursefunc.h"

namespace {

enum ShowType : unsigned { Steps = 0, Lines = 1, Smooth = 2 };

} // namespace

double curveValueAt(double x, const KCursePoints &points, KCurseFuncPtr func, int showType)
{
    const int n = int(points.size());
    if (n == 0 || x < points[0].x() || x > points[n - 1].x())
        return -1;
    if (unsigned(showType) >= Smooth)
        return func ? func->value(x) : -1;
    for (int i = 0; i + 1 < n; ++i) {
        const QPointF a = points[i];
        const QPointF b = points[i + 1];
        if (a.x() <= x && x <= b.x()) {
            // The first matching interval wins, so a shared x takes the earlier one: with (0,
            // 0.2), (0.5, 0.8) and (1, 0.4), steps at 0.5 give 0.2.
            if (unsigned(showType) == Steps || !(b.x() > a.x()))
                return a.y();
            return a.y() + (b.y() - a.y()) / (b.x() - a.x()) * (x - a.x());
        }
    }
    return -1;
}

QPolygonF curvePointsToPolygon(int count, const KCursePoints &points, KCurseFuncPtr func, int showType)
{
    QPolygonF polygon;
    const int n = int(points.size());
    if (n < 2)
        return polygon;
    switch (unsigned(showType)) {
    case Steps:
        for (int i = 0; i < n; ++i) {
            polygon.append(points[i]);
            if (i + 1 < n)
                polygon.append(QPointF(points[i + 1].x(), points[i].y()));
        }
        break;
    case Lines:
        for (const QPointF &p : points)
            polygon.append(p);
        break;
    case Smooth:
        if (func) {
            KCursePoints samples;
            func->setPoints(points);
            func->sample(count, points[0].x(), points[n - 1].x(), samples);
            for (const QPointF &p : samples)
                polygon.append(p);
        }
        break;
    default:
        break;
    }
    if (!polygon.isEmpty()) {
        // Carries the first and last y level out to the edges.
        polygon.prepend(QPointF(0, polygon.first().y()));
        polygon.append(QPointF(1, polygon.last().y()));
    }
    return polygon;
}
