#pragma once

// Fill lines of one region (a PlanMultiPolygon holding the region the planner
// works on): scan lines, a spiral and short strokes in bands, each laid over
// the region's box and cut to the region.

#include "ifovtypes.h"

#include <vector>

namespace NS_ORV_OTV2 {

// Evenly spaced lines at most fillDist apart, none on the box edge, vertical
// (x = const) or horizontal, every second one reversed.
std::vector<PlanPolyline> scanLineFill(const PlanMultiPolygon &region, const TIfovPlanPara &para, bool vertical);

// An Archimedean spiral from the box centre, fillDist per turn, out to half the
// box diagonal, its chords within 0.001 mm of the circle.
std::vector<PlanPolyline> spiralFill(const PlanMultiPolygon &region, const TIfovPlanPara &para);
// The spiral itself, from radius fillDist / 2 until it passes R; empty when
// R does not exceed fillDist / 2.
PlanPolyline archimedeanSpiral(const PlanPoint &centre, double R, double fillDist);

// One band of strokes: the strokes in generation order, and whether the band
// is flown backwards (pieces and their points reversed).
struct TStrokeBand
{
    std::vector<PlanPolyline> strokes;
    bool bReverse = false;
};
// The bands of a short-stroke fill over the box (pass A: vertical strokes in
// horizontal bands; pass B: horizontal strokes in vertical bands; both in
// work mode 6), in flying order. Strokes overrun their band by fCompensate.
std::vector<TStrokeBand> bandStrokes(const PlanMultiPolygon &region, const TIfovPlanPara &para);

// The bands' strokes clipped and put in flying order: the fill of a slow jump axis.
std::vector<PlanPolyline> bandStrokeFill(const PlanMultiPolygon &region, const TIfovPlanPara &para);

// One band's strokes clipped on the fill workers, grouped into rows across
// the strokes and each row ordered by nearest end point from where the last
// ended. With reversePieces every piece's points come reversed.
std::vector<PlanPolyline> clipAndOrderStrokes(const std::vector<PlanPolyline> &strokes,
                                              const PlanMultiPolygon &region, bool reversePieces);

} // namespace NS_ORV_OTV2
