/*
 * Replaces each path with a chain of circles whose centre moves along it at constant speed. The
 * path is measured into arc length knots, centre positions are read from linear splines over that
 * length, and a rotating radius is added to them.
 */
#include "ifovsweep.h"

#include "ifovregions.h"
#include "ifovspline.h"
#include "planmath.h"

#include <algorithm>
#include <cmath>

namespace NS_ORV_OTV2 {

namespace {

PlanPolyline sweep(PlanPolyline path, double P, double R)
{
    const bool closed = std::hypot(path.front().x - path.back().x, path.front().y - path.back().y) < 0.001;
    if (closed)
        CloseClockwise(path);
    std::vector<double> s {0}, x {path[0].x}, y {path[0].y};
    for (size_t i = 1; i < path.size(); ++i) {
        const double d = std::hypot(path[i].x - x.back(), path[i].y - y.back());
        if (d < 1e-6)
            continue;
        s.push_back(s.back() + d);
        x.push_back(path[i].x);
        y.push_back(path[i].y);
    }
    const double L = s.back();
    CPlanSpline X, Y;
    const bool moves = X.Set(s, x, vq::spline::Linear) && Y.Set(s, y, vq::spline::Linear);
    // Truncation widens the advance: a length of 10.5 with P = 1 gives 10 turns of 1.05 each.
    const long N = std::max(long(L / P), 1L);
    // The angular step shrinks as R grows; with R = 1 it is acos(0.99), about 0.1415, giving 44
    // points per turn. The clamp at -1 keeps acos defined for R below 0.005.
    const long n = std::max(long(kTurn / std::acos(std::max(-1.0, 1 - 0.01 / R))), 1L);
    PlanPolyline out;
    out.reserve(size_t(N * n) + 1);
    for (long i = 0; i < N; ++i)
        for (long j = 0; j < n; ++j) {
            const double t = double(j) / double(n), u = L / double(N) * (double(i) + t), phi = -kTurn * t;
            const double cx = moves ? X(u) : x[0], cy = moves ? Y(u) : y[0];
            out.push_back({cx + R * std::cos(phi), cy + R * std::sin(phi)});
        }
    if (closed)
        out.push_back(out.front());
    return out;
}

} // namespace

std::vector<PlanPolyline> buildCircleSweepPaths(const std::vector<PlanPolyline> &paths, const TIfovPlanPara &para)
{
    std::vector<PlanPolyline> out;
    out.reserve(paths.size());
    const double P = para.fFillDist, R = para.fWobbleRadius;
    // Unusable input still yields an empty entry, so output indices match input indices.
    for (const PlanPolyline &path : paths)
        out.push_back(path.empty() || !(P > 0) || !(R > 0) ? PlanPolyline {} : sweep(path, P, R));
    return out;
}

} // namespace NS_ORV_OTV2
