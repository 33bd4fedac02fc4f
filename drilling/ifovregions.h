#pragma once

// Fill regions and the clipping of fill lines to them.
// A region ring is stored closed; an outer ring runs clockwise and a hole
// counter-clockwise (y up), as Boost.Geometry's default polygon wants.

#include "ifovtypes.h"

#include <cstddef>
#include <vector>

namespace NS_ORV_OTV2 {

// The box of a region set's outer rings.
struct TRegionBox
{
    double minX = 0, minY = 0, maxX = 0, maxY = 0; // mm
    double Width() const { return maxX - minX; }
    double Height() const { return maxY - minY; }
};
TRegionBox RegionBox(const PlanMultiPolygon &regions);

// Twice the signed area of a ring: positive for a clockwise ring (y up).
double RingArea2(const PlanPolyline &ring);
// Closes a ring of three or more points whose ends differ, and turns a ring of
// four or more points clockwise.
void CloseClockwise(PlanPolyline &ring);

// Nests the outlines: every ring becomes a hole of the first region that
// contains it (largest box first), else the outer ring of a new region. An
// outline inside a hole so becomes an island, its own region.
PlanMultiPolygon buildFillRegions(const std::vector<PlanPolyline> &outlines);

// The pieces of the open lines inside the region (holes cut out whatever their
// orientation), on the 0.5 um grid of the integer clipping: coordinates are
// truncated toward zero to multiples of 0.0005 mm. One thread.
std::vector<PlanPolyline> clipLinesToRegion(const PlanMultiPolygon &region, const std::vector<PlanPolyline> &lines);

// The pieces of the lines inside the regions' area in floating point, on the
// fill workers; pieces come in line order.
std::vector<PlanPolyline> intersectLinesParallel(const std::vector<PlanPolyline> &lines,
                                                 const PlanMultiPolygon &region);

// Workers of the fan-outs: the lines [begin, end) clipped into out.
void clipLinesToRegionWorker(const PlanMultiPolygon &region, const std::vector<PlanPolyline> &lines, size_t begin,
                             size_t end, std::vector<PlanPolyline> &out);
void clipLinesWorker(const PlanMultiPolygon &region, const std::vector<PlanPolyline> &lines, size_t begin,
                     size_t end, std::vector<PlanPolyline> &out);

// The fan-out: the lines in equal contiguous shares, one per fill worker,
// each share given to worker(begin, end, out), the outputs joined in share order.
template<class Worker>
std::vector<PlanPolyline> ClipInShares(const std::vector<PlanPolyline> &lines, Worker worker);

} // namespace NS_ORV_OTV2

#include "ifovworkers.h"

namespace NS_ORV_OTV2 {

template<class Worker>
std::vector<PlanPolyline> ClipInShares(const std::vector<PlanPolyline> &lines, Worker worker)
{
    const int n = FillWorkerCount();
    std::vector<std::vector<PlanPolyline>> outs(static_cast<size_t>(n));
    CFillWorkers::Shared().Run(n, [&](int i) {
        worker(ShareBegin(lines.size(), n, i), ShareBegin(lines.size(), n, i + 1), outs[size_t(i)]);
    });
    std::vector<PlanPolyline> all;
    size_t total = 0;
    for (const auto &o : outs)
        total += o.size();
    all.reserve(total);
    for (auto &o : outs)
        for (PlanPolyline &p : o)
            all.push_back(std::move(p));
    return all;
}

} // namespace NS_ORV_OTV2
