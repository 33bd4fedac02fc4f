/*
 * Finds the point of a curve that is closest to a query point. Circles, arcs and ellipse arcs are
 * solved directly from the angle of the query about the centre, while segments and cubics search a
 * parameter t over [0, 1] with a distance functor and turn the winning t back into a point. The
 * functors hold references, so the points must outlive the search.
 */
#include "geometry/nearest.h"

#include "geometry/pointmath.h"

#include <QTransform>
#include <QVector2D>

#include <boost/math/tools/minima.hpp>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

// 20 bits are plenty for picking; the minimiser brackets [0, 1].
constexpr int MinimiserBits = 20;

template<class F> double minimiseOnUnit(F f)
{
    // The count is an in-out limit for Brent's method; at its maximum, the precision in bits is
    // what ends the search.
    boost::uintmax_t iterations = std::numeric_limits<boost::uintmax_t>::max();
    return boost::math::tools::brent_find_minima(f, 0.0, 1.0, MinimiserBits, iterations).first;
}

// The differences are taken in double before narrowing: 100000000.25 - 100000000 arrives here as
// 0.25, which float coordinates could not hold.
double squaredInFloat(double dx, double dy)
{
    return QVector2D(float(dx), float(dy)).lengthSquared();
}

} // namespace

QPointF noNearestPoint()
{
    return QPointF(DBL_MAX, DBL_MAX);
}

bool isNoNearestPoint(const QPointF &p)
{
    return p.x() == DBL_MAX && p.y() == DBL_MAX;
}

double SegmentDistance::operator()(double t) const
{
    const QPointF q = p1 + t * (p2 - p1);
    return squaredInFloat(p.x() - q.x(), p.y() - q.y());
}

double CubicDistance::operator()(double t) const
{
    const QPointF q = cubicPoint(points, t);
    return squaredInFloat(p.x() - q.x(), p.y() - q.y());
}

QPointF nearestPointOnLine(double x1, double y1, double x2, double y2, const QPointF &p)
{
    const QPointF p1(x1, y1), p2(x2, y2);
    // A NaN would poison every later distance comparison.
    if (!isFinitePoint(p1) || !isFinitePoint(p2) || !isFinitePoint(p))
        return noNearestPoint();
    const double t = minimiseOnUnit(SegmentDistance {p1, p2, p});
    return p1 + t * (p2 - p1);
}

QPointF nearestPointOnCircle(double cx, double cy, double r, const QPointF &p)
{
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(r) || !isFinitePoint(p))
        return noNearestPoint();
    const double phi = std::atan2(p.y() - cy, p.x() - cx);
    return QPointF(cx + r * std::cos(phi), cy + r * std::sin(phi));
}

QPointF nearestPointOnArc(double cx, double cy, double r, double start, double end, const QPointF &p)
{
    const double phi = std::atan2(p.y() - cy, p.x() - cx);
    if (!std::isfinite(r) || !angleInRange(phi, start, end))
        return noNearestPoint();
    return QPointF(cx + r * std::cos(phi), cy + r * std::sin(phi));
}

QPointF nearestPointOnEllipse(double cx, double cy, double mx, double my, double ratio, double start,
                              double end, const QPointF &p)
{
    if (ratio == 0)
        ratio = 1;
    const double a = std::hypot(mx, my);
    const double theta = std::atan2(my, mx);
    // QTransform applies the operation added last first: forward turns the major axis onto x and
    // then stretches y by 1 / ratio, which makes the ellipse a circle of radius a; back undoes
    // both. With a = 2, ratio = 0.5, no rotation and centre (0, 0), p = (0, 3) maps to (0, 6), phi
    // is pi / 2, q is (0, 2) and the answer (0, 1).
    QTransform forward;
    forward.scale(1, 1 / ratio);
    forward.rotateRadians(-theta);
    QTransform back;
    back.rotateRadians(theta);
    back.scale(1, ratio);

    const QPointF centre(cx, cy);
    const QPointF d = forward.map(p) - forward.map(centre);
    const double phi = std::atan2(d.y(), d.x());
    const QPointF q = angleInRange(phi, start, end) ? QPointF(cx + a * std::cos(phi), cy + a * std::sin(phi))
                                                    : noNearestPoint();
    return back.map(q) - back.map(centre) + centre;
}

QPointF cubicPoint(const CubicPoints &c, double t)
{
    const double u = 1 - t;
    // The weights sum to 1; at t = 0.5 they are 0.125, 0.375, 0.375 and 0.125.
    const double b0 = std::pow(u, 3), b1 = 3 * std::pow(u, 2) * t, b2 = 3 * u * std::pow(t, 2),
                 b3 = std::pow(t, 3);
    return QPointF(b0 * c[0].x() + b1 * c[1].x() + b2 * c[2].x() + b3 * c[3].x(),
                   b0 * c[0].y() + b1 * c[1].y() + b2 * c[2].y() + b3 * c[3].y());
}

QPointF nearestPointOnCubic(const CubicPoints &points, const QPointF &p)
{
    for (const QPointF &c : points) {
        if (!isFinitePoint(c))
            return noNearestPoint();
    }
    if (!isFinitePoint(p))
        return noNearestPoint();
    return cubicPoint(points, minimiseOnUnit(CubicDistance {points, p}));
}
