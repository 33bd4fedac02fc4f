/*
 * Turns the pieces into one scanner path that visits them in order, with a straight jump between
 * neighbours. PlanVelocityRoute shifts the points to the job centre, measures the whole way, and
 * has interpolateCutPaths sample it under the limits from RouteInterpolationParams. Each resulting
 * list becomes one polyline with the platform at zero.
 */
#include "ifovroute.h"

#include "ifovtrajectory.h"

#include <atomic>
#include <cmath>

namespace NS_ORV_OTV2 {

namespace {

constexpr double kRouteCornerSimplify = 1e-5; // mm: the scanner's steps are a few micrometres

double pathLength(const KPathPoints &p)
{
    double sum = 0;
    for (size_t i = 1; i < p.size(); ++i)
        sum += std::hypot(p[i].x() - p[i - 1].x(), p[i].y() - p[i - 1].y());
    return sum;
}

IfovPlan fail(TIfovPlanPara &para)
{
    para.fHalfScan = 0;
    return {};
}

} // namespace

KInterpolationParams RouteInterpolationParams(const TIfovPlanPara &para)
{
    // With fProcVel 100 and fTimeConst 0.5 the acceleration is 100 / 0.2 = 500.
    const double a = para.fProcVel / (0.4 * para.fTimeConst);
    KInterpolationParams p(para.fProcVel, a, 0.01, 0.01, 4, para.fPeriod);
    p.jerk = a / (0.3 * para.fTimeConst) / 10000;
    p.cornerSimplify = kRouteCornerSimplify;
    return p;
}

IfovPlan PlanVelocityRoute(IFOVPlanContext &ctx, const std::vector<PlanPolyline> &pieces, const TPieceJob &job)
{
    TIfovPlanPara &para = *ctx.pPara;
    std::vector<KPathPoints> route;
    double total = 0;
    for (const PlanPolyline &piece : pieces) {
        if (piece.empty())
            continue;
        KPathPoints path;
        path.reserve(piece.size());
        for (const PlanPoint &p : piece)
            path.emplace_back(p.x - job.centre.x, p.y - job.centre.y);
        // The jump is a path of its own with two points, so marks and jumps alternate and its
        // length counts toward the limit below.
        if (!route.empty()) {
            route.push_back({route.back().back(), path.front()});
            total += pathLength(route.back());
        }
        total += pathLength(path);
        route.push_back(std::move(path));
    }
    // Program 3721 takes as many lines here as in work mode 10; a longer route
    // is refused before its samples are computed.
    const double step = para.fProcVel * para.fPeriod;
    // The negated comparisons also refuse NaN, which would pass a plain greater-than test.
    if (route.empty() || !(step > 0) || !(total / step <= kCode10MaxPoints))
        return fail(para);
    const std::atomic<bool> stop {false};
    const std::vector<KPathPoints> lists = interpolateCutPaths(RouteInterpolationParams(para), route, stop);
    if (lists.empty())
        return fail(para);
    IfovPlan plan;
    plan.reserve(lists.size());
    for (const KPathPoints &list : lists) {
        std::vector<TIfovPathPoint> line;
        line.reserve(list.size());
        for (const QPointF &q : list)
            line.push_back({q.x(), q.y(), 0, 0, {}});
        plan.push_back(std::move(line));
    }
    return plan;
}

} // namespace NS_ORV_OTV2
