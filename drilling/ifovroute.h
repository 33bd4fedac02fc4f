#pragma once

// The route of work mode 12: the scanner alone follows the pieces and the
// jumps between them, sampled once per servo period by the kernel's cutting
// path interpolation, while the platform stays at (0, 0).

#include "ifovpieces.h"
#include "ifovplan.h"

#include "geometry/interpolation.h"

#include <vector>

namespace NS_ORV_OTV2 {

// The interpolation limits of the route: the processing speed, an
// acceleration reached in 0.4 x fTimeConst, its jerk in 0.3 x fTimeConst more,
// and the servo period as the time step.
KInterpolationParams RouteInterpolationParams(const TIfovPlanPara &para);

// One polyline per piece and per jump between pieces, the first a mark; every
// point a scanner offset from the job centre over the platform at (0, 0). An
// empty result, with fHalfScan 0, when the route needs more points than card
// program 3721 holds or cannot be interpolated.
IfovPlan PlanVelocityRoute(IFOVPlanContext &ctx, const std::vector<PlanPolyline> &pieces, const TPieceJob &job);

} // namespace NS_ORV_OTV2
