#include "geometry/chaining.h"

#include <algorithm>
#include <cmath>

double turnAngle(const QPointF &a, const QPointF &b, const QPointF &c)
{
    const QPointF u = b - a;
    const QPointF v = c - b;
    const double lu = std::hypot(u.x(), u.y());
    const double lv = std::hypot(v.x(), v.y());
    if (lu < 1e-6 || lv < 1e-6)
        return 0;
    const double d = u.x() * v.x() + u.y() * v.y();
    // Rounding can push the cosine a hair past 1, where acos has no value.
    const double angle = std::acos(std::min(1.0, std::fabs(d) / (lu * lv)));
    return d < 0 ? M_PI - angle : angle;
}
