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

// First stage of the planner core: the pieces the laser follows, in flying
// order, from the cleaned drills of ctx. Writes vOrder. Empty when a fill
// work mode finds nothing to fill.
std::vector<PlanPolyline> BuildPathPieces(IFOVPlanContext &ctx, TPieceJob &job);

// The fill work modes (4 to 6): the drills are outlines of regions; the pieces
// are each region's outlines and fill lines, or the radial rays of work mode 5.
std::vector<PlanPolyline> BuildFillPieces(IFOVPlanContext &ctx);

// Cuts pieces so that no part's box grows beyond 0.8 x fHalfScan (a slow jump axis).
std::vector<PlanPolyline> SplitForSlowJump(const std::vector<PlanPolyline> &pieces, const TIfovPlanPara &para);
// Repeats each piece's own points from the second on until the repeated part is
// longer than 15 servo periods of flight; a piece of no length stops after one pass.
void OverlapSmallField(std::vector<PlanPolyline> &pieces, const TIfovPlanPara &para);
// Jumps between consecutive pieces: d below 1.5 mm counts d, a longer one 10 d.
double JumpCost(const std::vector<PlanPolyline> &pieces);

} // namespace NS_ORV_OTV2
