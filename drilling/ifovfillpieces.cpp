/*
 * Turns the input's fill regions into polylines, one region at a time, going next to the region
 * whose outline starts nearest to where the previous outline ended. The parameters choose between
 * strokes in bands, a spiral and scan lines; contour-parallel filling takes all regions at once
 * and skips this ordering.
 */
#include "ifovfills.h"
#include "ifovhelpers.h"
#include "ifovorder.h"
#include "ifovpieces.h"
#include "ifovradial.h"
#include "ifovregions.h"

namespace NS_ORV_OTV2 {

namespace {

constexpr double kFar = -2147483647; // mm, where the region order starts

void append(std::vector<PlanPolyline> &to, std::vector<PlanPolyline> &&from)
{
    for (PlanPolyline &p : from)
        to.push_back(std::move(p));
}

} // namespace

std::vector<PlanPolyline> BuildFillPieces(IFOVPlanContext &ctx)
{
    const TIfovPlanPara &para = *ctx.pPara;
    PlanMultiPolygon regions = buildFillRegions(*ctx.pInput);
    if (para.bContourParallel)
        return radialFill(regions, para);

    std::vector<PlanPolyline> pieces;
    PlanPoint at {kFar, kFar};
    while (!regions.empty()) {
        const size_t next = nearestPolygonByStart(regions, at);
        const PlanMultiPolygon region {std::move(regions[next])};
        regions.erase(regions.begin() + long(next));
        if (!region[0].outer().empty())
            at = region[0].outer().back();
        if (ctx.bJumpSlow) {
            append(pieces, bandStrokeFill(region, para));
            continue;
        }
        if (para.bRingsToo) {
            pieces.emplace_back(region[0].outer().begin(), region[0].outer().end());
            for (const auto &hole : region[0].inners())
                pieces.emplace_back(hole.begin(), hole.end());
        }
        if (para.bSpiralFill) {
            append(pieces, spiralFill(region, para));
            // The reordering covers all pieces gathered so far, those of earlier regions included,
            // and so starts from the far corner again.
            PlanPoint start {kFar, kFar};
            std::vector<int> discarded;
            orderByNearestEndpoint(pieces, start, discarded, false);
            continue;
        }
        // Lines run the short way across, unless both sides are under fHalfScan. With fHalfScan
        // 20, a 30 by 10 box gets vertical lines, a 15 by 10 box horizontal ones.
        const TRegionBox b = RegionBox(region);
        const bool vertical =
            (b.Width() >= b.Height()) != (b.Width() < para.fHalfScan && b.Height() < para.fHalfScan);
        append(pieces, scanLineFill(region, para, vertical));
        sweepOrderLines(pieces, vertical, para.fFillDist * 0.5);
        if (para.bCrossFill) {
            std::vector<PlanPolyline> cross = scanLineFill(region, para, !vertical);
            sweepOrderLines(cross, !vertical, para.fFillDist * 0.5);
            append(pieces, std::move(cross));
        }
    }
    return pieces;
}

} // namespace NS_ORV_OTV2
