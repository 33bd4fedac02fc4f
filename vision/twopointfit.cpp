/*
 * Finds the turn and shift between two point pairs. The points are clamped first, a coinciding
 * pair ends the fit with ok still false, and the angle must be known before the offset, which
 * averages what the rotation leaves over.
 */
#include "vision/twopointfit.h"

#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

QPointF clampedPoint(QPointF p)
{
    if (std::fabs(p.x()) < 0.0001)
        p.setX(0);
    if (std::fabs(p.y()) < 0.0001)
        p.setY(0);
    return p;
}

} // namespace

TwoPointFit fitTwoPoints(QPointF t0, QPointF t1, QPointF a0, QPointF a1)
{
    t0 = clampedPoint(t0);
    t1 = clampedPoint(t1);
    a0 = clampedPoint(a0);
    a1 = clampedPoint(a1);
    TwoPointFit fit;
    auto same = [](QPointF p, QPointF q) { return p.x() == q.x() && p.y() == q.y(); };
    if (same(t0, t1) || same(a0, a1))
        return fit;
    // Bearings from +y with the x difference first: their difference is the rotation.
    double a = std::atan2(t1.x() - t0.x(), t1.y() - t0.y()) - std::atan2(a1.x() - a0.x(), a1.y() - a0.y());
    // The difference of two bearings can pass half a turn, and one correction is enough: 3 - (-3)
    // = 6 becomes about -0.283.
    if (a > pi)
        a -= 2 * pi;
    if (a < -pi)
        a += 2 * pi;
    const double c = std::cos(a), s = std::sin(a);
    fit.ok = true;
    fit.angle = a;
    fit.offsetX = ((a0.x() - (t0.x() * c - t0.y() * s)) + (a1.x() - (t1.x() * c - t1.y() * s))) * 0.5;
    fit.offsetY = ((a0.y() - (t0.x() * s + t0.y() * c)) + (a1.y() - (t1.x() * s + t1.y() * c))) * 0.5;
    return fit;
}
