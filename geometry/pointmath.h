#pragma once

// Small helpers on points and angles that many files share.

#include <QPointF>

#include <cmath>

constexpr double TwoPi = 2 * M_PI;

inline double distance(const QPointF &a, const QPointF &b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

inline bool isFinitePoint(const QPointF &p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}
