/*
 * Checks the planning parameters, has the input cut into fill pieces and passes these on to one of
 * two route planners, chosen by bCode12.
 */
#include "ifovpieces.h"
#include "ifovplan.h"
#include "ifovroute.h"
#include "ifovtrajectory.h"

namespace NS_ORV_OTV2 {

IfovPlan PlanIFOVFillCore(IFOVPlanContext &ctx)
{
    if (!ctx.pPara)
        return {};
    TIfovPlanPara &para = *ctx.pPara;
    if (!ctx.pInput || !(para.fHalfScan > 0) || !(para.fProcVel > 0) || !(para.fJumpVel > 0)) {
        // A zero fHalfScan makes the next call with these parameters stop at this same check.
        para.fHalfScan = 0;
        return {};
    }
    TPieceJob job;
    const std::vector<PlanPolyline> pieces = BuildPathPieces(ctx, job);
    if (pieces.empty()) {
        para.fHalfScan = 0; // nothing to fill: another attempt finds nothing either
        return {};
    }
    if (ctx.bCode12)
        return PlanVelocityRoute(ctx, pieces, job);
    return PlanFlyingTrajectory(ctx, pieces, job);
}

} // namespace NS_ORV_OTV2
