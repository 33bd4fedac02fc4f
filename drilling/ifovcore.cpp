#include "ifovpieces.h"
#include "ifovplan.h"
#include "ifovtrajectory.h"

namespace NS_ORV_OTV2 {

IfovPlan PlanIFOVFillCore(IFOVPlanContext &ctx)
{
    if (!ctx.pPara)
        return {};
    TIfovPlanPara &para = *ctx.pPara;
    // The fill regions, the circle sweeps and the velocity-planned route of
    // work modes 4 to 7 and 12 are not planned here yet: such a job fails once.
    const bool drillPaths = !para.bFill && !(para.fWobbleRadius > ctx.fJoinTol) && !ctx.bCode12;
    if (!ctx.pInput || !drillPaths || !(para.fHalfScan > 0) || !(para.fProcVel > 0) || !(para.fJumpVel > 0)) {
        para.fHalfScan = 0;
        return {};
    }
    TPieceJob job;
    const std::vector<PlanPolyline> pieces = BuildPathPieces(ctx, job);
    return PlanFlyingTrajectory(ctx, pieces, job);
}

} // namespace NS_ORV_OTV2
