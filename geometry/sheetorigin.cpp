#include "geometry/sheetorigin.h"

#include "geometry/pointmath.h"

#include <QLineF>

#include <cmath>

namespace {

// The foot of the perpendicular from p onto the infinite line through s1, s2.
QPointF foot(const QPointF &p, const QPointF &s1, const QPointF &s2)
{
    const QPointF d = s2 - s1;
    const double u = QPointF::dotProduct(p - s1, d) / QPointF::dotProduct(d, d);
    return s1 + u * d;
}

// Qt's angles run counter-clockwise with y down; negated they read with y up.
double upAngle(const QLineF &line)
{
    const double a = -line.angle();
    return a == 0 ? 0.0 : a; // no -0
}

} // namespace

bool spaceAngleAndOrigin(const QPointF &a, const QPointF &b, const QPointF &c, const QPointF &d,
                         QPointF &origin, double &angleDeg)
{
    if (!isFinitePoint(a) || !isFinitePoint(b) || !isFinitePoint(c) || !isFinitePoint(d))
        return false;
    QPointF o;
    double angle = 0;
    if (a == b) {
        if (c == d)
            return false;
        o = foot(a, c, d);
        angle = upAngle(QLineF(o, a));
    } else if (c == d) {
        o = foot(c, a, b);
        angle = upAngle(QLineF(o, a));
    } else {
        const QLineF ab(a, b);
        if (ab.intersects(QLineF(c, d), &o) == QLineF::NoIntersection)
            return false;
        angle = upAngle(ab);
    }
    if (!isFinitePoint(o))
        return false;
    origin = o;
    angleDeg = angle;
    return true;
}
