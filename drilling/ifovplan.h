#pragma once

#include "ifovtypes.h"

#include <vector>

namespace NS_ORV_OTV2 {

// The fill planner's output: polylines alternating jump and mark, the first a
// jump (in work mode 12 a mark).
using IfovPlan = std::vector<std::vector<TIfovPathPoint>>;

// Plans the drills (one polyline each, in insertion order) with the record,
// which it adjusts; retries with a smaller scanner radius while the core fails.
// An empty plan is the failure. Nothing throws out of it.
IfovPlan PlanIFOVFill(TIfovPlanPara &para, const std::vector<PlanPolyline> &input);

// The steps of the entry, each on its own.
// Fills the derived values of ctx from the adjusted record.
void NormalizeIfovPara(TIfovPlanPara &para, IFOVPlanContext &ctx);
// Simplified copies of the drills; pieces of no length are dropped.
std::vector<PlanPolyline> CleanIfovInput(const std::vector<PlanPolyline> &input);
// Closed loops start in the middle of their longest side when it is longer
// than two servo periods of flight.
void RestartLoops(std::vector<PlanPolyline> &paths, const TIfovPlanPara &para);

// The core: path pieces and their flying trajectory. An empty result is a
// failed attempt, after which fHalfScan or fJumpVel is lower, or fHalfScan 0.
IfovPlan PlanIFOVFillCore(IFOVPlanContext &ctx);

} // namespace NS_ORV_OTV2
