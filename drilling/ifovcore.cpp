#include "ifovplan.h"

namespace NS_ORV_OTV2 {

// The core's path pieces and trajectory are not built yet: every attempt fails
// and ends the planning (fHalfScan 0), so the entry gives the empty plan that
// its callers report as a planning failure.
IfovPlan PlanIFOVFillCore(IFOVPlanContext &ctx)
{
    if (ctx.pPara)
        ctx.pPara->fHalfScan = 0;
    return {};
}

} // namespace NS_ORV_OTV2
