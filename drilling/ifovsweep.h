#pragma once

// Circle sweeps of work mode 7: the tool point runs round a circle of radius
// sweepRadius while the circle's centre advances along the path by fillDist
// per turn.

#include "ifovtypes.h"

#include <vector>

namespace NS_ORV_OTV2 {

// One swept path per input path, in input order. Every turn starts at the
// centre plus (R, 0) and runs clockwise; a closed path (ends within 0.001 mm)
// is swept as a clockwise ring and its sweep ends where it began.
std::vector<PlanPolyline> buildCircleSweepPaths(const std::vector<PlanPolyline> &paths, const TIfovPlanPara &para);

} // namespace NS_ORV_OTV2
