#pragma once

#include "ifovtypes.h"

#include <vector>

namespace NS_ORV_OTV2 {

// What the path pieces tell the trajectory stage about the job.
struct TPieceJob
{
    PlanPoint centre; // mm, centre of the pieces' box
    bool bOneBlock = false; // the job fits one block
};

// First stage of the planner core for the drill-path work modes (3, 8, 9, 10
// and the plain paths of the others): the pieces the laser follows, in flying
// order, from the cleaned drills of ctx. Writes vOrder.
std::vector<PlanPolyline> BuildPathPieces(IFOVPlanContext &ctx, TPieceJob &job);

// Cuts pieces so that no part's box grows beyond 0.8 x fHalfScan (a slow jump axis).
std::vector<PlanPolyline> SplitForSlowJump(const std::vector<PlanPolyline> &pieces, const TIfovPlanPara &para);
// Repeats each piece's own points from the second on until the repeated part is
// longer than 15 servo periods of flight; a piece of no length stops after one pass.
void OverlapSmallField(std::vector<PlanPolyline> &pieces, const TIfovPlanPara &para);
// Jumps between consecutive pieces: d below 1.5 mm counts d, a longer one 10 d.
double JumpCost(const std::vector<PlanPolyline> &pieces);

} // namespace NS_ORV_OTV2
