#pragma once

// The simulated card's laser-on track and how far it strays from the figures
// it should have burnt.
#include "platform/mccdll/mccsim.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace lasertrack {

// The largest distance of card 1's laser-on track (channel 1) from the
// figures, distance(x, y) giving a point's distance from the nearest one;
// very large when the laser never fired.
inline double worstDistance(const std::function<double(double x, double y)> &distance)
{
    std::vector<mccsim_track_point> points(200000);
    int n = 0;
    if (mccsim_track(1, 1, 0.001, points.data(), int(points.size()), &n) != 0 || n == 0)
        return 1e9;
    double worst = 0;
    for (int i = 0; i < n; ++i)
        worst = std::max(worst, distance(points[size_t(i)].x_mm, points[size_t(i)].y_mm));
    return worst;
}

} // namespace lasertrack
