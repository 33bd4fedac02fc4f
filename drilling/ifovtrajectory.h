#pragma once

#include "ifovpieces.h"
#include "ifovplan.h"

#include <vector>

namespace NS_ORV_OTV2 {

// Second stage of the planner core: the flight of the ordered pieces. Gives the
// servo points (scanner offset and platform per servo period) as polylines
// alternating jump and mark, the first a jump. An empty result is a failed
// attempt and always comes with fHalfScan or fJumpVel lowered, or fHalfScan 0.
IfovPlan PlanFlyingTrajectory(IFOVPlanContext &ctx, const std::vector<PlanPolyline> &pieces, const TPieceJob &job);

// Servo periods in one millisecond, the step of the platform's sub-samples: 1
// with a slow jump axis outside the small field. 0 for a period above 1 ms.
int IfovSubSampling(const IFOVPlanContext &ctx);

// The most servo points card program 3721 takes in work modes 9 and 10.
constexpr double kCode9MaxPoints = 4800000; // 480000 lines of ten points
constexpr double kCode10MaxPoints = 480000;

} // namespace NS_ORV_OTV2
