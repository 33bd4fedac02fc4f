#pragma once

// The radial fill of work mode 5: rays from one centre, like the spokes of a
// wheel, about fillDist apart where they meet the outlines.

#include "ifovtypes.h"

#include <vector>

namespace NS_ORV_OTV2 {

// Rays from the centre of the regions' box; when the outlines spread radially
// beyond what the scanner field covers, the regions are cut into concentric
// bands, outermost first, each filled with its own rays.
std::vector<PlanPolyline> radialFill(const PlanMultiPolygon &regions, const TIfovPlanPara &para);

// The rays of one region set from the centre, one turn from straight down,
// alternating outward and inward, the last one outward; compensate adds
// (or, negative, leaves out) rays at the end of the turn.
std::vector<PlanPolyline> radialRayFill(const PlanMultiPolygon &regions, const TIfovPlanPara &para,
                                        const PlanPoint &centre);

// The band count: 1 + the outlines' largest radial spread / scannerHalf / 2.
int radialBandCount(const PlanMultiPolygon &regions, const TIfovPlanPara &para);

} // namespace NS_ORV_OTV2
