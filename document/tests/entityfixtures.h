#pragma once

// Curve comparisons for the entity tests: a transformed entity must be the
// image of the original curve, so both are flattened and compared point by
// point against each other's polyline.

#include "document/kentity.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace entityfixtures {

inline double distanceToSegment(const QPointF &p, const QPointF &a, const QPointF &b)
{
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    double t = len2 > 0 ? ((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const QPointF q = a + t * d;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

inline double distanceToPolyline(const QPointF &p, const std::vector<QPointF> &line)
{
    if (line.size() == 1)
        return std::hypot(p.x() - line[0].x(), p.y() - line[0].y());
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < line.size(); ++i)
        best = std::min(best, distanceToSegment(p, line[i - 1], line[i]));
    return best;
}

// The largest distance of a point of either curve from the other curve.
inline double hausdorff(const std::vector<QPointF> &a, const std::vector<QPointF> &b)
{
    double worst = 0;
    for (const QPointF &p : a)
        worst = std::max(worst, distanceToPolyline(p, b));
    for (const QPointF &p : b)
        worst = std::max(worst, distanceToPolyline(p, a));
    return worst;
}

inline std::vector<QPointF> mapped(const std::vector<QPointF> &points, const QTransform &t)
{
    std::vector<QPointF> out;
    for (const QPointF &p : points)
        out.push_back(t.map(p));
    return out;
}

// The curve of result runs where the original's image runs, in the same direction.
inline ::testing::AssertionResult isImage(const KEntity &original, const KEntity &result, const QTransform &t,
                                          double tolerance)
{
    const std::vector<QPointF> expected = mapped(original.toPoints(3e-4), t);
    const std::vector<QPointF> got = result.toPoints(3e-4);
    if (expected.empty() || got.empty())
        return ::testing::AssertionFailure() << "no points";
    const double d = hausdorff(expected, got);
    const auto far = [](const QPointF &a, const QPointF &b, double tol) {
        return std::hypot(a.x() - b.x(), a.y() - b.y()) > tol;
    };
    std::ostringstream why;
    if (d > tolerance)
        why << "curves differ by " << d << " mm; ";
    if (far(expected.front(), got.front(), tolerance))
        why << "start (" << got.front().x() << "," << got.front().y() << ") expected ("
            << expected.front().x() << "," << expected.front().y() << "); ";
    if (far(expected.back(), got.back(), tolerance))
        why << "end (" << got.back().x() << "," << got.back().y() << ") expected (" << expected.back().x()
            << "," << expected.back().y() << "); ";
    if (why.str().empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why.str();
}

} // namespace entityfixtures
