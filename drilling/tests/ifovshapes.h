#pragma once

// Outlines and checks shared by the fill planner's tests.

#include "ifovtypes.h"
#include "ifovworkers.h"

#include <boost/geometry.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ifovshapes {

using NS_ORV_OTV2::PlanMultiPolygon;
using NS_ORV_OTV2::PlanPoint;
using NS_ORV_OTV2::PlanPolygon;
using NS_ORV_OTV2::PlanPolyline;

// The fill workers of a test; the hardware count again when it ends.
struct WorkerCount
{
    explicit WorkerCount(int n) { NS_ORV_OTV2::SetFillWorkerCount(n); }
    ~WorkerCount() { NS_ORV_OTV2::SetFillWorkerCount(0); }
};

// A closed square, counter-clockwise (y up) unless clockwise is set.
inline PlanPolyline square(double x, double y, double side, bool clockwise = false)
{
    PlanPolyline p {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    if (clockwise)
        std::reverse(p.begin(), p.end());
    return p;
}

inline PlanPolyline rectangle(double x, double y, double w, double h)
{
    return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}, {x, y}};
}

// A closed counter-clockwise polygon of n sides around (x, y).
inline PlanPolyline disc(double x, double y, double r, int n = 720)
{
    PlanPolyline p;
    for (int k = 0; k < n; ++k)
        p.push_back({x + r * std::cos(2 * M_PI * k / n), y + r * std::sin(2 * M_PI * k / n)});
    p.push_back(p.front());
    return p;
}

// One region from an outer ring and holes, as the region builder stores it.
inline PlanMultiPolygon region(const PlanPolyline &outer, const std::vector<PlanPolyline> &holes = {})
{
    PlanPolygon p;
    p.outer().assign(outer.begin(), outer.end());
    for (const PlanPolyline &h : holes)
        p.inners().emplace_back(h.begin(), h.end());
    boost::geometry::correct(p);
    return {p};
}

inline double length(const PlanPolyline &p)
{
    double sum = 0;
    for (size_t i = 1; i < p.size(); ++i)
        sum += std::hypot(p[i].x - p[i - 1].x, p[i].y - p[i - 1].y);
    return sum;
}

inline double distanceToSegment(const PlanPoint &q, const PlanPoint &a, const PlanPoint &b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    const double f = len2 > 0 ? std::clamp(((q.x - a.x) * dx + (q.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(q.x - a.x - f * dx, q.y - a.y - f * dy);
}

inline double distanceToPieces(const PlanPoint &q, const std::vector<PlanPolyline> &pieces)
{
    double best = 1e300;
    for (const PlanPolyline &p : pieces)
        for (size_t i = 1; i < p.size(); ++i)
            best = std::min(best, distanceToSegment(q, p[i - 1], p[i]));
    return best;
}

// The distance from q to the region's area (0 inside).
inline double distanceToRegion(const PlanPoint &q, const PlanMultiPolygon &r)
{
    double best = 1e300;
    for (const PlanPolygon &p : r)
        best = std::min(best, boost::geometry::distance(q, p));
    return best;
}

} // namespace ifovshapes
