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

constexpr double RadToDeg = 180 / M_PI;
constexpr double DegToRad = M_PI / 180;

// The unit vector of direction angle (rad, counter-clockwise from +x).
inline QPointF unitDirection(double angle)
{
    return QPointF(std::cos(angle), std::sin(angle));
}
