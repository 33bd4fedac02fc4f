/*
 * Prepares a planning job and runs the planner core until it yields a plan or the retries run out.
 * PlanIFOVFill brings the parameters into range and derives the mode flags, cleans the input, and
 * moves the start of loops in the plain mode. The context only points at the parameters and the
 * cleaned paths, so both must outlive its use.
 */
#include "ifovplan.h"

#include "planmath.h"

#include <boost/geometry.hpp>
#include <boost/geometry/geometries/linestring.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>

namespace bg = boost::geometry;

namespace NS_ORV_OTV2 {

namespace {

double length(const PlanPolyline &p)
{
    double sum = 0;
    for (size_t i = 1; i < p.size(); ++i)
        sum += dist(p[i - 1], p[i]);
    return sum;
}

} // namespace

void NormalizeIfovPara(TIfovPlanPara &p, IFOVPlanContext &ctx)
{
    p.fPeriod = std::max(p.fPeriod, 1e-4);
    p.fFillDist = std::max(p.fFillDist, 0.01);
    // Has to precede the next line, which caps fHalfScan by the reduced value: 10 becomes 9.9 and
    // allows at most 8.91.
    p.fHalfBlock = std::max(p.fHalfBlock, 0.5) - 0.1;
    p.fHalfScan = std::min(p.fHalfScan, 0.9 * p.fHalfBlock);
    p.fJumpVel = std::min(p.fJumpVel, p.fProcVel);
    ctx.bCode9 = p.nSweepCode == 0xFFFF;
    if (ctx.bCode9) {
        p.fPeriod = 1e-6;
        p.fHalfScan = p.fHalfBlock;
        p.fJumpVel = p.fProcVel;
    }
    ctx.bCode10 = p.nSweepCode == 0xFFFE;
    ctx.bCode12 = p.nSweepCode == 0xFFFD;
    if (ctx.bCode10 || ctx.bCode12) {
        p.fPeriod = 1e-5;
        p.fHalfScan = p.fHalfBlock;
        p.fJumpVel = p.fProcVel;
        if (ctx.bCode12)
            p.fTimeConst = std::max(p.fTimeConst, 1e-4);
    }
    ctx.bSmallField = p.fHalfScan < 1.5;
    if (ctx.bSmallField) {
        p.fHalfScan = std::min(p.fHalfScan, 0.5 * p.fHalfBlock);
        p.fJumpVel = std::min(p.fJumpVel, 60.0);
    }
    // Compared last, since the small field may have lowered fJumpVel: 100 against 60 counts as
    // slow.
    ctx.bJumpSlow = p.fProcVel > 1.01 * p.fJumpVel;
    ctx.fJoinTol = 0.001;
    ctx.fHalfScan0 = p.fHalfScan;
    ctx.pPara = &p;
}

std::vector<PlanPolyline> CleanIfovInput(const std::vector<PlanPolyline> &input)
{
    std::vector<PlanPolyline> out;
    out.reserve(input.size());
    for (const PlanPolyline &p : input) {
        PlanPolyline q;
        if (p.size() < 3) {
            q = p;
        } else {
            bg::model::linestring<PlanPoint> line(p.begin(), p.end()), simple;
            bg::simplify(line, simple, 2.5e-7);
            q.assign(simple.begin(), simple.end());
        }
        if (q.size() == 2 && samePoint(q[0], q[1]))
            q.resize(1);
        // Single points and strokes of up to 0.01 drop out; from three points on the length does
        // not matter.
        if (q.size() > 2 || length(q) > 0.01)
            out.push_back(std::move(q));
    }
    return out;
}

void RestartLoops(std::vector<PlanPolyline> &paths, const TIfovPlanPara &para)
{
    for (PlanPolyline &p : paths) {
        const size_t n = p.size();
        if (n <= 2 || !(dist(p.front(), p.back()) < 0.02))
            continue;
        size_t k = 1;
        double longest = -1;
        for (size_t i = 1; i < n; ++i) {
            const double d = dist(p[i - 1], p[i]);
            if (d > longest) {
                longest = d;
                k = i;
            }
        }
        if (!(longest > 2 * para.fProcVel * para.fPeriod))
            continue;
        const PlanPoint mid {(p[k - 1].x + p[k].x) / 2, (p[k - 1].y + p[k].y) / 2};
        PlanPolyline q;
        q.reserve(n + 1);
        q.push_back(mid);
        q.insert(q.end(), p.begin() + long(k), p.end());
        // p[0] is left out because the closing point takes its place: (0,0) (10,0) (10,4) (0,0)
        // restarts as (5,0) (10,0) (10,4) (0,0) (5,0).
        q.insert(q.end(), p.begin() + 1, p.begin() + long(k));
        q.push_back(mid);
        p = std::move(q);
    }
}

IfovPlan PlanIFOVFill(TIfovPlanPara &para, const std::vector<PlanPolyline> &input)
{
    try {
        IFOVPlanContext ctx;
        NormalizeIfovPara(para, ctx);
        std::vector<PlanPolyline> paths = CleanIfovInput(input);
        // Drill values rule this out because BuildPathPieces then keeps only the first point,
        // which must not move.
        if (!para.bFill && para.fWobbleRadius < 0.001 && para.vDrillValues.empty() && !ctx.bSmallField)
            RestartLoops(paths, para);
        ctx.pInput = &paths;
        IfovPlan plan = PlanIFOVFillCore(ctx);
        while (plan.empty()) {
            // This loop leaves fHalfScan alone and relies on the core to lower it; from 5 the
            // retries stop below 1.
            if (!(para.fHalfScan > 0) || 0.2 * ctx.fHalfScan0 > para.fHalfScan)
                return {};
            plan = PlanIFOVFillCore(ctx);
        }
        return plan;
    } catch (const std::bad_alloc &) {
        return {};
    } catch (const std::length_error &) {
        return {};
    }
}

} // namespace NS_ORV_OTV2
