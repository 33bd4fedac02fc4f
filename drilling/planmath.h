#pragma once

// Small helpers on the fill planner's points that many of its files share.

#include "ifovtypes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace NS_ORV_OTV2 {

// rad, one turn as the spiral and sweep patterns count it: their step counts
// were set with this short value, so it stays.
constexpr double kTurn = 6.2831853;

inline double dist(const PlanPoint &a, const PlanPoint &b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Equal within a rounding error of the larger coordinate (at least 1).
inline bool samePoint(const PlanPoint &a, const PlanPoint &b)
{
    auto same = [](double u, double v) {
        const double scale = std::max(1.0, std::max(std::fabs(u), std::fabs(v)));
        return std::fabs(u - v) <= std::numeric_limits<double>::epsilon() * scale;
    };
    return same(a.x, b.x) && same(a.y, b.y);
}

} // namespace NS_ORV_OTV2
